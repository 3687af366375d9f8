float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = v_texcoord * 10.0;
    vec3 colour = mix(vec3(0.2, 0.25, 0.4), vec3(0.05, 0.05, 0.15), v_texcoord.y);
    for (int layer = 1; layer <= 3; ++layer) {
        float scale = float(layer);
        vec2 q = p * scale + vec2(sin(time * 0.5 + scale) * 0.5, time * (1.5 / scale));
        vec2 id = floor(q);
        vec2 f = fract(q) - 0.5 - 0.3 * (vec2(hash(id), hash(id + 7.0)) - 0.5);
        colour += smoothstep(0.08 / scale + 0.02, 0.0, length(f)) * step(0.6, hash(id + 3.0)) / scale * 2.0;
    }
    fragColor = vec4(colour, 1.0);
}
