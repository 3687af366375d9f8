void main()
{
    vec2 p = centered() * 4.0;
    vec2 skew = vec2(p.x + p.y * 0.57735, p.y * 1.1547);
    vec2 id = floor(skew);
    vec2 f = fract(skew);
    float upper = step(1.0, f.x + f.y);
    float shade = fract(sin(dot(id + upper * 0.5, vec2(3.1, 7.7))) * 91.3);
    vec3 colour = mix(vec3(0.15, 0.3, 0.35), vec3(0.9, 0.8, 0.5), shade);
    float edge = min(min(f.x, f.y), abs(1.0 - f.x - f.y));
    fragColor = vec4(colour * smoothstep(0.0, 0.04, edge), 1.0);
}
