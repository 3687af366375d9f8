float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main()
{
    vec2 p = centered();
    vec3 colour = mix(vec3(0.02, 0.05, 0.04), vec3(0.05, 0.1, 0.15), v_texcoord.y);
    for (int i = 0; i < 16; ++i) {
        float f = float(i);
        vec2 c = vec2(hash(vec2(f, 0.0)) * 3.0 - 1.5, hash(vec2(f, 1.0)) * 2.0 - 1.0);
        c += 0.1 * vec2(sin(time + f), cos(time * 1.3 + f));
        float blink = 0.5 + 0.5 * sin(time * 3.0 + f * 7.0);
        colour += vec3(0.8, 1.0, 0.3) * blink * 0.002 / (dot(p - c, p - c) + 0.001);
    }
    fragColor = vec4(colour, 1.0);
}
