#version 450

// Shapes sample the atlas's white patch and glyphs their coverage; every back end delivers the
// one-channel atlas in alpha.
layout(binding = 0) uniform sampler2D texture0;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vec4(v_color.rgb, v_color.a * texture(texture0, v_texcoord).a);
}
