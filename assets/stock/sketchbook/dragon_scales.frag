void main()
{
    vec2 p = centered() * 6.0;
    p.x += 0.5 * mod(floor(p.y), 2.0);
    vec2 f = vec2(fract(p.x) - 0.5, fract(p.y));
    float d = length(f);
    float shine = pow(max(0.0, 1.0 - d), 3.0);
    vec3 colour = 0.5 + 0.5 * cos(floor(p.x) * 0.4 + floor(p.y) * 0.3 + time + vec3(0.0, 1.0, 3.0));
    fragColor = vec4(colour * step(d, 0.62) * (0.4 + shine), 1.0);
}
