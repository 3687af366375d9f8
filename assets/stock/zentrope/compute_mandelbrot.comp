#version 430

layout(local_size_x = 8, local_size_y = 8) in;

layout(rgba32f, binding = 0) uniform writeonly image2D prevPass;

void main()
{
    ivec2 size = imageSize(prevPass);
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;
    vec2 c = vec2(-0.6, 0.0) + 2.6 * (vec2(pixel) + 0.5 - 0.5 * vec2(size)) / float(max(size.y, 1));
    vec2 z = vec2(0.0);
    int i = 0;
    for (; i < 96 && dot(z, z) < 16.0; ++i)
        z = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y) + c;
    float t = float(i) / 96.0;
    vec3 colour = i == 96 ? vec3(0.0) : 0.5 + 0.5 * cos(6.2831 * (t * 3.0 + vec3(0.0, 0.15, 0.3)));
    imageStore(prevPass, pixel, vec4(colour, 1.0));
}
