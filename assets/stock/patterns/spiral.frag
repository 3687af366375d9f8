void main()
{
    vec2 p = centered();
    float a = atan(p.y, p.x);
    float r = length(p) + 1e-4;
    float arms = sin(4.0 * a + 6.0 * log(r) - time * 2.0);
    fragColor = vec4(mix(vec3(0.1, 0.0, 0.2), vec3(1.0, 0.6, 0.2), smoothstep(-0.2, 0.2, arms)), 1.0);
}
