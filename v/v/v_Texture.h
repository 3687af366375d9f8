#pragma once

#include "v_Link.h"
#include "v_Resource.h"

#include <array>
#include <cstdint>
#include <vector>

namespace v {

// How a texture is sampled; the render device keeps one sampler object per distinct hash.
struct SamplerState {
    int32_t minFilter = 1;
    int32_t magFilter = 1;
    int32_t wrapS = 1;
    int32_t wrapT = 1;
    int32_t compareFunc = 0;

    uint64_t GetHash() const;
};

// What shaders sample: names one or more texture resources and adds the sampling state.
class Texture : public LinkTarget<Texture> {
public:
    enum Kind : int32_t {
        KIND_2D = 0,
        KIND_2D_ARRAY = 1,
        KIND_CUBE = 2,
    };

    ~Texture() override = default;

    const Kind mKind;
    int32_t mFormat;
    SamplerState mSamplerState;
    bool mGenerateMipmaps = false;
    int32_t mImageLevel = 0;
    // 0 read-only, 1 write-only, 2 read-write.
    int32_t mImageAccess = 0;

protected:
    Texture(Kind kind, int32_t format);
};

class Texture2D : public Texture {
public:
    explicit Texture2D(TextureResource* resource);

    int32_t GetWidth() const;
    int32_t GetHeight() const;

    Link<TextureResource> mResource;
};

class Texture2DArray : public Texture {
public:
    Texture2DArray(uint32_t layerCount, int32_t format);

    // An index at or beyond the layer count is ignored.
    void SetLayer(uint32_t index, TextureResource* resource);

    std::vector<Link<TextureResource>> mLayers;
};

class TextureCube : public Texture {
public:
    // Faces in the order +X, -X, +Y, -Y, +Z, -Z; the format is the first face's.
    explicit TextureCube(const std::array<TextureResource*, 6>& faces);

    std::array<Link<TextureResource>, 6> mFaces;
};

} // namespace v
