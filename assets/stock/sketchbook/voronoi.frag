vec2 hash2(vec2 p)
{
    return fract(sin(vec2(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)))) * 43758.5453);
}

void main()
{
    vec2 p = centered() * 4.0;
    vec2 id = floor(p);
    float best = 10.0;
    vec2 owner = vec2(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 cell = id + vec2(x, y);
            vec2 point = cell + 0.5 + 0.4 * sin(time * 0.5 + 6.2831 * hash2(cell));
            float d = length(p - point);
            if (d < best) {
                best = d;
                owner = cell;
            }
        }
    vec3 colour = 0.5 + 0.5 * cos(6.2831 * hash2(owner).x + vec3(0.0, 2.0, 4.0));
    fragColor = vec4(colour * (0.7 + 0.3 * best), 1.0);
}
