// CPU time of one keystroke in the middle of a long shader: the code editor's model change plus the
// relayout before the next draw, measured with the real code font through the 2D drawing context on the
// null render device. One iteration types a character and deletes it again: two keystrokes. The frame
// variant also draws one highlighted frame of the editor after each keystroke. The GL3 variant sends the
// keys through a real window's GUI root and draws and swaps each frame on Mesa, and without keys draws the
// same frames alone (run under scripts/xvfb.sh
// with LP_NUM_THREADS=0: the driver then rasterises on this thread, so its time counts too).
#include "tests/support/NullRenderDevice.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/graphics2d/fonts/v_EmbeddedFonts.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/editor/v_TextMetrics.h"
#include "v/gui/views/v_GUI.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <VShaders.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string MakeShader(int lines)
{
    static const char* const kLines[] = {
        "    vec3 color = texture(iChannel0, uv + vec2(0.01 * sin(iTime), 0.0)).rgb;",
        "    float d = length(p - vec2(0.5)) - 0.25; // distance to the circle",
        "",
        "    for (int i = 0; i < 8; ++i) { col += 0.1 * hash(vec2(float(i), iTime)); }",
        "uniform float iTime;",
        "    fragColor = vec4(mix(color, vec3(d), smoothstep(0.0, 0.01, d)), 1.0);",
    };
    std::string text;
    for (int i = 0; i < lines; ++i)
        (text += kLines[i % 6]) += '\n';
    return text;
}

void RunKeystrokes(benchmark::State& state, bool drawFrame)
{
    v::test::NullRenderDevice* device = v::test::NullRenderDevice::Install();
    std::unique_ptr<v::test::NullRenderContext> context(
        static_cast<v::test::NullRenderContext*>(device->CreateRenderContext({})));
    context->mRecordDraws = false;
    context->MakeCurrent();
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    const v::EmbeddedFont& mono = v::GetApplicationFonts()[0];
    const int32_t font = v::Graphics2DResources::GetInstance().OpenFontFromMemory(mono.name, mono.data, mono.size);
    v::Graphics2D graphics(1280, 800, 16384, 65536);
    v::Graphics2DTextMetrics metrics(graphics);
    v::SyntaxHighlightingGLSL highlighter;

    const int lines = static_cast<int>(state.range(0));
    v::GUITextArea* area = new v::GUITextArea();
    area->SetTextMetrics(&metrics);
    area->SetFont(font);
    area->SetFontSize(14);
    area->SetWordWrap(state.range(1) != 0);
    area->SetShowGutter(true);
    area->mHighlighter = &highlighter;
    area->SetSize(1000.0f, 800.0f);
    area->OnLayout();
    area->SetText(MakeShader(lines));
    area->UpdateTextLayout();
    area->OnFocus();
    const v::GUITextPosition middle{10, static_cast<uint64_t>(lines / 2)};
    auto frame = [&] {
        if (drawFrame) {
            graphics.Begin();
            area->Draw(graphics);
            graphics.Flush();
        } else {
            area->UpdateTextLayout();
        }
    };
    area->SetCursorPosition(middle, true);
    frame();
    frame();

    for (auto _ : state) {
        area->SetCursorPosition(middle, true);
        area->InsertText("x");
        frame();
        area->DeleteBackward();
        frame();
    }
    state.counters["keystroke"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    area->Release();
    v::test::NullRenderContext::ClearCurrent();
}

void BM_TextAreaKeystroke(benchmark::State& state)
{
    RunKeystrokes(state, false);
}

void BM_TextAreaKeystrokeAndFrame(benchmark::State& state)
{
    RunKeystrokes(state, true);
}

// A key as GLFW hands it to the display: typed text, or Backspace pressed; the update step then
// delivers the queued event to the GUI root.
void TypeKey(v::Display& display, v::EventQueue& queue, bool backspace)
{
    if (backspace)
        display.FireKey(v::Display::KeyEventData{259, v::Display::KEY_ACTION_DOWN, 0, 0.0});
    else
        display.FireText("x");
    queue.Dispatch();
}

void BM_TextAreaTypingGL3(benchmark::State& state)
{
    // The variants above leave the null device and its font atlas behind.
    v::Graphics2DResources::DestroyInstance();
    v::test::NullRenderDevice::Uninstall();
    if (!getenv("DISPLAY") || glfwInit() != GLFW_TRUE || !v::gl3::CheckAndRegisterRenderDevice(false)) {
        state.SkipWithError("no X display or GL3 device");
        return;
    }
    v::RenderDevice::sPreferredKeys = {"GL3"};
    constexpr int kWidth = 1280;
    constexpr int kHeight = 800;
    v::EventQueue queue;
    auto display = std::make_unique<v::PdrDisplay>(kWidth, kHeight, &queue);
    if (!display->mRenderContext) {
        state.SkipWithError("no GL3 context");
        return;
    }
    v::Display::SetCurrentDisplay(display.get());
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    const v::EmbeddedFont& mono = v::GetApplicationFonts()[0];
    const int32_t font = v::Graphics2DResources::GetInstance().OpenFontFromMemory(mono.name, mono.data, mono.size);
    v::SyntaxHighlightingGLSL highlighter;
    {
        v::GUI* gui = v::GUI::Get(display.get());
        auto* area = new v::GUITextArea();
        area->SetFrame({0.0f, 0.0f, float(kWidth), float(kHeight)});
        area->SetFont(font);
        area->SetFontSize(14);
        area->SetWordWrap(state.range(1) != 0);
        area->SetShowGutter(true);
        area->mHighlighter = &highlighter;
        const int lines = static_cast<int>(state.range(0));
        area->SetText(MakeShader(lines));
        gui->AddView(area);
        area->Release();
        gui->SetFocus(area);
        display->Show();

        v::RenderContext* context = display->mRenderContext;
        auto frame = [&] {
            context->MakeCurrent();
            context->BeginFrame();
            const int32_t viewport[4] = {0, 0, kWidth, kHeight};
            std::copy(viewport, viewport + 4, context->mViewport);
            v::ClearState clear;
            clear.mFlags = v::ClearState::CLEAR_COLOR;
            context->Clear(clear);
            gui->Draw();
            context->EndFrame();
            context->SwapBuffers();
        };
        area->SetCursorPosition({10, static_cast<uint64_t>(lines / 2)}, true);
        for (int i = 0; i < 3; ++i)
            frame();
        // Without keys: the same two frames, for what drawing alone costs.
        const bool keys = state.range(2) != 0;
        for (auto _ : state) {
            if (keys)
                TypeKey(*display, queue, false);
            frame();
            if (keys)
                TypeKey(*display, queue, true);
            frame();
        }
        // The text comes back to its size after each pair, so one more key shows the keys arrive.
        TypeKey(*display, queue, false);
        if (area->GetText().size() != MakeShader(lines).size() + 1)
            state.SkipWithError("the keys did not reach the text area");
        state.counters["keystroke"] =
            benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    v::Display::SetCurrentDisplay(nullptr);
    display.reset();
    v::Graphics2DResources::DestroyInstance();
    v::RenderDevice::DestroyDefaultRenderDevice();
}

// Lines, soft wrap.
BENCHMARK(BM_TextAreaKeystroke)
    ->ArgNames({"lines", "wrap"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextAreaKeystrokeAndFrame)
    ->ArgNames({"lines", "wrap"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextAreaTypingGL3)
    ->ArgNames({"lines", "wrap", "keys"})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
