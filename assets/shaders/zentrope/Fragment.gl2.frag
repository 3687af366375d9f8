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
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture3;
uniform sampler2D prevFrame;
uniform sampler2D prevPass;

void main()
{
    vec2 uv = 2.0 * v_texcoord - 1.0;
    gl_FragColor = vec4(abs(sin(cos(time + 3.0 * uv.y) * 2.0 * uv.x + time)),
                        abs(cos(sin(time + 2.0 * uv.x) * 3.0 * uv.y + time)),
                        spectrum.x * 100.0,
                        1.0);
}
