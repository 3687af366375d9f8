float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered() * 3.0;
    vec3 colour = mix(vec3(0.0, 0.15, 0.3), vec3(0.0, 0.4, 0.6), v_texcoord.y);
    for (int i = 0; i < 12; ++i) {
        float f = float(i);
        float x = (hash(vec2(f, 1.0)) - 0.5) * 5.0;
        float y = mod(hash(vec2(f, 2.0)) * 6.0 + time * (0.3 + hash(vec2(f, 3.0))), 6.0) - 3.0;
        float radius = 0.1 + 0.2 * hash(vec2(f, 4.0));
        float d = length(p - vec2(x + 0.1 * sin(time + f), y));
        colour += 0.5 * smoothstep(0.03, 0.0, abs(d - radius));
    }
    fragColor = vec4(colour, 1.0);
}
