// What a video's decoding really holds against what the picture budget counts for it. Each clip is made by
// Debian's encoders (or made and then edited to claim larger frames, as hostile files do) and played through
// the real player on the null render device, in a process of its own: the peak resident memory it added
// against the largest share of the budget its decoder and its planes held meanwhile. The device's copies,
// which the null device does not hold, are left out of the counted figure.
//   zt_bench_video_memory [case]   (every case when none is named)
// One line per case: name, frames converted, peak growth and counted MiB, and their ratio.
//   zt_bench_video_memory replaced
// The memory thirty clips replaced in one player leave behind (RunReplaced).
#include "tests/support/NullRenderDevice.h"
#include "tests/v/video/VideoFileEdits.h"
#include "tests/v/video/VideoTestSupport.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/resources/v_ImageBudget.h"
#include "v/video/native/v_AVPlayer_GST.h"
#include "v/video/player/v_AVPlayer.h"

#include <VShaders.h>

#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

struct Case {
    const char* name;
    int width;
    int height;
    const char* format;
    const char* encoder;
    const char* muxer;
    // Edits the made file's headers; none for a clip as its encoder made it.
    std::function<bool(std::string&)> edit;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"h264-1080p", 1920, 1080, "I420", "openh264enc ! h264parse", "mp4mux", nullptr},
        {"h264-2160p", 3840, 2160, "I420", "openh264enc ! h264parse", "mp4mux", nullptr},
        {"mpeg4-2160p", 3840, 2160, "I420", "avenc_mpeg4", "avimux", nullptr},
        {"mpeg2-1080p", 1920, 1080, "I420", "mpeg2enc format=3 constraints=false", "mpegpsmux", nullptr},
        {"mjpeg-2160p", 3840, 2160, "I420", "jpegenc", "avimux", nullptr},
        {"vp8-2160p", 3840, 2160, "I420", "vp8enc deadline=1", "webmmux", nullptr},
        {"vp9-2160p", 3840, 2160, "I420", "vp9enc deadline=1", "webmmux", nullptr},
        {"vp9-444-2160p", 3840, 2160, "Y444", "vp9enc deadline=1", "webmmux", nullptr},
        {"theora-1080p", 1920, 1080, "I420", "theoraenc", "oggmux", nullptr},
        {"theora-2160p", 3840, 2160, "I420", "theoraenc", "oggmux", nullptr},
        {"theora-444-2160p", 3840, 2160, "Y444", "theoraenc", "oggmux", nullptr},
        // Small files whose headers claim large frames: their decoders decode what is there as such frames.
        {"theora-claims-4096", 64, 48, "I420", "theoraenc", "oggmux",
         [](std::string& bytes) { return videoedit::ClaimTheoraFrame(bytes, 4096, 4096, 4096, 4096); }},
        {"theora-444-claims-4096", 64, 48, "Y444", "theoraenc", "oggmux",
         [](std::string& bytes) { return videoedit::ClaimTheoraFrame(bytes, 4096, 4096, 4096, 4096); }},
        {"vp9-claims-4096", 64, 48, "I420", "vp9enc", "webmmux",
         [](std::string& bytes) { return videoedit::ClaimVP9KeyFrame(bytes, 4096, 4096); }},
    };
    return cases;
}

bool MakeClip(const Case& c, const std::string& path)
{
    std::vector<std::string> args = {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=10", "pattern=ball", "!",
                                     std::string("video/x-raw,format=") + c.format + ",width=" +
                                         std::to_string(c.width) + ",height=" + std::to_string(c.height) +
                                         ",framerate=25/1",
                                     "!"};
    const std::string chain = std::string(c.encoder) + " ! " + c.muxer;
    for (size_t at = 0; at < chain.size();) {
        const size_t end = std::min(chain.find(' ', at), chain.size());
        if (end > at)
            args.push_back(chain.substr(at, end - at));
        at = end + 1;
    }
    args.insert(args.end(), {"!", "filesink", "location=" + path});
    if (!videotest::Spawn(args))
        return false;
    if (!c.edit)
        return true;
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    if (!c.edit(bytes))
        return false;
    std::ofstream(path, std::ios::binary) << bytes;
    return true;
}

uint64_t StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(std::strlen(key))) * 1024;
    return 0;
}

