void main()
{
    vec2 p = centered() * 3.0;
    float light = 0.0;
    for (int i = 0; i < 3; ++i) {
        float f = float(i);
        vec2 q = p * (1.0 + 0.3 * f) + vec2(sin(p.y * 1.7 + time + f), cos(p.x * 1.3 - time * 0.8 + 2.0 * f));
        // Bright where the wavy surface focuses light: along the zero lines of a bent sine field.
        light += exp(-abs(sin(q.x) + sin(q.y)) * 6.0);
    }
    vec3 colour = vec3(0.0, 0.3, 0.45) + 0.35 * light * vec3(0.7, 0.95, 1.0);
    fragColor = vec4(colour, 1.0);
}
