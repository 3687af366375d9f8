// The sprite's rows from the bottom, 11 columns wide: bit x of a row is column x. Written out, as this
// shading language has neither integer bits nor arrays built from a list.
float spriteRow(float y)
{
    if (y < 0.5)
        return 216.0;
    if (y < 1.5)
        return 1285.0;
    if (y < 2.5)
        return 1533.0;
    if (y < 3.5)
        return 2047.0;
    if (y < 4.5)
        return 886.0;
    if (y < 5.5)
        return 508.0;
    if (y < 6.5)
        return 136.0;
    return 260.0;
}

void main()
{
    vec2 uv = v_texcoord;
    vec2 cell = floor((uv - vec2(0.3 + 0.05 * sin(time), 0.3)) * vec2(11.0, 8.0) / 0.4);
    float on = 0.0;
    if (cell.x >= 0.0 && cell.x < 11.0 && cell.y >= 0.0 && cell.y < 8.0)
        // Half a unit on the row keeps every quotient at least 0.5 / 2^x from a whole number, far more than
        // exp2 and the division can be off by; a bias after the division would carry bit 10 of 2047 over.
        on = mod(floor((spriteRow(cell.y) + 0.5) / exp2(cell.x)), 2.0);
    gl_FragColor = vec4(mix(vec3(0.05, 0.05, 0.1), vec3(0.3, 1.0, 0.4), on), 1.0);
}
