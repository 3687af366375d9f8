// Image files chosen for a texture parameter decode on the image worker: the application's frames go on,
// the texture keeps its last picture until the new one is ready, and a newer choice wins over one still
// decoding. The decodes are held by the test, so that "still decoding" is a state and not a race.
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterTexture.h"
#include "tests/src/app/ShellAppSupport.h"
#include "tests/support/TestDesktop.h"

#include "v/app/displays/v_Display.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Buffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ImageColour = std::array<unsigned char, 4>;

// Decodes for the image worker, holding the files the test names until it lets them go. A decode asked
// for on the test's own thread, which runs the frame loop, is noted and not held.
class HeldImageDecoding {
public:
    v::DecodedImage Decode(const std::string& path, int wanted)
    {
        if (std::this_thread::get_id() == mFrameLoop) {
            mOnFrameLoop = true;
            return v::DecodeImageFile(path, wanted);
        }
        std::unique_lock<std::mutex> lock(mMutex);
        mStarted.push_back(path);
        // Let go at the latest when the test gives up.
        mWake.wait_for(lock, std::chrono::minutes(2), [&] { return !mHeld.contains(path); });
        lock.unlock();
        return v::DecodeImageFile(path, wanted);
    }
    void Hold(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeld.insert(path);
    }
    void Release(const std::string& path)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHeld.erase(path);
        }
        mWake.notify_all();
    }
    void ReleaseAll()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHeld.clear();
        }
        mWake.notify_all();
    }
    bool HasStarted(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::find(mStarted.begin(), mStarted.end(), path) != mStarted.end();
    }
    bool DecodedOnTheFrameLoop() const { return mOnFrameLoop; }

private:
    const std::thread::id mFrameLoop = std::this_thread::get_id();
    std::mutex mMutex;
    std::condition_variable mWake;
    std::set<std::string> mHeld;
    std::vector<std::string> mStarted;
    std::atomic<bool> mOnFrameLoop{false};
};

class ImageDecodingApp : public zt_test::ShellAppFixture {
protected:
    static void SetUpTestSuite() { SetUpShellSuite(true); }

    void SetUp() override
    {
        mFolder = fs::path(std::getenv("HOME")) / "images" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mFolder);
        v::ImageDecoder::SetInstance(&mDecoder);
        StartApp({.desktop = &mDesktop, .mainLoopCentre = true});
        auto parameter = ZTParameter::CreateDefault(ZTParameter::CONSTANT_TEXTURE_2D, mApp->GetCurrentDocument());
        mParameter = static_cast<ZTParameterTexture2D*>(parameter.get());
        mApp->GetCurrentDocument()->AddParameter(std::move(parameter));
        Turns(1);
    }

    void TearDown() override
    {
        mHeld.ReleaseAll();
        StopApp();
        v::ImageDecoder::SetInstance(nullptr);
    }

    // Turns until the condition holds, with a deadline for a busy machine.
    testing::AssertionResult TurnUntil(const std::string& what, const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            Turns(1);
            if (condition())
                return testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return testing::AssertionFailure() << "no turn in a minute saw " << what;
    }

    // A 16 x 16 picture of one colour.
    std::string WriteImage(const std::string& name, const ImageColour& colour)
    {
        std::vector<unsigned char> pixels(16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = colour[i % 4];
        std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels.data(), 16, 16, 4));
        const std::string path = (mFolder / (name + ".png")).string();
        v::WriteFileData(png->begin(), png->size(), path);
        return path;
    }

    // As the texture view's file field asks for it.
    void Choose(const std::string& path)
    {
        auto* request = new ZTFileNotification(v::FileNotification::kOpen, path, ZTFileType::IMAGE);
        SetFileRequestParameter(*request, mParameter);
        mApp->GetNotificationCenter()->PostNotification(request);
        Turns(1);
    }

    static v::TextureResource* ResourceOf(v::Texture* texture)
    {
        auto* texture2D = dynamic_cast<v::Texture2D*>(texture);
        return texture2D ? texture2D->mResource.Get() : nullptr;
    }

    std::string ShownFile() const
    {
        const v::TextureResource* resource = ResourceOf(mParameter->GetTexture());
        return resource ? resource->mId : std::string();
    }

    // The first pixel of the parameter's texture as the device holds it.
    std::optional<ImageColour> ShownColour()
    {
        v::TextureResource* resource = ResourceOf(mParameter->GetTexture());
        v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
        context->MakeCurrent();
        std::unique_ptr<Poco::Buffer<char>> pixels(resource ? context->ReadTexture(resource) : nullptr);
        if (!pixels || pixels->size() < 4)
            return std::nullopt;
        return ImageColour{static_cast<unsigned char>((*pixels)[0]), static_cast<unsigned char>((*pixels)[1]),
                           static_cast<unsigned char>((*pixels)[2]), static_cast<unsigned char>((*pixels)[3])};
    }

    // Once the worker is held on the file; a decode the frame loop made itself fails at once.
    testing::AssertionResult TurnUntilTheWorkerHolds(const std::string& path)
    {
        const testing::AssertionResult held =
            TurnUntil("the worker on '" + path + "'", [&] { return mHeld.HasStarted(path) || mHeld.DecodedOnTheFrameLoop(); });
        if (held && mHeld.DecodedOnTheFrameLoop())
            return testing::AssertionFailure() << "the frame loop decoded an image itself";
        return held;
    }

    testing::AssertionResult TurnUntilShown(const std::string& path, const ImageColour& colour)
    {
        return TurnUntil("'" + path + "' on the texture", [&] { return ShownFile() == path && ShownColour() == colour; });
    }

    const ImageColour kRed{255, 0, 0, 255};
    const ImageColour kBlue{0, 0, 255, 255};
    const ImageColour kGreen{0, 255, 0, 255};
    HeldImageDecoding mHeld;
    v::ImageDecoder mDecoder{[this](const std::string& path, int wanted) { return mHeld.Decode(path, wanted); }};
    fs::path mFolder;
    v::TestDesktop mDesktop;
    ZTParameterTexture2D* mParameter = nullptr;
};

