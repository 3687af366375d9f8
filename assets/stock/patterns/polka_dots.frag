void main()
{
    vec2 p = centered() * 5.0;
    p.x += 0.5 * mod(floor(p.y), 2.0);
    vec2 f = fract(p) - 0.5;
    float r = 0.25 + 0.05 * sin(time * 2.0 + floor(p.y));
    float spot = smoothstep(r, r - 0.03, length(f));
    fragColor = vec4(mix(vec3(0.95, 0.4, 0.5), vec3(1.0, 0.95, 0.9), spot), 1.0);
}
