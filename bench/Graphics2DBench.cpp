// CPU time of one frame of the 2D drawing context: 2,000 mixed shapes and 5,000 glyph-sized atlas quads
// batched and flushed to the null render device, which only counts the draws. Heap allocations of the
// steady frame are counted by the replaced operator new.
#include "tests/support/NullRenderDevice.h"

#include "v/assets/resources/v_Resources.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <VShaders.h>
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr int kShapes = 2000;
constexpr int kGlyphs = 5000;

// A panel-like frame: the shape kinds views use, clip changes every 100 shapes, then rows of glyphs.
void DrawFrame(v::Graphics2D& g, int32_t glyph)
{
    static const std::array<v::Point2f, 5> kIcon = {{{0, 0}, {6, 4}, {12, 0}, {12, 8}, {4, 10}}};
    const v::ColorRGBA fill = {0.2f, 0.3f, 0.4f, 1.0f};
    const v::ColorRGBA line = {0.9f, 0.9f, 0.9f, 1.0f};
    g.Begin();
    for (int i = 0; i < kShapes; ++i) {
        const float x = static_cast<float>((i * 37) % 1200);
        const float y = static_cast<float>((i * 53) % 760);
        if (i % 100 == 0) {
            g.PopClipRect();
            g.PushClipRect({static_cast<int>(x) / 2, 0, 800, 800});
        }
        switch (i % 8) {
        case 0:
            g.FillRect({x, y, 40, 20}, fill);
            break;
        case 1:
            g.FillRoundedRect({x, y, 60, 22}, fill, 4);
            break;
        case 2:
            g.FillCircle({x, y}, line, 0, 0, 6);
            break;
        case 3:
            g.DrawLine({x, y}, {x + 30, y + 10}, line, 2, 1.5f);
            break;
        case 4:
            g.DrawRect({x, y, 50, 30}, line, 1);
            break;
        case 5:
            g.FillTriangle({x, y}, {x + 8, y}, {x + 4, y + 6}, line);
            break;
        case 6:
            g.DrawArc({x, y}, line, false, 8, 2, 0, 270);
            break;
        default:
            g.PushTranslation();
            g.Translate({x, y});
            g.DrawPolyline(kIcon, line, 0, 1, 1.5f);
            g.PopTranslation();
            break;
        }
    }
    g.PopClipRect();
    for (int i = 0; i < kGlyphs; ++i)
        g.DrawAtlasImage({static_cast<float>((i % 160) * 7), static_cast<float>((i / 160) * 14), 7, 12}, line, glyph);
    g.Flush();
}

void BM_Graphics2DFrame(benchmark::State& state)
{
    v::test::NullRenderDevice* device = v::test::NullRenderDevice::Install();
    std::unique_ptr<v::test::NullRenderContext> context(
        static_cast<v::test::NullRenderContext*>(device->CreateRenderContext({})));
    context->mRecordDraws = false;
    context->MakeCurrent();
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    const int32_t glyph = v::Graphics2DResources::GetInstance().AddImage(nullptr, 7, 12);
    v::Graphics2D graphics(1280, 800, 16384, 65536);
    // The first frames grow the command list and the stacks to their working size.
    DrawFrame(graphics, glyph);
    DrawFrame(graphics, glyph);

    zt::bench::ResetAllocationCount();
    const int drawsBefore = context->mDrawCalls;
    uint64_t frames = 0;
    for (auto _ : state) {
        zt::bench::CountAllocations(true);
        DrawFrame(graphics, glyph);
        zt::bench::CountAllocations(false);
        ++frames;
    }
    state.counters["draws/frame"] = static_cast<double>(context->mDrawCalls - drawsBefore) / static_cast<double>(frames);
    state.counters["allocs/frame"] = static_cast<double>(zt::bench::GetAllocationCount()) / static_cast<double>(frames);
    v::test::NullRenderContext::ClearCurrent();
}
BENCHMARK(BM_Graphics2DFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
