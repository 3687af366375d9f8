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
    vec3 colour = mix(vec3(0.95, 0.8, 0.7), vec3(0.5, 0.6, 0.85), uv.y);
    for (int i = 0; i < 4; ++i) {
        float f = float(i);
        float ridge = 0.55 - 0.1 * f + 0.15 * noise(vec2(uv.x * (3.0 + f) + f * 10.0 + time * 0.02 * f, f));
        vec3 rock = mix(vec3(0.45, 0.5, 0.65), vec3(0.1, 0.12, 0.2), f / 3.0);
        colour = mix(colour, rock, step(uv.y, ridge));
    }
    fragColor = vec4(colour, 1.0);
}
