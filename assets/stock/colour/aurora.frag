void main()
{
    vec2 uv = v_texcoord;
    vec3 colour = mix(vec3(0.0, 0.02, 0.06), vec3(0.02, 0.05, 0.15), uv.y);
    for (int i = 0; i < 3; ++i) {
        float f = float(i);
        float curve = 0.55 + 0.1 * f + 0.08 * sin(uv.x * 6.0 + time * 0.5 + f * 2.0);
        float d = uv.y - curve;
        float curtain = exp(-abs(d) * 25.0) * (d > 0.0 ? 0.5 : 1.0);
        colour += curtain * mix(vec3(0.1, 1.0, 0.5), vec3(0.5, 0.2, 1.0), f * 0.5) * 0.6;
    }
    fragColor = vec4(colour, 1.0);
}
