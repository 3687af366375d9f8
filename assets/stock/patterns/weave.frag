void main()
{
    vec2 p = centered() * 6.0;
    vec2 f = fract(p);
    vec2 id = floor(p);
    bool overX = mod(id.x + id.y, 2.0) == 0.0;
    float warp = smoothstep(0.1, 0.2, f.x) * smoothstep(0.9, 0.8, f.x);
    float weft = smoothstep(0.1, 0.2, f.y) * smoothstep(0.9, 0.8, f.y);
    vec3 colour = overX ? vec3(0.8, 0.3, 0.3) * (0.6 + 0.4 * sin(f.y * 3.14)) * warp
                        : vec3(0.3, 0.4, 0.8) * (0.6 + 0.4 * sin(f.x * 3.14)) * weft;
    fragColor = vec4(colour + 0.05, 1.0);
}
