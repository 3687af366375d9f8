#version 150

uniform sampler2DRect texture0;
uniform vec2 size;

in vec2 v_texcoord;
out vec4 fragColor;

void main()
{
    // Rectangle textures are addressed in pixels.
    fragColor = texture(texture0, v_texcoord * size);
}
