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
    vec2 p = centered() * 3.0;
    float turbulence = noise(p * 2.0) + 0.5 * noise(p * 4.0) + 0.25 * noise(p * 8.0);
    float vein = abs(sin(p.x * 2.0 + p.y + turbulence * 3.0 + time * 0.1));
    vec3 colour = mix(vec3(0.35, 0.35, 0.4), vec3(0.95, 0.94, 0.92), pow(vein, 0.3));
    fragColor = vec4(colour, 1.0);
}
