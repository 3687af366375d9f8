void main()
{
    vec2 p = centered();
    vec3 colour = vec3(0.02) + smoothstep(0.31, 0.3, length(p)) * vec3(0.3, 0.5, 0.9);
    for (int i = 0; i < 3; ++i) {
        float f = float(i);
        float a = time * (1.0 - 0.25 * f) + f * 2.0;
        vec2 c = vec2(cos(a) * (0.5 + 0.25 * f), sin(a) * (0.12 + 0.05 * f));
        bool behind = sin(a) > 0.0 && length(p) < 0.3;
        float moon = smoothstep(0.06, 0.05, length(p - c));
        if (!behind)
            colour = mix(colour, vec3(0.9, 0.85, 0.7), moon);
    }
    fragColor = vec4(colour, 1.0);
}
