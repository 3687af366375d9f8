// The recorder on a render context without a GPU, whose read-back hands out the texture's own buffer:
// property checks, float conversion, size changes, throttling, the frame limit and the queue bound.
#include "tests/src/render/RecorderTestSupport.h"
#include "v/assets/resources/v_Resources.h"

#include "tests/support/LogCapture.h"
#include "tests/support/MountedFolder.h"
#include "tests/support/NullRenderDevice.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Timespan.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <future>
#include <limits>

using namespace recorder_test;

namespace {

class Recorder : public testing::Test {
protected:
    void SetUp() override
    {
        mApp = MakeApp();
        v::test::NullRenderDevice* device = v::test::NullRenderDevice::Install();
        mContext.reset(device->CreateRenderContext({}));
        mContext->MakeCurrent();
    }

    void TearDown() override
    {
        mContext.reset();
        v::test::NullRenderDevice::Uninstall();
        mApp.reset();
    }

    std::unique_ptr<v::App> mApp;
    std::unique_ptr<v::RenderContext> mContext;
    ClockGuard mClock;
};

TEST_F(Recorder, PropertiesThatAreNotIntegersRefuseTheStartWithoutThrowing)
{
    const struct {
        const char* key;
        Poco::Dynamic::Var value;
        bool starts;
    } rows[] = {
        {"fmt", Poco::Dynamic::Var(), false},
        {"fmt", "png", false},
        {"max", std::numeric_limits<double>::quiet_NaN(), false},
        {"max", 1e12, false},
        {"fmt", "1", true},
        {"max", 2.0, true},
        {"fmt", 9, true}, // an unknown format writes PNG
    };
    auto texture = MakeTexture("recorder.props", 2, 2);
    for (const auto& row : rows) {
        ZTRecorderIMG recorder;
        recorder.mProperties[row.key] = row.value;
        EXPECT_NO_THROW(recorder.Start(2, 2)) << row.key << "=" << row.value.toString();
        EXPECT_EQ(recorder.IsRecording(), row.starts) << row.key;
        mClock.Tick();
        EXPECT_EQ(recorder.CaptureFrame(texture.get()), row.starts) << row.key;
        recorder.Finish();
    }
}

TEST_F(Recorder, FloatPixelsAreClampedBeforeConversion)
{
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource("recorder.float", v::TextureFormat::RGBA32F, 2, 1, 4, 0, true, 0);
    auto* resource = static_cast<v::TextureResource*>(resources.GetResource("recorder.float"));
    const float values[8] = {0.5f, -1.0f, 2.0f, std::nanf(""), 1.0f, 0.0f, 0.25f, 1e30f};
    ASSERT_EQ(resource->mData.size(), sizeof(values));
    std::memcpy(resource->mData.data(), values, sizeof(values));
    std::unique_ptr<v::Texture2D> texture(resources.GetTexture2D("recorder.float"));

    ZTRecorderIMG recorder;
    recorder.Start(2, 1);
    mClock.Tick();
    EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    recorder.Finish();

    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 1u);
    const Image image = Decode(files[0]);
    EXPECT_EQ(image.mWidth, 2);
    EXPECT_EQ(image.mHeight, 1);
    EXPECT_EQ(image.mPixels, (std::vector<uint8_t>{127, 0, 255, 0, 255, 0, 63, 255}));
}

TEST_F(Recorder, AFrameWhoseSizeChangedIsWrittenAtItsOwnSize)
{
    auto first = MakeTexture("recorder.size.a", 4, 4);
    auto second = MakeTexture("recorder.size.b", 6, 2);
    ZTRecorderIMG recorder;
    recorder.Start(4, 4);
    mClock.Tick();
    EXPECT_TRUE(recorder.CaptureFrame(first.get()));
    mClock.Tick();
    EXPECT_TRUE(recorder.CaptureFrame(second.get()));
    recorder.Finish();

    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 2u);
    const Image a = Decode(files[0]);
    const Image b = Decode(files[1]);
    EXPECT_EQ(std::make_pair(a.mWidth, a.mHeight), std::make_pair(4, 4));
    EXPECT_EQ(std::make_pair(b.mWidth, b.mHeight), std::make_pair(6, 2));
    const auto* data = second->mResource->mData.data();
    EXPECT_EQ(b.mPixels, std::vector<uint8_t>(data, data + 6 * 2 * 4));
}

