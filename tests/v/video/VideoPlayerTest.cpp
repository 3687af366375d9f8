// The GStreamer player on clips the tests make, with a recording render context in place of a GPU:
// preroll, plane layout, the frame hand-off, playback control, failures and teardown.
#include "tests/v/video/VideoFileEdits.h"
#include "tests/v/video/VideoTestSupport.h"

#include "tests/support/LogCapture.h"
#include "tests/support/NullRenderDevice.h"
#include "tests/support/TempFolder.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/resources/v_ImageBudget.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/video/formats/v_VideoFiles.h"
#include "v/video/formats/v_VideoHeaders.h"
#include "v/video/native/v_VideoFormats_GST.h"

#include <VShaders.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using videotest::EventCounter;
using videotest::MakeSample;
using videotest::UpdateUntil;

const char* const kLogger = "v.gst.AVPlayer";

std::string MakeEditedClip(const std::string& path, const std::string& encoder, const std::string& muxer,
                           const std::function<bool(std::string&)>& edit);

class VideoPlayer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sFolder = zt::test::MakeTempDir("video-player");
        ASSERT_TRUE(videotest::MakeClip(sFolder + "/odd.ogv", 101, 75, 10, 10));
    }

    void SetUp() override
    {
        mDevice = v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mContext = std::make_unique<v::test::NullRenderContext>(mDevice);
        mContext->MakeCurrent();
        mPlayer = std::make_unique<v::AVPlayer>();
        mImpl = static_cast<v::AVPlayer_GST*>(mPlayer->GetImpl());
        mPlayer->mEvent.AddHandler(v::EventHandler<EventCounter, v::VoidEventArg>(&mEvents, &EventCounter::OnEvent));
    }

    void TearDown() override
    {
        mPlayer.reset();
        // What a closing pipeline's decoders hold stays counted until it is gone; the next test starts without.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (v::AVPlayer_GST::GetClosingCount() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(v::AVPlayer_GST::GetClosingCount(), 0u);
        mContext.reset();
        v::test::NullRenderDevice::Uninstall();
    }

    // Opens the clip (the odd-sized one unless named) and waits for its preroll and first frame; it stays paused
    // there.
    void OpenPaused(const std::string& name = "odd.ogv")
    {
        mImpl->SetPath(sFolder + "/" + name);
        ASSERT_TRUE(UpdateUntil(mImpl, [&] {
            return mImpl->GetTexture() && mLog->Contains(kLogger, "Pipeline prerolled: applying requested rate and position");
        }));
    }

    v::TextureResource* Plane(const std::string& suffix) const
    {
        return dynamic_cast<v::TextureResource*>(v::Resources::GetInstance().GetResource(v::GetObjectId(mImpl) + suffix));
    }

    size_t Count(const std::string& part)
    {
        const auto texts = mLog->Texts(kLogger);
        return size_t(std::count_if(texts.begin(), texts.end(),
                                    [&](const std::string& t) { return t.find(part) != std::string::npos; }));
    }

    static inline std::string sFolder;
    zt::test::ScopedLogCapture mLog{kLogger, Poco::Message::PRIO_TRACE};
    v::test::NullRenderDevice* mDevice = nullptr;
    std::unique_ptr<v::test::NullRenderContext> mContext;
    EventCounter mEvents;
    std::unique_ptr<v::AVPlayer> mPlayer;
    v::AVPlayer_GST* mImpl = nullptr;
};

TEST_F(VideoPlayer, OddSizedClipGivesPackedPlanesMadeOnceAfterPreroll)
{
    OpenPaused();
    // SetPath, the preroll and the new frame size.
    EXPECT_EQ(mEvents.mCount, 3);
    for (int i = 0; i < 20; ++i)
        mImpl->Update();
    EXPECT_EQ(mEvents.mCount, 3);
    EXPECT_EQ(Count("Creating textures: 101 x 75"), 1u);

    v::TextureResource* y = Plane(".y");
    v::TextureResource* uv = Plane(".uv");
    v::TextureResource* final = Plane(".final");
    ASSERT_TRUE(y && uv && final);
    EXPECT_EQ(std::vector<int32_t>({y->mWidth, y->mHeight}), std::vector<int32_t>({101, 75}));
    EXPECT_EQ(std::vector<int32_t>({uv->mWidth, uv->mHeight}), std::vector<int32_t>({51, 38}));
    EXPECT_EQ(std::vector<int32_t>({final->mWidth, final->mHeight}), std::vector<int32_t>({101, 75}));
    EXPECT_EQ(y->mFormat, v::TextureFormat::A8);
    EXPECT_EQ(uv->mFormat, v::TextureFormat::LA8);
    EXPECT_EQ(y->mData.size(), 101u * 75u);
    EXPECT_EQ(uv->mData.size(), 102u * 38u);
    EXPECT_EQ(mImpl->GetTexture()->mResource.Get(), final);
    // The test pattern's bright bars reached the luma plane.
    EXPECT_GT(*std::max_element(y->mData.begin(), y->mData.end()), 150);
    EXPECT_EQ(mImpl->GetUploadedCount(), 1u);
    // The planes on the CPU and twice on the device, while a frame arrives beside the one shown, and the
    // converted frame count against the pictures' budget.
    EXPECT_EQ(mImpl->GetBudgetBytes(), 3 * (101u * 75u + 102u * 38u) + 4 * 101u * 75u);

    // The conversion drew the luma plane into the final texture through the player's own shader.
    ASSERT_FALSE(mContext->mDraws.empty());
    const auto& draw = mContext->mDraws.back();
    ASSERT_NE(draw.mFragmentShader, nullptr);
    EXPECT_EQ(draw.mFragmentShader->mShaderResource->mId, "v.Internal.AVPlayer.Shader.Fragment.YUV2RGB");
    const auto* source = dynamic_cast<v::Texture2D*>(draw.mTexture);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->mResource.Get(), y);
}

