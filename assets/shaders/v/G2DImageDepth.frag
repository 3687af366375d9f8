#version 450

// Stored depths crowd near 1; the power spreads them over the visible greys.
layout(binding = 0) uniform sampler2D texture0;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    float g = pow(texture(texture0, v_texcoord).r, 70.0);
    fragColor = vec4(g, g, g, 1.0);
}
