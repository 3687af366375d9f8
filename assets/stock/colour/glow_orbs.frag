void main()
{
    vec2 p = centered();
    vec3 colour = vec3(0.0);
    for (int i = 0; i < 6; ++i) {
        float f = float(i);
        vec2 c = 0.7 * vec2(sin(time * 0.3 + f * 1.7), cos(time * 0.4 + f * 2.3));
        vec3 tint = 0.5 + 0.5 * cos(f + vec3(0.0, 2.0, 4.0));
        colour += tint * 0.02 / (dot(p - c, p - c) + 0.01);
    }
    fragColor = vec4(colour / (1.0 + colour), 1.0);
}
