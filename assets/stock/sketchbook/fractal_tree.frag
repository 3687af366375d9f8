float segment(vec2 p, vec2 a, vec2 b)
{
    vec2 pa = p - a;
    vec2 ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}

void main()
{
    vec2 p = centered() + vec2(0.0, 0.9);
    float d = segment(p, vec2(0.0), vec2(0.0, 0.5));
    float sway = 0.1 * sin(time);
    // Follow the branch the point lies on: fold it onto the right-hand branch and scale up.
    float scale = 1.0;
    for (int i = 0; i < 7; ++i) {
        p.y -= 0.5;
        p.x = abs(p.x);
        float a = 0.55 + sway;
        p = mat2(cos(a), sin(a), -sin(a), cos(a)) * p;
        p /= 0.72;
        scale *= 0.72;
        d = min(d, segment(p, vec2(0.0), vec2(0.0, 0.5)) * scale);
    }
    vec3 colour = mix(vec3(0.85, 0.9, 0.8), vec3(0.25, 0.15, 0.1), smoothstep(0.03, 0.015, d));
    fragColor = vec4(colour, 1.0);
}
