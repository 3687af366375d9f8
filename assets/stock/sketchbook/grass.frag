float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 uv = v_texcoord;
    vec3 colour = mix(vec3(0.6, 0.8, 1.0), vec3(0.3, 0.5, 0.9), uv.y);
    float x = uv.x * 60.0;
    float blade = floor(x);
    float height = 0.3 + 0.3 * hash(vec2(blade, 0.0));
    float bend = 0.3 * sin(time + blade * 0.3) * uv.y * uv.y;
    float width = 0.5 * (1.0 - uv.y / height);
    float inside = step(abs(fract(x + bend * 10.0) - 0.5), width) * step(uv.y, height);
    colour = mix(colour, vec3(0.1, 0.4 + 0.4 * uv.y, 0.1), inside);
    fragColor = vec4(colour, 1.0);
}
