// The image decoder and encoder of the whole program, compiled here from the system's headers: every stbi
// call resolves to this copy, never to one that another linked library happens to export. Only the formats
// the program offers and has no library of their own for are compiled in, so that no other decoder is
// reachable from a file's content; PNG, JPEG and GIF go to libpng, libjpeg-turbo and giflib. It reads from
// memory only.
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_HDR
#define STBI_ONLY_PIC
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
