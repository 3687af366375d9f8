#version 310 es
#extension GL_EXT_shader_io_blocks : require

in vec4 a_position;
in vec3 a_normal;
in vec2 a_texcoord;

uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;
uniform vec3 spectrum;
uniform mat4 mvp;

out VertexData {
    vec4 v_position;
    vec3 v_normal;
    vec2 v_texcoord;
} outData;

void main()
{
    outData.v_position = mvp * a_position;
    outData.v_normal = a_normal;
    outData.v_texcoord = a_texcoord;
    gl_Position = outData.v_position;
}
