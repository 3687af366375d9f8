// The image decoder and encoder of the whole program, compiled here from the system's headers: every stbi
// call resolves to this copy, never to one that another linked library happens to export.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
