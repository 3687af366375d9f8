#version 450

// NV12 planes: luminance in a one-channel texture, the chroma pair (U, V) in a two-channel one.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D texture1;

// The stream's range, all zero for full range so that a conversion nobody sets up stays plain:
// x the luminance of black, y the luminance gain above 1, z the chroma centre above 0.5, w the chroma
// gain above 1.
layout(push_constant) uniform PushConstants {
    vec4 range;
} fs_pcs;

layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    float y = (texture(texture0, v_texcoord).r - fs_pcs.range.x) * (1.0 + fs_pcs.range.y);
    vec2 uv = (texture(texture1, v_texcoord).rg - 0.5 - fs_pcs.range.z) * (1.0 + fs_pcs.range.w);
    fragColor = vec4(y + 1.13983 * uv.y,
                     y - 0.39465 * uv.x - 0.58060 * uv.y,
                     y + 2.03211 * uv.x,
                     1.0);
}
