// Recording through real read-back on Mesa under Xvfb, with the files read by an independent decoder.
// The back end is picked by its key.
#include "tests/src/render/RecorderTestSupport.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

#include <sys/resource.h>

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
        v::gl2::CheckAndRegisterRenderDevice(true);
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

class RecorderFrameGL : public RecorderGL {};
INSTANTIATE_TEST_SUITE_P(BackEnd, RecorderFrameGL, testing::Values("GL2", "GL3", "ES2", "ES3"), BackEndName);

// A frame large enough that its read-back buffer is not ready when it is due is kept as it was then: what the
// texture holds in the frames after never reaches the picture.
TEST_P(RecorderFrameGL, APictureIsTheFrameItWasDueInThoughItsReadBackCameLater)
{
    const int width = 1024;
    const int height = 512;
    for (const v::TextureFormat format : {v::TextureFormat::RGBA8, v::TextureFormat::RGBA32F}) {
        const bool floats = format == v::TextureFormat::RGBA32F;
        SCOPED_TRACE(floats ? "RGBA32F" : "RGBA8");
        for (const auto& file : RecordedFiles())
            fs::remove(file);
        const std::string id = std::string("recorder.gl.due.") + (floats ? "f" : "b");
        v::Resources& resources = v::Resources::GetInstance();
        resources.CreateTextureResource(id, format, width, height, 4, 0, true, 0);
        auto* resource = static_cast<v::TextureResource*>(resources.GetResource(id));
        // Bytes as the picture gives them, the buffer's last row first; floats give them within one.
        const size_t values = size_t{width} * height * 4;
        std::vector<uint8_t> expected(values);
        for (size_t i = 0; i < values; ++i) {
            const auto byte = static_cast<uint8_t>(i * 7 + 1);
            const size_t row = i / (size_t{width} * 4);
            expected[(height - 1 - row) * size_t{width} * 4 + i % (size_t{width} * 4)] = byte;
            if (floats) {
                const float value = byte / 255.0f;
                std::memcpy(resource->mData.data() + i * 4, &value, 4);
            } else {
                resource->mData[i] = byte;
            }
        }
        mTexture.reset(resources.GetTexture2D(id));
        // On the device, and no buffer of the read's size waits from an earlier read.
        v::TextureReadBack first;
        ASSERT_EQ(mContext->TakeTextureRead(mContext->StartTextureRead(resource), first, true),
                  v::RenderContext::ReadState::Done);
        const size_t size = mContext->GetTextureReadSize(resource);
        ASSERT_GE(size, ZTRecorderIMG::PREPARED_READ_BYTES);
        while (v::HasReadBuffer(size))
            v::TakeReadBuffer(size);

        ZTRecorderIMG recorder;
        recorder.mProperties["max"] = 1;
        recorder.Start(width, height);
        mClock.Tick();
        recorder.CaptureFrame(mTexture.get());
        // The next frames draw another picture into the texture.
        const std::vector<uint8_t> black(resource->mData.size(), 0);
        mContext->UpdateTexture(resource, 0, 0, 0, width, height, format, black.data());
        bool more = true;
        for (int call = 0; more && call < 2000; ++call) {
            mClock.Tick();
            more = recorder.CaptureFrame(mTexture.get());
            if (more)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(more) << "never captured";
        recorder.Finish();
        const auto files = RecordedFiles();
        ASSERT_EQ(files.size(), 1u);
        const Image image = Decode(files[0]);
        EXPECT_EQ(image.mWidth, width);
        EXPECT_EQ(image.mHeight, height);
        ASSERT_EQ(image.mPixels.size(), expected.size());
        size_t differ = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            differ += std::abs(image.mPixels[i] - expected[i]) > 1;
        EXPECT_EQ(differ, 0u) << "of " << expected.size() << " values: the picture is not the frame it was due in";
        fs::remove(files[0]);
        mTexture.reset();
        resources.RemoveResource(id);
    }
}

// Page faults of the calling thread so far.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A picture of megabytes is read into a buffer that the writer made and touched beforehand: the frame due waits
// for it as a copy on the device, and the frame loop's read faults in few of the picture's pages, where a new
// buffer costs a fault per page (on a virtual machine, over a hundred milliseconds for a 1920x1080 float picture).
TEST_P(RecorderReadBackGL, ALargePictureIsReadIntoABufferTheWriterMadeReady)
{
    const int width = 1024;
    const int height = 512;
    for (const auto& file : RecordedFiles())
        fs::remove(file);
    mTexture = MakeTexture("recorder.gl.large", width, height);
    // The texture's storage and the driver's own work for its first read are not counted; nor may a buffer of
    // the read's size wait from an earlier read: the writer makes one.
    const size_t size = size_t{width} * height * 4;
    v::TextureReadBack first;
    ASSERT_EQ(mContext->TakeTextureRead(mContext->StartTextureRead(mTexture->mResource.Get()), first, true),
              v::RenderContext::ReadState::Done);
    ASSERT_EQ(mContext->GetTextureReadSize(mTexture->mResource.Get()), size);
    while (v::HasReadBuffer(size))
        v::TakeReadBuffer(size);
    const long pages = static_cast<long>(size / 4096);
    ASSERT_GE(size, ZTRecorderIMG::PREPARED_READ_BYTES);

    ZTRecorderIMG recorder;
    recorder.mProperties["max"] = 1;
    recorder.Start(width, height);
    long faults = 0;
    long copyFaults = 0;
    bool more = true;
    for (int call = 0; more && call < 2000; ++call) {
        mClock.Tick();
        const long before = MinorFaults();
        more = recorder.CaptureFrame(mTexture.get());
        // The frame due is copied on the device, whose new storage a software driver faults in here.
        (call == 0 ? copyFaults : faults) = std::max(call == 0 ? copyFaults : faults, MinorFaults() - before);
        if (more)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(more) << "never captured";
    EXPECT_LT(faults, pages / 4) << "of " << pages << " pages";
    std::cout << GetParam() << ": the copy of the frame due faulted " << copyFaults << " of " << pages << " pages"
              << std::endl;
    recorder.Finish();
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 1u);
    const Image image = Decode(files[0]);
    EXPECT_EQ(image.mWidth, width);
    EXPECT_EQ(image.mHeight, height);
    EXPECT_TRUE(image.mPixels == ExpectedPixels(*mTexture)) << "the picture differs";
    fs::remove(files[0]);
}

} // namespace
