void main()
{
    vec2 p = centered() * 4.0;
    float band = p.y + abs(fract(p.x) - 0.5) - time * 0.3;
    float k = mod(floor(band * 2.0), 3.0);
    vec3 colour = k == 0.0 ? vec3(0.95, 0.75, 0.2) : k == 1.0 ? vec3(0.2, 0.5, 0.7) : vec3(0.9, 0.9, 0.85);
    fragColor = vec4(colour, 1.0);
}
