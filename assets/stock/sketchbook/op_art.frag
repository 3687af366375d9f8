void main()
{
    vec2 p = centered();
    float r = length(p);
    vec2 q = p * (1.0 + 0.8 * exp(-r * r * 3.0) * (0.8 + 0.2 * sin(time)));
    float c = mod(floor(q.x * 6.0) + floor(q.y * 6.0), 2.0);
    fragColor = vec4(vec3(c), 1.0);
}
