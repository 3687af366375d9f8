float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered();
    vec3 colour = vec3(0.02, 0.03, 0.08);
    colour += step(0.995, hash(floor(gl_FragCoord.xy))) * vec3(0.8);
    float moon = smoothstep(0.42, 0.4, length(p - vec2(0.2, 0.2)));
    float shadow = smoothstep(0.38, 0.36, length(p - vec2(0.35 + 0.03 * sin(time * 0.2), 0.3)));
    colour = mix(colour, vec3(0.95, 0.92, 0.8), moon * (1.0 - shadow));
    colour += 0.15 * exp(-3.0 * length(p - vec2(0.2, 0.2))) * vec3(0.6, 0.6, 0.8);
    fragColor = vec4(colour, 1.0);
}