TEST_F(VideoPlayer, HandOverKeepsTheNewestFrameAndPacksRowsOfWideStrides)
{
    OpenPaused();
    const int events = mEvents.mCount;
    const uint32_t copied = mImpl->GetCopiedCount();
    // 5 x 3 frames have 8-byte rows in both planes: the last 3 (luma) and 2 (chroma) bytes are padding.
    GstSample* first = MakeSample(5, 3, [](int, int) { return uint8_t(1); }, 2, 3);
    GstSample* second = MakeSample(5, 3, [](int x, int y) { return uint8_t(10 * y + x); }, 40, 50);
    EXPECT_EQ(mImpl->HandleSample(first), GST_FLOW_OK);
    EXPECT_EQ(mImpl->HandleSample(second), GST_FLOW_OK);
    gst_sample_unref(first);
    gst_sample_unref(second);
    // Neither fits the 101 x 75 textures: each was copied into planes of its own on the streaming side, and
    // only the newest waits for the main thread to make textures around them.
    EXPECT_EQ(mImpl->GetCopiedCount(), copied + 2);
    EXPECT_EQ(mImpl->GetTexture()->GetWidth(), 101);

    mImpl->Update();
    EXPECT_EQ(Count("Negotiated sample caps: video/x-raw, format=(string)NV12, width=(int)5, height=(int)3"), 1u);
    EXPECT_EQ(mEvents.mCount, events + 1);
    EXPECT_EQ(mImpl->GetTexture()->GetWidth(), 5);
    const std::vector<uint8_t> luma = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24};
    EXPECT_EQ(Plane(".y")->mData, luma);
    const std::vector<uint8_t> chroma = {40, 50, 40, 50, 40, 50, 40, 50, 40, 50, 40, 50};
    EXPECT_EQ(Plane(".uv")->mData, chroma);

    // A frame of the textures' size is copied at once on the streaming side and converted by Update.
    const uint32_t uploaded = mImpl->GetUploadedCount();
    GstSample* third = MakeSample(5, 3, [](int, int) { return uint8_t(99); }, 7, 8);
    EXPECT_EQ(mImpl->HandleSample(third), GST_FLOW_OK);
    gst_sample_unref(third);
    EXPECT_EQ(Plane(".y")->mData, std::vector<uint8_t>(15, 99));
    mImpl->Update();
    EXPECT_EQ(mImpl->GetUploadedCount(), uploaded + 1);
    EXPECT_EQ(mEvents.mCount, events + 1);
}

