void main()
{
    vec2 p = centered();
    float r = length(p) + 1e-3;
    vec2 tex = vec2(atan(p.y, p.x) / 3.14159, 0.4 / r + time);
    float check = mod(floor(tex.x * 8.0) + floor(tex.y * 4.0), 2.0);
    fragColor = vec4(mix(vec3(0.2, 0.1, 0.4), vec3(0.9, 0.7, 0.3), check) * min(r * 1.5, 1.0), 1.0);
}
