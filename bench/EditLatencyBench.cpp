// Keystrokes in the fragment editor against the driver's own compile, link and first draw of the same
// kind of text, measured in the same run, with immediate evaluation, at 1280 x 720 with the editor shown:
//  - small, lines500: one key per round into a short and a 500-line shader; the time from the key to the
//    first frame that draws the new text;
//  - typing10k: a key every 150 ms into a 10,000-line shader; the frame rate while typing against the
//    rate without, the frames until each typed character is drawn (in frames of the rate without typing),
//    the time from the last key to the first frame that draws the last text, and the longest frame
//    from the first key until then;
//  - tenkeys10k: ten keys, one every 150 ms, into a 10,000-line shader; the frame rate from the first key
//    until the last text is drawn, and the lowest over any second of it, against the rate without typing.
// Given "tenkeys" as its argument, it measures only that.
// Every text is new to the driver: its code differs, not only a comment, so no cache along the way
// answers, and the run starts with an empty Mesa shader cache of its own. Needs a display; pin it:
//   taskset -c 2,3 scripts/xvfb.sh build/release/bench/zt_bench_edit_latency
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"

#include "bench/DriverCompile.h"
#include "bench/MesaShaderCache.h"

#include <GLFW/glfw3.h>
#include <Poco/Buffer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallRounds = 20;
constexpr int kLargeRounds = 8;
constexpr int kFloorRounds = 3;
constexpr double kIdleSeconds = 4.0;
constexpr auto kKeyInterval = std::chrono::milliseconds(150);
// Thirteen complete terms and a last key that changes the value once more: the picture of the last text
// differs from every earlier one (red 14).
const std::string kTypedKeys = [] {
    std::string keys;
    for (int i = 0; i < 13; ++i)
        keys += "+1.0";
    return keys + "+1";
}();
constexpr int kTypedRed = 14;
// Long enough for the slowest compile of a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(300);

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A fragment shader of about `lines` lines: a library of small functions of which main uses a few, and the
// colour line the keys edit, whose red is the sum in brackets over 255. The tag goes into the code.
std::string Shader(int lines, int tag, const std::string& sum = "0.0")
{
    std::string text = "#version 150\nout vec4 fragColor;\n";
    const int functions = std::max(0, (lines - 8) / 5);
    std::string calls;
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        text += "vec3 f" + n + "(vec3 p)\n{\n    p = p * " + std::to_string(1.0 + i * 0.001) + " + vec3(" + n +
                ".0);\n    return fract(abs(p) * 0.5);\n}\n";
        if (i % std::max(1, functions / 20) == 0)
            calls += "    p = f" + n + "(p);\n";
    }
    text += "void main()\n{\n    vec3 p = vec3(gl_FragCoord.xy / 1000.0, " + std::to_string(tag) + ".0);\n" + calls;
    return text + "    fragColor = vec4((" + sum + ") / 255.0, p.x, p.y, 1.0);\n}\n";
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
                    "--general.ui.window.size.width=1280", "--general.ui.window.size.height=720"});
        mEditor = mApp->FindEditorStageView(mApp->GetCurrentDocument(), 0, 4);
        if (!mEditor) {
            std::fprintf(stderr, "no fragment editor\n");
            return false;
        }
        mArea = mEditor->GetTextArea();
        // The plain compile runs in a context of its own, so the program's GL state stays as it keeps it.
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        mPlainWindow = glfwCreateWindow(64, 64, "plain", nullptr, nullptr);
        if (!mPlainWindow) {
            std::fprintf(stderr, "no context for the plain compile\n");
            return false;
        }
        glfwMakeContextCurrent(mPlainWindow);
        mDriver = std::make_unique<zt::bench::Driver>();
        mApp->GetMainDisplay()->mRenderContext->MakeCurrent();
        // The first turns deliver the start-up's settings, which load every editor from its stage again.
        for (int turn = 0; turn < 2; ++turn)
            Turn();
        return true;
    }

    void Stop()
    {
        if (mPlainWindow)
            glfwDestroyWindow(mPlainWindow);
        mApp.reset();
        gZentrope = nullptr;
        v::RenderDevice::DestroyDefaultRenderDevice();
    }

    // One turn of the main loop.
    Clock::time_point Turn()
    {
        const Clock::time_point start = Clock::now();
        mApp->Update();
        mApp->Render();
        const Clock::time_point end = Clock::now();
        mLongestTurn = std::max(mLongestTurn, Milliseconds(end - start));
        return end;
    }

    std::string StoredSource() const
    {
        const v::Shader* shader = mApp->GetCurrentDocument()->GetPasses()[0]->GetShaderStage(4)->GetShader();
        return shader && shader->mShaderResource ? shader->mShaderResource->GetSource("") : std::string();
    }

    // Turns until the picture is drawn from text; the end of that frame, or nothing at the deadline.
    bool TurnUntilDrawn(const std::string& text, Clock::time_point& drawn, int* frames = nullptr)
    {
        const Clock::time_point deadline = Clock::now() + kDeadline;
        for (int frame = 1; Clock::now() < deadline; ++frame) {
            drawn = Turn();
            // The compile step stores good text before the document is drawn in the same frame.
            if (StoredSource() == text) {
                if (frames)
                    *frames = frame;
                return true;
            }
        }
        return false;
    }

    bool ShowText(const std::string& text)
    {
        mEditor->SetText(text);
        Clock::time_point drawn;
        return TurnUntilDrawn(mEditor->GetText(), drawn);
    }

    int RedAtCentre()
    {
        v::RenderContext* context = mApp->GetMainDisplay()->mRenderContext;
        context->MakeCurrent();
        v::Texture2D* master = mApp->GetCurrentDocument()->GetMasterTexture();
        std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(master->mResource.Get()));
        if (!pixels)
            return -1;
        const size_t at = (size_t(master->GetHeight() / 2) * master->GetWidth() + master->GetWidth() / 2) * 4;
        return static_cast<unsigned char>((*pixels)[at]);
    }

    void PlaceCursor(const std::string& text, const std::string& after)
    {
        mArea->SetCursorPosition(mArea->GetPosFromOffset(text.find(after) + after.size()), false);
    }

    // The driver alone on texts like text: compile, link and first draw, median of a few.
    double Floor(const std::function<std::string(int)>& sibling)
    {
        std::vector<double> times;
        glfwMakeContextCurrent(mPlainWindow);
        for (int i = 0; i < kFloorRounds; ++i) {
            const std::string text = sibling(i);
            const Clock::time_point start = Clock::now();
            if (!mDriver->CompileAndLink(text))
                std::fprintf(stderr, "the driver refuses a floor text\n");
            times.push_back(Milliseconds(Clock::now() - start));
        }
        mApp->GetMainDisplay()->mRenderContext->MakeCurrent();
        return Median(times);
    }

    // One key per round into a fresh text of that many lines.
    bool KeyRounds(const char* name, int lines, int rounds)
    {
        std::vector<double> edits;
        std::vector<double> idle;
        std::vector<double> floors;
        int frames = 0;
        for (int round = 0; round < rounds; ++round) {
            const int tag = ++mTag;
            const std::string text = Shader(lines, tag);
            if (!ShowText(text)) {
                std::fprintf(stderr, "%s round %d: the text is not drawn \n", name, round);
                return false;
            }
            PlaceCursor(text, "fragColor = vec4((");

            // A frame without an edit, for the frame's own share.
            mApp->Update();
            const Clock::time_point idleStart = Clock::now();
            mApp->Render();
            idle.push_back(Milliseconds(Clock::now() - idleStart));

            // The keystroke "1" makes the red 10.
            const Clock::time_point start = Clock::now();
            mArea->OnTextInput("1");
            const std::string expected = mEditor->GetText();
            Clock::time_point drawn;
            int roundFrames = 0;
            if (!TurnUntilDrawn(expected, drawn, &roundFrames)) {
                std::fprintf(stderr, "%s round %d: the key is not drawn\n", name, round);
                return false;
            }
            edits.push_back(Milliseconds(drawn - start));
            frames = std::max(frames, roundFrames);
            if (const int red = RedAtCentre(); red != 10) {
                std::fprintf(stderr, "%s round %d: the picture shows red %d\n", name, round, red);
                return false;
            }
            floors.push_back(Floor([&](int i) { return Shader(lines, 1000000 + tag * 10 + i, "10.0"); }));
        }
        const double edit = Median(edits);
        const double floor = Median(floors);
        const double frame = Median(idle);
        std::printf("%s_keystroke_to_frame_ms %.2f\n", name, edit);
        std::printf("%s_driver_compile_link_draw_ms %.2f\n", name, floor);
        std::printf("%s_frame_without_edit_ms %.2f\n", name, frame);
        std::printf("%s_frames_until_shown %d\n", name, frames);
        std::printf("%s_ratio_to_driver %.2f\n", name, edit / floor);
        // What the edit adds to a frame that is drawn anyway, against the driver's own work on the text.
        std::printf("%s_ratio_added_to_driver %.2f\n", name, (edit - frame) / floor);
        return true;
    }

    // A key every 150 ms into a 10,000-line shader, as a person types: keys that fall due while a frame
    // is drawn wait for the next turn of the loop.
    bool Typing(const char* name, int lines)
    {
        const int tag = ++mTag;
        const std::string text = Shader(lines, tag);
        if (!ShowText(text)) {
            std::fprintf(stderr, "%s: the text is not drawn\n", name);
            return false;
        }
        PlaceCursor(text, "fragColor = vec4((0.0");

        std::vector<double> idleFrames;
        Clock::time_point last = Clock::now();
        const Clock::time_point idleStart = last;
        while (Clock::now() - idleStart < std::chrono::duration<double>(kIdleSeconds)) {
            const Clock::time_point end = Turn();
            idleFrames.push_back(Milliseconds(end - last));
            last = end;
        }
        const double idleFps = 1000.0 * static_cast<double>(idleFrames.size()) / Milliseconds(last - idleStart);
        const double idleFrame = Median(idleFrames);

        std::vector<double> keyFrames;
        mLongestTurn = 0.0;
        size_t typed = 0;
        int typingFrames = 0;
        const Clock::time_point typingStart = Clock::now();
        Clock::time_point typingEnd = typingStart;
        while (typed < kTypedKeys.size()) {
            const Clock::time_point now = Clock::now();
            std::vector<Clock::time_point> due;
            while (typed < kTypedKeys.size() && typingStart + kKeyInterval * static_cast<int>(typed) <= now) {
                due.push_back(typingStart + kKeyInterval * static_cast<int>(typed));
                mArea->OnTextInput(std::string(1, kTypedKeys[typed++]));
            }
            typingEnd = Turn();
            ++typingFrames;
            for (const Clock::time_point& key : due)
                keyFrames.push_back(Milliseconds(typingEnd - key) / idleFrame);
        }
        const double typingFps = 1000.0 * typingFrames / Milliseconds(typingEnd - typingStart);
        const Clock::time_point lastKey = typingStart + kKeyInterval * static_cast<int>(kTypedKeys.size() - 1);

        const std::string expected = mEditor->GetText();
        if (expected.find("(0.0" + kTypedKeys + ")") == std::string::npos) {
            std::fprintf(stderr, "%s: the editor does not hold the typed text\n", name);
            return false;
        }
        Clock::time_point drawn;
        if (!TurnUntilDrawn(expected, drawn)) {
            std::fprintf(stderr, "%s: the last text is not drawn\n", name);
            return false;
        }
        const double latency = Milliseconds(drawn - lastKey);
        if (const int red = RedAtCentre(); red != kTypedRed) {
            std::fprintf(stderr, "%s: the picture shows red %d\n", name, red);
            return false;
        }
        const double floor =
            Floor([&](int i) { return Shader(lines, 2000000 + tag * 10 + i, "0.0" + kTypedKeys); });
        std::printf("%s_fps_without_typing %.2f\n", name, idleFps);
        std::printf("%s_fps_while_typing %.2f\n", name, typingFps);
        std::printf("%s_fps_ratio %.2f\n", name, typingFps / idleFps);
        std::printf("%s_frames_until_key_drawn_median %.2f\n", name, Median(keyFrames));
        std::printf("%s_frames_until_key_drawn_max %.2f\n", name, *std::max_element(keyFrames.begin(), keyFrames.end()));
        std::printf("%s_last_key_to_picture_ms %.2f\n", name, latency);
        // A frame that waits for the driver (a program's first draw) is a stall the picture shows.
        std::printf("%s_longest_frame_ms %.2f\n", name, mLongestTurn);
        std::printf("%s_driver_compile_link_draw_ms %.2f\n", name, floor);
        std::printf("%s_frame_without_typing_ms %.2f\n", name, idleFrame);
        std::printf("%s_ratio_to_driver %.2f\n", name, latency / floor);
        // The allowance: the driver's time and a fifth, and two frames.
        std::printf("%s_ratio_to_allowance %.2f\n", name, latency / (1.2 * floor + 2.0 * idleFrame));
        return true;
    }

    // Ten keys, one every 150 ms, as a person types a word: the frame rate from the first key until the last
    // text is drawn, and the lowest rate over one second of that, against the rate without typing.
    bool TenKeys(const char* name, int lines)
    {
        constexpr int kKeys = 10;
        const int tag = ++mTag;
        const std::string text = Shader(lines, tag);
        if (!ShowText(text)) {
            std::fprintf(stderr, "%s: the text is not drawn\n", name);
            return false;
        }
        PlaceCursor(text, "fragColor = vec4((0.0");
        std::vector<Clock::time_point> idle{Clock::now()};
        while (idle.back() - idle.front() < std::chrono::duration<double>(kIdleSeconds))
            idle.push_back(Turn());
        const double idleFps = static_cast<double>(idle.size() - 1) / (Milliseconds(idle.back() - idle.front()) / 1000.0);

        // "+1+1+1+1+1": the red becomes 5.
        const std::string keys = "+1+1+1+1+1";
        static_assert(kKeys == 10);
        std::vector<Clock::time_point> frames{Clock::now()};
        const Clock::time_point typingStart = frames.front();
        size_t typed = 0;
        mLongestTurn = 0.0;
        std::string expected;
        const Clock::time_point deadline = typingStart + kDeadline;
        while (frames.back() < deadline) {
            while (typed < keys.size() && typingStart + kKeyInterval * static_cast<int>(typed) <= Clock::now())
                mArea->OnTextInput(std::string(1, keys[typed++]));
            if (typed == keys.size() && expected.empty())
                expected = mEditor->GetText();
            frames.push_back(Turn());
            if (!expected.empty() && StoredSource() == expected)
                break;
        }
        if (expected.empty() || StoredSource() != expected) {
            std::fprintf(stderr, "%s: the last text is not drawn\n", name);
            return false;
        }
        if (const int red = RedAtCentre(); red != 5) {
            std::fprintf(stderr, "%s: the picture shows red %d\n", name, red);
            return false;
        }
        const double span = Milliseconds(frames.back() - frames.front()) / 1000.0;
        const double typingFps = static_cast<double>(frames.size() - 1) / span;
        // Over every second that starts at a frame's end and ends before the last.
        double lowest = typingFps;
        for (size_t first = 0, last = 0; first < frames.size(); ++first) {
            while (last < frames.size() && frames[last] - frames[first] <= std::chrono::seconds(1))
                ++last;
            if (last == frames.size())
                break;
            lowest = std::min(lowest, static_cast<double>(last - 1 - first));
        }
        std::printf("%s_fps_without_typing %.2f\n", name, idleFps);
        std::printf("%s_fps_while_typing %.2f\n", name, typingFps);
        std::printf("%s_fps_ratio %.2f\n", name, typingFps / idleFps);
        std::printf("%s_lowest_fps_in_a_second %.2f\n", name, lowest);
        std::printf("%s_lowest_fps_ratio %.2f\n", name, lowest / idleFps);
        std::printf("%s_typing_until_drawn_ms %.0f\n", name, span * 1000.0);
        std::printf("%s_longest_frame_ms %.2f\n", name, mLongestTurn);
        return true;
    }

private:
    std::unique_ptr<Zentrope> mApp;
    ZTEditorShaderStageView* mEditor = nullptr;
    v::GUITextArea* mArea = nullptr;
    GLFWwindow* mPlainWindow = nullptr;
    std::unique_ptr<zt::bench::Driver> mDriver;
    int mTag = 0;
    // The longest turn since the typing began.
    double mLongestTurn = 0.0;
};

} // namespace

int main(int argc, char** argv)
{
    // The application writes its settings, log and recovery project below HOME: keep them out of the real one.
    char home[] = "/tmp/zt-bench-home-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home, 1);
    const zt::bench::FreshMesaShaderCache cache;
    Bench bench;
    const bool tenKeysOnly = argc > 1 && std::string(argv[1]) == "tenkeys";
    const bool ok = bench.Start() &&
                    (tenKeysOnly || (bench.KeyRounds("small", 0, kSmallRounds) &&
                                     bench.KeyRounds("lines500", 500, kLargeRounds) && bench.Typing("typing10k", 10000))) &&
                    bench.TenKeys("tenkeys10k", 10000);
    bench.Stop();
    return ok ? 0 : 1;
}
