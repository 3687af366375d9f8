vec3 hsv(float h, float s, float v)
{
    vec3 k = clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    return v * mix(vec3(1.0), k, s);
}

void main()
{
    vec2 p = centered();
    float h = atan(p.y, p.x) / 6.2831853 + 0.5 + time * 0.05;
    float s = clamp(length(p), 0.0, 1.0);
    fragColor = vec4(hsv(h, s, 1.0) * smoothstep(1.02, 0.98, length(p)), 1.0);
}
