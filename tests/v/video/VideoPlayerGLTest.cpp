// The player's conversion on the back end this file is compiled for: the frame's first row lands at the
// top of the output texture, a frame the stream's tags turn is converted upright, each range and matrix the
// caps report is converted to the whole RGB scale, and a large frame reaches the device over several frames
// while the last one stays shown.
#include "tests/v/assets/CopyGLSupport.h"
#include "tests/v/video/VideoTestSupport.h"

#include "tests/support/TempFolder.h"

#include "v/assets/resources/v_Resources.h"

#include <VShaders.h>

#include <chrono>
#include <optional>
#include <tuple>

namespace {

#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define VideoPlayerGL V_CAT(VideoPlayerGL, V_GL_NAMESPACE)

const testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new copygl::Environment);

class VideoPlayerGL : public testing::Test {
protected:
    void SetUp() override
    {
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        copygl::Context()->MakeCurrent();
        const std::string clip = zt::test::MakeTempDir("video-gl") + "/clip.ogv";
        ASSERT_TRUE(videotest::MakeClip(clip, 16, 16, 5, 10));
        // Made after the shaders: the player takes its conversion shader when it is made.
        mPlayer = std::make_unique<v::AVPlayer>();
        mImpl = static_cast<v::AVPlayer_GST*>(mPlayer->GetImpl());
        mImpl->SetPath(clip);
        ASSERT_TRUE(videotest::UpdateUntil(mImpl, [&] { return mImpl->GetUploadedCount() > 0; }));
    }

    // Hands the frame over and converts it; the player stays paused at the clip's first frame, so nothing
    // replaces the frame before the read-back. The bottom row comes first.
    std::vector<copygl::Pixel> Convert(GstSample* sample)
    {
        EXPECT_EQ(mImpl->HandleSample(sample), GST_FLOW_OK);
        gst_sample_unref(sample);
        const uint32_t uploaded = mImpl->GetUploadedCount();
        mImpl->Update();
        EXPECT_EQ(mImpl->GetUploadedCount(), uploaded + 1);
        return copygl::ReadPixels(*mImpl->GetTexture());
    }

    // One turn of the frame loop: a new device frame with its own upload allowance, then the player's update.
    void NextFrame()
    {
        ++copygl::Device()->mFrame;
        copygl::Device()->BeginFrame();
        mImpl->Update();
    }

    std::unique_ptr<v::AVPlayer> mPlayer;
    v::AVPlayer_GST* mImpl = nullptr;
};

