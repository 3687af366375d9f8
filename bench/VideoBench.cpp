// Decode-and-upload cost per frame of a 1280 x 720 Ogg/Theora clip played by the video player on the
// OpenGL 3 back end (Mesa under Xvfb). Prints one figure per line:
//   cpu_ms_per_frame   process CPU time (decoding threads, plane copies, re-uploads, conversion) per
//                      frame the player converted;
//   main_ms_per_frame  main-thread CPU time of the Update calls that converted a frame (re-upload and
//                      conversion draw, finished with glFinish), per such frame;
//   large_longest_update_ms  the longest Update, finished with glFinish, from opening a 4096 x 4096 MJPEG
//                      clip to its first converted frame: what such a frame holds the frame loop for;
//   large_updates_to_frame  the Updates (frames of the loop) that first frame took to arrive.
// Run under scripts/xvfb.sh with LP_NUM_THREADS=0, so that the driver draws on the calling thread.
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/video/native/v_AVPlayer_GST.h"
#include "v/video/player/v_AVPlayer.h"

#include <VShaders.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 90;
constexpr auto kMeasured = std::chrono::seconds(6);

double CpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

bool MakeClip(const std::string& path, int frames, const std::string& caps, const std::string& encoder,
              const std::string& muxer)
{
    std::vector<std::string> args = {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=" + std::to_string(frames),
                                     "!", caps, "!", encoder, "!", muxer, "!", "filesink", "location=" + path};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A turn of the program's loop: the device counts frames, and each frame has its own upload allowance.
void NextFrame(v::RenderDevice& device)
{
    ++device.mFrame;
    device.BeginFrame();
}

} // namespace

int main()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zt-video-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string clip = (folder / "clip.ogv").string();
    const std::string large = (folder / "large.avi").string();
    if (!MakeClip(clip, kFrames, "video/x-raw,width=1280,height=720,framerate=30/1", "theoraenc", "oggmux") ||
        !MakeClip(large, 3, "video/x-raw,width=4096,height=4096,framerate=30/1", "jpegenc", "avimux")) {
        std::fprintf(stderr, "cannot make the clip with gst-launch-1.0\n");
        return 1;
    }
    if (glfwInit() != GLFW_TRUE || !v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "no OpenGL 3 back end\n");
        return 1;
    }
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("GL3");
    std::unique_ptr<v::RenderContext> context(device ? device->CreateRenderContext({}) : nullptr);
    if (!context || !context->MakeCurrent()) {
        std::fprintf(stderr, "no render context\n");
        return 1;
    }
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    auto finish = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));

    double processMs = 0.0;
    double mainMs = 0.0;
    uint32_t converted = 0;
    {
        v::AVPlayer player;
        auto* impl = static_cast<v::AVPlayer_GST*>(player.GetImpl());
        impl->SetPath(clip);
        const auto prerollEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (impl->GetUploadedCount() == 0 && std::chrono::steady_clock::now() < prerollEnd) {
            NextFrame(*device);
            impl->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        impl->SetRate(1.0f);

        const uint32_t startUploads = impl->GetUploadedCount();
        const double processStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto end = std::chrono::steady_clock::now() + kMeasured;
        while (std::chrono::steady_clock::now() < end) {
            const uint32_t before = impl->GetUploadedCount();
            const double threadStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
            NextFrame(*device);
            impl->Update();
            if (impl->GetUploadedCount() != before) {
                finish();
                mainMs += CpuMs(CLOCK_THREAD_CPUTIME_ID) - threadStart;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        finish();
        processMs = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        converted = impl->GetUploadedCount() - startUploads;
    }
    double largeLongestMs = 0.0;
    int largeUpdates = 0;
    {
        v::AVPlayer player;
        auto* impl = static_cast<v::AVPlayer_GST*>(player.GetImpl());
        impl->SetPath(large);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (impl->GetUploadedCount() == 0 && std::chrono::steady_clock::now() < end) {
            const auto start = std::chrono::steady_clock::now();
            NextFrame(*device);
            impl->Update();
            finish();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            largeLongestMs = std::max(largeLongestMs, took.count());
            ++largeUpdates;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (impl->GetUploadedCount() == 0)
            largeUpdates = -1;
    }
    context.reset();
    v::RenderDevice::DestroyDefaultRenderDevice();
    std::filesystem::remove_all(folder);

    if (converted == 0) {
        std::fprintf(stderr, "no frame was converted\n");
        return 1;
    }
    std::printf("clip %dx%d, frames_converted %u\n", kWidth, kHeight, converted);
    std::printf("cpu_ms_per_frame %.3f\n", processMs / converted);
    std::printf("main_ms_per_frame %.3f\n", mainMs / converted);
    std::printf("large_longest_update_ms %.3f\n", largeLongestMs);
    std::printf("large_updates_to_frame %d\n", largeUpdates);
    return 0;
}
