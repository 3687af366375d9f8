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
    vec2 p = centered() * 3.0 + vec2(time * 0.2, 0.0);
    float n = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 5; ++i) {
        n += amplitude * noise(p);
        p *= 2.0;
        amplitude *= 0.5;
    }
    vec3 sky = mix(vec3(0.3, 0.5, 0.9), vec3(0.6, 0.8, 1.0), v_texcoord.y);
    fragColor = vec4(mix(sky, vec3(1.0), smoothstep(0.45, 0.75, n)), 1.0);
}
