void main()
{
    float r = length(centered());
    float ring = 0.5 + 0.5 * sin(r * 30.0 - time * 3.0);
    fragColor = vec4(vec3(ring) * vec3(0.4, 0.7, 1.0) + vec3(0.05), 1.0);
}
