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
    vec2 p = centered() + vec2(0.7, 0.3);
    float r = length(p * vec2(1.0, 2.5)) * 8.0 + noise(p * 3.0) * 2.0;
    float ring = fract(r);
    vec3 colour = mix(vec3(0.55, 0.35, 0.18), vec3(0.75, 0.55, 0.3), smoothstep(0.0, 0.6, ring));
    fragColor = vec4(colour * (0.9 + 0.1 * noise(vec2(p.x * 40.0, p.y * 2.0))), 1.0);
}
