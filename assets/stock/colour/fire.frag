float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float noise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), f.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + 1.0), f.x), f.y);
}

void main()
{
    vec2 uv = v_texcoord;
    vec2 q = vec2(uv.x * 6.0, uv.y * 4.0 - time * 2.0);
    float n = 0.5 * noise(q) + 0.25 * noise(q * 2.0) + 0.125 * noise(q * 4.0);
    float heat = clamp(1.2 - uv.y * 1.5 + n - abs(uv.x - 0.5), 0.0, 1.0);
    vec3 colour = vec3(1.5 * heat, heat * heat, heat * heat * heat * 0.5);
    fragColor = vec4(colour, 1.0);
}