TEST_F(Recorder, OneFrameLimitCapturesOneFrameAndAsksToStop)
{
    auto texture = MakeTexture("recorder.max", 2, 2);
    ZTRecorderIMG recorder;
    recorder.mProperties["max"] = 1;
    recorder.Start(2, 2);
    mClock.Tick();
    EXPECT_FALSE(recorder.CaptureFrame(texture.get()));
    mClock.Tick();
    EXPECT_FALSE(recorder.CaptureFrame(texture.get()));
    recorder.Finish();
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find(" 0000.png"), std::string::npos) << files[0];
}

TEST_F(Recorder, ARecordingStartedWithinTheSameSecondWritesOverNoEarlierPicture)
{
    // Pictures of earlier recordings under every name a start in the next seconds would take first.
    const fs::path folder = v::App::GetInstance()->GetDocPath();
    std::vector<fs::path> earlier;
    const Poco::LocalDateTime now;
    for (int second = 0; second < 10; ++second) {
        const Poco::LocalDateTime then = now + Poco::Timespan(second, 0);
        earlier.push_back(folder / ("Zentrope " + Poco::DateTimeFormatter::format(then, "%Y-%m-%d at %H.%M.%S ") + "0000.png"));
        std::ofstream(earlier.back()) << "earlier";
    }

    auto texture = MakeTexture("recorder.again", 2, 2);
    ZTRecorderIMG recorder;
    recorder.mProperties["max"] = 1;
    recorder.Start(2, 2);
    mClock.Tick();
    recorder.CaptureFrame(texture.get());
    recorder.Finish();

    for (const fs::path& picture : earlier) {
        std::ifstream in(picture);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "earlier") << picture;
    }
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), earlier.size() + 1);
    const auto written = std::find_if(files.begin(), files.end(), [&](const fs::path& file) {
        return std::find(earlier.begin(), earlier.end(), file) == earlier.end();
    });
    ASSERT_NE(written, files.end());
    EXPECT_NE(written->filename().string().find(" 0001.png"), std::string::npos) << *written;
}

// A folder others may write into, where links wait at every hidden name the pictures of the next seconds would
// be written under: the picture is written whole beside them, nothing is written through a link, and the file
// a killed write left is removed, while one that a writer still holds stays.
TEST_F(Recorder, PicturesAreWrittenUnderNewHiddenFilesNeverThroughALinkAndLeftOnesGo)
{
    const fs::path folder = v::App::GetInstance()->GetDocPath();
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const fs::path victim = fs::path(std::getenv("HOME")) / "victim.txt";
    std::ofstream(victim) << "mine";
    std::vector<fs::path> links;
    const Poco::LocalDateTime now;
    for (int second = 0; second < 10; ++second) {
        const Poco::LocalDateTime then = now + Poco::Timespan(second, 0);
        const std::string name = "Zentrope " + Poco::DateTimeFormatter::format(then, "%Y-%m-%d at %H.%M.%S ") + "0000.png";
        links.push_back(folder / ("." + name + ".part"));
        fs::create_symlink(victim, links.back());
    }
    const fs::path left = folder / ".Zentrope 2001-01-01 at 00.00.00 0000.png.part";
    std::ofstream(left) << "cut short";
    // Another writer's, still being filled.
    const fs::path held = folder / ".Zentrope 2001-01-01 at 00.00.01 0000.png.part";
    std::ofstream(held) << "being written";
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const mode_t mask = ::umask(022);
    auto texture = MakeTexture("recorder.links", 2, 2);
    ZTRecorderIMG recorder;
    recorder.mProperties["max"] = 1;
    recorder.Start(2, 2);
    mClock.Tick();
    recorder.CaptureFrame(texture.get());
    recorder.Finish();
    ::umask(mask);

    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "mine") << "written through a link";
    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 1u);
    const Image image = Decode(files[0]);
    EXPECT_EQ(image.mWidth, 2);
    EXPECT_EQ(image.mPixels.size(), 2u * 2 * 4);
    // Private while written, the picture has the mode a new file of the person's gets.
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    for (const fs::path& link : links)
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
    EXPECT_FALSE(fs::exists(left)) << "the file a killed write left is still there";
    EXPECT_TRUE(fs::exists(held)) << "a file a writer holds was removed";
    size_t hidden = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        hidden += entry.path().filename().string().front() == '.';
    EXPECT_EQ(hidden, links.size() + 1) << "a hidden file of the write is left";

    ::close(holder);
    for (const fs::path& link : links)
        fs::remove(link);
    fs::remove(held);
    fs::remove(files[0]);
}

