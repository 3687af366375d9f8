#version 450

// The matrix lets a copy scale and shift the quad; it is the identity for a plain copy.
layout(push_constant) uniform PushConstants {
    mat4 mvp;
} vs_pcs;

layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;

layout(location = 0) out vec2 v_texcoord;

void main()
{
    v_texcoord = a_texcoord;
    gl_Position = vs_pcs.mvp * vec4(a_position, 0.0, 1.0);
}
