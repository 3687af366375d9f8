#ifdef GL_ES
precision highp float;
#endif

varying vec4 v_position;
varying vec3 v_normal;
varying vec2 v_texcoord;

uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;
uniform vec3 spectrum;
uniform sampler2D prevFrame;
uniform sampler2D prevPass;

void main()
{
    gl_FragColor = texture2D(prevPass, v_texcoord);
}
