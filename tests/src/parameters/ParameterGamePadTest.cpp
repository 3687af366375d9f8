/*
 * Feeds a fake gamepad through the real manager into the parameter and checks the byte texture a
 * shader would sample. State travels from the source through the manager's tick to the parameter's
 * Update, which rewrites the texture resource and uploads it if a byte changed. The manager
 * reaches the parameter through the application services, so these must be installed before the
 * parameter is used. Uploads and value events are counted to show that an idle pad costs nothing.
 */
#include "app/ZTApplicationServices.h"
#include "parameters/ZTParameterGamePad.h"
#include "tests/support/NullRenderDevice.h"
#include "tests/v/app/GamePadTestSupport.h"

#include "v/assets/resources/v_Resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using zt::test::FakeGamePadSource;

// The application's services with a gamepad manager on a fake source, or with none.
class PadServices : public ZTApplicationServices {
public:
    // The manager is handed out only to a caller that asks for it to be created; a null mPads
    // plays an application that has none.
    v::GamePads* GetGamePads(bool create) override { return create ? mPads : nullptr; }
    v::GamePads* mPads = nullptr;
};

class ParameterGamePad : public testing::Test {
protected:
    void SetUp() override
    {
        // The device and a current context come first because the parameter owns a texture, and
        // the services come before the parameter that asks them for the manager.
        mDevice = v::test::NullRenderDevice::Install();
        mContext = std::make_unique<v::test::NullRenderContext>(mDevice);
        mContext->MakeCurrent();
        mServices.mPads = &mPads;
        ZTApplicationServices::Set(&mServices);
        mParameter = std::make_unique<ZTParameterGamePad>("Gamepad", "gamepad1");
        mParameter->mValueChangedEvent.AddHandler(v::EventHandler<ParameterGamePad, v::VoidEventArg>(this, &ParameterGamePad::OnValue));
        mParameter->mSettingsChangedEvent.AddHandler(
            v::EventHandler<ParameterGamePad, v::VoidEventArg>(this, &ParameterGamePad::OnSettings));
    }

    void TearDown() override
    {
        // The parameter goes first, while the services, context and device its texture relies on
        // still exist.
        mParameter.reset();
        ZTApplicationServices::Set(nullptr);
        mContext.reset();
        v::test::NullRenderContext::ClearCurrent();
        v::test::NullRenderDevice::Uninstall();
    }

    bool OnValue(void*, v::VoidEventArg&)
    {
        ++mValueEvents;
        return false;
    }
    bool OnSettings(void*, v::VoidEventArg&)
    {
        ++mSettingsEvents;
        return false;
    }

    // One tick of the manager, then one frame of the parameter.
    void Frame()
    {
        // The other way round, the parameter would read the pad state of the previous tick and lag
        // one frame behind.
        mPads.Update();
        mParameter->Update();
    }

    // Looks the data up by resource id, as the parameter holds only a texture. A missing resource
    // gives an empty vector, which must not be passed to Head or indexed.
    std::vector<uint8_t> Bytes() const
    {
        auto* resource = static_cast<v::TextureResource*>(v::Resources::GetInstance().GetResource(mParameter->GetResourceId()));
        return resource ? resource->mData : std::vector<uint8_t>();
    }

    // The first 22 bytes as the shader sees them.
    static std::vector<uint8_t> Expected(uint8_t connected, uint8_t axis, uint8_t triggers)
    {
        // Byte 0 is the connected flag, 1 to 4 are the stick axes and 5 and 6 the triggers. The
        // bytes after them hold buttons and start at 0, so tests set only the pressed ones.
        std::vector<uint8_t> bytes(22, 0);
        bytes[0] = connected;
        for (int i = 1; i <= 4; ++i)
            bytes[static_cast<size_t>(i)] = axis;
        bytes[5] = triggers;
        bytes[6] = triggers;
        return bytes;
    }

    static std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.begin() + 22}; }

    size_t Uploads() const { return mContext->mUploads.size(); }

    v::test::NullRenderDevice* mDevice = nullptr;
    std::unique_ptr<v::test::NullRenderContext> mContext;
    // Declared before the manager, which is constructed from it and so must be destroyed before
    // it.
    FakeGamePadSource mSource;
    v::PdrGamePads mPads{mSource};
    PadServices mServices;
    std::unique_ptr<ZTParameterGamePad> mParameter;
    int mValueEvents = 0;
    int mSettingsEvents = 0;
};

} // namespace