TEST_F(ImageDecodingApp, AnImageStillDecodingLeavesTheLastPictureWhileFramesGoOn)
{
    const std::string red = WriteImage("red", kRed);
    const std::string blue = WriteImage("blue", kBlue);
    Choose(red);
    ASSERT_TRUE(TurnUntilShown(red, kRed));

    mHeld.Hold(blue);
    Choose(blue);
    ASSERT_TRUE(TurnUntilTheWorkerHolds(blue));
    for (int frame = 0; frame < 5; ++frame) {
        Turns(1);
        EXPECT_EQ(ShownFile(), red) << "frame " << frame;
        EXPECT_EQ(ShownColour(), kRed) << "frame " << frame;
    }
    // What a save now writes is the file chosen.
    EXPECT_EQ(ResourceOf(mParameter->GetChosenTexture())->mId, blue);

    mHeld.Release(blue);
    EXPECT_TRUE(TurnUntilShown(blue, kBlue));
    EXPECT_FALSE(mHeld.DecodedOnTheFrameLoop());
}

TEST_F(ImageDecodingApp, ANewerChoiceReplacesOneStillDecoding)
{
    const std::string red = WriteImage("red", kRed);
    const std::string blue = WriteImage("blue", kBlue);
    const std::string green = WriteImage("green", kGreen);
    Choose(red);
    ASSERT_TRUE(TurnUntilShown(red, kRed));

    mHeld.Hold(blue);
    mHeld.Hold(green);
    Choose(blue);
    ASSERT_TRUE(TurnUntilTheWorkerHolds(blue));
    Choose(green);
    // The blue decode ends while green still waits: its picture is dropped, never shown.
    mHeld.Release(blue);
    v::TextureResource* blueResource = static_cast<v::TextureResource*>(v::Resources::GetInstance().GetResource(blue));
    ASSERT_NE(blueResource, nullptr);
    ASSERT_TRUE(TurnUntilTheWorkerHolds(green));
    for (int frame = 0; frame < 5; ++frame) {
        Turns(1);
        EXPECT_EQ(ShownFile(), red) << "frame " << frame;
    }
    EXPECT_FALSE(blueResource->IsDecoding());

    mHeld.Release(green);
    EXPECT_TRUE(TurnUntil("the green image on the texture", [&] {
        EXPECT_NE(ShownFile(), blue);
        return ShownFile() == green && ShownColour() == kGreen;
    }));
    EXPECT_FALSE(mHeld.DecodedOnTheFrameLoop());
    // Nothing of the dropped picture was kept: asked for again, it is decoded anew.
    EXPECT_TRUE(blueResource->LoadData(true).empty());
}

} // namespace
