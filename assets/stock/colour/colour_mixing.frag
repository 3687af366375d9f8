void main()
{
    vec2 p = centered();
    float spin = time * 0.3;
    vec3 colour = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        float a = spin + 2.0943951 * float(i);
        vec2 c = 0.3 * vec2(cos(a), sin(a));
        float light = smoothstep(0.5, 0.48, length(p - c));
        colour[i] += light;
    }
    fragColor = vec4(colour, 1.0);
}
