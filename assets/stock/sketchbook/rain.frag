float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 uv = v_texcoord * vec2(40.0, 4.0);
    float column = floor(uv.x);
    float speed = 1.0 + hash(vec2(column, 0.0));
    float y = fract(uv.y + time * speed + hash(vec2(column, 1.0)));
    float streak = smoothstep(0.0, 0.1, y) * smoothstep(0.3, 0.1, y) * smoothstep(0.5, 0.1, abs(fract(uv.x) - 0.5));
    fragColor = vec4(vec3(0.15, 0.18, 0.25) + streak * vec3(0.5, 0.6, 0.7), 1.0);
}
