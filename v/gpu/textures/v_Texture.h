#pragma once

#include "v/core/events/v_Link.h"
#include "v/gpu/resources/v_Resource.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace v {

// A resource id of an object's own: its address as 16 upper-case hexadecimal digits, so two live
// objects never share one.
std::string GetObjectId(const void* object);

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
    TextureFormat mFormat;
    SamplerState mSamplerState;
    bool mGenerateMipmaps = false;
    int32_t mImageLevel = 0;
    // 0 read-only, 1 write-only, 2 read-write.
    int32_t mImageAccess = 0;

protected:
    Texture(Kind kind, TextureFormat format);
};

// Every 2-D texture on one resource shares the resource's GPU texture; only the sampling differs.
class Texture2D : public Texture {
public:
    explicit Texture2D(TextureResource* resource);
    ~Texture2D() override;

    // 0 once the resource is gone.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetChannelCount() const;

    Link<TextureResource> mResource;

private:
    // The resource this texture counts as a user of, even when mResource is pointed elsewhere later.
    Link<TextureResource> mUsed;
};

class Texture2DArray : public Texture {
public:
    // The two values are kept as given; nothing reads them.
    Texture2DArray(uint32_t layerCount, int32_t value0, int32_t value1, TextureFormat format);

    // An index at or beyond the layer count is ignored.
    void SetLayer(uint32_t index, TextureResource* resource);
    uint32_t GetLayerCount() const { return static_cast<uint32_t>(mLayers.size()); }

    int32_t mValues[2];
    std::vector<Link<TextureResource>> mLayers;
};

class TextureCube : public Texture {
public:
    static constexpr size_t FACE_COUNT = 6;

    // Faces in the order +X, -X, +Y, -Y, +Z, -Z; the format is the first face's. Null faces stay empty.
    TextureCube(TextureResource* px, TextureResource* nx, TextureResource* py, TextureResource* ny,
                TextureResource* pz, TextureResource* nz);
    explicit TextureCube(const std::array<TextureResource*, FACE_COUNT>& faces);
    // Faces beyond the sixth are ignored; missing ones stay empty.
    explicit TextureCube(const std::list<TextureResource*>& faces);

    std::array<Link<TextureResource>, FACE_COUNT> mFaces;
};

} // namespace v
