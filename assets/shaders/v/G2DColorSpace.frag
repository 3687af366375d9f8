#version 450

// Hue across, lightness upwards, full saturation. The hue factor is shared with the colour editor,
// which maps a pointer position back to a colour.
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    float h = v_texcoord.x * 3.0 / 3.14159265358979;
    float l = v_texcoord.y;
    vec3 rgb = clamp(abs(mod(6.0 * h + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    fragColor = vec4(l + (rgb - 0.5) * (1.0 - abs(2.0 * l - 1.0)), 1.0);
}
