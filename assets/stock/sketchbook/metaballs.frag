void main()
{
    vec2 p = centered();
    float field = 0.0;
    for (int i = 0; i < 5; ++i) {
        float f = float(i);
        vec2 c = 0.6 * vec2(sin(time * 0.5 + f * 1.3), cos(time * 0.7 + f * 2.1));
        field += 0.06 / dot(p - c, p - c);
    }
    float inside = smoothstep(0.9, 1.0, field);
    fragColor = vec4(mix(vec3(0.05, 0.02, 0.1), vec3(0.9, 0.4, 0.7), inside), 1.0);
}
