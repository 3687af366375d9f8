void main()
{
    vec2 p = centered() * 5.0;
    p += 0.3 * sin(p.yx * 1.5 + time);
    vec2 f = abs(fract(p) - 0.5);
    float line = smoothstep(0.44, 0.5, max(f.x, f.y));
    fragColor = vec4(mix(vec3(0.02, 0.05, 0.1), vec3(0.3, 1.0, 0.6), line), 1.0);
}
