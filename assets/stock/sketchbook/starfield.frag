float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered();
    vec3 colour = vec3(0.0);
    for (int layer = 0; layer < 3; ++layer) {
        float depth = fract(time * 0.1 + float(layer) / 3.0);
        vec2 q = p * (3.0 - 2.5 * depth) * 4.0 + float(layer) * 17.0;
        vec2 id = floor(q);
        vec2 f = fract(q) - 0.5;
        float star = hash(id) > 0.8 ? smoothstep(0.08, 0.0, length(f)) : 0.0;
        colour += star * depth;
    }
    fragColor = vec4(colour + vec3(0.0, 0.0, 0.03), 1.0);
}
