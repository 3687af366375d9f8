void main()
{
    vec2 p = centered();
    float t = fract(time * 0.8);
    float height = 4.0 * t * (1.0 - t);
    vec2 ball = vec2(0.0, -0.6 + 1.2 * height + 0.15);
    vec3 colour = p.y < -0.6 ? vec3(0.5, 0.45, 0.4) : vec3(0.7, 0.8, 0.9);
    float shadow = smoothstep(0.2, 0.0, length((p - vec2(0.0, -0.65)) * vec2(1.0, 4.0)) - 0.1 * (1.0 - height));
    colour *= 1.0 - 0.5 * shadow;
    colour = mix(colour, vec3(0.9, 0.2, 0.2), smoothstep(0.16, 0.15, length(p - ball)));
    fragColor = vec4(colour, 1.0);
}
