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

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

namespace {

// Only the frame's own thread is counted: driver and watcher threads allocate on their own time.
std::atomic<uint64_t> sAllocations{0};
thread_local bool tCounting = false;

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (tCounting)
        sAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = Allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = Allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
// The replacements pair with the allocator above; GCC cannot see that and warns about free after new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
    sAllocations.store(0);
    tCounting = true;
    for (auto _ : state)
        program.Frame();
    tCounting = false;
    const auto allocations = static_cast<double>(sAllocations.load());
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
