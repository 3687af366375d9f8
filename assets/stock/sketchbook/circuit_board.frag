float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered() * 6.0;
    vec2 id = floor(p);
    vec2 f = fract(p) - 0.5;
    float h = hash(id);
    float trace = h < 0.5 ? abs(f.y) : abs(f.x);
    float pad = length(f);
    float pulse = 0.5 + 0.5 * sin(time * 3.0 - (id.x + id.y) * 0.5);
    vec3 colour = vec3(0.0, 0.25, 0.12);
    colour = mix(colour, vec3(0.7, 0.6, 0.2) * (0.6 + 0.4 * pulse), smoothstep(0.08, 0.05, trace));
    colour = mix(colour, vec3(0.85, 0.8, 0.6), step(0.8, h) * smoothstep(0.2, 0.17, pad));
    fragColor = vec4(colour, 1.0);
}