TEST_F(Recorder, CapturesAreThrottledToThePerFrameInterval)
{
    auto texture = MakeTexture("recorder.throttle", 2, 2);
    ZTRecorderIMG recorder;
    recorder.Start(2, 2);
    mClock.Tick();
    EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    mClock.Advance(ZTRecorderIMG::CAPTURE_INTERVAL_MS / 2);
    EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    mClock.Tick();
    EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    recorder.Finish();
    EXPECT_EQ(RecordedFiles().size(), 2u);
    EXPECT_FALSE(recorder.CaptureFrame(texture.get()));
}

// Stands in for a slow disk: the first write waits until the test lets it go.
class BlockedRecorder : public ZTRecorderIMG {
public:
    std::promise<void> mEntered;
    std::shared_future<void> mRelease;
    bool mFirst = true;

    ~BlockedRecorder() override { Finish(); }

protected:
    bool WriteFrame(const std::string& name, const Frame& frame, int32_t format, std::string& reason) override
    {
        if (mFirst) {
            mFirst = false;
            mEntered.set_value();
            mRelease.wait();
        }
        return ZTRecorderIMG::WriteFrame(name, frame, format, reason);
    }
};

TEST_F(Recorder, FramesBeyondTheQueueBoundAreDroppedAndCounted)
{
    auto texture = MakeTexture("recorder.bound", 2, 2);
    std::promise<void> release;
    BlockedRecorder recorder;
    recorder.mRelease = release.get_future().share();
    recorder.SetQueueBudget(2 * 2 * 4);
    recorder.Start(2, 2);

    mClock.Tick();
    EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    recorder.mEntered.get_future().wait();
    for (int i = 0; i < 3; ++i) {
        mClock.Tick();
        EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
    }
    EXPECT_EQ(recorder.GetDroppedFrameCount(), 2);
    release.set_value();
    recorder.Finish();

    const auto files = RecordedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[1].filename().string().find(" 0001.png"), std::string::npos) << files[1];
}

// The frame loop never waits for the writer: Stop returns while a picture is still being written, and the
// next recording starts beside it. Abandoned, a write in progress leaves no file under any name.
TEST_F(Recorder, StopLeavesTheWriterToFinishAndAbandonLeavesNoFile)
{
    auto texture = MakeTexture("recorder.nowait", 2, 2);
    const fs::path folder = v::App::GetInstance()->GetDocPath();
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "stopped");
        for (const fs::path& file : RecordedFiles())
            fs::remove(file);
        std::promise<void> release;
        BlockedRecorder recorder;
        recorder.mRelease = release.get_future().share();
        recorder.mProperties["max"] = 1;
        recorder.Start(2, 2);
        mClock.Tick();
        EXPECT_FALSE(recorder.CaptureFrame(texture.get()));
        recorder.mEntered.get_future().wait();
        recorder.Stop();
        EXPECT_TRUE(recorder.IsWriting());
        if (abandon) {
            recorder.Abandon();
        } else {
            // A second recording while the first picture is still being written.
            recorder.Start(2, 2);
            mClock.Tick();
            EXPECT_FALSE(recorder.CaptureFrame(texture.get()));
            recorder.Stop();
        }
        release.set_value();
        recorder.Finish();
        EXPECT_FALSE(recorder.IsWriting());
        EXPECT_EQ(RecordedFiles().size(), abandon ? 0u : 2u);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().front(), '.') << "a hidden file is left: " << entry.path();
    }
    for (const fs::path& file : RecordedFiles())
        fs::remove(file);
}

// Where the back end reads nothing back, the due frame ends the recording in words, not in silence.
TEST_F(Recorder, AFailedReadBackEndsTheRecordingInWordsThatNameTheBackEnd)
{
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource("recorder.unread", v::TextureFormat::RGBA8, 2, 2, 4, 0, false, 0);
    std::unique_ptr<v::Texture2D> texture(resources.GetTexture2D("recorder.unread"));
    struct Reasons {
        std::vector<std::string> mTexts;
        bool Add(void*, std::string& text)
        {
            mTexts.push_back(text);
            return false;
        }
    } reasons;
    zt::test::ScopedLogCapture log("zt.recorder.IMG", Poco::Message::PRIO_INFORMATION);
    ZTRecorderIMG recorder;
    recorder.mFailedEvent.AddHandler(v::EventHandler<Reasons, std::string>(&reasons, &Reasons::Add));
    recorder.Start(2, 2);
    mClock.Tick();
    EXPECT_FALSE(recorder.CaptureFrame(texture.get()));
    recorder.Finish();
    EXPECT_TRUE(reasons.mTexts.empty()) << "delivered on the main loop's queue";
    mApp->GetEventQueue()->Dispatch();

    const std::string expected = "No image saved: the GL3 back end could not read the picture back";
    EXPECT_EQ(reasons.mTexts, std::vector<std::string>{expected});
    EXPECT_TRUE(log->Contains("zt.recorder.IMG", expected));
    EXPECT_TRUE(RecordedFiles().empty());
}

