float hexagon(vec2 p, float r)
{
    const vec3 k = vec3(-0.8660254, 0.5, 0.5773503);
    p = abs(p);
    p -= 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
    p -= vec2(clamp(p.x, -k.z * r, k.z * r), r);
    return length(p) * sign(p.y);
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
    float d = hexagon(p, 0.5 + 0.05 * sin(time));
    fragColor = vec4(shade(d), 1.0);
}
