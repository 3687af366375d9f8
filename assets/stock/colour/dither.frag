float bayer(vec2 cell)
{
    vec2 c = mod(cell, 4.0);
    int i = int(c.x) + 4 * int(c.y);
    int table[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
    return (float(table[i]) + 0.5) / 16.0;
}

void main()
{
    vec2 uv = v_texcoord;
    float level = 0.5 + 0.5 * sin(uv.x * 3.0 + uv.y * 2.0 + time * 0.5);
    vec2 cell = floor(gl_FragCoord.xy / 2.0);
    float on = step(bayer(cell), level);
    fragColor = vec4(mix(vec3(0.1, 0.1, 0.25), vec3(0.95, 0.9, 0.7), on), 1.0);
}
