void main()
{
    vec2 p = v_texcoord * 1.1 - 0.05;
    float filled = 1.0;
    for (int i = 0; i < 7; ++i) {
        p *= 2.0;
        vec2 f = floor(p);
        if (f.x + f.y > 1.0 || f.x > 1.0 || f.y > 1.0 || p.x < 0.0 || p.y < 0.0)
            filled = 0.0;
        if (f.x == 1.0 && f.y == 1.0)
            filled = 0.0;
        p -= f;
    }
    vec3 colour = mix(vec3(0.1, 0.1, 0.2), 0.5 + 0.5 * cos(time + v_texcoord.xyx * 3.0 + vec3(0.0, 2.0, 4.0)),
                      filled);
    fragColor = vec4(colour, 1.0);
}