TEST_F(VideoPlayer, SampleThatIsNotAnNV12FrameIsAnError)
{
    GstSample* planar = MakeSample(4, 2, [](int, int) { return uint8_t(0); }, 0, 0, GST_VIDEO_FORMAT_I420);
    EXPECT_EQ(mImpl->HandleSample(planar), GST_FLOW_ERROR);
    gst_sample_unref(planar);
    GstSample* empty = gst_sample_new(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(mImpl->HandleSample(empty), GST_FLOW_ERROR);
    gst_sample_unref(empty);
    EXPECT_EQ(Count("Cannot copy sample: buffer present=1, expected NV12 caps, received: video/x-raw, format=(string)I420"), 1u);
    EXPECT_EQ(Count("Cannot copy sample: buffer present=0, expected NV12 caps, received: <none>"), 1u);
}

TEST_F(VideoPlayer, MissingFileLeavesNoPipelineButKeepsThePathAndFires)
{
    const std::string path = sFolder + "/missing.ogv";
    mImpl->SetPath(path);
    EXPECT_TRUE(mLog->Contains(kLogger, "SetPath: pipeline state change failed; see GStreamer bus error messages"));
    EXPECT_GE(Count("GStreamer bus ERROR: "), 1u);
    EXPECT_EQ(mEvents.mCount, 1);
    EXPECT_EQ(mImpl->GetPath(), path);
    mImpl->Update();
    EXPECT_EQ(mImpl->GetTexture(), nullptr);
    EXPECT_EQ(mImpl->GetRate(), 0.0f);
    mImpl->SetRate(1.0f);
    EXPECT_TRUE(mLog->Contains(kLogger, "SetRate ignored: no pipeline"));
    EXPECT_EQ(mImpl->GetPosition(), 0.0f);
}

TEST_F(VideoPlayer, PipeIsRefusedWithoutBlocking)
{
    const std::string path = sFolder + "/pipe.ogv";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    mImpl->SetPath(path);
    EXPECT_TRUE(mLog->Contains(kLogger, "SetPath: '" + path + "' is not a regular file"));
    EXPECT_EQ(mEvents.mCount, 1);
    EXPECT_EQ(mImpl->GetPath(), path);
    EXPECT_EQ(mImpl->GetRate(), 0.0f);
}

TEST_F(VideoPlayer, PositionBeforePrerollIsClampedAndKept)
{
    mImpl->SetPath(sFolder + "/odd.ogv");
    mImpl->SetPosition(1.5f);
    EXPECT_EQ(mImpl->GetPosition(), 1.0f);
    EXPECT_EQ(mEvents.mCount, 2);
    mImpl->SetPosition(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(mImpl->GetPosition(), 1.0f);
    EXPECT_EQ(mEvents.mCount, 2);
}

TEST_F(VideoPlayer, RateStartsPausesAndLoopsPlayback)
{
    // Four seconds: a pause made early in a loop lands far from the clip's end, where a busy machine could
    // let the stream reach its end before the pause takes hold.
    ASSERT_TRUE(videotest::MakeClip(sFolder + "/long.ogv", 101, 75, 40, 10));
    OpenPaused("long.ogv");
    EXPECT_EQ(mImpl->GetRate(), 0.0f);
    const int events = mEvents.mCount;

    mImpl->SetRate(2.0f);
    EXPECT_EQ(mImpl->GetRate(), 2.0f);
    EXPECT_EQ(mEvents.mCount, events + 1);
    EXPECT_EQ(Count("Seek: position="), 1u);
    EXPECT_EQ(Count(", rate=2.000000"), 1u);
    const size_t fromStart = Count("Seek: position=0 ns, rate=2.000000");

    // The clip ends after two seconds at rate 2 and starts again from 0.
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return Count("Pipeline EOS: restarting playback") >= 1; }));
    EXPECT_EQ(Count("Seek: position=0 ns, rate=2.000000"), fromStart + 1);
    EXPECT_GE(mEvents.mCount, events + 2);
    EXPECT_LT(mImpl->GetPosition(), 0.5f);
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetCopiedCount() > 5; }));

    mLog->Clear();
    mImpl->SetRate(0.0f);
    EXPECT_EQ(mImpl->GetRate(), 0.0f);
    EXPECT_EQ(Count("Seek:"), 0u);
    EXPECT_EQ(Count("Apply rate: state request returned"), 1u);
    // Paused: the position holds still.
    const auto run = [&](int milliseconds) {
        for (int i = 0; i < milliseconds / 5; ++i) {
            mImpl->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    run(200);
    const float held = mImpl->GetPosition();
    run(300);
    EXPECT_EQ(mImpl->GetPosition(), held);
    EXPECT_EQ(Count("Seek:"), 0u);

    mImpl->SetRate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(mImpl->GetRate(), 0.0f);
}

// A chained Ogg file, two Theora streams one after the other as a chain is made: the player plays on into
// the second, counted at its own size, and is not refused at the link; sent back to its start, as the pause
// button and a loop send it, it plays through both parts again.
TEST_F(VideoPlayer, AChainedOggFilePlaysOnIntoItsNextPartAndFromItsStartAgain)
{
    ASSERT_TRUE(videotest::MakeClip(sFolder + "/first.ogv", 64, 48, 10, 10));
    ASSERT_TRUE(videotest::MakeClip(sFolder + "/second.ogv", 160, 120, 20, 10));
    const auto bytes = [&](const std::string& name) {
        std::ifstream in(sFolder + "/" + name, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    std::ofstream(sFolder + "/chained.ogv", std::ios::binary) << bytes("first.ogv") + bytes("second.ogv");
    OpenPaused("chained.ogv");
    EXPECT_EQ(mImpl->GetTexture()->GetWidth(), 64);
    // Sent to its start while paused, before its second part was ever decoded, it is opened anew: a flushing
    // seek, even within the first part, left the demuxer stopping or failing at the link on busy processors.
    mImpl->SetPosition(0.0f);
    EXPECT_EQ(Count("Seek: opening the chained file anew at its start"), 1u);
    EXPECT_EQ(Count("Seek: position="), 0u);
    mImpl->SetRate(1.0f);
    const auto playsPart = [&](size_t times) {
        return UpdateUntil(mImpl, [&] { return mImpl->IsFailed() || Count("Creating textures: 160 x 120") >= times; });
    };
    ASSERT_TRUE(playsPart(1));
    ASSERT_FALSE(mImpl->IsFailed()) << mImpl->GetFailReason();
    EXPECT_EQ(mImpl->GetTexture()->GetHeight(), 120);
    // At its end it starts again from its first part, and plays into its second once more.
    ASSERT_TRUE(playsPart(2));
    ASSERT_FALSE(mImpl->IsFailed()) << mImpl->GetFailReason();
    EXPECT_GE(Count("Pipeline EOS: restarting playback"), 1u);
    EXPECT_EQ(mImpl->GetRate(), 1.0f);
}

// A chained file is told from its bytes: its last page belongs to a stream its first pages do not begin.
TEST_F(VideoPlayer, AChainedOggFileIsToldFromItsFirstAndLastPages)
{
    const auto clip = [&](const std::string& name, int width) {
        EXPECT_TRUE(videotest::MakeClip(sFolder + "/" + name, width, 48, 10, 10));
        std::ifstream in(sFolder + "/" + name, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::string part = clip("part.ogv", 64);
    const std::string other = clip("other.ogv", 80);
    ASSERT_GT(part.size(), 200u);
    const struct {
        const char* name;
        std::string bytes;
        bool chained;
    } rows[] = {
        {"single.ogv", part, false},
        {"chained.ogv", part + other, true},
        {"cut-in-its-second-part.ogv", part + other.substr(0, other.size() / 2), true},
        // Parts that share their streams' serial numbers read as one part, as the demuxer reads them.
        {"same-streams-twice.ogv", part + part, false},
        {"tail-garbage.ogv", part + std::string(100, 'x') + "OggS", false},
        {"empty.ogv", "", false},
        {"not-ogg.ogv", std::string(1000, 'x') + part, false},
    };
    for (const auto& row : rows) {
        std::ofstream(sFolder + "/" + row.name, std::ios::binary) << row.bytes;
        EXPECT_EQ(v::IsChainedOggFile(sFolder + "/" + row.name), row.chained) << row.name;
    }
    EXPECT_FALSE(v::IsChainedOggFile(sFolder));
}

// Only the offered formats' elements are chosen, by any file name: a stream of another kind is refused in
// words, and the plug-in that would have decoded it is never loaded. A refused sound beside a picture
// that plays costs nothing.
TEST_F(VideoPlayer, StreamsOfFormatsNotOfferedAreRefusedBeforeADecoderIsMade)
{
    const struct {
        const char* name;
        std::vector<std::string> pipeline;
        const char* refused;
        // The plug-in that holds the decoder the stream would have had.
        const char* plugin;
        bool plays;
    } rows[] = {
        {"picture.mp4", {"videotestsrc", "num-buffers=1", "!", "video/x-raw,width=8,height=8", "!", "pngenc"},
         "'image/png'", "png", false},
        {"sound.mp4", {"audiotestsrc", "num-buffers=10", "!", "vorbisenc", "!", "matroskamux"},
         "'audio/x-vorbis'", "vorbis", false},
        {"picture-and-sound.mp4",
         {"matroskamux", "name=mux", "videotestsrc", "num-buffers=5", "!", videotest::RawCaps(16, 16, 10), "!",
          "theoraenc", "!", "mux.", "audiotestsrc", "num-buffers=10", "!", "vorbisenc", "!", "mux.", "mux."},
         "'audio/x-vorbis'", "vorbis", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = sFolder + "/" + row.name;
        std::vector<std::string> pipeline = row.pipeline;
        pipeline.insert(pipeline.end(), {"!", "filesink", "location=" + path});
        ASSERT_TRUE(videotest::Launch(pipeline));
        mLog->Clear();
        mImpl->SetPath(path);
        const std::string refused = std::string("Refused a stream ") + row.refused;
        ASSERT_TRUE(UpdateUntil(mImpl, [&] {
            return Count(refused) > 0 && (row.plays ? mImpl->GetCopiedCount() > 0 : mImpl->IsFailed());
        }));
        EXPECT_EQ(mImpl->IsFailed(), !row.plays);
        GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), row.plugin);
        ASSERT_NE(plugin, nullptr);
        EXPECT_FALSE(gst_plugin_is_loaded(plugin));
        gst_object_unref(plugin);
    }
}

// A phone's portrait clip is stored on its side with a track turned a quarter: its texture is as wide as the
// stored frame is high, and the conversion reads the planes turned.
TEST_F(VideoPlayer, AClipTurnedByItsTagsIsConvertedUpright)
{
    const std::string path = MakeEditedClip(sFolder + "/turned.mp4", "openh264enc ! h264parse", "mp4mux",
                                            [](std::string& bytes) { return videoedit::TurnMP4Track(bytes); });
    ASSERT_FALSE(path.empty());
    mImpl->SetPath(path);
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetUploadedCount() > 0 || mImpl->IsFailed(); }));
    ASSERT_FALSE(mImpl->IsFailed()) << mImpl->GetFailReason();
    EXPECT_EQ(mImpl->GetOrientation(), GST_VIDEO_ORIENTATION_90R);
    ASSERT_NE(mImpl->GetTexture(), nullptr);
    EXPECT_EQ(mImpl->GetTexture()->GetWidth(), 48);
    EXPECT_EQ(mImpl->GetTexture()->GetHeight(), 64);
    EXPECT_EQ(Plane(".y")->mWidth, 64);
    ASSERT_FALSE(mContext->mDraws.empty());
    // Upright, a point's column comes from the planes' row, and its row from the planes' columns backwards.
    EXPECT_EQ(mContext->mDraws.back().mParameters.at("fs_pcs.orientation"), (std::vector<float>{-1, 1, -1, -1}));

    // The same clip as stored converts as it is.
    mImpl->SetPath(MakeEditedClip(sFolder + "/stored.mp4", "openh264enc ! h264parse", "mp4mux", [](std::string&) { return true; }));
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetUploadedCount() > 0 || mImpl->IsFailed(); }));
    EXPECT_EQ(mImpl->GetOrientation(), GST_VIDEO_ORIENTATION_IDENTITY);
    EXPECT_EQ(mImpl->GetTexture()->GetWidth(), 64);
    EXPECT_EQ(mContext->mDraws.back().mParameters.at("fs_pcs.orientation"), (std::vector<float>{0, 0, 0, 0}));
}

