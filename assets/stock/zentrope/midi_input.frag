uniform sampler2D midi;

// State index i sits in column i mod 32, row i / 32, in .a: the component that holds it on every back end.
float midiAt(float i)
{
    vec2 cell = vec2(mod(i, 32.0), floor(i / 32.0));
    return texture(midi, (cell + 0.5) / 32.0).a;
}

void main()
{
    vec2 uv = v_texcoord;
    float n = floor(uv.x * 128.0);
    float row = floor(uv.y * 6.0);
    // Rows from the bottom: note off, note on, pressure, controllers, program / channel pressure / bend.
    float base = row < 1.0 ? 0.0 : row < 2.0 ? 127.0 : row < 3.0 ? 254.0 : 381.0;
    float value = row < 4.0 ? midiAt(base + n) : midiAt(508.0 + floor(uv.x * 3.0));
    vec3 key = mod(n, 12.0) == 1.0 || mod(n, 12.0) == 3.0 || mod(n, 12.0) == 6.0 || mod(n, 12.0) == 8.0 ||
               mod(n, 12.0) == 10.0 ? vec3(0.15) : vec3(0.3);
    vec3 lane = 0.5 + 0.5 * cos(row + vec3(0.0, 2.0, 4.0));
    fragColor = vec4(mix(key * (0.6 + 0.2 * fract(uv.y * 6.0)), lane, value), 1.0);
}
