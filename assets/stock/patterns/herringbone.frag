void main()
{
    vec2 p = centered() * 4.0;
    float column = floor(p.x);
    float slant = mod(column, 2.0) == 0.0 ? 1.0 : -1.0;
    float along = p.y + slant * fract(p.x);
    vec2 plank = vec2(fract(p.x), fract(along * 1.0));
    float seam = step(0.05, plank.x) * step(0.05, plank.y);
    float grain = 0.85 + 0.15 * sin(along * 40.0 + column);
    vec3 wood = vec3(0.55, 0.35, 0.2) * grain * (0.9 + 0.1 * sin(floor(along) * 3.1 + column));
    fragColor = vec4(wood * seam, 1.0);
}
