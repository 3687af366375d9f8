void main()
{
    vec2 uv = v_texcoord;
    float layer = floor(uv.y * 8.0);
    float wave = 0.5 + 0.3 * sin(uv.x * 10.0 + time + layer);
    float inLayer = step(fract(uv.y * 8.0), wave);
    fragColor = vec4(mix(vec3(0.0, 0.1, 0.3), vec3(0.2, 0.5, 0.8), inLayer) * (0.5 + layer / 14.0), 1.0);
}
