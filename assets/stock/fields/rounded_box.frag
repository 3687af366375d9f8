float roundedBox(vec2 p, vec2 b, float r)
{
    vec2 d = abs(p) - b + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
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
    float d = roundedBox(p, vec2(0.6, 0.4), 0.15 + 0.1 * sin(time));
    fragColor = vec4(shade(d), 1.0);
}
