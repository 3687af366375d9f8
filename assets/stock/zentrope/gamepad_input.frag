uniform sampler2D gamepad;

// State index i sits in column i mod 8, row i / 8, in .a: the component that holds it on every back end.
float padAt(float i)
{
    vec2 cell = vec2(mod(i, 8.0), floor(i / 8.0));
    return texture(gamepad, (cell + 0.5) / 8.0).a;
}

float disc(vec2 p, vec2 centre, float radius)
{
    return smoothstep(radius, radius - 0.01, length(p - centre));
}

void main()
{
    vec2 p = centered();
    vec3 colour = mix(vec3(0.12, 0.1, 0.1), vec3(0.1, 0.2, 0.12), padAt(0.0)) * (1.0 - 0.3 * length(p));
    // Sticks: a ring each, with a dot where the stick points.
    for (int s = 0; s < 2; ++s) {
        vec2 centre = vec2(s == 0 ? -0.9 : 0.5, -0.3);
        vec2 axis = vec2(padAt(1.0 + 2.0 * float(s)), padAt(2.0 + 2.0 * float(s))) * 2.0 - 1.0;
        colour += 0.25 * (disc(p, centre, 0.32) - disc(p, centre, 0.3));
        colour = mix(colour, vec3(0.9, 0.8, 0.2), disc(p, centre + 0.25 * axis, 0.06));
    }
    // Triggers as two bars, buttons as a row of lamps.
    for (int t = 0; t < 2; ++t) {
        vec2 corner = vec2(t == 0 ? -1.3 : 0.9, 0.4);
        vec2 q = p - corner;
        if (q.x > 0.0 && q.x < 0.4 && q.y > 0.0 && q.y < 0.5)
            colour = mix(vec3(0.2), vec3(1.0, 0.4, 0.1), step(q.y, 0.5 * padAt(5.0 + float(t))));
    }
    for (int b = 0; b < 15; ++b) {
        vec2 centre = vec2(-1.4 + 0.2 * float(b), 0.8);
        colour = mix(colour, mix(vec3(0.25), vec3(0.2, 0.6, 1.0), padAt(7.0 + float(b))), disc(p, centre, 0.07));
    }
    fragColor = vec4(colour, 1.0);
}
