/*
 * Builds the textures that shaders sample: each points at its image resources through links and
 * takes its format at construction. A Texture2D also counts itself as a user of its resource,
 * which lets a file-backed picture be dropped with its last user. Array layers and cube faces are
 * linked without being counted.
 */
#include "v/gpu/textures/v_Texture.h"

#include <cstdio>

namespace v {

std::string GetObjectId(const void* object)
{
    // Sixteen digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof(text), "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
    return text;
}

uint64_t SamplerState::GetHash() const
{
    const int32_t values[] = {minFilter, magFilter, wrapS, wrapT, compareFunc};
    // Widening goes through int64_t, so a negative value keeps its sign. The shifts of h below
    // make the order of the fields count, not just their values.
    auto mix = [](int32_t x) { return static_cast<uint64_t>(static_cast<int64_t>(x)) * 2654435761ull + 2654435769ull; };
    uint64_t h = mix(values[0]);
    for (size_t i = 1; i < std::size(values); ++i)
        h ^= mix(values[i]) + (h << 6) + (h >> 2);
    return h;
}

Texture::Texture(Kind kind, TextureFormat format)
    : mKind(kind)
    , mFormat(format)
{
}

Texture2D::Texture2D(TextureResource* resource)
    : Texture(KIND_2D, resource ? resource->mFormat : TextureFormat::NONE)
    , mResource(resource)
    , mUsed(resource)
{
    if (resource)
        resource->AddTextureUser();
}

Texture2D::~Texture2D()
{
    // The link is empty when the resource went first; then no count is left to lower. mUsed is set
    // only in the constructor, so the count falls on the same resource it was raised on.
    if (TextureResource* resource = mUsed.Get())
        resource->RemoveTextureUser();
}

int32_t Texture2D::GetWidth() const
{
    TextureResource* resource = mResource.Get();
    return resource ? resource->mWidth : 0;
}

int32_t Texture2D::GetHeight() const
{
    TextureResource* resource = mResource.Get();
    return resource ? resource->mHeight : 0;
}

int32_t Texture2D::GetChannelCount() const
{
    TextureResource* resource = mResource.Get();
    return resource ? resource->mChannelCount : 0;
}

Texture2DArray::Texture2DArray(uint32_t layerCount, int32_t value0, int32_t value1, TextureFormat format)
    : Texture(KIND_2D_ARRAY, format)
    , mValues{value0, value1}
    , mLayers(layerCount)
{
}

void Texture2DArray::SetLayer(uint32_t index, TextureResource* resource)
{
    if (index < mLayers.size())
        mLayers[index].Set(resource);
}

TextureCube::TextureCube(TextureResource* px, TextureResource* nx, TextureResource* py, TextureResource* ny,
                         TextureResource* pz, TextureResource* nz)
    : TextureCube(std::array<TextureResource*, FACE_COUNT>{px, nx, py, ny, pz, nz})
{
}

// Only the first face decides the format: with a null +X face it is NONE, whatever the others
// hold.
TextureCube::TextureCube(const std::array<TextureResource*, FACE_COUNT>& faces)
    : Texture(KIND_CUBE, faces[0] ? faces[0]->mFormat : TextureFormat::NONE)
{
    for (size_t i = 0; i < FACE_COUNT; ++i)
        mFaces[i].Set(faces[i]);
}

TextureCube::TextureCube(const std::list<TextureResource*>& faces)
    : Texture(KIND_CUBE, !faces.empty() && faces.front() ? faces.front()->mFormat : TextureFormat::NONE)
{
    size_t i = 0;
    for (auto it = faces.begin(); it != faces.end() && i < FACE_COUNT; ++it, ++i)
        mFaces[i].Set(*it);
}

} // namespace v
