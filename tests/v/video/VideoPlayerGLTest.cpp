// The player's conversion on the back end this file is compiled for: mid-grey planes give grey, and the
// frame's first row lands at the top of the output texture.
#include "tests/v/assets/CopyGLSupport.h"
#include "tests/v/video/VideoTestSupport.h"

#include "tests/support/TempFolder.h"

#include "v/assets/resources/v_Resources.h"

#include <VShaders.h>

namespace {

#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define VideoPlayerGL V_CAT(VideoPlayerGL, V_GL_NAMESPACE)

const testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new copygl::Environment);

TEST(VideoPlayerGL, MidValuedFrameConvertsToGreyWithItsFirstRowOnTop)
{
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    copygl::Context()->MakeCurrent();
    const std::string clip = zt::test::MakeTempDir("video-gl") + "/clip.ogv";
    ASSERT_TRUE(videotest::MakeClip(clip, 16, 16, 5, 10));

    v::AVPlayer player;
    auto* impl = static_cast<v::AVPlayer_GST*>(player.GetImpl());
    impl->SetPath(clip);
    ASSERT_TRUE(videotest::UpdateUntil(impl, [&] { return impl->GetUploadedCount() > 0; }));

    // Paused at the first frame: nothing replaces the hand-made frame below.
    GstSample* sample = videotest::MakeSample(16, 16, [](int, int y) { return uint8_t(y == 0 ? 255 : 128); }, 128, 128);
    ASSERT_EQ(impl->HandleSample(sample), GST_FLOW_OK);
    gst_sample_unref(sample);
    const uint32_t uploaded = impl->GetUploadedCount();
    impl->Update();
    ASSERT_EQ(impl->GetUploadedCount(), uploaded + 1);

    // Read back bottom row first: the frame's first row is the last one read.
    const auto pixels = copygl::ReadPixels(*impl->GetTexture());
    ASSERT_EQ(pixels.size(), 256u);
    const copygl::Pixel grey = {128, 128, 128, 255};
    const copygl::Pixel white = {255, 255, 255, 255};
    for (int row = 0; row < 16; ++row) {
        for (int x : {0, 7, 15}) {
            const copygl::Pixel& p = pixels[size_t(row * 16 + x)];
            EXPECT_TRUE(copygl::Near(p, row == 15 ? white : grey, 1)) << "row " << row << ": " << copygl::Text(p);
        }
    }
}

} // namespace
