// The video parameter on a clip made by the test: what it binds, when its events fire, and what a new
// path does, with a recording render device in place of a GPU.
#include "parameters/ZTParameterAVPlayer.h"

#include "tests/support/NullRenderDevice.h"
#include "tests/support/TempFolder.h"
#include "tests/v/video/VideoTestSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"

#include <VShaders.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ParameterAVPlayer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sClip = zt::test::MakeTempDir("video-parameter") + "/clip.ogv";
        ASSERT_TRUE(videotest::MakeClip(sClip, 32, 24, 5, 10));
    }

    void SetUp() override
    {
        mDevice = v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mParameter.mValueChangedEvent.AddHandler(
            v::EventHandler<videotest::EventCounter, v::VoidEventArg>(&mEvents, &videotest::EventCounter::OnEvent));
    }

    void TearDown() override { v::test::NullRenderDevice::Uninstall(); }

    // Updates until a texture is bound; the number of updates it took, or 0 after a few seconds.
    int UpdateUntilBound()
    {
        for (int frame = 1; frame <= 1000; ++frame) {
            mParameter.Update();
            if (mParameter.GetTexture())
                return frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    static inline std::string sClip;
    v::test::NullRenderDevice* mDevice = nullptr;
    ZTParameterAVPlayer mParameter{"Video", "texture1"};
    videotest::EventCounter mEvents;
};

TEST_F(ParameterAVPlayer, NewParameterBindsNothingAndFiresOncePerUpdate)
{
    EXPECT_EQ(mParameter.GetType(), ZTParameter::CONSTANT_AVPLAYER);
    EXPECT_EQ(mParameter.GetPath(), "");
    for (int i = 1; i <= 3; ++i) {
        mParameter.Update();
        EXPECT_EQ(mParameter.GetTexture(), nullptr);
        EXPECT_EQ(mEvents.mCount, i);
    }
}

TEST_F(ParameterAVPlayer, ClipIsBoundWithinAFewFramesAndANewPathUnbindsAtOnce)
{
    mParameter.SetPath(sClip);
    EXPECT_EQ(mParameter.GetPath(), sClip);
    // Nothing was bound, so nothing changed.
    EXPECT_EQ(mEvents.mCount, 0);
    const int frames = UpdateUntilBound();
    ASSERT_GT(frames, 0);
    // The frame that bound the texture fired twice, every other one once.
    EXPECT_EQ(mEvents.mCount, frames + 1);
    auto* texture = dynamic_cast<v::Texture2D*>(mParameter.GetTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 32);
    mParameter.Update();
    EXPECT_EQ(mEvents.mCount, frames + 2);

    // Sampler settings reach the frame texture at once and hold on every later frame.
    v::SamplerState nearest;
    nearest.minFilter = 0;
    nearest.magFilter = 0;
    mParameter.SetSamplerState(nearest);
    EXPECT_EQ(texture->mSamplerState.minFilter, 0);
    texture->mSamplerState.minFilter = 1;
    mParameter.Update();
    EXPECT_EQ(texture->mSamplerState.minFilter, 0);

    // The same path again reopens the file: unbound at once, bound again later.
    const int before = mEvents.mCount;
    mParameter.SetPath(sClip);
    EXPECT_EQ(mParameter.GetTexture(), nullptr);
    EXPECT_EQ(mEvents.mCount, before + 1);
    EXPECT_GT(UpdateUntilBound(), 0);
}

TEST_F(ParameterAVPlayer, UnplayablePathLeavesTheUniformUnbound)
{
    mParameter.SetPath(sClip + ".missing");
    for (int i = 0; i < 5; ++i)
        mParameter.Update();
    EXPECT_EQ(mParameter.GetTexture(), nullptr);
    EXPECT_EQ(mParameter.GetPath(), sClip + ".missing");
}

} // namespace
