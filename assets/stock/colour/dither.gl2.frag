// The 2 x 2 threshold matrix (0 2 / 3 1) for a cell in {0, 1}.
float bayer2(vec2 c)
{
    return 2.0 * c.x + 3.0 * c.y - 4.0 * c.x * c.y;
}

// The 4 x 4 matrix made of 2 x 2 ones, as this shading language builds no array from a list.
float bayer(vec2 cell)
{
    vec2 c = mod(cell, 4.0);
    return (4.0 * bayer2(mod(c, 2.0)) + bayer2(floor(c / 2.0)) + 0.5) / 16.0;
}

void main()
{
    vec2 uv = v_texcoord;
    float level = 0.5 + 0.5 * sin(uv.x * 3.0 + uv.y * 2.0 + time * 0.5);
    vec2 cell = floor(gl_FragCoord.xy / 2.0);
    float on = step(bayer(cell), level);
    gl_FragColor = vec4(mix(vec3(0.1, 0.1, 0.25), vec3(0.95, 0.9, 0.7), on), 1.0);
}
