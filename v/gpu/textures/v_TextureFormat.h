#pragma once

#include <cstdint>

namespace v {

// Pixel layout of a texture, shared by resources, textures and the render device. The values are
// stored in memory and compared with file contents, so they never change.
enum class TextureFormat : int32_t {
    NONE = 0,
    RGBA5551 = 1,
    RGBA4444 = 2,
    // One 8-bit channel for single-channel images: alpha on the old APIs, red on the new ones.
    A8 = 3,
    // One 8-bit channel: luminance on the old APIs, red on the new ones.
    L8 = 4,
    // Two 8-bit channels: luminance and alpha on the old APIs, red and green on the new ones.
    LA8 = 5,
    // Images of two or three channels, expanded to four when decoded.
    RGBA8_EXPANDED = 6,
    RGBA8 = 7,
    SRGBA8 = 8,
    BGR8 = 9,
    BGRA8 = 10,
    RG16UI = 11,
    R16F = 12,
    RG16F = 13,
    RGBA16F = 14,
    R32F = 15,
    RG32F = 16,
    RGBA32F = 17,
    DXT1 = 18,
    DXT3 = 19,
    DXT5 = 20,
    DEPTH16 = 21,
    DEPTH24 = 22,
    DEPTH32 = 23,
    DEPTH24_STENCIL8 = 24,
};

// Length of every table indexed by a format.
inline constexpr int32_t TEXTURE_FORMAT_COUNT = 25;

constexpr int32_t ToInt(TextureFormat format) { return static_cast<int32_t>(format); }

} // namespace v
