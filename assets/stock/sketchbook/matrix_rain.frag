float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 uv = v_texcoord * vec2(32.0, 24.0);
    vec2 cell = floor(uv);
    float speed = 2.0 + 4.0 * hash(vec2(cell.x, 0.0));
    float head = fract(-time * speed / 24.0 + hash(vec2(cell.x, 5.0))) * 24.0;
    float trail = fract((cell.y - head) / 24.0);
    float glyph = step(0.3, hash(cell + floor(time * 4.0) * 0.01)) * step(0.15, fract(uv.x)) * step(0.15, fract(uv.y));
    fragColor = vec4(vec3(0.2, 1.0, 0.4) * glyph * pow(trail, 4.0), 1.0);
}
