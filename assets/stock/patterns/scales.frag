void main()
{
    vec2 p = centered() * 5.0;
    vec2 id = floor(p);
    p.x += 0.5 * mod(id.y, 2.0);
    vec2 f = vec2(fract(p.x) - 0.5, fract(p.y));
    float d = length(f);
    float scale = smoothstep(0.62, 0.58, d);
    vec3 colour = mix(vec3(0.0, 0.25, 0.3), vec3(0.2, 0.8, 0.6), f.y) * scale;
    fragColor = vec4(colour + (1.0 - scale) * vec3(0.02, 0.1, 0.12), 1.0);
}
