#pragma once

#include "v/gpu/textures/v_TextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace v {

class Texture2D;

// Bottom-left rectangle packer that keeps the upper outline of the packed area as horizontal segments.
// A one-pixel border stays free on every side.
class SkylinePacker {
public:
    struct Rect {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;

        bool operator==(const Rect&) const = default;
    };
    struct Node {
        int32_t x;
        int32_t y;
        int32_t width;

        bool operator==(const Node&) const = default;
    };
    struct TexCoords {
        float x0;
        float y0;
        float x1;
        float y1;
    };

    SkylinePacker(int32_t width, int32_t height);

    void Clear();
    // The index of the new region, or -1 with nothing changed when no position fits.
    int32_t AddRect(int32_t width, int32_t height);
    const Rect& GetRect(int32_t index) const { return mRegions[static_cast<size_t>(index)]; }
    // {x / W, y / H, width / W, height / H}.
    TexCoords GetRectTexCoords(int32_t index) const;
    // The y at which a rectangle with its left edge on the node would sit, or -1.
    int32_t Fit(size_t index, int32_t width, int32_t height) const;
    // Joins neighbouring nodes of equal height.
    void Merge();

    int32_t mWidth;
    int32_t mHeight;
    int64_t mUsed = 0;
    std::vector<Rect> mRegions;
    std::vector<Node> mNodes;
};

// One single-channel texture into which many small images are packed, each with an empty border.
class TextureAtlas {
public:
    struct Size {
        int32_t width;
        int32_t height;
        int32_t channels;
    };

    TextureAtlas(const Size& size, TextureFormat format);
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;
    ~TextureAtlas();

    // Packs the image with a one-pixel border and uploads its texels (one byte each, rows top down) when
    // given; -1 when the atlas is full.
    int32_t AddRegion(int32_t width, int32_t height, const uint8_t* pixels);
    // The image's own rectangle, without the border.
    SkylinePacker::Rect GetRegion(int32_t index) const;
    SkylinePacker::TexCoords GetRegionTexCoords(int32_t index) const;
    // Packs from the empty skyline again; texels already written stay.
    void Clear() { mPacker.Clear(); }
    Texture2D* GetTexture() const { return mTexture; }

    int32_t mWidth;
    int32_t mHeight;
    float mInvWidth;
    float mInvHeight;
    Texture2D* mTexture = nullptr;
    SkylinePacker mPacker;
};

} // namespace v
