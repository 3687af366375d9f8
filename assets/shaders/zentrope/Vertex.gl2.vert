#ifdef GL_ES
precision highp float;
#endif

attribute vec4 a_position;
attribute vec3 a_normal;
attribute vec2 a_texcoord;

uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;
uniform vec3 spectrum;
uniform mat4 mvp;

varying vec4 v_position;
varying vec3 v_normal;
varying vec2 v_texcoord;

void main()
{
    v_position = mvp * a_position;
    v_normal = a_normal;
    v_texcoord = a_texcoord;
    gl_Position = v_position;
}
