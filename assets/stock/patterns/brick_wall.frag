float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main()
{
    vec2 p = centered() * vec2(3.0, 6.0);
    p.x += 0.5 * mod(floor(p.y), 2.0);
    vec2 id = floor(p);
    vec2 f = fract(p);
    float mortar = step(0.06, f.x) * step(0.1, f.y);
    vec3 brick = vec3(0.6, 0.22, 0.15) * (0.8 + 0.4 * hash(id));
    fragColor = vec4(mix(vec3(0.75, 0.72, 0.68), brick, mortar), 1.0);
}
