#version 300 es
precision highp float;

in vec4 v_position;
in vec3 v_normal;
in vec2 v_texcoord;

out vec4 fragColor;

uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;
uniform vec3 spectrum;
uniform sampler2D prevFrame;
uniform sampler2D prevPass;

void main()
{
    fragColor = texture(prevPass, v_texcoord);
}
