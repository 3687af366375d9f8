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
    vec2 p = centered() * 2.0;
    vec2 q = p - vec2(0.0, time * 0.3);
    float n = noise(q * 2.0 + noise(q * 3.0 + time * 0.1));
    float column = exp(-p.x * p.x * 3.0 / max(p.y + 1.5, 0.1));
    float smoke = n * column * smoothstep(-1.0, 0.5, p.y) * 1.5;
    fragColor = vec4(mix(vec3(0.05, 0.05, 0.07), vec3(0.8), clamp(smoke, 0.0, 1.0)), 1.0);
}
