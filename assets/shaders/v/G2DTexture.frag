#version 450

// A texture as it is, without the vertex colour: a whole frame laid over a window this way can be copied
// by the driver rather than shaded pixel by pixel.
layout(binding = 0) uniform sampler2D texture0;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = texture(texture0, v_texcoord);
}
