void main()
{
    vec2 p = centered();
    vec2 offset = 0.3 * vec2(cos(time * 0.4), sin(time * 0.3));
    float a = step(0.5, fract(length(p - offset) * 20.0));
    float b = step(0.5, fract(length(p + offset) * 20.0));
    fragColor = vec4(vec3(abs(a - b)), 1.0);
}
