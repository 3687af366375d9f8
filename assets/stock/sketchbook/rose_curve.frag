void main()
{
    vec2 p = centered();
    float a = atan(p.y, p.x) + time * 0.2;
    float r = length(p);
    float petal = 0.8 * abs(cos(2.5 * a));
    float inside = smoothstep(petal + 0.01, petal - 0.01, r);
    fragColor = vec4(mix(vec3(0.1, 0.15, 0.1), vec3(0.95, 0.3, 0.45) * (1.0 - r * 0.5), inside), 1.0);
}