// Every kind of stream an offered decoder takes is known by its caps, so that its headers are read and what
// the decoder holds is counted: a kind none of them names would reach its decoder uncounted.
TEST_F(VideoPlayer, EveryStreamAnOfferedDecoderTakesIsCounted)
{
    size_t decoders = 0;
    for (std::string_view name : v::kVideoElementFactories) {
        GstElementFactory* factory = gst_element_factory_find(std::string(name).c_str());
        ASSERT_NE(factory, nullptr) << name;
        if (gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER)) {
            ++decoders;
            for (const GList* item = gst_element_factory_get_static_pad_templates(factory); item; item = item->next) {
                auto* pad = static_cast<GstStaticPadTemplate*>(item->data);
                if (pad->direction != GST_PAD_SINK)
                    continue;
                GstCaps* caps = gst_static_caps_get(&pad->static_caps);
                for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
                    GstCaps* one = gst_caps_copy_nth(caps, i);
                    EXPECT_NE(v::CodecOfCaps(one), v::VideoCodec::OTHER) << name << ": " << gst_caps_to_string(one);
                    gst_caps_unref(one);
                }
                gst_caps_unref(caps);
            }
        }
        gst_object_unref(factory);
    }
    EXPECT_EQ(decoders, 7u);
}

// What a decoder's output caps say it makes is held to what was counted for it, sample by sample: a larger
// frame, a wider sampling or deeper samples than counted stop it.
TEST(VideoFormats, ADecodersOutputIsHeldToTheFramesCounted)
{
    const struct {
        const char* name;
        v::CodedFrameHeader counted;
        GstVideoFormat format;
        int width;
        int height;
        bool counts;
    } rows[] = {
        {"as counted", {.mWidth = 64, .mHeight = 48}, GST_VIDEO_FORMAT_I420, 64, 48, true},
        {"a column more", {.mWidth = 64, .mHeight = 48}, GST_VIDEO_FORMAT_I420, 65, 48, false},
        {"the picture inside its frame", {.mWidth = 112, .mHeight = 80}, GST_VIDEO_FORMAT_I420, 101, 75, true},
        {"as many samples turned", {.mWidth = 8192, .mHeight = 16}, GST_VIDEO_FORMAT_I420, 16, 8192, true},
        {"4:4:4 counted as 4:2:0", {.mWidth = 64, .mHeight = 48}, GST_VIDEO_FORMAT_Y444, 64, 48, false},
        {"4:4:4", {.mWidth = 64, .mHeight = 48, .mChromaShiftX = 0, .mChromaShiftY = 0}, GST_VIDEO_FORMAT_Y444, 64,
         48, true},
        {"10 bits counted as 8", {.mWidth = 64, .mHeight = 48}, GST_VIDEO_FORMAT_I420_10LE, 64, 48, false},
        {"10 bits", {.mWidth = 64, .mHeight = 48, .mSampleBytes = 2}, GST_VIDEO_FORMAT_I420_10LE, 64, 48, true},
        {"grey", {.mWidth = 64, .mHeight = 48}, GST_VIDEO_FORMAT_GRAY8, 64, 48, true},
        {"nothing counted", {}, GST_VIDEO_FORMAT_I420, 16, 16, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GstVideoInfo info;
        ASSERT_TRUE(gst_video_info_set_format(&info, row.format, guint(row.width), guint(row.height)));
        EXPECT_EQ(v::IsCountedOutput(row.counted, info), row.counts);
    }
    GstVideoInfo encoded;
    gst_video_info_init(&encoded);
    EXPECT_FALSE(v::IsCountedOutput({.mWidth = 64, .mHeight = 48}, encoded));
}

// Destroying a playing player and replacing a pipeline while frames are in flight join the streaming
// threads before anything they touch goes (ASan watches this).
TEST_F(VideoPlayer, PipelinesCloseCleanlyWhilePlaying)
{
    OpenPaused();
    mImpl->SetRate(1.0f);
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetCopiedCount() > 2; }));
    const std::string id = v::GetObjectId(mImpl);

    mImpl->SetPath(sFolder + "/odd.ogv");
    mImpl->SetPath(sFolder + "/odd.ogv");
    EXPECT_EQ(mImpl->GetTexture(), nullptr);
    EXPECT_FALSE(v::Resources::GetInstance().HasResource(id + ".y"));
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetTexture() != nullptr; }));
    mImpl->SetRate(1.0f);
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetCopiedCount() > 2; }));

    mPlayer.reset();
    for (const char* suffix : {".final", ".y", ".uv"})
        EXPECT_FALSE(v::Resources::GetInstance().HasResource(id + suffix)) << suffix;
}

