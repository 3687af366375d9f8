// CPU time of one frame of a ten-pass document on the OpenGL 3 back end (Mesa under Xvfb, 64 x 64), and
// the heap allocations that frame makes in the steady state, counted by the replaced operator new.
// Run under scripts/xvfb.sh with LP_NUM_THREADS=0, so that the driver draws on the calling thread.
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "render/ZTRenderer.h"
#include "app/Zentrope.h"

#include "v/app/displays/v_Display.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr int kPassCount = 10;
constexpr uint32_t kSize = 64;
// Frames rendered before measuring: programs compile and every cache fills on the first ones.
constexpr int kWarmUpFrames = 20;

// The application as main starts it, with the current document grown to ten passes.
struct Program {
    Program()
    {
        v::gl3::CheckAndRegisterRenderDevice(true);
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=GL3"});
        mDocument = mApp->GetCurrentDocument();
        mDocument->SetSize(kSize, kSize);
        while (mDocument->GetPasses().size() < kPassCount)
            mDocument->AddRenderPass();
        for (int i = 0; i < kWarmUpFrames; ++i)
            Frame();
    }

    // The render step of one turn of the main loop, with the deferred deletions it may leave.
    void Frame()
    {
        mApp->Render();
        mApp->GetEventQueue()->Dispatch();
    }

    std::unique_ptr<Zentrope> mApp;
    ZTDocument* mDocument = nullptr;
};

// Made in main and gone before the program exits, so the application is torn down as main does.
std::unique_ptr<Program> sProgram;

void TenPassFrame(benchmark::State& state)
{
    Program& program = *sProgram;
    if (program.mApp->GetRendererName() != "GL3" || program.mDocument->GetPasses().size() != kPassCount) {
        state.SkipWithError("no GL3 device or document");
        return;
    }
    zt::bench::ResetAllocationCount();
    zt::bench::CountAllocations(true);
    for (auto _ : state)
        program.Frame();
    zt::bench::CountAllocations(false);
    const auto allocations = static_cast<double>(zt::bench::GetAllocationCount());
    state.counters["allocs/frame"] = benchmark::Counter(allocations / static_cast<double>(state.iterations()));
    // Shows that the passes really drew: the context counts the draws of its last frame.
    const v::RenderContext* context = program.mApp->GetMainDisplay()->mRenderContext;
    state.counters["draws/frame"] = benchmark::Counter(static_cast<double>(context->mDrawCount));
}
BENCHMARK(TenPassFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The application writes its settings and log below HOME: keep them out of the real one.
    char home[] = "/tmp/zt-bench-home-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home, 1);
    sProgram = std::make_unique<Program>();
    benchmark::RunSpecifiedBenchmarks();
    sProgram.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
