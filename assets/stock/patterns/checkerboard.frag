void main()
{
    vec2 p = centered() * 4.0 + vec2(time * 0.2, 0.0);
    float c = mod(floor(p.x) + floor(p.y), 2.0);
    fragColor = vec4(mix(vec3(0.1, 0.1, 0.15), vec3(0.9, 0.85, 0.7), c), 1.0);
}
