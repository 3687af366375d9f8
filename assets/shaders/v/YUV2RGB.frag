#version 450

// NV12 planes: luminance in a one-channel texture, the chroma pair (U, V) in a two-channel one.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D texture1;

// The stream's range, all zero for full range so that a conversion nobody sets up stays plain:
// x the luminance of black, y the luminance gain above 1, z the chroma centre above 0.5, w the chroma
// gain above 1. The stream's matrix as differences from BT.601's, likewise all zero for BT.601: x red from
// V, y green from U, z green from V, w blue from U.
layout(push_constant) uniform PushConstants {
    vec4 range;
    vec4 matrix;
} fs_pcs;

layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    float y = (texture(texture0, v_texcoord).r - fs_pcs.range.x) * (1.0 + fs_pcs.range.y);
    vec2 uv = (texture(texture1, v_texcoord).rg - 0.5 - fs_pcs.range.z) * (1.0 + fs_pcs.range.w);
    vec4 m = vec4(1.402, 0.344136, 0.714136, 1.772) + fs_pcs.matrix;
    fragColor = vec4(y + m.x * uv.y, y - m.y * uv.x - m.z * uv.y, y + m.w * uv.x, 1.0);
}