// Plays the file until its frames are through or it failed; the largest share of the budget it held.
uint64_t Play(v::AVPlayer_GST* player, const std::string& path, uint32_t& frames, std::string& failure)
{
    const uint64_t before = v::ImageMemoryBudget::GetInstance().GetUsed();
    player->SetPath(path);
    uint64_t counted = 0;
    bool started = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    uint32_t last = 0;
    auto lastChange = std::chrono::steady_clock::now();
    while (!player->IsFailed() && std::chrono::steady_clock::now() < end) {
        player->Update();
        const uint64_t used = v::ImageMemoryBudget::GetInstance().GetUsed() - before;
        // The planes on the device and the converted frame are not held by the null device: 2 x planes + 4 x pixels.
        const uint64_t share = player->GetBudgetBytes();
        counted = std::max(counted, used - share + share * 3 / 17);
        if (!started && player->GetTexture()) {
            player->SetRate(1.0f);
            started = true;
        }
        if (player->GetCopiedCount() != last) {
            last = player->GetCopiedCount();
            lastChange = std::chrono::steady_clock::now();
        }
        // Its ten frames, or nothing new for a while.
        if (last >= 10 || (started && std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(5)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    frames = player->GetCopiedCount();
    failure = player->IsFailed() ? player->GetFailReason() : "";
    return counted;
}

// The null render device with the player's shaders, current on this thread, and a folder for the clips, gone
// with it.
struct Workbench {
    Workbench() : mDevice(v::test::NullRenderDevice::Install()), mContext(mDevice)
    {
        Poco::Logger::setChannel("", new Poco::NullChannel);
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mContext.MakeCurrent();
        char folder[] = "/tmp/zt-video-memory-XXXXXX";
        if (mkdtemp(folder))
            mFolder = folder;
    }
    ~Workbench()
    {
        std::error_code error;
        if (!mFolder.empty())
            std::filesystem::remove_all(mFolder, error);
    }
    v::test::NullRenderDevice* mDevice;
    v::test::NullRenderContext mContext;
    std::string mFolder;
};

int RunCase(const Case& c)
{
    const Workbench bench;
    if (bench.mFolder.empty())
        return EXIT_FAILURE;
    const std::string folder = bench.mFolder;
    const std::string path = folder + "/" + c.name;
    // A small clip of the same kind first: the plug-ins' libraries are loaded before the measure starts.
    Case small = c;
    small.width = 64;
    small.height = 48;
    small.edit = nullptr;
    if (!MakeClip(small, path + ".small") || !MakeClip(c, path)) {
        std::printf("%s: gst-launch-1.0 could not make the clip\n", c.name);
        return EXIT_FAILURE;
    }
    uint32_t frames = 0;
    std::string failure;
    {
        v::AVPlayer warm;
        Play(static_cast<v::AVPlayer_GST*>(warm.GetImpl()), path + ".small", frames, failure);
    }
    while (v::AVPlayer_GST::GetClosingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = StatusBytes("VmRSS:");
    v::AVPlayer player;
    const uint64_t counted = Play(static_cast<v::AVPlayer_GST*>(player.GetImpl()), path, frames, failure);
    const uint64_t peak = StatusBytes("VmHWM:");
    const double growth = static_cast<double>(peak - std::min(peak, before)) / (1 << 20);
    const double share = static_cast<double>(counted) / (1 << 20);
    std::printf("%-24s %3u frames  peak growth %7.1f MiB  counted %7.1f MiB  ratio %.2f%s%s\n", c.name, frames, growth,
                share, share > 0 ? growth / share : 0.0, failure.empty() ? "" : "  refused: ", failure.c_str());
    return EXIT_SUCCESS;
}

// Thirty clips of every codec replaced one after another in one player, as a person does in one video
// parameter, then the player gone and 20 s idle: the resident memory before and after, and how much of it maps
// files (the plug-ins' libraries) rather than the heap.
int RunReplaced()
{
    const Workbench bench;
    if (bench.mFolder.empty())
        return EXIT_FAILURE;
    const std::string folder = bench.mFolder;
    std::vector<std::string> clips;
    for (const Case& c : Cases()) {
        if (c.edit)
            continue;
        Case small = c;
        small.width = 320;
        small.height = 240;
        clips.push_back(folder + "/" + c.name);
        if (!MakeClip(small, clips.back()))
            return EXIT_FAILURE;
    }
    const auto report = [](const char* when) {
        std::ifstream rollup("/proc/self/smaps_rollup");
        std::string line;
        uint64_t anonymous = 0;
        while (std::getline(rollup, line))
            if (line.rfind("Anonymous:", 0) == 0)
                anonymous = std::stoull(line.substr(10)) * 1024;
        const uint64_t resident = StatusBytes("VmRSS:");
        std::printf("%-40s resident %6.1f MiB: heap and other anonymous %6.1f MiB, files %6.1f MiB\n", when,
                    static_cast<double>(resident) / (1 << 20), static_cast<double>(anonymous) / (1 << 20),
                    static_cast<double>(resident - std::min(resident, anonymous)) / (1 << 20));
    };
    report("before any video");
    {
        v::AVPlayer player;
        auto* impl = static_cast<v::AVPlayer_GST*>(player.GetImpl());
        uint32_t frames = 0;
        std::string failure;
        Play(impl, clips.front(), frames, failure);
        report("after the first clip");
        for (int i = 0; i < 30; ++i)
            Play(impl, clips[size_t(i) % clips.size()], frames, failure);
        report("after 30 clips replaced in one player");
    }
    while (v::AVPlayer_GST::GetClosingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(20));
    report("player gone, 20 s later");
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program sets it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (argc > 1 && std::strcmp(argv[1], "replaced") == 0)
        return RunReplaced();
    if (argc > 1) {
        for (const Case& c : Cases())
            if (std::strcmp(c.name, argv[1]) == 0)
                return RunCase(c);
        std::fprintf(stderr, "no such case: %s\n", argv[1]);
        return EXIT_FAILURE;
    }
    // Each case in a process of its own, so that one's memory is not another's.
    for (const Case& c : Cases()) {
        std::fflush(stdout);
        videotest::Spawn({argv[0], c.name});
    }
    return EXIT_SUCCESS;
}
