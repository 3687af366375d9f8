#version 450

layout(push_constant) uniform PushConstants {
    mat4 mvp;
} vs_pcs;

// The colour arrives as four unnormalised bytes.
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_texcoord;

layout(location = 0) out vec4 v_color;
layout(location = 1) out vec2 v_texcoord;

void main()
{
    v_color = a_color / 255.0;
    v_texcoord = a_texcoord;
    gl_Position = vs_pcs.mvp * a_position;
}