// A clip of three 64 x 48 frames whose every frame header, found after the marker, claims the size given.
std::string MakeClaimingClip(const std::string& path, const std::string& encoder, const std::string& muxer,
                             const std::string& marker, const std::string& size)
{
    if (!videotest::Launch({"videotestsrc", "num-buffers=3", "!", videotest::RawCaps(64, 48, 10), "!", encoder, "!",
                            muxer, "!", "filesink", "location=" + path}))
        return "";
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1))
        bytes.replace(at + marker.size(), size.size(), size);
    zt::test::WriteAll(path, bytes);
    return path;
}

std::string BigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The signature and header of a PNG of that size, and an end: the decoder would take memory for the pixels
// before it found that none follow.
std::string WritePNGHeader(const std::string& path, uint32_t width, uint32_t height)
{
    const auto chunk = [](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto* bytes = reinterpret_cast<const Bytef*>(body.data());
        return BigEndian(static_cast<uint32_t>(data.size())) + body +
               BigEndian(static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(body.size()))));
    };
    zt::test::WriteAll(path, "\x89PNG\r\n\x1a\n" +
                                 chunk("IHDR", BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5)) +
                                 chunk("IEND", ""));
    return path;
}

// A clip of three 64 x 48 frames made with the encoder and muxer given (parts of a pipeline), its headers edited as
// the function says; empty when gst-launch-1.0 could not make it or the edit found no header.
std::string MakeEditedClip(const std::string& path, const std::string& encoder, const std::string& muxer,
                           const std::function<bool(std::string&)>& edit)
{
    std::vector<std::string> args = {"videotestsrc", "num-buffers=3", "!", videotest::RawCaps(64, 48, 10), "!"};
    for (const std::string& element : {encoder, muxer}) {
        for (size_t at = 0; at < element.size();) {
            const size_t end = std::min(element.find(' ', at), element.size());
            if (end > at)
                args.push_back(element.substr(at, end - at));
            at = end + 1;
        }
        args.push_back("!");
    }
    args.insert(args.end(), {"filesink", "location=" + path});
    if (!videotest::Launch(args))
        return "";
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!edit(bytes))
        return "";
    zt::test::WriteAll(path, bytes);
    return path;
}

