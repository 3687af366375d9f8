void main()
{
    vec2 uv = v_texcoord;
    vec2 cell = floor((uv - vec2(0.3 + 0.05 * sin(time), 0.3)) * vec2(11.0, 8.0) / 0.4);
    // Each row of the sprite as bits, 11 columns wide.
    int rows[8] = int[8](0x104, 0x088, 0x1FC, 0x376, 0x7FF, 0x5FD, 0x505, 0x0D8);
    float on = 0.0;
    if (cell.x >= 0.0 && cell.x < 11.0 && cell.y >= 0.0 && cell.y < 8.0) {
        int bits = rows[7 - int(cell.y)];
        on = float((bits >> int(cell.x)) & 1);
    }
    fragColor = vec4(mix(vec3(0.05, 0.05, 0.1), vec3(0.3, 1.0, 0.4), on), 1.0);
}
