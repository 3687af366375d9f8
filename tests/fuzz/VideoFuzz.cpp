// libFuzzer entry points for the video player's decoding: every input is written to a file and opened by the
// player as the video parameter opens one, with the same pipeline, the same choice of GStreamer elements and
// the same frame handling, on a render device that records instead of drawing. Once its first frame is in
// (or it failed), the file plays fast for a moment, so that later frames are decoded too. Each input's peak
// heap, on every thread, and its time are counted: more than kMaxHeapPerInput or kMaxTime is a finding, and
// the largest and slowest inputs are told at the end. So is a decoder that made frames larger than its stream's
// headers were counted for: the header reader let through what it could not account for.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/fuzz/HeapPeak.h"
#include "tests/support/NullRenderDevice.h"
#include "tests/v/video/VideoFileEdits.h"
#include "tests/v/video/VideoTestSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/logging/v_Log.h"
#include "v/core/time/v_Clock.h"
#include "v/video/native/v_AVPlayer_GST.h"
#include "v/video/player/v_AVPlayer.h"

#include <VShaders.h>

#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kMaxHeapPerInput = 1ll << 30;
constexpr std::chrono::milliseconds kMaxTime{10000};
// How long the player may take to open a file, and how long it then plays at kPlayRate.
constexpr std::chrono::milliseconds kOpenTime{5000};
constexpr std::chrono::milliseconds kPlayTime{250};
constexpr float kPlayRate = 16.0f;
constexpr uint32_t kPlayFrames = 8;
// The player's clock runs this much faster than the wall clock, so that a file that gives no frame meets the
// player's deadline within kOpenTime and its failure is fuzzed too.
constexpr double kClockSpeed = 4.0;

class FastClock : public v::ClockSource {
public:
    double GetElapsedMicroseconds() override
    {
        return std::chrono::duration<double, std::micro>(Clock::now() - mStart).count() * kClockSpeed;
    }

private:
    const Clock::time_point mStart = Clock::now();
};

std::string gFolder;
std::string gInput;

zt_fuzz::Costliest gCostliest;

void TellTotals()
{
    gCostliest.Tell("zt_video_fuzz");
    std::error_code error;
    std::filesystem::remove_all(gFolder, error);
}

