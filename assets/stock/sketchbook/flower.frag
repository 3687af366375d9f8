void main()
{
    vec2 p = centered();
    float a = atan(p.y, p.x);
    float r = length(p);
    float petals = 0.55 + 0.2 * cos(6.0 * a + sin(time) * 0.2);
    vec3 colour = vec3(0.3, 0.6, 0.3);
    colour = mix(colour, vec3(0.9, 0.5, 0.8) * (0.6 + 0.4 * r / petals), smoothstep(petals, petals - 0.02, r));
    colour = mix(colour, vec3(1.0, 0.8, 0.1), smoothstep(0.16, 0.14, r));
    fragColor = vec4(colour, 1.0);
}
