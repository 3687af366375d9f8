float segment(vec2 p, vec2 b, float width)
{
    float h = clamp(dot(p, b) / dot(b, b), 0.0, 1.0);
    return smoothstep(width, width - 0.01, length(p - b * h));
}

void main()
{
    vec2 p = centered();
    float r = length(p);
    vec3 colour = mix(vec3(0.2), vec3(0.95, 0.93, 0.88), smoothstep(0.82, 0.8, r));
    float a = atan(p.x, p.y);
    float tick = step(0.7, r) * step(r, 0.78) * smoothstep(0.05, 0.02, abs(fract(a / 0.5236 + 0.5) - 0.5));
    colour = mix(colour, vec3(0.1), tick);
    float seconds = time * 6.2831 / 60.0;
    float minutes = seconds / 60.0 + 1.0;
    colour = mix(colour, vec3(0.1), segment(p, 0.45 * vec2(sin(minutes * 5.0), cos(minutes * 5.0)), 0.03));
    colour = mix(colour, vec3(0.1), segment(p, 0.65 * vec2(sin(minutes), cos(minutes)), 0.02));
    colour = mix(colour, vec3(0.8, 0.1, 0.1), segment(p, 0.7 * vec2(sin(seconds), cos(seconds)), 0.008));
    fragColor = vec4(colour, 1.0);
}
