#pragma once

#include "v/gpu/textures/v_TextureFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

class Texture2D;

// A ring of equally made textures. Advanced once per frame, so that the texture written last frame
// stays readable as the previous one.
class TextureBuffer {
public:
    struct Size {
        int32_t width;
        int32_t height;
        int32_t channels;

        bool operator==(const Size&) const = default;
    };

    // The last three values are handed to the resource registry unchanged.
    TextureBuffer(uint64_t count, TextureFormat format, const Size& size, int32_t option, bool allocateData,
                  uint32_t usage);
    TextureBuffer(const TextureBuffer&) = delete;
    TextureBuffer& operator=(const TextureBuffer&) = delete;
    ~TextureBuffer();

    void Advance();
    Texture2D* GetCurrentTexture() const { return GetTexture(0); }
    Texture2D* GetPreviousTexture() const { return GetTexture(1); }
    // The texture n steps back; the current one when n reaches the count.
    Texture2D* GetTexture(uint64_t stepsBack) const;
    // Makes the textures again at the new size; a size with a zero in it is ignored.
    void SetSize(const Size& size);
    // Removes every texture; the index stays.
    void Clear();
    // The registry id of the slot's texture resource.
    std::string GetResourceId(uint64_t slot) const;

    uint64_t mIndex = 0;
    uint64_t mCount;
    TextureFormat mFormat;
    Size mSize;
    int32_t mOption;
    bool mAllocateData;
    uint32_t mUsage;
    std::vector<Texture2D*> mTextures;

private:
    void CreateTextures();
};

} // namespace v