TEST_F(Recorder, WritesThatFailAreSaidOnceAndTheRecordingWritesAgainOnceItCan)
{
    auto texture = MakeTexture("recorder.refused", 2, 2);
    const std::string folder = v::App::GetInstance()->GetDocPath();
    using Refuse = bool (zt::test::MountedFolder::*)();
    const struct {
        const char* cause;
        Refuse refuse;
        Refuse mend;
    } rows[] = {
        {"No space left on device", &zt::test::MountedFolder::Fill, &zt::test::MountedFolder::Free},
        {"Read-only file system", &zt::test::MountedFolder::MakeReadOnly, &zt::test::MountedFolder::MakeWritable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cause);
        zt::test::MountedFolder disk(folder, 64 * 1024);
        if (!(disk.*row.refuse)())
            GTEST_SKIP() << "this test may not mount a small disk";
        struct Reasons {
            std::vector<std::string> mTexts;
            bool Add(void*, std::string& text)
            {
                mTexts.push_back(text);
                return false;
            }
        } reasons;
        ZTRecorderIMG recorder;
        recorder.mFailedEvent.AddHandler(v::EventHandler<Reasons, std::string>(&reasons, &Reasons::Add));
        recorder.Start(2, 2);
        for (int i = 0; i < 3; ++i) {
            mClock.Tick();
            EXPECT_TRUE(recorder.CaptureFrame(texture.get()));
        }
        recorder.Finish();
        mApp->GetEventQueue()->Dispatch();
        ASSERT_EQ(reasons.mTexts.size(), 1u) << testing::PrintToString(reasons.mTexts);
        EXPECT_EQ(reasons.mTexts[0].rfind("No image saved: cannot write '" + folder, 0), 0u) << reasons.mTexts[0];
        EXPECT_TRUE(reasons.mTexts[0].ends_with(std::string("': ") + row.cause)) << reasons.mTexts[0];
        EXPECT_TRUE(RecordedFiles().empty());

        (disk.*row.mend)();
        recorder.mProperties["max"] = 1;
        recorder.Start(2, 2);
        mClock.Tick();
        recorder.CaptureFrame(texture.get());
        recorder.Finish();
        EXPECT_EQ(RecordedFiles().size(), 1u);
    }
}

TEST(RecorderFiles, NamesAndRefusedWrites)
{
    EXPECT_EQ(ZTRecorderIMG::MakeFileName("p ", 0), "p 0000");
    EXPECT_EQ(ZTRecorderIMG::MakeFileName("p ", 9999), "p 9999");
    EXPECT_EQ(ZTRecorderIMG::MakeFileName("p ", 10000), "p 10000");
    const std::string prefix = ZTRecorderIMG::MakePrefix("/some/folder");
    EXPECT_EQ(prefix.rfind("/some/folder/", 0), 0u) << prefix;
    EXPECT_TRUE(IsPrefixName(prefix.substr(std::string("/some/folder/").size()))) << prefix;

    const std::string home = std::getenv("HOME");
    Poco::Buffer<char> pixels(2 * 2 * 4);
    const struct {
        std::string name;
        const Poco::Buffer<char>* buffer;
        int width;
        bool written;
    } rows[] = {
        {home + "/ok", &pixels, 2, true},
        {home + "/none", nullptr, 2, false},
        {home + "/short", &pixels, 3, false}, // the buffer holds fewer pixels than the size asks for
        {home + "/missing/folder/x", &pixels, 2, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZTRecorderIMG::WriteImage(row.name, row.buffer, row.width, 2, 4, 0), row.written) << row.name;
    EXPECT_TRUE(fs::exists(home + "/ok.png"));
}

} // namespace
