// Recording through real read-back on Mesa under Xvfb, with the files read by an independent decoder.
// The back end is picked by its key.
#include "tests/src/render/RecorderTestSupport.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace recorder_test;

namespace {

class RecorderGL : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        mApp = MakeApp();
        v::es2::CheckAndRegisterRenderDevice(true);
        v::es3::CheckAndRegisterRenderDevice(true);
        v::gl3::CheckAndRegisterRenderDevice(true);
        v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(GetParam());
        ASSERT_NE(device, nullptr);
        mContext.reset(device->CreateRenderContext({}));
        ASSERT_NE(mContext, nullptr);
        mContext->MakeCurrent();
    }

    void TearDown() override
    {
        mTexture.reset();
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
        mApp.reset();
    }

    std::unique_ptr<v::App> mApp;
    std::unique_ptr<v::RenderContext> mContext;
    std::unique_ptr<v::Texture2D> mTexture;
    ClockGuard mClock;
};

std::string BackEndName(const testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

class RecorderReadBackGL : public RecorderGL {};
INSTANTIATE_TEST_SUITE_P(BackEnd, RecorderReadBackGL, testing::Values("ES2", "ES3", "GL3"), BackEndName);

TEST_P(RecorderReadBackGL, EveryFormatIsReadableByAnIndependentDecoder)
{
    mTexture = MakeTexture("recorder.gl.formats", 5, 3);
    const std::vector<uint8_t> expected = ExpectedPixels(*mTexture);
    const struct {
        std::optional<int> fmt;
        const char* extension;
    } rows[] = {{std::nullopt, ".png"}, {0, ".png"}, {1, ".tga"}, {2, ".bmp"}, {3, ".png"}};
    for (const auto& row : rows) {
        for (const auto& file : RecordedFiles())
            fs::remove(file);
        ZTRecorderIMG recorder;
        if (row.fmt)
            recorder.mProperties["fmt"] = *row.fmt;
        recorder.Start(5, 3);
        mClock.Tick();
        EXPECT_TRUE(recorder.CaptureFrame(mTexture.get()));
        recorder.Finish();

        const auto files = RecordedFiles();
        ASSERT_EQ(files.size(), 1u) << row.extension;
        EXPECT_EQ(files[0].extension(), row.extension);
        EXPECT_NE(files[0].filename().string().find(" 0000."), std::string::npos) << files[0];
        const Image image = Decode(files[0]);
        EXPECT_EQ(image.mWidth, 5) << files[0];
        EXPECT_EQ(image.mHeight, 3) << files[0];
        EXPECT_EQ(image.mPixels, expected) << files[0];
    }
}

// A disk slower than the capture rate.
class SlowRecorder : public ZTRecorderIMG {
public:
    ~SlowRecorder() override { Finish(); }

protected:
    bool WriteFrame(const std::string& name, const Frame& frame, int32_t format, std::string& reason) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return ZTRecorderIMG::WriteFrame(name, frame, format, reason);
    }
};

TEST_P(RecorderReadBackGL, FinishReturnsOnceEveryCapturedFrameIsWritten)
{
    mTexture = MakeTexture("recorder.gl.stop", 8, 8);
    SlowRecorder recorder;
    recorder.Start(8, 8);
    for (int i = 0; i < 6; ++i) {
        mClock.Tick();
        EXPECT_TRUE(recorder.CaptureFrame(mTexture.get()));
    }
    recorder.Finish();
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 6u);
    EXPECT_NE(files[5].filename().string().find(" 0005.png"), std::string::npos) << files[5];
    const Image last = Decode(files[5]);
    EXPECT_EQ(last.mPixels, ExpectedPixels(*mTexture));
}

} // namespace