TEST_F(ParameterGamePad, TextureIsAnEightByEightByteImageSampledNearest)
{
    auto* resource = static_cast<v::TextureResource*>(v::Resources::GetInstance().GetResource(mParameter->GetResourceId()));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->mFormat, v::TextureFormat::A8);
    EXPECT_EQ(resource->mWidth, 8);
    EXPECT_EQ(resource->mHeight, 8);
    EXPECT_EQ(resource->mData, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(mParameter->GetType(), ZTParameter::INPUT_GAMEPAD_RAW);
    EXPECT_EQ(mParameter->GetUniform()->mType, v::ShaderParameter::SAMPLER);
    // Nearest filtering keeps neighbouring bytes from blending, so the shader gets each value
    // exactly.
    const v::SamplerState& state = mParameter->GetTexture()->mSamplerState;
    EXPECT_EQ(state.minFilter, 0);
    EXPECT_EQ(state.magFilter, 0);
    EXPECT_EQ(state.wrapS, 1);
    EXPECT_EQ(state.wrapT, 1);

    // The resource goes with the parameter, so a later one at the same address starts clean.
    const std::string id = mParameter->GetResourceId();
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    mParameter.reset();
    EXPECT_FALSE(v::Resources::GetInstance().HasResource(id));
}

TEST_F(ParameterGamePad, BytesFollowThePadAndUploadOnlyOnChange)
{
    // A disconnected slot: one upload, since its centred axes differ from the zeroed texture.
    mParameter->Update();
    // Axes map from -1..1 to 0..255: (0 + 1) / 2 * 255 = 127.5, cut to 127. A missing pad reports
    // 0 for its triggers too, so they also read 127, while a released trigger on a connected pad
    // is -1 and reads 0.
    EXPECT_EQ(Head(Bytes()), Expected(0, 127, 127));
    EXPECT_EQ(Uploads(), 1u);
    EXPECT_EQ(mValueEvents, 1);

    // Connected at rest: sticks centred, triggers released.
    mSource[0].present = true;
    Frame();
    EXPECT_EQ(Head(Bytes()), Expected(255, 127, 0));
    EXPECT_EQ(Uploads(), 2u);
    // A second frame with the same state adds neither an upload nor a value event.
    Frame();
    EXPECT_EQ(Uploads(), 2u);
    EXPECT_EQ(mValueEvents, 2);

    mSource[0].buttons[0] = 1; // A
    Frame();
    std::vector<uint8_t> pressed = Expected(255, 127, 0);
    pressed[11] = 255;
    EXPECT_EQ(Head(Bytes()), pressed);
    EXPECT_EQ(Uploads(), 3u);
    EXPECT_EQ(mValueEvents, 3);
    ASSERT_FALSE(mContext->mUploads.empty());
    EXPECT_EQ(mContext->mUploads.back().mWidth, 8);

    mSource[0].buttons[0] = 0;
    // The two ends of the range: 1 becomes 255 and -1 becomes 0. Source order is not texture
    // order, as axis 5 lands in byte 6 and button 8 in byte 21.
    mSource[0].axes[0] = 1.0f;
    mSource[0].axes[1] = -1.0f;
    mSource[0].axes[5] = 1.0f;
    mSource[0].buttons[8] = 1; // guide
    Frame();
    std::vector<uint8_t> moved = Expected(255, 127, 0);
    moved[1] = 255;
    moved[2] = 0;
    moved[6] = 255;
    moved[21] = 255;
    EXPECT_EQ(Head(Bytes()), moved);
    EXPECT_EQ(Uploads(), 4u);
    for (size_t i = 22; i < 64; ++i)
        EXPECT_EQ(Bytes()[i], 0) << i;

    // Triggers pass the manager as they come: values past the range are clamped, never wrapped.
    for (float trigger : {3.0f, 1e30f}) {
        // Unclamped, 3 would give (3 + 1) / 2 * 255 = 510, which wraps to 254 in a byte, and 1e30
        // would not fit an integer at all.
        mSource[0].axes[5] = trigger;
        Frame();
        EXPECT_EQ(Bytes()[6], 255) << trigger;
    }
    mSource[0].axes[5] = -1e30f;
    Frame();
    EXPECT_EQ(Bytes()[6], 0);
}

TEST_F(ParameterGamePad, IndexChoosesTheSlotAndIndexesBeyondReadDisconnected)
{
    mSource[1].present = true;
    mSource[1].buttons[0] = 1;
    Frame();
    EXPECT_EQ(Bytes()[0], 0);

    // Setting the same index twice fires a single settings event.
    mParameter->SetGamePadIndex(1);
    mParameter->SetGamePadIndex(1);
    EXPECT_EQ(mSettingsEvents, 1);
    Frame();
    EXPECT_EQ(Bytes()[0], 255);
    EXPECT_EQ(Bytes()[11], 255);

    // An index only a file can give: a pad that is not there, not a read past the slots.
    for (uint32_t index : {4u, 0xFFFFFFFFu}) {
        mParameter->SetGamePadIndex(index);
        Frame();
        EXPECT_EQ(Head(Bytes()), Expected(0, 127, 127)) << index;
    }
}

TEST_F(ParameterGamePad, WithoutAManagerTheTextureStaysZero)
{
    // Having no manager differs from having an empty slot: the centred 127 values are never
    // written, so nothing changes and nothing is uploaded.
    mServices.mPads = nullptr;
    mSource[0].present = true;
    Frame();
    EXPECT_EQ(Bytes(), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(mValueEvents, 0);
}
