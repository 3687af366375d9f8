void main()
{
    vec2 p = centered();
    float field = 0.0;
    for (int i = 0; i < 4; ++i) {
        float f = float(i);
        vec2 c = vec2(0.3 * sin(f * 2.0 + time * 0.2), 0.8 * sin(time * (0.2 + 0.05 * f) + f * 1.7));
        field += 0.05 / dot(p - c, p - c);
    }
    vec3 background = mix(vec3(0.3, 0.0, 0.2), vec3(0.6, 0.1, 0.2), v_texcoord.y);
    fragColor = vec4(mix(background, vec3(1.0, 0.6, 0.1), smoothstep(0.8, 1.2, field)), 1.0);
}
