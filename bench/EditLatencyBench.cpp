// Time from one keystroke in the fragment editor to the first frame that shows it (immediate
// evaluation: the same frame compiles, stores and draws), against a plain compile and link of the same
// text through the driver, in the same run. Needs a display: run under scripts/xvfb.sh.
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/editor/v_GUITextArea.h"

#include <GLFW/glfw3.h>
#include <Poco/Buffer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 40;
constexpr int kMaxFrames = 5;

// The few driver entry points of the plain compile, looked up like any GL program would.
struct Driver {
    using CreateShader = unsigned (*)(unsigned);
    using ShaderSource = void (*)(unsigned, int, const char* const*, const int*);
    using CompileShader = void (*)(unsigned);
    using CreateProgram = unsigned (*)();
    using AttachShader = void (*)(unsigned, unsigned);
    using LinkProgram = void (*)(unsigned);
    using GetProgramiv = void (*)(unsigned, unsigned, int*);
    using DeleteShader = void (*)(unsigned);
    using DeleteProgram = void (*)(unsigned);
    using Finish = void (*)();
    using UseProgram = void (*)(unsigned);
    using GenVertexArrays = void (*)(int, unsigned*);
    using BindVertexArray = void (*)(unsigned);
    using DeleteVertexArrays = void (*)(int, const unsigned*);
    using DrawArrays = void (*)(unsigned, int, int);

    template <class F>
    static F Get(const char* name)
    {
        return reinterpret_cast<F>(glfwGetProcAddress(name));
    }

    CreateShader createShader = Get<CreateShader>("glCreateShader");
    ShaderSource shaderSource = Get<ShaderSource>("glShaderSource");
    CompileShader compileShader = Get<CompileShader>("glCompileShader");
    CreateProgram createProgram = Get<CreateProgram>("glCreateProgram");
    AttachShader attachShader = Get<AttachShader>("glAttachShader");
    LinkProgram linkProgram = Get<LinkProgram>("glLinkProgram");
    GetProgramiv getProgramiv = Get<GetProgramiv>("glGetProgramiv");
    DeleteShader deleteShader = Get<DeleteShader>("glDeleteShader");
    DeleteProgram deleteProgram = Get<DeleteProgram>("glDeleteProgram");
    Finish finish = Get<Finish>("glFinish");
    UseProgram useProgram = Get<UseProgram>("glUseProgram");
    GenVertexArrays genVertexArrays = Get<GenVertexArrays>("glGenVertexArrays");
    BindVertexArray bindVertexArray = Get<BindVertexArray>("glBindVertexArray");
    DeleteVertexArrays deleteVertexArrays = Get<DeleteVertexArrays>("glDeleteVertexArrays");
    DrawArrays drawArrays = Get<DrawArrays>("glDrawArrays");

    unsigned Shader(unsigned type, const std::string& text) const
    {
        const unsigned shader = createShader(type);
        const char* source = text.c_str();
        shaderSource(shader, 1, &source, nullptr);
        compileShader(shader);
        return shader;
    }

    // Compile and link with a minimal vertex shader, then one point drawn with it: a driver may leave
    // the machine code of a program to its first draw. True when it linked.
    bool CompileAndLink(const std::string& fragment) const
    {
        static const std::string kVertex = "#version 150\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }\n";
        const unsigned vertex = Shader(0x8B31, kVertex);
        const unsigned pixel = Shader(0x8B30, fragment);
        const unsigned program = createProgram();
        attachShader(program, vertex);
        attachShader(program, pixel);
        linkProgram(program);
        int linked = 0;
        getProgramiv(program, 0x8B82, &linked);
        unsigned vertexArray = 0;
        genVertexArrays(1, &vertexArray);
        bindVertexArray(vertexArray);
        useProgram(program);
        drawArrays(0x0000, 0, 1);
        finish();
        useProgram(0);
        bindVertexArray(0);
        deleteVertexArrays(1, &vertexArray);
        deleteProgram(program);
        deleteShader(vertex);
        deleteShader(pixel);
        return linked != 0;
    }
};

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int RedAtCentre(Zentrope& app)
{
    v::RenderContext* context = app.GetMainDisplay()->mRenderContext;
    context->MakeCurrent();
    v::Texture2D* master = app.GetCurrentDocument()->GetMasterTexture();
    std::unique_ptr<Poco::Buffer<char>> pixels(context->ReadTexture(master->mResource.Get()));
    if (!pixels)
        return -1;
    const size_t at = (size_t(master->GetHeight() / 2) * master->GetWidth() + master->GetWidth() / 2) * 4;
    return static_cast<unsigned char>((*pixels)[at]);
}

} // namespace

