#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif

// Here the planes are an alpha texture and a luminance-alpha texture: U arrives in red, V in alpha.
uniform sampler2D texture0;
uniform sampler2D texture1;

// The stream's range, all zero for full range: x the luminance of black, y the luminance gain above 1,
// z the chroma centre above 0.5, w the chroma gain above 1.
struct PushConstants {
    vec4 range;
};
uniform PushConstants fs_pcs;

varying vec2 v_texcoord;

void main()
{
    float y = (texture2D(texture0, v_texcoord).a - fs_pcs.range.x) * (1.0 + fs_pcs.range.y);
    vec2 uv = (texture2D(texture1, v_texcoord).ra - 0.5 - fs_pcs.range.z) * (1.0 + fs_pcs.range.w);
    gl_FragColor = vec4(y + 1.13983 * uv.y,
                        y - 0.39465 * uv.x - 0.58060 * uv.y,
                        y + 2.03211 * uv.x,
                        1.0);
}
