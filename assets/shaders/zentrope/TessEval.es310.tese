#version 310 es
#extension GL_EXT_tessellation_shader : require
#extension GL_EXT_shader_io_blocks : require

layout(triangles, equal_spacing, ccw) in;

uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;
uniform vec3 spectrum;
uniform mat4 mvp;

in VertexData {
    vec4 v_position;
    vec3 v_normal;
    vec2 v_texcoord;
} inData[];

out VertexData {
    vec4 v_position;
    vec3 v_normal;
    vec2 v_texcoord;
} outData;

void main()
{
    vec3 t = gl_TessCoord;
    outData.v_position = t.x * inData[0].v_position + t.y * inData[1].v_position + t.z * inData[2].v_position;
    outData.v_normal = t.x * inData[0].v_normal + t.y * inData[1].v_normal + t.z * inData[2].v_normal;
    outData.v_texcoord = t.x * inData[0].v_texcoord + t.y * inData[1].v_texcoord + t.z * inData[2].v_texcoord;
    gl_Position = t.x * gl_in[0].gl_Position + t.y * gl_in[1].gl_Position + t.z * gl_in[2].gl_Position;
}
