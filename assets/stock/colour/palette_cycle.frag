vec3 palette(float t)
{
    return vec3(0.5) + vec3(0.5) * cos(6.2831 * (vec3(1.0) * t + vec3(0.0, 0.1, 0.2)));
}

void main()
{
    vec2 p = centered();
    float t = length(p) * 0.8 + atan(p.y, p.x) * 0.15 - time * 0.2;
    fragColor = vec4(palette(t), 1.0);
}
