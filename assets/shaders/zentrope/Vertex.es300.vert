#version 300 es

in vec4 a_position;
in vec3 a_normal;
in vec2 a_texcoord;

uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;
uniform vec3 spectrum;
uniform mat4 mvp;

out vec4 v_position;
out vec3 v_normal;
out vec2 v_texcoord;

void main()
{
    v_position = mvp * a_position;
    v_normal = a_normal;
    v_texcoord = a_texcoord;
    gl_Position = v_position;
}
