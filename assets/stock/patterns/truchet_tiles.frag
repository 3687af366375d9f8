float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered() * 5.0 + vec2(0.0, time * 0.3);
    vec2 id = floor(p);
    vec2 f = fract(p) - 0.5;
    if (hash(id) > 0.5)
        f.x = -f.x;
    float d = min(abs(length(f - 0.5) - 0.5), abs(length(f + 0.5) - 0.5));
    float line = smoothstep(0.1, 0.07, d);
    fragColor = vec4(mix(vec3(0.05, 0.1, 0.2), vec3(0.3, 0.9, 0.8), line), 1.0);
}
