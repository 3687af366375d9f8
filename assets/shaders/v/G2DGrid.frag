#version 450

// Size and spacing vectors hold the line width (x, y) and the spacing (z, w) of their level.
layout(push_constant) uniform PushConstants {
    vec4 res_offset;
    vec4 minor_size_space;
    vec4 minor_color;
    vec4 major_size_space;
    vec4 major_color;
} fs_pcs;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

bool OnLine(vec2 uv, vec4 sizeSpace)
{
    return mod(ceil(uv.x) + sizeSpace.x / 2.0, sizeSpace.z) < sizeSpace.x ||
           mod(ceil(uv.y) + sizeSpace.y / 2.0, sizeSpace.w) < sizeSpace.y;
}

void main()
{
    vec2 uv = vec2(v_texcoord.x, 1.0 - v_texcoord.y) * fs_pcs.res_offset.xy - fs_pcs.res_offset.zw;
    if (OnLine(uv, fs_pcs.major_size_space))
        fragColor = fs_pcs.major_color;
    else if (OnLine(uv, fs_pcs.minor_size_space))
        fragColor = fs_pcs.minor_color;
    else
        fragColor = vec4(0.0);
}
