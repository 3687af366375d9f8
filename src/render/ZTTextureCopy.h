#pragma once

#include "v/assets/textures/v_TextureUtil.h"

#include <cstdint>

// The application's texture copier: clears textures and copies one into another through the render
// context current on the calling thread, with the application's own copy shaders. Main thread only,
// inside the render step.
class ZTTextureCopy {
public:
    static ZTTextureCopy& GetInstance();

    ZTTextureCopy(const ZTTextureCopy&) = delete;
    ZTTextureCopy& operator=(const ZTTextureCopy&) = delete;

    // Fills the destination with the colour; its depth is not written.
    void Clear(v::Texture2D* destination, const v::ColorRGBA& color);
    // Draws the source over the whole destination; a null shader is the plain copy.
    void Copy(v::Texture2D* source, v::Texture2D* destination, bool flip, v::Shader* shader,
              const v::BlendState& blend);
    // Copy for a source read through a rectangle sampler.
    void CopyRect(v::Texture2D* source, v::Texture2D* destination, bool flip);
    // Draws the source scaled to its own pixel size relative to the destination, shifted by the offset.
    void CopyAt(v::Texture2D* source, v::Texture2D* destination, bool flip, v::Shader* shader,
                const v::BlendState& blend, const v::Point2f& offset);
    // The shared drawing step of the copies.
    void Draw(int32_t width, int32_t height, bool flip);

private:
    ZTTextureCopy();

    v::TextureUtil mCopier;
};
