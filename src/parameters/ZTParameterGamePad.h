#pragma once

#include "parameters/ZTParameterTexture.h"

#include <Poco/Buffer.h>

#include <cstdint>
#include <string>

namespace v {
class Texture2D;
}

// One gamepad's state as an 8 x 8 one-channel texture: byte 0 connected, bytes 1 to 6 the axes,
// bytes 7 to 21 the buttons, each read from .a, the component that holds it on every back end. Uploaded
// only in frames in which a byte changed.
class ZTParameterGamePad : public ZTParameterTexture2D {
public:
    static constexpr int32_t kSize = 8;
    static constexpr uint64_t kByteCount = kSize * kSize;

    ZTParameterGamePad(const std::string& displayName, const std::string& variableName);
    ~ZTParameterGamePad() override;

    void Update() override;

    // Slots 0 to 3; an index from a file beyond them reads as a disconnected pad.
    void SetGamePadIndex(uint32_t index);
    uint32_t GetGamePadIndex() const { return mGamePadIndex; }
    const std::string& GetResourceId() const { return mResourceId; }

private:
    uint32_t mGamePadIndex = 0;
    Poco::Buffer<unsigned char> mState;
    Poco::Buffer<unsigned char> mUploaded;
    std::string mResourceId;
    // Owned by the base as the bound texture.
    v::Texture2D* mTexture = nullptr;
};
