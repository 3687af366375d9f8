float segment(vec2 p, vec2 a, vec2 b)
{
    vec2 pa = p - a;
    vec2 ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}

void main()
{
    vec2 p = centered();
    vec2 pivot = vec2(0.0, 0.8);
    float angle = 0.6 * cos(time * 2.0);
    vec2 bob = pivot + 1.2 * vec2(sin(angle), -cos(angle));
    vec3 colour = mix(vec3(0.9, 0.9, 0.85), vec3(0.75, 0.75, 0.7), v_texcoord.y);
    colour = mix(colour, vec3(0.2), smoothstep(0.01, 0.0, segment(p, pivot, bob)));
    colour = mix(colour, vec3(0.8, 0.6, 0.1), smoothstep(0.13, 0.12, length(p - bob)));
    fragColor = vec4(colour, 1.0);
}
