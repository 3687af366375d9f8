void main()
{
    vec2 uv = v_texcoord;
    vec3 colour = mix(vec3(0.95, 0.85, 0.65), vec3(0.45, 0.65, 0.9), uv.y);
    for (int i = 0; i < 3; ++i) {
        float f = float(i);
        float crest = 0.45 - 0.12 * f + 0.06 * sin(uv.x * (4.0 + f * 2.0) + f * 3.0 + time * 0.05);
        float lit = 0.5 + 0.5 * cos(uv.x * (4.0 + f * 2.0) + f * 3.0 + time * 0.05);
        colour = mix(colour, mix(vec3(0.7, 0.45, 0.25), vec3(0.95, 0.75, 0.45), lit), step(uv.y, crest));
    }
    fragColor = vec4(colour, 1.0);
}
