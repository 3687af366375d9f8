void main()
{
    vec2 z = centered() * 1.3;
    vec2 c = vec2(-0.75 + 0.1 * cos(time * 0.3), 0.15 + 0.1 * sin(time * 0.3));
    int i = 0;
    for (; i < 64 && dot(z, z) < 4.0; ++i)
        z = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y) + c;
    float t = float(i) / 64.0;
    // The set itself stays black; outside, the escape time picks a colour.
    vec3 colour = i == 64 ? vec3(0.0) : 0.5 + 0.5 * cos(6.2831 * (sqrt(t) * 1.5 + vec3(0.0, 0.1, 0.25)));
    fragColor = vec4(colour, 1.0);
}