TEST_F(VideoPlayerGL, MidValuedFrameConvertsToGreyWithItsFirstRowOnTop)
{
    const auto pixels = Convert(
        videotest::MakeSample(16, 16, [](int, int y) { return uint8_t(y == 0 ? 255 : 128); }, 128, 128));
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

// As a portrait clip's tags say: turned a quarter clockwise, the frame's first row is the picture's right column.
TEST_F(VideoPlayerGL, AFrameTurnedAQuarterIsConvertedUpright)
{
    mImpl->SetStreamOrientation(GST_VIDEO_ORIENTATION_90R);
    const auto pixels = Convert(
        videotest::MakeSample(16, 8, [](int, int y) { return uint8_t(y == 0 ? 255 : 128); }, 128, 128));
    ASSERT_EQ(mImpl->GetTexture()->GetWidth(), 8);
    ASSERT_EQ(mImpl->GetTexture()->GetHeight(), 16);
    ASSERT_EQ(pixels.size(), 128u);
    const copygl::Pixel grey = {128, 128, 128, 255};
    const copygl::Pixel white = {255, 255, 255, 255};
    for (int row : {0, 7, 15}) {
        for (int x = 0; x < 8; ++x) {
            const copygl::Pixel& p = pixels[size_t(row * 8 + x)];
            EXPECT_TRUE(copygl::Near(p, x == 7 ? white : grey, 1)) << "row " << row << ", column " << x << ": "
                                                                   << copygl::Text(p);
        }
    }
}

TEST_F(VideoPlayerGL, EachRangeAndMatrixConvertsToTheWholeScale)
{
    const struct {
        const char* name;
        GstVideoColorRange range;
        uint8_t y, u, v;
        copygl::Pixel expected;
        GstVideoColorMatrix matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    } rows[] = {
        {"full black", GST_VIDEO_COLOR_RANGE_0_255, 0, 128, 128, {0, 0, 0, 255}},
        {"full white", GST_VIDEO_COLOR_RANGE_0_255, 255, 128, 128, {255, 255, 255, 255}},
        {"limited black", GST_VIDEO_COLOR_RANGE_16_235, 16, 128, 128, {0, 0, 0, 255}},
        {"limited white", GST_VIDEO_COLOR_RANGE_16_235, 235, 128, 128, {255, 255, 255, 255}},
        // Caps without a range: taken as limited, the usual kind.
        {"unknown black", GST_VIDEO_COLOR_RANGE_UNKNOWN, 16, 128, 128, {0, 0, 0, 255}},
        // The top of limited chroma is the top of the scale: BT.601's blue 0.5 + 1.772 x 0.5, green
        // 0.5 - 0.344136 x 0.5, as full-range chroma 255 gives.
        {"limited blue", GST_VIDEO_COLOR_RANGE_16_235, 126, 240, 128, {128, 84, 255, 255}},
        // Red as BT.709 stores it; read as BT.601 it would be (233, 0, 3).
        {"BT.709 red", GST_VIDEO_COLOR_RANGE_16_235, 63, 102, 240, {255, 1, 0, 255}, GST_VIDEO_COLOR_MATRIX_BT709},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto pixels = Convert(videotest::MakeSample(16, 16, [&](int, int) { return row.y; }, row.u, row.v,
                                                          GST_VIDEO_FORMAT_NV12, row.range, row.matrix));
        ASSERT_EQ(pixels.size(), 256u);
        for (size_t i : {size_t(0), size_t(136), size_t(255)})
            EXPECT_TRUE(copygl::Near(pixels[i], row.expected, 2)) << copygl::Text(pixels[i]);
    }
}

TEST_F(VideoPlayerGL, LargeFrameArrivesOverSeveralFramesWhileTheLastOneStaysShown)
{
    // 9 MiB of planes and a 24 MiB converted frame: more than one frame's upload allowance.
    constexpr int kWidth = 4096;
    constexpr int kHeight = 1536;
    const auto frame = [](uint8_t luma) {
        return videotest::MakeSample(kWidth, kHeight, [luma](int, int) { return luma; }, 128, 128);
    };
    const copygl::Pixel grey = {128, 128, 128, 255};
    const copygl::Pixel white = {255, 255, 255, 255};
    // The third frame arrives in the storage the first one left, never in the one shown.
    for (const auto& [luma, shown, expected] : {std::tuple{uint8_t(128), std::optional<copygl::Pixel>(), grey},
                                                std::tuple{uint8_t(255), std::optional(grey), white},
                                                std::tuple{uint8_t(128), std::optional(white), grey}}) {
        SCOPED_TRACE(int(luma));
        const uint32_t uploaded = mImpl->GetUploadedCount();
        copygl::Device()->ResetUploadCounts();
        GstSample* sample = frame(luma);
        EXPECT_EQ(mImpl->HandleSample(sample), GST_FLOW_OK);
        gst_sample_unref(sample);
        int frames = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mImpl->GetUploadedCount() == uploaded && std::chrono::steady_clock::now() < end) {
            NextFrame();
            ++frames;
            if (shown && mImpl->GetUploadedCount() == uploaded) {
                // Not complete yet: the pass still reads the frame before.
                const auto pixels = copygl::ReadPixels(*mImpl->GetTexture());
                EXPECT_TRUE(copygl::Near(pixels[pixels.size() / 2], *shown, 1)) << copygl::Text(pixels[pixels.size() / 2]);
            }
        }
        ASSERT_EQ(mImpl->GetUploadedCount(), uploaded + 1);
        EXPECT_GE(frames, 2);
        EXPECT_LE(copygl::Device()->GetMostFrameUploadBytes(), v::RenderDevice::UPLOAD_BYTES_PER_FRAME);
        ASSERT_EQ(mImpl->GetTexture()->GetWidth(), kWidth);
        const auto pixels = copygl::ReadPixels(*mImpl->GetTexture());
        for (size_t i : {size_t(0), pixels.size() / 2, pixels.size() - 1})
            EXPECT_TRUE(copygl::Near(pixels[i], expected, 1)) << i << ": " << copygl::Text(pixels[i]);
    }
}

} // namespace