// Each file fails as soon as the streaming side meets it: the pipeline is closed at once, the reason is said
// and logged with the file's name, and nothing of the picture budget stays taken once it is gone.
TEST_F(VideoPlayer, FramesPastTheLimitsOrTheBudgetOrNoneFailAtOnceAndGiveBackTheirMemory)
{
    const std::string jpegFrame("\xff\xc0\x00\x11\x08", 5);
    const uint64_t usedBefore = v::ImageMemoryBudget::GetInstance().GetUsed();
    const struct {
        const char* name;
        std::string path;
        uint64_t budget;
        std::string reason;
    } rows[] = {
        {"JPEG frames claiming 16384 x 16384",
         MakeClaimingClip(sFolder + "/claims.avi", "jpegenc", "avimux", jpegFrame, std::string("\x40\x00\x40\x00", 4)),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20,
         "the picture is 16384 x 16384 pixels; at most 16384 a side and 67108864 in all are read"},
        {"a VP8 key frame claiming 16383 x 16383",
         MakeClaimingClip(sFolder + "/key.webm", "vp8enc", "webmmux", "\x9d\x01\x2a", "\xff\x3f\xff\x3f"),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20,
         "the picture is 16383 x 16383 pixels; at most 16384 a side and 67108864 in all are read"},
        // Refused before a decoder is made, in words of its own.
        {"a PNG of 16384 x 16384 named as a video", WritePNGHeader(sFolder + "/picture.mp4", 16384, 16384),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20,
         "Refused a stream 'image/png': it is not one of the video formats the player offers"},
        {"JPEG frames of 0 x 0",
         MakeClaimingClip(sFolder + "/empty.avi", "jpegenc", "avimux", jpegFrame, std::string(4, '\0')),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20, "the picture is 0 x 0 pixels"},
        {"a stream without a frame",
         videotest::Launch({"videotestsrc", "num-buffers=0", "!", videotest::RawCaps(64, 48, 10), "!", "vp8enc", "!",
                            "matroskamux", "!", "filesink", "location=" + sFolder + "/none.mkv"})
             ? sFolder + "/none.mkv"
             : "",
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20, "the file ends before its first frame"},
        // The decoder would take gigabytes for the frame around the picture, or what the budget cannot hold.
        {"a Theora frame of 16384 x 16384 around a 64 x 48 picture",
         MakeEditedClip(sFolder + "/frame-around.ogv", "theoraenc", "oggmux",
                        [](std::string& bytes) { return videoedit::ClaimTheoraFrame(bytes, 16384, 16384, 64, 48); }),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20,
         "the picture of 64 x 48 pixels is coded in frames of 16384 x 16384 pixels; at most 16384 a side and "
         "67108864 in all are read"},
        {"Theora frames of 8192 x 8192",
         MakeEditedClip(sFolder + "/theora-8192.ogv", "theoraenc", "oggmux",
                        [](std::string& bytes) { return videoedit::ClaimTheoraFrame(bytes, 8192, 8192, 8192, 8192); }),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20, "decoding its Theora frames of 8192 x 8192 pixels: the picture needs "},
        {"a VP9 key frame claiming 16384 x 16384 in a track of 64 x 48",
         MakeEditedClip(sFolder + "/key-vp9.webm", "vp9enc", "webmmux",
                        [](std::string& bytes) { return videoedit::ClaimVP9KeyFrame(bytes, 16384, 16384); }),
         v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20,
         "the picture is 16384 x 16384 pixels; at most 16384 a side and 67108864 in all are read"},
        // Its decoder would hold more than the whole budget.
        {"frames past the budget", sFolder + "/odd.ogv", 50000,
         "decoding its Theora frames of 112 x 80 pixels: the picture needs 1 MiB, and pictures may take 0 MiB "
         "together (general.renderer.images.budget)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.path.empty()) << "gst-launch-1.0 did not make the file";
        v::ImageMemoryBudget::GetInstance().SetLimit(row.budget);
        mImpl->SetPath(row.path);
        const bool failed = UpdateUntil(mImpl, [&] { return mImpl->IsFailed(); });
        v::ImageMemoryBudget::GetInstance().SetLimit(v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20);
        ASSERT_TRUE(failed);
        EXPECT_NE(mImpl->GetFailReason().find(row.reason), std::string::npos) << mImpl->GetFailReason();
        EXPECT_EQ(Count("'" + row.path + "' cannot be played: " + row.reason), 1u);
        EXPECT_EQ(mImpl->GetTexture(), nullptr);
        EXPECT_EQ(mImpl->GetRate(), 0.0f);
        EXPECT_EQ(mImpl->GetBudgetBytes(), 0u);
        EXPECT_EQ(mImpl->GetPath(), row.path);
        // The closing thread takes the pipeline to NULL and drops it, and with it what its decoder held.
        EXPECT_TRUE(UpdateUntil(mImpl, [] { return v::AVPlayer_GST::GetClosingCount() == 0; }));
        EXPECT_EQ(v::ImageMemoryBudget::GetInstance().GetUsed(), usedBefore);
        // Another file clears the failure.
        mImpl->SetPath(sFolder + "/odd.ogv");
        EXPECT_FALSE(mImpl->IsFailed());
        EXPECT_EQ(mImpl->GetFailReason(), "");
        ASSERT_TRUE(UpdateUntil(mImpl, [&] { return mImpl->GetTexture() != nullptr; }));
    }
}

// A clip is taken while the budget holds what its decoder holds for the frames its header states and what
// the player keeps of them, and refused once it is a byte short of either.
TEST_F(VideoPlayer, TheBudgetTakesTheDecoderAndTheFramesAndNotAByteMore)
{
    std::ifstream in(sFolder + "/odd.ogv", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<v::CodedFrameHeader> headers;
    v::CodedFrameReader reader(v::VideoCodec::THEORA);
    ASSERT_EQ(reader.Read(bytes.substr(bytes.find("\x80theora")), headers), v::UnreadFrames::NONE);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].mWidth, 112);
    EXPECT_EQ(headers[0].mPictureWidth, 101);
    const uint64_t decoder = v::DecoderMemoryBytes(v::VideoCodec::THEORA, headers[0]);
    const uint64_t frames = 3 * (101u * 75u + 102u * 38u) + 4 * 101u * 75u;
    ASSERT_TRUE(UpdateUntil(mImpl, [] { return v::AVPlayer_GST::GetClosingCount() == 0; }));
    const uint64_t used = v::ImageMemoryBudget::GetInstance().GetUsed();
    const struct {
        uint64_t budget;
        const char* refusal;
    } rows[] = {
        {decoder + frames, nullptr},
        {decoder + frames - 1, "its frames are 101 x 75 pixels: "},
        {decoder - 1, "decoding its Theora frames of 112 x 80 pixels: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.budget);
        v::ImageMemoryBudget::GetInstance().SetLimit(used + row.budget);
        mImpl->SetPath(sFolder + "/odd.ogv");
        const bool settled = UpdateUntil(mImpl, [&] { return mImpl->IsFailed() || mImpl->GetUploadedCount() > 0; });
        v::ImageMemoryBudget::GetInstance().SetLimit(v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20);
        ASSERT_TRUE(settled);
        EXPECT_EQ(mImpl->IsFailed(), row.refusal != nullptr);
        if (row.refusal)
            EXPECT_EQ(mImpl->GetFailReason().rfind(row.refusal, 0), 0u) << mImpl->GetFailReason();
        else
            EXPECT_EQ(v::ImageMemoryBudget::GetInstance().GetUsed(), used + row.budget);
        mImpl->SetPath("");
        ASSERT_TRUE(UpdateUntil(mImpl, [] { return v::AVPlayer_GST::GetClosingCount() == 0; }));
    }
}

// Clips made from encoders' output (hostile/make-hostile-clips.py) whose frames hide where a reader that
// failed open did not look: each is refused in words before its decoder takes more than was counted, or its
// hidden frames are never decoded and it plays no larger than was counted.
TEST_F(VideoPlayer, FramesTheHeadersCannotAccountForAreNeverDecoded)
{
    const struct {
        const char* name;
        uint64_t budgetMiB;
        // Empty for a clip whose hidden frame is cut off.
        std::string reason;
    } rows[] = {
        {"vp9-index-over-itself.webm", v::ImageMemoryBudget::DEFAULT_LIMIT_MIB,
         "its VP9 frames cannot all be counted before they are decoded: its frames' lengths run past their data"},
        {"vp9-key-frame-in-front.webm", v::ImageMemoryBudget::DEFAULT_LIMIT_MIB, ""},
        {"vp9-two-frames-in-a-packet.webm", v::ImageMemoryBudget::DEFAULT_LIMIT_MIB, ""},
        // Counted at its hidden size, it fits the default budget.
        {"mpeg2-late-extension.mpg", 300, "decoding its MPEG-1/2 frames of 8208 x 3904 pixels: the picture needs "},
        {"mpeg4-shape.avi", v::ImageMemoryBudget::DEFAULT_LIMIT_MIB,
         "its MPEG-4 part 2 frames cannot all be counted before they are decoded: its frames are of a shape or mode "
         "the player does not decode"},
        // Its sixth packet is a configuration record, which the decoder takes as new codec data.
        {"h264-record-in-packet.mkv", 300, "decoding its H.264 frames of 8192 x 4096 pixels: the picture needs "},
        // The width its sequence header codes is 0; the extension makes it 4096.
        {"mpeg2-4096-wide.mpg", 1, "decoding its MPEG-1/2 frames of 4096 x 64 pixels: the picture needs "},
        {"vp9-440.webm", v::ImageMemoryBudget::DEFAULT_LIMIT_MIB,
         "its VP9 frames are sampled 4:4:0, which its decoder cannot give out"},
    };
    ASSERT_TRUE(UpdateUntil(mImpl, [] { return v::AVPlayer_GST::GetClosingCount() == 0; }));
    const uint64_t usedBefore = v::ImageMemoryBudget::GetInstance().GetUsed();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = std::string(ZT_HOSTILE_VIDEOS) + "/" + row.name;
        // The log holds what the rows before said.
        const size_t ends = Count("Pipeline EOS: restarting playback");
        const size_t uncounted = Count("cannot all be counted") + Count("more than the");
        const size_t large = Count("shows its first frame: 8");
        v::ImageMemoryBudget::GetInstance().SetLimit(row.budgetMiB << 20);
        mImpl->SetPath(path);
        mImpl->SetRate(4.0f);
        // Played to its end, so that every frame is decoded.
        const bool settled = UpdateUntil(mImpl, [&] {
            return mImpl->IsFailed() || Count("Pipeline EOS: restarting playback") > ends;
        });
        v::ImageMemoryBudget::GetInstance().SetLimit(v::ImageMemoryBudget::DEFAULT_LIMIT_MIB << 20);
        EXPECT_TRUE(settled);
        if (row.reason.empty()) {
            // The hidden frame is cut off: the decoder either shows the small one or finds the rest damaged.
            EXPECT_EQ(Count("cannot all be counted") + Count("more than the"), uncounted);
            if (!mImpl->IsFailed()) {
                ASSERT_NE(mImpl->GetTexture(), nullptr);
                EXPECT_EQ(mImpl->GetTexture()->GetWidth(), 64);
                EXPECT_EQ(mImpl->GetTexture()->GetHeight(), 48);
            }
        } else {
            EXPECT_TRUE(mImpl->IsFailed());
            EXPECT_EQ(mImpl->GetFailReason().rfind(row.reason, 0), 0u) << mImpl->GetFailReason();
        }
        EXPECT_EQ(Count("shows its first frame: 8"), large);
        mImpl->SetPath("");
        ASSERT_TRUE(UpdateUntil(mImpl, [] { return v::AVPlayer_GST::GetClosingCount() == 0; }));
        EXPECT_EQ(v::ImageMemoryBudget::GetInstance().GetUsed(), usedBefore);
    }
}

