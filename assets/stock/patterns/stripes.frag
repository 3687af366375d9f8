void main()
{
    vec2 p = centered();
    float s = sin((p.x + p.y) * 12.0 + time);
    float w = 0.3 + 0.2 * sin(time * 0.5);
    fragColor = vec4(mix(vec3(0.9, 0.3, 0.2), vec3(1.0, 0.9, 0.6), smoothstep(-w, w, s)), 1.0);
}
