float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 uv = v_texcoord;
    float bar = floor(uv.x * 16.0);
    float level = 0.3 + 0.6 * abs(sin(time * (1.0 + hash(vec2(bar, 0.0)) * 3.0) + bar));
    float lit = step(uv.y, level) * step(0.1, fract(uv.x * 16.0)) * step(0.2, fract(uv.y * 20.0));
    vec3 colour = mix(vec3(0.2, 0.9, 0.3), vec3(1.0, 0.2, 0.1), uv.y);
    fragColor = vec4(colour * lit + vec3(0.03), 1.0);
}
