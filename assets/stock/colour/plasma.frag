void main()
{
    vec2 p = centered() * 3.0;
    float v = sin(p.x + time) + sin(p.y * 1.3 + time * 0.7) + sin(length(p) * 2.0 - time) +
              sin((p.x + p.y) * 0.8 + time * 1.3);
    vec3 colour = 0.5 + 0.5 * cos(v + vec3(0.0, 2.1, 4.2));
    fragColor = vec4(colour, 1.0);
}
