#version 450

// res_size: the rectangle's size (x, y) and the cell size (z).
layout(push_constant) uniform PushConstants {
    vec3 res_size;
} fs_pcs;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

void main()
{
    vec2 uv = vec2(v_texcoord.x, 1.0 - v_texcoord.y) * (fs_pcs.res_size.xy / fs_pcs.res_size.z);
    float g = mod(floor(uv.x) + floor(uv.y), 2.0) == 0.0 ? 0.5 : 0.4;
    fragColor = vec4(g, g, g, g);
}
