void main()
{
    vec2 p = centered() - vec2(0.0, 0.3);
    float a = atan(p.y, p.x);
    float rays = 0.5 + 0.5 * sin(a * 16.0 + time * 0.5) * sin(a * 7.0 - time * 0.3);
    float fade = exp(-length(p) * 1.5);
    float disc = smoothstep(0.22, 0.2, length(p));
    vec3 colour = vec3(1.0, 0.85, 0.5) * rays * fade + disc * vec3(1.0, 0.95, 0.8);
    fragColor = vec4(colour + vec3(0.05, 0.03, 0.1), 1.0);
}
