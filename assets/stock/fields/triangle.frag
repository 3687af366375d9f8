float triangle(vec2 p, float r)
{
    const float k = 1.7320508;
    p.x = abs(p.x) - r;
    p.y = p.y + r / k;
    if (p.x + k * p.y > 0.0)
        p = vec2(p.x - k * p.y, -k * p.x - p.y) / 2.0;
    p.x -= clamp(p.x, -2.0 * r, 0.0);
    return -length(p) * sign(p.y);
}

// Inside dark orange, outside blue, with bands every tenth of a unit and the edge in white.
vec3 shade(float d)
{
    vec3 colour = d > 0.0 ? vec3(0.35, 0.6, 0.9) : vec3(0.95, 0.55, 0.2);
    colour *= 0.8 + 0.2 * cos(60.0 * d);
    return mix(colour, vec3(1.0), smoothstep(0.015, 0.0, abs(d)));
}

void main()
{
    vec2 p = centered();
    float d = triangle(p, 0.5);
    fragColor = vec4(shade(d), 1.0);
}
