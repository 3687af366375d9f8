// A 50,000-line fragment shader (about 2 MB) set into the editor of the whole program at 1280 x 720, with
// immediate evaluation, against the driver alone compiling, linking and first drawing the same kind of text
// in the same run: the time until the editor says it is compiling, the time until the first frame drawn with
// the new program, the longest frame from the edit until a few frames after that one (the driver builds a
// program's machine code at its first draw), and the resident memory before, after, and after the driver's
// own compile. Each text is new to the driver, with an empty Mesa shader cache of the run's own. Needs a
// display; pin it:
//   taskset -c 2,3 scripts/xvfb.sh build/release/bench/zt_bench_long_shader
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextArea.h"

#include "bench/DriverCompile.h"
#include "bench/MesaShaderCache.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 50000;
// Frames drawn with the new program before the longest frame is read: its first draws come after the swap.
constexpr int kFramesAfter = 5;
constexpr auto kDeadline = std::chrono::seconds(300);

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// About `lines` lines of small functions of which main calls every stride-th; the tag goes into the code, so
// that no cache knows the text.
std::string Shader(int lines, int tag, int stride)
{
    std::string text = "#version 150\nout vec4 fragColor;\n";
    const int functions = std::max(0, (lines - 8) / 5);
    std::string calls;
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        text += "vec3 function" + n + "(vec3 samplePosition)\n{\n    samplePosition = samplePosition * " +
                std::to_string(1.0 + i * 0.001) + " + vec3(" + n + ".0, " + std::to_string(tag) +
                ".0, 0.5) * 0.25;\n    return fract(abs(samplePosition) * 0.5 + vec3(0.125, 0.25, 0.375));\n}\n";
        if (i % stride == 0)
            calls += "    p = function" + n + "(p);\n";
    }
    text += "void main()\n{\n    vec3 p = vec3(gl_FragCoord.xy / 1000.0, " + std::to_string(tag) + ".0);\n" + calls;
    return text + "    fragColor = vec4(p, 1.0);\n}\n";
}

