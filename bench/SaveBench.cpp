// Saving a project whose fragment stage holds a 10,000-line shader in the whole program (root view, editor,
// control panel and output view in a 1280 x 720 window on the OpenGL 3 back end): the frames while the
// file is written, against as many frames without a save in the same run. One figure per line:
//   idle_frame_longest_ms, idle_frame_median_ms   frames before the save
//   save_call_ms                                  the save command on the frame loop (text taken, handed over)
//   save_written_ms                               from the command until the file was written
//   save_frame_longest_ms, save_frame_median_ms   frames from the command until 2 s after the file was written
//   file_bytes                                    the file written
//   longest_frame_ratio                           save_frame_longest_ms / idle_frame_longest_ms
// Run pinned and under an X server, e.g.
//   taskset -c 2,3 scripts/xvfb.sh build/release/bench/zt_bench_save
#include "app/NotificationHelperImpl.h"
#include "app/Zentrope.h"
#include "app/ZTShaderCompiler.h"
#include "bench/FrameTiming.h"
#include "bench/MesaShaderCache.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTShellViews.h"

#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLines = 10000;
constexpr int kIdleFrames = 120;
constexpr double kAfterWrittenMs = 2000.0;
constexpr double kCompileLimitMs = 300000.0;

using zt::bench::Clock;
using zt::bench::Median;
using zt::bench::Ms;

// A fragment shader of kLines lines whose numbers differ from line to line, as written code does, and which
// costs the driver little to draw: the sum is multiplied away.
std::string LongShader()
{
    std::string text = "#version 150\nout vec4 fragColor;\nvoid main()\n{\n    float s = 0.0;\n";
    uint32_t noise = 12345;
    for (int i = 0; i < kLines - 7; ++i) {
        noise = noise * 1664525u + 1013904223u;
        text += "    s += " + std::to_string(noise % 1000000) + ".0 * 0.0;\n";
    }
    return text + "    fragColor = vec4(1.0, s, 0.0, 1.0);\n}\n";
}

} // namespace

int main()
{
    const zt::bench::FreshMesaShaderCache cache;
    char home[] = "/tmp/zt-bench-home-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home, 1);
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "no GL3 back end (no display?)\n");
        return 1;
    }
    ZTInstallShellViews();
    NotificationHelperImpl mainLoop;
    auto app = std::make_unique<Zentrope>();
    gZentrope = app.get();
    app->SetNotificationCenter(mainLoop.GetNotificationCenter());
    app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--general.update=false",
               "--general.ui.window.size.width=" + std::to_string(kWidth),
               "--general.ui.window.size.height=" + std::to_string(kHeight)});
    std::vector<double> frames;
    const auto frame = [&] {
        const Clock::time_point start = Clock::now();
        mainLoop.GetNotificationCenter()->Dispatch();
        app->Update();
        app->Render();
        frames.push_back(Ms(Clock::now() - start));
    };

    // The editor shows the stage's text once the first frames have laid it out.
    for (int i = 0; i < kIdleFrames; ++i)
        frame();
    ZTEditorShaderStageView* editor = app->GetFrontStageEditor();
    if (!editor) {
        std::fprintf(stderr, "no stage editor\n");
        return 1;
    }
    editor->SetText(LongShader());
    // The long text compiled and drawn, and its recovery project written, before anything is counted.
    const Clock::time_point typed = Clock::now();
    for (int quiet = 0; quiet < 60 && Ms(Clock::now() - typed) < kCompileLimitMs;) {
        frame();
        const ZTShaderCompiler* compiler = app->GetShaderCompiler();
        quiet = compiler && compiler->IsBusy() ? 0 : quiet + 1;
    }
    frames.clear();
    for (int i = 0; i < kIdleFrames; ++i)
        frame();
    const std::vector<double> idle = std::move(frames);
    frames.clear();

    const std::string path = std::string(home) + "/long.ztproj";
    const Clock::time_point saved = Clock::now();
    app->SaveDocument(path);
    const double callMs = Ms(Clock::now() - saved);
    double writtenMs = 0.0;
    for (double since = 0.0; since < kCompileLimitMs; since = Ms(Clock::now() - saved)) {
        frame();
        if (writtenMs == 0.0 && app->GetCurrentDocument()->mFilePath == path)
            writtenMs = Ms(Clock::now() - saved);
        if (writtenMs > 0.0 && since >= writtenMs + kAfterWrittenMs)
            break;
    }
    // The command ran in the first of these frames.
    if (!frames.empty())
        frames.front() += callMs;
    const std::vector<double> saving = std::move(frames);

    const double idleLongest = *std::max_element(idle.begin(), idle.end());
    const double saveLongest = saving.empty() ? callMs : *std::max_element(saving.begin(), saving.end());
    std::error_code error;
    std::printf("idle_frame_longest_ms %.1f\n", idleLongest);
    std::printf("idle_frame_median_ms %.1f\n", Median(idle));
    std::printf("save_call_ms %.1f\n", callMs);
    std::printf("save_written_ms %.1f\n", writtenMs);
    std::printf("save_frame_longest_ms %.1f\n", saveLongest);
    std::printf("save_frame_median_ms %.1f\n", Median(saving));
    std::printf("file_bytes %ju\n", static_cast<uintmax_t>(std::filesystem::file_size(path, error)));
    std::printf("longest_frame_ratio %.2f\n", idleLongest > 0.0 ? saveLongest / idleLongest : 0.0);
    app.reset();
    gZentrope = nullptr;
    std::filesystem::remove_all(home, error);
    return 0;
}
