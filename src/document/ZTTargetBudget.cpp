#include "document/ZTTargetBudget.h"

#include "v/gpu/resources/v_Resource.h"

#include <algorithm>

uint64_t ZTTargetBudget::TargetBytes(uint32_t width, uint32_t height, v::TextureFormat format)
{
    constexpr uint64_t kWidestColour = 16;
    constexpr uint64_t kDepth = 2;
    // The colour texture and the two textures of the history ring.
    constexpr uint64_t kColourTextures = 3;
    const int32_t bytes = v::TextureResource::GetBytesPerPixel(format);
    const uint64_t colour = bytes > 0 ? static_cast<uint64_t>(bytes) : kWidestColour;
    // Sides are at most 16384, so the product stays far inside 64 bits.
    return static_cast<uint64_t>(width) * height * (colour * kColourTextures + kDepth);
}

bool ZTTargetBudget::Reserve(uint64_t bytes)
{
    if (bytes > mLimit || mReserved > mLimit - bytes)
        return false;
    mReserved += bytes;
    return true;
}

void ZTTargetBudget::Release(uint64_t bytes)
{
    mReserved -= std::min(bytes, mReserved);
}
