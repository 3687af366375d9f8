void main()
{
    vec2 uv = v_texcoord;
    vec3 picture = 0.5 + 0.5 * cos(uv.x * 4.0 + vec3(0.0, 2.0, 4.0));
    // The row from the texture coordinate: GLSL ES 1.00 keeps gl_FragCoord in medium precision, too
    // coarse for a row number times pi.
    float row = v_texcoord.y * resolution.y;
    float lines = 0.75 + 0.25 * sin(row * 3.14159);
    float roll = 1.0 + 0.2 * smoothstep(0.05, 0.0, abs(fract(uv.y - time * 0.2) - 0.5));
    vec2 c = uv - 0.5;
    float vignette = 1.0 - dot(c, c) * 1.5;
    fragColor = vec4(picture * lines * roll * vignette, 1.0);
}
