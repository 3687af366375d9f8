uniform sampler2D spectrumTexture;

// Value k sits in column k mod 16, row k / 16, in .a: the component that holds it on every back end.
float spectrumAt(float k)
{
    vec2 cell = vec2(mod(k, 16.0), floor(k / 16.0));
    return texture(spectrumTexture, (cell + 0.5) / 16.0).a;
}

void main()
{
    vec2 uv = v_texcoord;
    float k = floor(uv.x * 64.0) * 4.0;
    float level = spectrumAt(k);
    float bar = step(uv.y, 0.02 + level);
    vec3 background = mix(vec3(0.05, 0.05, 0.12), vec3(0.15, 0.1, 0.25), uv.y);
    vec3 colour = mix(vec3(0.1, 0.8, 0.4), vec3(1.0, 0.3, 0.2), uv.y);
    fragColor = vec4(mix(background, colour, bar), 1.0);
}
