#version 430

layout(local_size_x = LOCAL_SIZE_X, local_size_y = LOCAL_SIZE_Y, local_size_z = LOCAL_SIZE_Z) in;

layout(rgba32f, binding = 0) uniform writeonly image2D prevPass;

void main()
{
}
