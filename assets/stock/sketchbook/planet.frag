void main()
{
    vec2 p = centered() * 1.3;
    float r2 = dot(p, p);
    vec3 colour = vec3(0.01, 0.01, 0.03);
    if (r2 < 1.0) {
        vec3 n = vec3(p, sqrt(1.0 - r2));
        float light = max(dot(n, normalize(vec3(-0.6, 0.4, 0.7))), 0.0);
        float longitude = atan(n.x, n.z) + time * 0.3;
        float bands = 0.5 + 0.5 * sin(n.y * 12.0 + 0.5 * sin(longitude * 3.0));
        colour = mix(vec3(0.7, 0.5, 0.3), vec3(0.95, 0.85, 0.7), bands) * (0.05 + light);
    }
    fragColor = vec4(colour, 1.0);
}
