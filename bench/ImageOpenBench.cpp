// Opening an 8192 x 8192 PNG in the whole program (root view, editor, control panel and output view in a
// 1280 x 720 window on the OpenGL 3 back end), as a path forwarded by a second start arrives: the longest
// frame from the open until the picture is on the GPU, against the longest and the median of as many frames
// without it in the same run. One figure per line:
//   idle_frame_longest_ms, idle_frame_median_ms   frames before the open
//   open_frame_longest_ms, open_frame_median_ms   frames from the open until 2 s after the picture
//                                                 was on the GPU (at least 10 s, at most 120 s), which
//                                                 take in the decode and the upload of the picture
//   open_frames                                   how many frames were drawn meanwhile
//   decode_ms                                     from the open until the worker had the pixels
//   upload_ms                                     from the open until the whole picture was on the GPU
//   upload_frames                                 frames that uploaded part of the picture
//   upload_frame_most_bytes                       the most pixel bytes one frame uploaded
//   picture_still_decoding                        1 when 120 s were too short (the figures then miss
//                                                 the upload)
//   longest_frame_ratio                           open_frame_longest_ms / idle_frame_longest_ms
//   longest_to_median_ratio                       open_frame_longest_ms / idle_frame_median_ms
// Run pinned and under an X server, e.g.
//   taskset -c 2,3 scripts/xvfb.sh build/release/bench/zt_bench_image_open
#include "app/NotificationHelperImpl.h"
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "bench/FrameTiming.h"
#include "bench/MesaShaderCache.h"
#include "ui/ZTShellViews.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr uint32_t kSide = 8192;
constexpr int kWarmUpFrames = 60;
constexpr int kIdleFrames = 120;
// Frames go on this long after the picture is on the GPU; a busy machine decodes slowly.
constexpr double kOpenSpanMs = 10000.0;
constexpr double kAfterUploadMs = 2000.0;
constexpr double kDecodeLimitMs = 120000.0;

using zt::bench::Clock;
using zt::bench::Median;
using zt::bench::Ms;

std::string BigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(static_cast<uint32_t>(crc));
}

// An RGBA picture of gradients and noise, so that it compresses about as well as a photograph does, written
// at zlib's fastest level: the writer's time is not what is measured.
bool WritePicture(const std::string& path)
{
    const size_t row = 1 + kSide * 4;
    std::vector<unsigned char> raw(row * kSide);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSide; ++y) {
        unsigned char* p = &raw[y * row];
        *p++ = 0;
        for (uint32_t x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            *p++ = static_cast<unsigned char>((x + y) >> 5);
            *p++ = static_cast<unsigned char>((x ^ y) >> 5);
            *p++ = static_cast<unsigned char>((noise >> 24) & 0x1f);
            *p++ = 255;
        }
    }
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    std::string data(packed, '\0');
    if (compress2(reinterpret_cast<Bytef*>(data.data()), &packed, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK)
        return false;
    data.resize(packed);
    std::ofstream out(path, std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n", 8)
        << Chunk("IHDR", BigEndian(kSide) + BigEndian(kSide) + std::string("\x08\x06\0\0\0", 5)) << Chunk("IDAT", data)
        << Chunk("IEND", "");
    return static_cast<bool>(out);
}

} // namespace

int main()
{
    // Shaders the program compiles at start-up cost the same in every run, not what an earlier run cached.
    const zt::bench::FreshMesaShaderCache cache;
    char home[] = "/tmp/zt-bench-home-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home, 1);
    const std::string picture = std::string(home) + "/picture.png";
    if (!WritePicture(picture)) {
        std::fprintf(stderr, "cannot write the picture\n");
        return 1;
    }
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "no GL3 back end (no display?)\n");
        return 1;
    }
    ZTInstallShellViews();
    // The main loop's notification center: the open arrives through it, as a forwarded path does.
    NotificationHelperImpl mainLoop;
    auto app = std::make_unique<Zentrope>();
    gZentrope = app.get();
    app->SetNotificationCenter(mainLoop.GetNotificationCenter());
    app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--general.update=false",
               "--general.ui.window.size.width=" + std::to_string(kWidth),
               "--general.ui.window.size.height=" + std::to_string(kHeight)});
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    std::vector<double> frames;
    int uploadFrames = 0;
    const auto frame = [&] {
        const Clock::time_point start = Clock::now();
        mainLoop.GetNotificationCenter()->Dispatch();
        app->Update();
        app->Render();
        frames.push_back(Ms(Clock::now() - start));
        if (device && device->GetFrameUploadBytes() > 0)
            ++uploadFrames;
    };

    for (int i = 0; i < kWarmUpFrames; ++i)
        frame();
    frames.clear();
    for (int i = 0; i < kIdleFrames; ++i)
        frame();
    const std::vector<double> idle = std::move(frames);
    frames.clear();

    if (device)
        device->ResetUploadCounts();
    uploadFrames = 0;
    const Clock::time_point opened = Clock::now();
    // Posted to the application's own centre, as the single-instance socket does: posted to the main loop's
    // it would be a request for an open dialog.
    app->GetNotificationCenter()->PostNotification(new ZTFileNotification(v::FileNotification::kOpen, picture, 0));
    const auto resource = [&] {
        return dynamic_cast<v::TextureResource*>(v::Resources::GetInstance().GetResource(picture));
    };
    const auto decoding = [&] { return !resource() || resource()->IsDecoding(); };
    double decodeMs = 0.0;
    double uploadMs = 0.0;
    // The pixels are held from the decode until the last row is on the GPU, within one frame when the upload
    // is not sliced.
    bool held = false;
    for (double since = 0.0; since < kDecodeLimitMs; since = Ms(Clock::now() - opened)) {
        frame();
        if (decodeMs == 0.0 && !decoding())
            decodeMs = Ms(Clock::now() - opened);
        if (const v::TextureResource* r = resource()) {
            held = held || r->mLoaded || uploadFrames > 0;
            if (uploadMs == 0.0 && held && !r->mLoaded)
                uploadMs = Ms(Clock::now() - opened);
        }
        if (uploadMs > 0.0 && since >= std::max(kOpenSpanMs, uploadMs + kAfterUploadMs))
            break;
    }
    const std::vector<double> opening = std::move(frames);

    const double idleLongest = *std::max_element(idle.begin(), idle.end());
    const double openLongest = opening.empty() ? 0.0 : *std::max_element(opening.begin(), opening.end());
    std::printf("idle_frame_longest_ms %.1f\n", idleLongest);
    std::printf("idle_frame_median_ms %.1f\n", Median(idle));
    std::printf("open_frame_longest_ms %.1f\n", openLongest);
    std::printf("open_frame_median_ms %.1f\n", Median(opening));
    std::printf("open_frames %zu\n", opening.size());
    std::printf("decode_ms %.0f\n", decodeMs);
    std::printf("upload_ms %.0f\n", uploadMs);
    std::printf("upload_frames %d\n", uploadFrames);
    std::printf("upload_frame_most_bytes %llu\n",
                static_cast<unsigned long long>(device ? device->GetMostFrameUploadBytes() : 0));
    std::printf("picture_still_decoding %d\n", decoding() ? 1 : 0);
    std::printf("longest_frame_ratio %.1f\n", idleLongest > 0.0 ? openLongest / idleLongest : 0.0);
    const double idleMedian = Median(idle);
    std::printf("longest_to_median_ratio %.1f\n", idleMedian > 0.0 ? openLongest / idleMedian : 0.0);
    std::fflush(stdout);

    app->SetNotificationCenter(nullptr);
    app.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    std::filesystem::remove_all(home);
    return 0;
}
