#version 450

// Edge anti-aliasing of the output image: where the local contrast is high, the pixel is replaced by
// samples taken along the edge.
layout(push_constant) uniform PushConstants {
    vec2 resolution;
} fs_pcs;

layout(binding = 0) uniform sampler2D texture0;

layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;

const float kEdgeThreshold = 0.125;
const float kEdgeThresholdMin = 1.0 / 32.0;
const float kReduceMul = 1.0 / 8.0;
const float kReduceMin = 1.0 / 128.0;
const float kSpanMax = 8.0;

float Luma(vec3 color)
{
    return dot(color, vec3(0.299, 0.587, 0.114));
}

vec3 Fetch(vec2 offset, vec2 texel)
{
    return texture(texture0, v_texcoord + offset * texel).rgb;
}

void main()
{
    // An unset resolution must not divide by zero.
    vec2 texel = 1.0 / max(fs_pcs.resolution, vec2(1.0));
    vec4 centre = texture(texture0, v_texcoord);

    float lumaC = Luma(centre.rgb);
    float lumaNW = Luma(Fetch(vec2(-1.0, -1.0), texel));
    float lumaNE = Luma(Fetch(vec2(1.0, -1.0), texel));
    float lumaSW = Luma(Fetch(vec2(-1.0, 1.0), texel));
    float lumaSE = Luma(Fetch(vec2(1.0, 1.0), texel));

    float lumaMin = min(lumaC, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaC, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
    if (lumaMax - lumaMin < max(kEdgeThresholdMin, lumaMax * kEdgeThreshold)) {
        fragColor = centre;
        return;
    }

    // The gradient's normal runs along the edge.
    vec2 dir = vec2((lumaSW + lumaSE) - (lumaNW + lumaNE), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.25 * kReduceMul, kReduceMin);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-kSpanMax), vec2(kSpanMax));

    vec3 inner = 0.5 * (Fetch(dir * (1.0 / 3.0 - 0.5), texel) + Fetch(dir * (2.0 / 3.0 - 0.5), texel));
    vec3 outer = 0.5 * inner + 0.25 * (Fetch(dir * -0.5, texel) + Fetch(dir * 0.5, texel));
    // The wide blend may reach past the edge; then the narrow one is used.
    float lumaOuter = Luma(outer);
    vec3 color = (lumaOuter < lumaMin || lumaOuter > lumaMax) ? inner : outer;
    fragColor = vec4(color, centre.a);
}
