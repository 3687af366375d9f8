float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered();
    vec3 colour = vec3(0.05, 0.03, 0.08);
    for (int i = 0; i < 20; ++i) {
        float f = float(i);
        vec2 c = vec2(hash(vec2(f, 1.0)) * 3.0 - 1.5, hash(vec2(f, 2.0)) * 2.0 - 1.0);
        c.x += 0.05 * sin(time * 0.3 + f);
        float radius = 0.08 + 0.12 * hash(vec2(f, 3.0));
        vec3 tint = 0.6 + 0.4 * cos(f + vec3(0.0, 1.0, 2.0));
        colour += tint * 0.25 * smoothstep(radius, radius - 0.01, length(p - c));
    }
    fragColor = vec4(colour, 1.0);
}
