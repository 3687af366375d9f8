// Distance to the edge of the nearest hexagon and its cell.
vec4 hexCell(vec2 p)
{
    vec2 r = vec2(1.0, 1.7320508);
    vec2 h = r * 0.5;
    vec2 a = mod(p, r) - h;
    vec2 b = mod(p - h, r) - h;
    vec2 g = dot(a, a) < dot(b, b) ? a : b;
    vec2 q = abs(g);
    float edge = 0.5 - max(dot(q, normalize(r)), q.x);
    return vec4(edge, g, 0.0);
}

void main()
{
    vec2 p = centered() * 4.0;
    vec4 h = hexCell(p);
    vec2 id = p - h.yz;
    vec3 colour = 0.5 + 0.4 * cos(id.x * 0.7 + id.y * 0.4 + time + vec3(0.0, 1.5, 3.0));
    fragColor = vec4(colour * smoothstep(0.0, 0.05, h.x), 1.0);
}
