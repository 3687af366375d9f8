float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 uv = v_texcoord;
    float band = floor(uv.y * 20.0);
    float tear = step(0.8, hash(vec2(band, floor(time * 6.0)))) * (hash(vec2(band, 3.0)) - 0.5) * 0.2;
    vec3 colour;
    colour.r = step(0.5, fract((uv.x + tear + 0.01) * 5.0));
    colour.g = step(0.5, fract((uv.x + tear) * 5.0 + uv.y));
    colour.b = step(0.5, fract((uv.x + tear - 0.01) * 5.0 - uv.y));
    fragColor = vec4(colour * 0.8 + 0.1, 1.0);
}
