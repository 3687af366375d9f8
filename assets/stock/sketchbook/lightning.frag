float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered();
    float strike = step(0.85, fract(time * 0.5));
    float x = 0.0;
    float d = 10.0;
    for (int i = 0; i < 10; ++i) {
        float y0 = 1.0 - 0.2 * float(i);
        float x1 = x + (hash(vec2(float(i), floor(time * 0.5))) - 0.5) * 0.4;
        if (p.y <= y0 && p.y > y0 - 0.2)
            d = abs(p.x - mix(x, x1, (y0 - p.y) / 0.2));
        x = x1;
    }
    vec3 colour = mix(vec3(0.05, 0.05, 0.12), vec3(0.2, 0.2, 0.3), v_texcoord.y);
    colour += (0.3 + strike) * vec3(0.7, 0.75, 1.0) * 0.01 / (d + 0.01);
    fragColor = vec4(colour, 1.0);
}
