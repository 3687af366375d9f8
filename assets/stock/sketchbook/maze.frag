float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered() * 8.0 + vec2(time * 0.3, 0.0);
    vec2 id = floor(p);
    vec2 f = fract(p);
    float wall = hash(id) > 0.5 ? abs(f.x - f.y) : abs(f.x + f.y - 1.0);
    fragColor = vec4(mix(vec3(0.95, 0.9, 0.8), vec3(0.2, 0.15, 0.3), smoothstep(0.12, 0.08, wall)), 1.0);
}
