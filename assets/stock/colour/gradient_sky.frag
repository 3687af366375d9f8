void main()
{
    vec2 uv = v_texcoord;
    vec3 zenith = vec3(0.15, 0.35, 0.8);
    vec3 horizon = vec3(0.75, 0.85, 0.95);
    vec3 colour = mix(horizon, zenith, pow(uv.y, 0.6));
    float sun = exp(-40.0 * length(uv - vec2(0.7 + 0.05 * sin(time * 0.2), 0.75)));
    fragColor = vec4(colour + sun * vec3(1.0, 0.9, 0.6), 1.0);
}
