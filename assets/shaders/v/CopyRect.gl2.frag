#extension GL_ARB_texture_rectangle : enable

uniform sampler2DRect texture0;
uniform vec2 size;

varying vec2 v_texcoord;

void main()
{
    // Rectangle textures are addressed in pixels.
    gl_FragColor = texture2DRect(texture0, v_texcoord * size);
}