bool WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Each codec the open dialog's kinds commonly hold, in each container that carries it, made by Debian's
// encoders from a few frames of the test pattern: the profiles and samplings that change what their decoders
// take (H.264 baseline, main and high; VP9 profiles 0 to 3; Theora 4:2:0, 4:2:2 and 4:4:4), many with a
// sound track beside the picture, and kinds the player does not offer.
struct MadeSeed {
    const char* name;
    // The raw frames the encoder takes.
    const char* format;
    const char* video;
    // Empty for a bare stream.
    const char* muxer;
    // Empty for none.
    const char* audio;
};
const MadeSeed kMadeSeeds[] = {
    {"h264-baseline.mp4", "I420", "openh264enc ! video/x-h264,profile=baseline ! h264parse", "mp4mux", ""},
    {"h264-high-aac.mp4", "I420", "openh264enc ! video/x-h264,profile=high ! h264parse", "mp4mux", "voaacenc ! aacparse"},
    {"h264-main-mp3.mov", "I420", "openh264enc ! video/x-h264,profile=main ! h264parse", "qtmux",
     "lamemp3enc ! mpegaudioparse"},
    {"h264-mp3.avi", "I420", "openh264enc ! h264parse", "avimux", "lamemp3enc ! mpegaudioparse"},
    {"h264-vorbis.mkv", "I420", "openh264enc ! h264parse", "matroskamux", "vorbisenc"},
    {"h264.h264", "I420", "openh264enc ! h264parse ! video/x-h264,stream-format=byte-stream", "", ""},
    {"mpeg4-aac.mp4", "I420", "avenc_mpeg4", "mp4mux", "voaacenc ! aacparse"},
    {"mpeg4.avi", "I420", "avenc_mpeg4", "avimux", ""},
    {"mpeg1-mp2.mpg", "I420", "mpeg2enc format=0 ! mpegvideoparse", "mpegpsmux", "twolamemp2enc ! mpegaudioparse"},
    {"mpeg2.mpg", "I420", "mpeg2enc format=3 ! mpegvideoparse", "mpegpsmux", ""},
    {"mpeg2.m2v", "I420", "mpeg2enc format=3", "", ""},
    {"mjpeg-mp3.avi", "I420", "jpegenc", "avimux", "lamemp3enc ! mpegaudioparse"},
    {"mjpeg-444.mov", "Y444", "jpegenc", "qtmux", ""},
    {"vp8-vorbis.webm", "I420", "vp8enc", "webmmux", "vorbisenc"},
    {"vp8.ogv", "I420", "vp8enc", "oggmux", ""},
    {"vp9-profile0-opus.webm", "I420", "vp9enc", "webmmux", "opusenc"},
    {"vp9-profile1.webm", "Y444", "vp9enc", "webmmux", ""},
    {"vp9-profile2.webm", "I420_10LE", "vp9enc", "webmmux", ""},
    {"vp9-profile3.mkv", "Y444_10LE", "vp9enc", "matroskamux", ""},
    {"vp9.mp4", "I420", "vp9enc ! vp9parse", "mp4mux", ""},
    {"theora-420-vorbis.ogv", "I420", "theoraenc", "oggmux", "vorbisenc"},
    {"theora-422.ogv", "Y42B", "theoraenc", "oggmux", ""},
    {"theora-444.mkv", "Y444", "theoraenc", "matroskamux", ""},
    // Kinds the player does not offer: H.265, and a picture named as a video.
    {"h265.mkv", "I420", "x265enc ! h265parse", "matroskamux", ""},
    {"picture.mp4", "I420", "videoconvert ! pngenc", "", ""},
};

