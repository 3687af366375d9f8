#version 450

// NV12 planes: luminance in a one-channel texture, the chroma pair (U, V) in a two-channel one.
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform sampler2D texture1;

// The stream's range, all zero for full range so that a conversion nobody sets up stays plain:
// x the luminance of black, y the luminance gain above 1, z the chroma centre above 0.5, w the chroma
// gain above 1. The stream's matrix as differences from BT.601's, likewise all zero for BT.601: x red from
// V, y green from U, z green from V, w blue from U. The turn that stands the frame upright, all zero for
// none: the rows of the matrix that takes a point of the output, from the middle, to the planes, as
// differences from the identity.
layout(push_constant) uniform PushConstants {
    vec4 range;
    vec4 matrix;
    vec4 orientation;
} fs_pcs;

layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 p = v_texcoord - 0.5;
    vec4 o = fs_pcs.orientation;
    vec2 t = 0.5 + vec2((1.0 + o.x) * p.x + o.y * p.y, o.z * p.x + (1.0 + o.w) * p.y);
    float y = (texture(texture0, t).r - fs_pcs.range.x) * (1.0 + fs_pcs.range.y);
    vec2 uv = (texture(texture1, t).rg - 0.5 - fs_pcs.range.z) * (1.0 + fs_pcs.range.w);
    vec4 m = vec4(1.402, 0.344136, 0.714136, 1.772) + fs_pcs.matrix;
    fragColor = vec4(y + m.x * uv.y, y - m.y * uv.x - m.z * uv.y, y + m.w * uv.x, 1.0);
}
