float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered();
    float flicker = 0.03 * sin(time * 13.0) + 0.02 * sin(time * 7.0);
    vec2 q = (p - vec2(flicker * (p.y + 0.2), 0.05)) * vec2(3.5, 1.4);
    float flame = smoothstep(0.5, 0.2, length(q + vec2(0.0, 0.25 * q.y * q.y)));
    vec3 colour = vec3(0.03, 0.02, 0.02) + 0.2 * exp(-2.0 * length(p)) * vec3(1.0, 0.6, 0.2);
    colour += flame * mix(vec3(1.0, 0.4, 0.0), vec3(1.0, 0.95, 0.7), smoothstep(0.1, -0.2, p.y));
    if (abs(p.x) < 0.12 && p.y < -0.3)
        colour = vec3(0.9, 0.88, 0.8) * (1.0 - abs(p.x) * 3.0);
    fragColor = vec4(colour, 1.0);
}
