#include "v/assets/textures/v_TextureBuffer.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"

namespace v {

TextureBuffer::TextureBuffer(uint64_t count, TextureFormat format, const Size& size, int32_t option, bool allocateData,
                             uint32_t usage)
    : mCount(count)
    , mFormat(format)
    , mSize(size)
    , mOption(option)
    , mAllocateData(allocateData)
    , mUsage(usage)
{
    CreateTextures();
}

TextureBuffer::~TextureBuffer()
{
    Clear();
}

std::string TextureBuffer::GetResourceId(uint64_t slot) const
{
    return "TextureBuffer." + GetObjectId(this) + "." + std::to_string(slot);
}

void TextureBuffer::CreateTextures()
{
    Resources& resources = Resources::GetInstance();
    for (uint64_t i = 0; i < mCount; ++i) {
        const std::string id = GetResourceId(i);
        resources.CreateTextureResource(id, mFormat, mSize.width, mSize.height, mSize.channels, mOption, mAllocateData,
                                        mUsage);
        mTextures.push_back(resources.GetTexture2D(id));
    }
}

void TextureBuffer::Clear()
{
    Resources& resources = Resources::GetInstance();
    for (size_t i = 0; i < mTextures.size(); ++i) {
        resources.RemoveResource(GetResourceId(i));
        delete mTextures[i];
    }
    mTextures.clear();
}

void TextureBuffer::Advance()
{
    if (++mIndex >= mCount)
        mIndex = 0;
}

Texture2D* TextureBuffer::GetTexture(uint64_t stepsBack) const
{
    if (mTextures.empty())
        return nullptr;
    const uint64_t count = mTextures.size();
    if (stepsBack >= count)
        stepsBack = 0;
    const uint64_t index = mIndex % count;
    return mTextures[(index + count - stepsBack) % count];
}

void TextureBuffer::SetSize(const Size& size)
{
    if (size == mSize || size.width == 0 || size.height == 0 || size.channels == 0)
        return;
    Clear();
    mSize = size;
    CreateTextures();
}

} // namespace v
