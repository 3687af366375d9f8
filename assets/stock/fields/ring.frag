float ring(vec2 p, float r, float width)
{
    return abs(length(p) - r) - width;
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
    float d = ring(p, 0.55, 0.08 + 0.04 * sin(time));
    fragColor = vec4(shade(d), 1.0);
}
