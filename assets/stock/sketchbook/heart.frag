void main()
{
    vec2 p = centered() * 1.3;
    float beat = 1.0 + 0.08 * pow(abs(sin(time * 3.0)), 8.0);
    p /= beat;
    p.y -= sqrt(abs(p.x)) * 0.5 - 0.3;
    float inside = smoothstep(0.82, 0.8, length(p));
    vec3 background = vec3(1.0, 0.85, 0.85) - 0.2 * length(p);
    fragColor = vec4(mix(background, vec3(0.85, 0.1, 0.2), inside), 1.0);
}