int main()
{
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "no GL3 back end (no display?)\n");
        return 1;
    }
    ZTRootView::Install();
    auto app = std::make_unique<Zentrope>();
    gZentrope = app.get();
    app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--shader.eval=1"});
    auto* editor = app->FindEditorStageView(app->GetCurrentDocument(), 0, 4);
    if (!editor) {
        std::fprintf(stderr, "no fragment editor\n");
        return 1;
    }
    v::GUITextArea* area = editor->GetTextArea();
    // The plain compile runs in a context of its own, so the program's GL state stays as it keeps it.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* plainWindow = glfwCreateWindow(64, 64, "plain", nullptr, nullptr);
    if (!plainWindow) {
        std::fprintf(stderr, "no context for the plain compile\n");
        return 1;
    }
    glfwMakeContextCurrent(plainWindow);
    const Driver driver;

    // The first turns compile every stage the new editors hold.
    for (int turn = 0; turn < 2; ++turn) {
        app->Update();
        app->Render();
    }
    int frames = 0;
    std::vector<double> edits;
    std::vector<double> plain;
    std::vector<double> idle;
    for (int round = 0; round < kRounds; ++round) {
        // A text no earlier round used, so that no cache along the way answers for the driver.
        const std::string text = "#version 150\n// round " + std::to_string(round) +
                                 "\nout vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
        editor->SetText(text);
        for (int turn = 0; turn < 2; ++turn) {
            app->Update();
            app->Render();
        }
        if (const int red = RedAtCentre(*app); red != 0) {
            std::fprintf(stderr, "round %d: the new text does not show (%d, changed %d, log '%s')\n", round, red,
                         int(editor->IsChanged()), static_cast<ZTEditorShaderStageTextView*>(editor)->GetMessageArea()->GetText().c_str());
            return 1;
        }
        area->SetCursorPosition(area->GetPosFromOffset(text.find("vec4(") + 5), false);

        // A frame without an edit, for the frame's own share.
        app->Update();
        const Clock::time_point idleStart = Clock::now();
        app->Render();
        RedAtCentre(*app);
        idle.push_back(Milliseconds(Clock::now() - idleStart));

        // The keystroke "1" makes the red "10.0": frames until the first that shows it.
        const Clock::time_point start = Clock::now();
        area->OnTextInput("1");
        int red = 0;
        for (int frame = 1; frame <= kMaxFrames && red != 255; ++frame) {
            // Main-loop turns: the update step before every frame.
            if (frame > 1)
                app->Update();
            app->Render();
            red = RedAtCentre(*app);
            frames = std::max(frames, frame);
        }
        edits.push_back(Milliseconds(Clock::now() - start));
        if (red != 255) {
            std::fprintf(stderr, "round %d: the frame after the key does not show it\n", round);
            return 1;
        }

        glfwMakeContextCurrent(plainWindow);
        const Clock::time_point driverStart = Clock::now();
        if (!driver.CompileAndLink(editor->GetText())) {
            std::fprintf(stderr, "round %d: the driver refuses the text\n", round);
            return 1;
        }
        app->GetMainDisplay()->mRenderContext->MakeCurrent();
        plain.push_back(Milliseconds(Clock::now() - driverStart));
    }
    const double edit = Median(edits);
    const double compile = Median(plain);
    std::printf("keystroke_to_frame_ms %.2f\n", edit);
    const double frame = Median(idle);
    std::printf("driver_compile_link_draw_ms %.2f\n", compile);
    std::printf("frame_without_edit_ms %.2f\n", frame);
    std::printf("frames_until_shown %d\n", frames);
    std::printf("ratio_to_driver %.2f\n", edit / compile);
    // What the edit adds to a frame that is drawn anyway, against the driver's own work on the text.
    std::printf("ratio_added_to_driver %.2f\n", (edit - frame) / compile);
    glfwDestroyWindow(plainWindow);
    app.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    return 0;
}
