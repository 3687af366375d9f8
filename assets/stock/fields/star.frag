float star(vec2 p, float r, float inner)
{
    float a = atan(p.y, p.x);
    float sector = 6.2831853 / 5.0;
    a = abs(mod(a + 1.5707963, sector) - sector * 0.5);
    vec2 q = length(p) * vec2(cos(a), sin(a));
    vec2 tip = vec2(r, 0.0);
    vec2 valley = inner * vec2(cos(sector * 0.5), sin(sector * 0.5));
    vec2 e = valley - tip;
    vec2 w = q - tip;
    vec2 closest = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    return length(closest) * sign(e.x * w.y - e.y * w.x);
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
    float d = star(p, 0.7, 0.3 + 0.05 * sin(time));
    fragColor = vec4(shade(d), 1.0);
}
