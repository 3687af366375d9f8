void main()
{
    vec2 p = centered() + vec2(0.0, 0.8);
    float r = length(p);
    float t = (r - 0.9) / 0.5;
    vec3 sky = mix(vec3(0.55, 0.65, 0.8), vec3(0.3, 0.45, 0.7), v_texcoord.y);
    vec3 band = 0.5 + 0.5 * cos(6.2831 * (t * 0.8 + vec3(0.0, 0.33, 0.67)));
    float inside = step(0.0, t) * step(t, 1.0) * (0.6 + 0.1 * sin(time));
    fragColor = vec4(mix(sky, band, inside), 1.0);
}