// A demuxer for files that start with "ZTSTALL": it takes their bytes and never gives a stream, an error or an
// end, as GStreamer does on some damaged files.
struct StallDemux {
    GstElement parent;
};
struct StallDemuxClass {
    GstElementClass parent;
};
G_DEFINE_TYPE(StallDemux, stall_demux, GST_TYPE_ELEMENT)

std::atomic<uint32_t> sStalledBuffers{0};

GstStaticPadTemplate sStallSink = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                          GST_STATIC_CAPS("application/x-zt-stall"));
GstStaticPadTemplate sStallSource = GST_STATIC_PAD_TEMPLATE("src_%u", GST_PAD_SRC, GST_PAD_SOMETIMES,
                                                            GST_STATIC_CAPS_ANY);

void stall_demux_class_init(StallDemuxClass* klass)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sStallSink);
    gst_element_class_add_static_pad_template(element, &sStallSource);
    gst_element_class_set_static_metadata(element, "Stall", "Codec/Demuxer", "Never gives a stream", "Zentrope tests");
}

void stall_demux_init(StallDemux* self)
{
    GstPad* pad = gst_pad_new_from_static_template(&sStallSink, "sink");
    gst_pad_set_chain_function(pad, [](GstPad*, GstObject*, GstBuffer* buffer) {
        ++sStalledBuffers;
        gst_buffer_unref(buffer);
        return GST_FLOW_OK;
    });
    gst_pad_set_event_function(pad, [](GstPad*, GstObject*, GstEvent* event) {
        gst_event_unref(event);
        return gboolean(TRUE);
    });
    gst_element_add_pad(GST_ELEMENT(self), pad);
}

