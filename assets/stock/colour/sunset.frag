void main()
{
    vec2 p = centered();
    float horizon = -0.1;
    vec3 sky = mix(vec3(1.0, 0.5, 0.2), vec3(0.3, 0.1, 0.4), clamp(p.y * 1.2, 0.0, 1.0));
    vec2 sunPos = vec2(0.0, 0.1 - 0.05 * sin(time * 0.1));
    float sun = smoothstep(0.32, 0.3, length(p - sunPos));
    vec3 colour = mix(sky, vec3(1.0, 0.85, 0.4), sun);
    if (p.y < horizon) {
        vec2 q = vec2(p.x + 0.02 * sin(p.y * 60.0 + time * 2.0), 2.0 * horizon - p.y);
        float glint = smoothstep(0.32, 0.3, length(q - sunPos)) * (0.5 + 0.5 * sin(p.y * 80.0));
        colour = mix(vec3(0.1, 0.05, 0.2), vec3(1.0, 0.6, 0.3), glint * 0.8);
    }
    fragColor = vec4(colour, 1.0);
}
