void main()
{
    vec2 p = centered();
    float edge = p.x + 0.2 * sin(p.y * 4.0 + time);
    vec3 warm = mix(vec3(1.0, 0.3, 0.1), vec3(1.0, 0.8, 0.3), v_texcoord.y);
    vec3 cold = mix(vec3(0.1, 0.3, 0.8), vec3(0.4, 0.9, 1.0), v_texcoord.y);
    fragColor = vec4(mix(warm, cold, smoothstep(-0.1, 0.1, edge)), 1.0);
}
