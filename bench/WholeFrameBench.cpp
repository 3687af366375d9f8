// One frame of the whole program, as a person sees it: the real root view with the editor showing the
// default shader, the control panel and the output view in a 1280 x 720 window on the OpenGL 3 back end,
// against a bare GLFW loop that draws the same fragment shader over a window of the same size, in the
// same run and alternating rounds. Then the memory an extra 1280 x 720 pass costs. One figure per line:
//   program_cpu_ms, bare_cpu_ms, cpu_ratio      process CPU time per frame (the driver's threads included),
//                                               medians of the rounds' means, and their ratio
//   program_wall_ms, bare_wall_ms               wall time per frame, the same way
//   program_fragments, bare_fragments,          fragment shader invocations per frame (pipeline statistics
//   fragment_ratio                              query), and their ratio
//   extra_pass_mb                               resident memory per added pass without depth test or history
//   extra_pass_depth_mb                         the same for a pass with the depth test on (a new pass's default)
// Run pinned and under an X server, e.g.
//   taskset -c 2,3 scripts/xvfb.sh build/release/bench/zt_bench_whole_frame
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "ui/ZTShellViews.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmUpFrames = 30;
constexpr int kRounds = 9;
constexpr int kFramesPerRound = 30;
constexpr int kExtraPasses = 4;

using Clock = std::chrono::steady_clock;

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

// The few driver entry points the bare loop and the statistics query need, looked up as any GL program
// would.
struct Driver {
    template <class F>
    static F Get(const char* name)
    {
        return reinterpret_cast<F>(glfwGetProcAddress(name));
    }

    unsigned (*createShader)(unsigned) = Get<unsigned (*)(unsigned)>("glCreateShader");
    void (*shaderSource)(unsigned, int, const char* const*, const int*) =
        Get<void (*)(unsigned, int, const char* const*, const int*)>("glShaderSource");
    void (*compileShader)(unsigned) = Get<void (*)(unsigned)>("glCompileShader");
    unsigned (*createProgram)() = Get<unsigned (*)()>("glCreateProgram");
    void (*attachShader)(unsigned, unsigned) = Get<void (*)(unsigned, unsigned)>("glAttachShader");
    void (*linkProgram)(unsigned) = Get<void (*)(unsigned)>("glLinkProgram");
    void (*getProgramiv)(unsigned, unsigned, int*) = Get<void (*)(unsigned, unsigned, int*)>("glGetProgramiv");
    void (*useProgram)(unsigned) = Get<void (*)(unsigned)>("glUseProgram");
    int (*getUniformLocation)(unsigned, const char*) = Get<int (*)(unsigned, const char*)>("glGetUniformLocation");
    void (*uniform1f)(int, float) = Get<void (*)(int, float)>("glUniform1f");
    void (*uniform2f)(int, float, float) = Get<void (*)(int, float, float)>("glUniform2f");
    void (*genVertexArrays)(int, unsigned*) = Get<void (*)(int, unsigned*)>("glGenVertexArrays");
    void (*bindVertexArray)(unsigned) = Get<void (*)(unsigned)>("glBindVertexArray");
    void (*viewport)(int, int, int, int) = Get<void (*)(int, int, int, int)>("glViewport");
    void (*drawArrays)(unsigned, int, int) = Get<void (*)(unsigned, int, int)>("glDrawArrays");
    void (*genQueries)(int, unsigned*) = Get<void (*)(int, unsigned*)>("glGenQueries");
    void (*beginQuery)(unsigned, unsigned) = Get<void (*)(unsigned, unsigned)>("glBeginQuery");
    void (*endQuery)(unsigned) = Get<void (*)(unsigned)>("glEndQuery");
    void (*getQueryObjectui64v)(unsigned, unsigned, uint64_t*) =
        Get<void (*)(unsigned, unsigned, uint64_t*)>("glGetQueryObjectui64v");

