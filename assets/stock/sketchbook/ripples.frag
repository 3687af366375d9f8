void main()
{
    vec2 p = centered();
    float h = 0.0;
    for (int i = 0; i < 3; ++i) {
        vec2 c = vec2(0.6 * sin(float(i) * 2.4), 0.4 * cos(float(i) * 1.9));
        float d = length(p - c);
        h += sin(d * 40.0 - time * 4.0 - float(i)) * exp(-d * 3.0);
    }
    fragColor = vec4(vec3(0.1, 0.3, 0.5) + 0.25 * h, 1.0);
}