class Bench {
public:
    bool Start()
    {
        if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
            std::fprintf(stderr, "no GL3 back end (no display?)\n");
            return false;
        }
        ZTRootView::Install();
        mApp = std::make_unique<Zentrope>();
        gZentrope = mApp.get();
        mApp->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--shader.eval=1",
                    "--shader.validate.pre=false", "--general.ui.window.size.width=1280",
                    "--general.ui.window.size.height=720"});
        mEditor = dynamic_cast<ZTEditorShaderStageTextView*>(mApp->FindEditorStageView(mApp->GetCurrentDocument(), 0, 4));
        if (!mEditor) {
            std::fprintf(stderr, "no fragment editor\n");
            return false;
        }
        for (int turn = 0; turn < 10; ++turn)
            Turn();
        return true;
    }

    void Stop()
    {
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    Clock::time_point Turn()
    {
        const Clock::time_point start = Clock::now();
        mApp->Update();
        mApp->Render();
        const Clock::time_point end = Clock::now();
        mLastTurn = Milliseconds(end - start);
        mLongestTurn = std::max(mLongestTurn, mLastTurn);
        return end;
    }

    std::string StoredSource() const
    {
        const v::Shader* shader = mApp->GetCurrentDocument()->GetPasses()[0]->GetShaderStage(4)->GetShader();
        return shader && shader->mShaderResource ? shader->mShaderResource->GetSource("") : std::string();
    }

    // A text whose main calls every stride-th function, drawn into a pass of that size: main's code is what the
    // driver builds at the first draw, and the pass's size what the frame costs.
    bool Run(const char* name, int stride, uint32_t width, uint32_t height, int tag)
    {
        auto* pass = dynamic_cast<ZTRenderPass*>(mApp->GetCurrentDocument()->GetPasses()[0]);
        if (!pass) {
            std::fprintf(stderr, "no render pass\n");
            return false;
        }
        pass->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
        pass->SetRenderTargetSize(width, height);
        for (int turn = 0; turn < 10; ++turn)
            Turn();
        const std::string text = Shader(kLines, tag, stride);
        const double before = ResidentMiB();
        mLongestTurn = 0.0;
        mLongestFromSwap = 0.0;
        const Clock::time_point start = Clock::now();
        mEditor->SetText(text);
        const std::string expected = mEditor->GetText();
        double compiling = -1.0;
        double firstFrame = -1.0;
        double longestBefore = 0.0;
        int after = -1;
        while (after < kFramesAfter) {
            if (firstFrame < 0.0)
                longestBefore = mLongestTurn;
            const Clock::time_point end = Turn();
            if (end - start > kDeadline) {
                std::fprintf(stderr, "the text is not drawn within %lld s; the editor says: %s\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kDeadline).count()),
                             mEditor->GetMessageArea()->GetText().c_str());
                return false;
            }
            if (compiling < 0.0 && mEditor->GetMessageArea()->GetText().find("Compiling") != std::string::npos)
                compiling = Milliseconds(end - start);
            if (firstFrame < 0.0 && StoredSource() == expected)
                firstFrame = Milliseconds(end - start);
            if (firstFrame >= 0.0) {
                ++after;
                mLongestFromSwap = std::max(mLongestFromSwap, mLastTurn);
            }
        }
        const double memory = ResidentMiB();

        // The driver alone, in a context of its own, on a text new to it.
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        GLFWwindow* plain = glfwCreateWindow(64, 64, "plain", nullptr, nullptr);
        if (!plain) {
            std::fprintf(stderr, "no context for the plain compile\n");
            return false;
        }
        glfwMakeContextCurrent(plain);
        const zt::bench::Driver driver;
        const std::string floorText = Shader(kLines, tag + 1, stride);
        const Clock::time_point floorStart = Clock::now();
        const bool linked = driver.CompileAndLink(floorText);
        const double floor = Milliseconds(Clock::now() - floorStart);
        const double floorMemory = ResidentMiB();
        glfwDestroyWindow(plain);
        mApp->GetMainDisplay()->mRenderContext->MakeCurrent();
        if (!linked) {
            std::fprintf(stderr, "the driver refuses the floor text\n");
            return false;
        }

        std::printf("%s_bytes %zu\n", name, text.size());
        std::printf("%s_to_compiling_message_ms %.1f\n", name, compiling);
        std::printf("%s_to_first_frame_ms %.1f\n", name, firstFrame);
        std::printf("%s_longest_frame_ms %.1f\n", name, mLongestTurn);
        // Before the frame that swaps in the new program, and from it on: the driver builds a program's machine
        // code at its first draw, which the test draw on the worker has done for the same target format.
        std::printf("%s_longest_frame_before_swap_ms %.1f\n", name, longestBefore);
        std::printf("%s_longest_frame_from_swap_ms %.1f\n", name, mLongestFromSwap);
        std::printf("%s_driver_compile_link_draw_ms %.1f\n", name, floor);
        std::printf("%s_first_frame_ratio_to_driver %.2f\n", name, firstFrame / floor);
        std::printf("%s_longest_frame_ratio_to_driver %.3f\n", name, mLongestTurn / floor);
        std::printf("%s_resident_before_mib %.0f\n", name, before);
        std::printf("%s_resident_after_mib %.0f\n", name, memory);
        std::printf("%s_resident_after_driver_alone_mib %.0f\n", name, floorMemory);
        return true;
    }

private:
    std::unique_ptr<Zentrope> mApp;
    ZTEditorShaderStageTextView* mEditor = nullptr;
    double mLongestTurn = 0.0;
    double mLastTurn = 0.0;
    double mLongestFromSwap = 0.0;
};

} // namespace

int main()
{
    const zt::bench::FreshMesaShaderCache cache;
    Bench bench;
    // A frame of the sparse text costs well under the second a frame may take; the dense one is drawn small
    // so that it does too, while the driver has ten times the code to build at its first draw.
    const bool ok = bench.Start() && bench.Run("long_shader", 100, 1280, 720, 1) &&
                    bench.Run("long_shader_dense", 10, 64, 64, 3);
    bench.Stop();
    return ok ? 0 : 1;
}