    static constexpr unsigned kFragmentShaderInvocations = 0x82F4;
    static constexpr unsigned kQueryResult = 0x8866;
};

// The default fragment shader's input block, filled for a full-window strip made from the vertex index.
const char* const kBareVertex = R"(#version 150
out VertexData {
    vec4 v_position;
    vec3 v_normal;
    vec2 v_texcoord;
} outData;
void main()
{
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    outData.v_position = vec4(p, 0.0, 1.0);
    outData.v_normal = vec3(0.0, 0.0, 1.0);
    outData.v_texcoord = 0.5 * p + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// A window of the program's size whose every frame draws the shader over it and is swapped.
class BareLoop {
public:
    bool Open(const std::string& fragment)
    {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        // As the program's windows: no depth or stencil buffer.
        glfwWindowHint(GLFW_DEPTH_BITS, 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        mWindow = glfwCreateWindow(kWidth, kHeight, "bare", nullptr, nullptr);
        if (!mWindow)
            return false;
        glfwMakeContextCurrent(mWindow);
        glfwSwapInterval(0);
        const Driver& gl = mDriver;
        const char* sources[2] = {kBareVertex, fragment.c_str()};
        const unsigned types[2] = {0x8B31, 0x8B30};
        mProgram = gl.createProgram();
        for (int i = 0; i < 2; ++i) {
            const unsigned shader = gl.createShader(types[i]);
            gl.shaderSource(shader, 1, &sources[i], nullptr);
            gl.compileShader(shader);
            gl.attachShader(mProgram, shader);
        }
        gl.linkProgram(mProgram);
        int linked = 0;
        gl.getProgramiv(mProgram, 0x8B82, &linked);
        if (!linked)
            return false;
        unsigned vertexArray = 0;
        gl.genVertexArrays(1, &vertexArray);
        gl.bindVertexArray(vertexArray);
        gl.useProgram(mProgram);
        const int resolution = gl.getUniformLocation(mProgram, "resolution");
        gl.uniform2f(resolution, static_cast<float>(kWidth), static_cast<float>(kHeight));
        mTime = gl.getUniformLocation(mProgram, "time");
        gl.genQueries(1, &mQuery);
        return true;
    }

    void Frame()
    {
        glfwPollEvents();
        glfwMakeContextCurrent(mWindow);
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(mWindow, &width, &height);
        mDriver.viewport(0, 0, width, height);
        mDriver.uniform1f(mTime, static_cast<float>(glfwGetTime()));
        mDriver.drawArrays(0x0005, 0, 4);
        glfwSwapBuffers(mWindow);
    }

    uint64_t CountFragments()
    {
        glfwMakeContextCurrent(mWindow);
        mDriver.beginQuery(Driver::kFragmentShaderInvocations, mQuery);
        Frame();
        glfwMakeContextCurrent(mWindow);
        mDriver.endQuery(Driver::kFragmentShaderInvocations);
        uint64_t count = 0;
        mDriver.getQueryObjectui64v(mQuery, Driver::kQueryResult, &count);
        return count;
    }

    ~BareLoop()
    {
        if (mWindow)
            glfwDestroyWindow(mWindow);
    }

private:
    Driver mDriver;
    GLFWwindow* mWindow = nullptr;
    unsigned mProgram = 0;
    unsigned mQuery = 0;
    int mTime = -1;
};

// The program's main loop turn: the update step, then the render step that draws and swaps.
void ProgramFrame(Zentrope& app)
{
    app.Update();
    app.Render();
}

uint64_t CountProgramFragments(Zentrope& app, const Driver& gl, unsigned query)
{
    v::RenderContext* context = app.GetMainDisplay()->mRenderContext;
    context->MakeCurrent();
    gl.beginQuery(Driver::kFragmentShaderInvocations, query);
    ProgramFrame(app);
    context->MakeCurrent();
    gl.endQuery(Driver::kFragmentShaderInvocations);
    uint64_t count = 0;
    gl.getQueryObjectui64v(query, Driver::kQueryResult, &count);
    return count;
}

template <class F>
void TimeFrames(F frame, std::vector<double>& cpu, std::vector<double>& wall)
{
    const double cpu0 = CpuMs();
    const double wall0 = WallMs();
    for (int i = 0; i < kFramesPerRound; ++i)
        frame();
    cpu.push_back((CpuMs() - cpu0) / kFramesPerRound);
    wall.push_back((WallMs() - wall0) / kFramesPerRound);
}

// Resident memory per pass added to the document, rendered until its textures exist.
double ExtraPassMb(Zentrope& app, bool depthTest)
{
    ZTDocument* document = app.GetCurrentDocument();
    for (int i = 0; i < kWarmUpFrames; ++i)
        ProgramFrame(app);
    const double before = ResidentMb();
    for (int i = 0; i < kExtraPasses; ++i) {
        document->AddRenderPass();
        auto* pass = dynamic_cast<ZTRenderPass*>(document->GetPasses().back());
        if (!pass)
            return 0.0;
        v::RenderState state = pass->GetRenderState();
        state.mDepthTest.enabled = depthTest;
        pass->SetRenderState(state);
    }
    for (int i = 0; i < kWarmUpFrames; ++i)
        ProgramFrame(app);
    return (ResidentMb() - before) / kExtraPasses;
}

} // namespace

int main()
{
    // The application writes its settings and log below HOME: keep them out of the real one.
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
    auto app = std::make_unique<Zentrope>();
    gZentrope = app.get();
    app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--general.update=false",
               "--general.ui.window.size.width=" + std::to_string(kWidth),
               "--general.ui.window.size.height=" + std::to_string(kHeight)});
    auto* editor = app->FindEditorStageView(app->GetCurrentDocument(), 0, 4);
    if (!editor) {
        std::fprintf(stderr, "no fragment editor\n");
        return 1;
    }
    BareLoop bare;
    if (!bare.Open(editor->GetText())) {
        std::fprintf(stderr, "the bare loop cannot draw the default shader\n");
        return 1;
    }
    const Driver gl;
    unsigned query = 0;
    app->GetMainDisplay()->mRenderContext->MakeCurrent();
    gl.genQueries(1, &query);

    for (int i = 0; i < kWarmUpFrames; ++i) {
        ProgramFrame(*app);
        bare.Frame();
    }
    std::vector<double> programCpu, programWall, bareCpu, bareWall;
    std::vector<double> programFragments, bareFragments;
    for (int round = 0; round < kRounds; ++round) {
        TimeFrames([&] { ProgramFrame(*app); }, programCpu, programWall);
        TimeFrames([&] { bare.Frame(); }, bareCpu, bareWall);
        programFragments.push_back(static_cast<double>(CountProgramFragments(*app, gl, query)));
        bareFragments.push_back(static_cast<double>(bare.CountFragments()));
    }
    const double programMs = Median(programCpu);
    const double bareMs = Median(bareCpu);
    const double programCount = Median(programFragments);
    const double bareCount = Median(bareFragments);
    std::printf("program_cpu_ms %.2f\n", programMs);
    std::printf("bare_cpu_ms %.2f\n", bareMs);
    std::printf("cpu_ratio %.2f\n", programMs / bareMs);
    std::printf("program_wall_ms %.2f\n", Median(programWall));
    std::printf("bare_wall_ms %.2f\n", Median(bareWall));
    std::printf("program_fragments %.0f\n", programCount);
    std::printf("bare_fragments %.0f\n", bareCount);
    std::printf("fragment_ratio %.2f\n", bareCount > 0.0 ? programCount / bareCount : 0.0);
    std::printf("extra_pass_mb %.1f\n", ExtraPassMb(*app, false));
    std::printf("extra_pass_depth_mb %.1f\n", ExtraPassMb(*app, true));
    std::fflush(stdout);

    app.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    std::filesystem::remove_all(home);
    return 0;
}
