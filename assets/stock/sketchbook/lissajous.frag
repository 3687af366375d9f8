void main()
{
    vec2 p = centered();
    float glow = 0.0;
    for (int i = 0; i < 48; ++i) {
        float t = float(i) * 0.131 + time * 0.5;
        vec2 c = 0.8 * vec2(sin(3.0 * t), sin(4.0 * t + 1.57));
        glow += 0.0015 / (dot(p - c, p - c) + 0.001);
    }
    fragColor = vec4(vec3(0.3, 0.8, 1.0) * glow + vec3(0.02), 1.0);
}
