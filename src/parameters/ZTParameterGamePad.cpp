/*
 * Packs the state of one gamepad into a small byte texture for shaders. The constructor creates
 * the texture resource under an id made from the object's address, and the destructor removes it.
 * Update fills mState from the shared gamepad list, compares it with mUploaded, the bytes last
 * sent, and uploads and notifies only when they differ.
 */
#include "parameters/ZTParameterGamePad.h"

#include "app/ZTApplicationServices.h"

#include "v/app/input/v_GamePad.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kNearest = 0;
constexpr int32_t kClamp = 1;

// Inputs arrive in -1 to 1 (axes) or 0 to 1 (buttons); values past the range are clamped first, so the
// conversion to an integer is always defined.
unsigned char AxisByte(float value)
{
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    // The rest position 0 gives 127.5, cut to 127; -1 gives 0 and 1 gives 255.
    return static_cast<unsigned char>(static_cast<int32_t>((clamped + 1.0f) * 0.5f * 255.0f) & 0xFF);
}

unsigned char ButtonByte(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    return static_cast<unsigned char>(static_cast<int32_t>(clamped * 255.0f) & 0xFF);
}

} // namespace

ZTParameterGamePad::ZTParameterGamePad(const std::string& displayName, const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName), mState(kByteCount), mUploaded(kByteCount)
{
    // The base constructor is given no type, so it is set here.
    mType = INPUT_GAMEPAD_RAW;
    mResourceId = Poco::format("%016lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    v::Resources& resources = v::Resources::GetInstance();
    // Ids come from addresses: whatever still holds this one belonged to an object that is gone.
    if (resources.HasResource(mResourceId))
        resources.RemoveResource(mResourceId);
    resources.CreateTextureResource(mResourceId, v::TextureFormat::A8, kSize, kSize, 1, 0, true, 0);
    mTexture = resources.GetTexture2D(mResourceId);
    SetOwnedTexture(mTexture);
    // Nearest filtering keeps neighbouring bytes, which are separate inputs, from blending.
    v::SamplerState state;
    state.minFilter = kNearest;
    state.magFilter = kNearest;
    state.wrapS = kClamp;
    state.wrapT = kClamp;
    state.compareFunc = 0;
    SetSamplerState(state);
    // Poco's Buffer::clear zeroes the contents and keeps the size, so both buffers still hold
    // kByteCount bytes.
    mState.clear();
    mUploaded.clear();
}

ZTParameterGamePad::~ZTParameterGamePad()
{
    v::Resources::GetInstance().RemoveResource(mResourceId);
}

void ZTParameterGamePad::SetGamePadIndex(uint32_t index)
{
    if (index == mGamePadIndex)
        return;
    mGamePadIndex = index;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterGamePad::Update()
{
    v::GamePads* pads = ZTApplicationServices::Get().GetGamePads(true);
    if (!pads)
        return;
    const v::GamePad* pad =
        mGamePadIndex < static_cast<uint32_t>(v::GamePadSlot::COUNT) ? pads->mGamePads[mGamePadIndex].get() : nullptr;
    const bool connected = pad && pad->mConnected;
    mState[0] = connected ? 255 : 0;
    for (int32_t i = 0; i < v::GamePadInput::COUNT; ++i) {
        // Without a pad the axes read 127 and the buttons 0. That differs from the cleared
        // buffers, so the first Update uploads even then.
        const float value = pad ? pad->mValues[i] : 0.0f;
        // Byte 0 is the connection flag, so input i goes to byte i + 1.
        const auto index = static_cast<size_t>(i + 1);
        mState[index] = i <= v::GamePadInput::TRIGGER_RIGHT ? AxisByte(value) : ButtonByte(value);
    }
    if (std::memcmp(mState.begin(), mUploaded.begin(), kByteCount) == 0)
        return;
    std::memcpy(mUploaded.begin(), mState.begin(), kByteCount);
    if (v::TextureResource* resource = mTexture ? mTexture->mResource.Get() : nullptr)
        resource->SetData(mUploaded.begin(), kByteCount, false);
    mValueChangedEvent.Notify(this, v::VoidEventArg());
}
