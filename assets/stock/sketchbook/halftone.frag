void main()
{
    vec2 p = centered();
    float r2 = dot(p, p) / 0.64;
    float shade = r2 < 1.0 ? max(dot(vec3(p / 0.8, sqrt(1.0 - r2)), normalize(vec3(-0.5, 0.5, 0.7))), 0.0) : 0.1;
    vec2 grid = p * 20.0;
    float d = length(fract(grid) - 0.5);
    float ink = smoothstep(0.05, 0.0, d - 0.5 * sqrt(1.0 - shade));
    fragColor = vec4(mix(vec3(0.1, 0.1, 0.15), vec3(0.97, 0.95, 0.9), ink), 1.0);
}