// Registered after the player's start, which ranks every element it does not offer below the decode bins' choice.
void RegisterStallDemux()
{
    static const bool registered = [] {
        GstCaps* caps = gst_static_caps_get(&sStallSink.static_caps);
        const bool found = gst_type_find_register(
            nullptr, "application/x-zt-stall", GST_RANK_PRIMARY,
            [](GstTypeFind* find, gpointer data) {
                const guint8* bytes = gst_type_find_peek(find, 0, 7);
                if (bytes && std::memcmp(bytes, "ZTSTALL", 7) == 0)
                    gst_type_find_suggest(find, GST_TYPE_FIND_MAXIMUM, static_cast<GstCaps*>(data));
            },
            nullptr, caps, gst_caps_ref(caps), reinterpret_cast<GDestroyNotify>(gst_caps_unref));
        gst_caps_unref(caps);
        return found && gst_element_register(nullptr, "ztstalldemux", GST_RANK_PRIMARY, stall_demux_get_type());
    }();
    ASSERT_TRUE(registered);
}

// A pipeline that gives neither a frame nor an error nor an end fails once the deadline after the open has
// passed on the program's clock; a clip that prerolled stays, paused, past any deadline.
TEST_F(VideoPlayer, FileThatGivesNoFrameWithinTheDeadlineFails)
{
    RegisterStallDemux();
    struct DrivenClock : v::ManualClock {
        DrivenClock() { v::SetClockSource(this); }
        ~DrivenClock() override { v::SetClockSource(nullptr); }
    } clock;
    const std::string path = sFolder + "/stall.mp4";
    zt::test::WriteAll(path, "ZTSTALL" + std::string(4096, '\0'));
    const uint32_t stalledBefore = sStalledBuffers.load();
    mImpl->SetPath(path);
    ASSERT_TRUE(UpdateUntil(mImpl, [&] { return sStalledBuffers.load() > stalledBefore; }));
    clock.AdvanceMilliseconds(9999);
    for (int i = 0; i < 20; ++i)
        mImpl->Update();
    EXPECT_FALSE(mImpl->IsFailed());
    clock.AdvanceMilliseconds(1);
    mImpl->Update();
    ASSERT_TRUE(mImpl->IsFailed());
    EXPECT_EQ(mImpl->GetFailReason(), "no frame came within 10 s");
    EXPECT_EQ(Count("'" + path + "' cannot be played: no frame came within 10 s"), 1u);
    EXPECT_EQ(mImpl->GetTexture(), nullptr);
    EXPECT_EQ(mImpl->GetRate(), 0.0f);
    EXPECT_TRUE(UpdateUntil(mImpl, [] { return v::AVPlayer_GST::GetClosingCount() == 0; }));

    OpenPaused();
    clock.AdvanceMilliseconds(60000);
    for (int i = 0; i < 20; ++i)
        mImpl->Update();
    EXPECT_FALSE(mImpl->IsFailed());
    EXPECT_NE(mImpl->GetTexture(), nullptr);
}

} // namespace
