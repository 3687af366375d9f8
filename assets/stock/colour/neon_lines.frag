void main()
{
    vec2 p = centered();
    vec3 colour = vec3(0.01, 0.0, 0.03);
    for (int i = 0; i < 4; ++i) {
        float f = float(i);
        float y = 0.4 * sin(p.x * (2.0 + f) + time + f) - 0.6 + 0.4 * f;
        float d = abs(p.y - y);
        colour += (0.5 + 0.5 * cos(f * 1.5 + vec3(0.0, 2.0, 4.0))) * 0.01 / (d + 0.005);
    }
    fragColor = vec4(colour / (1.0 + colour), 1.0);
}
