void main()
{
    vec2 p = centered();
    float r = length(p);
    float thickness = 1.0 + 0.5 * sin(p.y * 3.0 + time) + 0.3 * sin(p.x * 5.0 - time * 0.7);
    vec3 film = 0.5 + 0.5 * cos(thickness * 8.0 + vec3(0.0, 2.0, 4.0));
    float bubble = smoothstep(0.8, 0.78, r);
    vec3 colour = mix(vec3(0.1), film * (0.4 + 0.6 * r), bubble);
    fragColor = vec4(colour, 1.0);
}