// Splits a pipeline description at its spaces, as a shell would hand it to gst-launch-1.0.
void AddWords(std::vector<std::string>& args, const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            args.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

bool WriteSeeds(const std::string& folder)
{
    const std::filesystem::path seeds = std::filesystem::path(folder) / "seeds";
    std::filesystem::create_directories(seeds);
    for (const MadeSeed& seed : kMadeSeeds) {
        std::vector<std::string> args = {"videotestsrc", "num-buffers=5", "!",
                                         std::string("video/x-raw,format=") + seed.format +
                                             ",width=32,height=16,framerate=25/1",
                                         "!"};
        AddWords(args, seed.video);
        const std::string file = "location=" + (seeds / seed.name).string();
        if (*seed.muxer) {
            args.insert(args.end(), {"!", "mux."});
            if (*seed.audio) {
                AddWords(args, "audiotestsrc num-buffers=4 samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=1 !");
                AddWords(args, seed.audio);
                args.insert(args.end(), {"!", "mux."});
            }
            args.insert(args.end(), {seed.muxer, "name=mux", "!", "filesink", file});
        } else {
            args.insert(args.end(), {"!", "filesink", file});
        }
        if (!videotest::Launch(args)) {
            std::fprintf(stderr, "zt_video_fuzz: gst-launch-1.0 could not make %s\n", seed.name);
            return false;
        }
    }
    // Headers edited as hostile files edit them: a Theora frame far larger than its picture, a VP9 key frame
    // larger than its track.
    const auto edited = [&](const char* from, const char* to, const std::function<bool(std::string&)>& edit) {
        std::ifstream in(seeds / from, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return edit(bytes) && WriteBytes((seeds / to).string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size());
    };
    if (!edited("theora-420-vorbis.ogv", "theora-frame-around-picture.ogv",
                [](std::string& bytes) { return videoedit::ClaimTheoraFrame(bytes, 16384, 16384, 32, 16); }) ||
        !edited("vp9-profile0-opus.webm", "vp9-key-frame-16384.webm",
                [](std::string& bytes) { return videoedit::ClaimVP9KeyFrame(bytes, 16384, 16384); })) {
        std::fprintf(stderr, "zt_video_fuzz: cannot edit the seeds' headers\n");
        return false;
    }
    // Clips whose frames hide where the header reader once did not look.
    for (const auto& entry : std::filesystem::directory_iterator(ZT_HOSTILE_VIDEOS)) {
        if (entry.path().extension() != ".py")
            std::filesystem::copy_file(entry.path(), seeds / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The files the target found.
    std::error_code error;
    const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(ZT_VIDEO_SEEDS_DIR, seeds, options, error);
    if (error) {
        std::fprintf(stderr, "zt_video_fuzz: cannot copy %s: %s\n", ZT_VIDEO_SEEDS_DIR, error.message().c_str());
        return false;
    }
    return true;
}

// Turns the player until the condition holds or the time is up.
void UpdateUntil(v::AVPlayerImpl* player, std::chrono::milliseconds time, const std::function<bool()>& condition)
{
    const auto end = Clock::now() + time;
    while (!condition() && Clock::now() < end) {
        player->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Why the file cannot be played; empty when it plays.
std::string Play(const std::string& path)
{
    v::AVPlayer player;
    auto* impl = static_cast<v::AVPlayer_GST*>(player.GetImpl());
    videotest::EventCounter events;
    player.mEvent.AddHandler(
        v::EventHandler<videotest::EventCounter, v::VoidEventArg>(&events, &videotest::EventCounter::OnEvent));
    impl->SetPath(path);
    // SetPath fires once; the preroll or a failure fires again.
    UpdateUntil(impl, kOpenTime, [&] { return impl->IsFailed() || events.mCount > 1; });
    impl->Update();
    if (!impl->IsFailed()) {
        impl->SetRate(kPlayRate);
        UpdateUntil(impl, kPlayTime, [&] { return impl->IsFailed() || impl->GetCopiedCount() >= kPlayFrames; });
    }
    return impl->GetFailReason();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    // The player's messages are composed but go nowhere.
    v::GetLogger("v.VideoFuzz");
    Poco::Logger::setChannel("", new Poco::NullChannel);
    char folder[] = "/tmp/zt-video-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("zt_video_fuzz: mkdtemp");
        std::exit(EXIT_FAILURE);
    }
    gFolder = folder;
    // The extension is one the open dialog offers; the player tells the kind by content.
    gInput = gFolder + "/input.mp4";
    v::test::NullRenderDevice* device = v::test::NullRenderDevice::Install();
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    static v::test::NullRenderContext context(device);
    context.MakeCurrent();
    static FastClock clock;
    v::SetClockSource(&clock);
    zt_fuzz::HeapPeak::Install();
    std::atexit(TellTotals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteBytes(gInput, data, size)) {
        std::fprintf(stderr, "zt_video_fuzz: cannot write %s\n", gInput.c_str());
        std::abort();
    }
    zt_fuzz::HeapPeak::Start();
    const auto start = Clock::now();
    const std::string reason = Play(gInput);
    if (reason.find(" decoder makes frames of ") != std::string::npos) {
        std::fprintf(stderr, "zt_video_fuzz: an input of %zu bytes was decoded past what its headers were counted "
                             "for: %s\n", size, reason.c_str());
        std::abort();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t peak = zt_fuzz::HeapPeak::Bytes();
    gCostliest.Add(peak, seconds);
    if (peak > kMaxHeapPerInput || seconds > std::chrono::duration<double>(kMaxTime).count()) {
        std::fprintf(stderr, "zt_video_fuzz: an input of %zu bytes held %.1f MiB at once and took %.3f s\n", size,
                     static_cast<double>(peak) / (1 << 20), seconds);
        std::abort();
    }
    return 0;
}
