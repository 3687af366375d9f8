void main()
{
    vec2 p = centered();
    float a = atan(p.y, p.x);
    float r = length(p);
    float slice = 3.14159 / 3.0;
    a = abs(mod(a, slice) - slice * 0.5);
    vec2 q = r * vec2(cos(a), sin(a));
    float v = sin(q.x * 10.0 + time) * cos(q.y * 14.0 - time * 0.5);
    fragColor = vec4(0.5 + 0.5 * cos(v * 3.0 + r * 4.0 + vec3(0.0, 2.0, 4.0)), 1.0);
}
