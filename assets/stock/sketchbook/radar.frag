void main()
{
    vec2 p = centered();
    float r = length(p);
    float a = mod(atan(p.y, p.x) - time, 6.2831853);
    float sweep = exp(-a * 2.0) * step(r, 0.9);
    float rings = smoothstep(0.01, 0.0, abs(fract(r * 4.0) - 0.5) - 0.49) * step(r, 0.9);
    float blip = smoothstep(0.04, 0.02, length(p - vec2(0.35, 0.4))) * exp(-mod(0.85 - time, 6.2831) * 0.5);
    fragColor = vec4(vec3(0.1, 1.0, 0.3) * (0.8 * sweep + 0.4 * rings + blip) + vec3(0.0, 0.06, 0.02), 1.0);
}
