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

float fbm(vec2 p)
{
    float v = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 4; ++i) {
        v += amplitude * noise(p);
        p *= 2.0;
        amplitude *= 0.5;
    }
    return v;
}

void main()
{
    vec2 p = centered() * 2.0;
    vec2 q = vec2(fbm(p + time * 0.05), fbm(p + vec2(5.2, 1.3)));
    float v = fbm(p + 3.0 * q);
    fragColor = vec4(mix(vec3(0.1, 0.2, 0.3), vec3(0.9, 0.7, 0.5), v) + 0.3 * vec3(q.x, 0.0, q.y), 1.0);
}
