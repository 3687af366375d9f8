#version 320 es

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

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
    for (int i = 0; i < 3; ++i) {
        outData.v_position = inData[i].v_position;
        outData.v_normal = inData[i].v_normal;
        outData.v_texcoord = inData[i].v_texcoord;
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
