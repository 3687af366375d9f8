void main()
{
    vec2 uv = v_texcoord;
    vec3 colour = mix(vec3(0.8, 0.85, 0.9), vec3(0.4, 0.6, 0.85), uv.y);
    if (uv.y < 0.5) {
        float depth = 0.5 - uv.y;
        float swell = sin(uv.x * 20.0 / (depth + 0.05) + time * 2.0) * sin(depth * 60.0 - time);
        colour = mix(vec3(0.1, 0.3, 0.45), vec3(0.0, 0.1, 0.2), depth * 2.0) + 0.05 * swell;
    }
    fragColor = vec4(colour, 1.0);
}
