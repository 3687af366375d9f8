// The compile worker's estimate of a frame against the frame measured: for a few passes (the loop a person
// may type that would hold each frame for minutes, and the first pass of a few examples), the estimate the
// worker's test draw gives on the OpenGL 3 back end, and the time the driver takes to draw the whole target with
// the same program and inputs (clocks and parameters at 0, no textures), the least of a few draws after a
// first one, in a context of its own. Run it as a person runs the program, llvmpipe with its threads:
//   taskset -c 2,3 scripts/xvfb.sh build/release/bench/zt_bench_test_draw_estimate
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "app/ZTShaderCompiler.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "ui/ZTRootView.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"

#include "bench/FrameTiming.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using zt::bench::Clock;
using zt::bench::Ms;

// Timed draws for a pass the worker accepts. Time adds an untimed one before them, so 3 here means
// four draws in all.
constexpr int kDraws = 3;

// The sum ends up in the colour, so the loop is not dead code a driver may drop. The text reads no
// inputs or uniforms, which lets main pair it with the vertex text and target of another pass.
const char* const kLoop = "#version 150\nout vec4 fragColor;\nvoid main() { float s = 0.0; for (int i = 0; i < 200000000; "
                          "i++) { s += sin(float(i) * 0.001); } fragColor = vec4(s, 0.0, 0.0, 1.0); }\n";

// A pass as the worker and the driver draw it: its vertex and fragment texts, its target.
struct Pass {
    // Only labels the output.
    std::string name;
    std::string vertex;
    std::string fragment;
    // Stays 0, like the height, when FirstPass finds no render pass; main skips such an entry.
    int32_t width = 0;
    int32_t height = 0;
    // True for an RGBA32F target. Estimate and Time both treat any other format as 8 bits a
    // channel, so the two figures are for the same kind of target.
    bool floats = true;
};

// The whole target drawn with the pass's program in a plain context, as the renderer draws it: the full-target
// quad through the identity matrix, "resolution" the target's size.
class PlainDraw {
public:
    // The address comes back untyped and is cast to whatever F the caller names, so F has to match
    // the GL function's real signature. The lookup needs a current context.
    template <class F>
    static F Get(const char* name)
    {
        return reinterpret_cast<F>(glfwGetProcAddress(name));
    }

    // The least time of a few draws after the first, in milliseconds; negative when the program does not link.
    double Time(const Pass& pass, int draws) const
    {
        // Linking comes before any other object is made, so the early return leaves nothing to
        // delete.
        const unsigned program = Link(pass);
        if (!program)
            return -1.0;
        unsigned texture = 0;
        unsigned framebuffer = 0;
        genTextures(1, &texture);
        bindTexture(0x0DE1, texture);
        // The null pointer reserves storage without filling it. Internal format and component type
        // both follow pass.floats and have to change together.
        texImage2D(0x0DE1, 0, pass.floats ? 0x8814 : 0x8058, pass.width, pass.height, 0, 0x1908,
                   pass.floats ? 0x1406 : 0x1401, nullptr);
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(0x8D40, framebuffer);
        framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, texture, 0);
        // Two triangles, six vertices of seven floats: position x and y, normal x, y and z, then
        // texture coordinates. The last row is the corner at (1, 1) with normal (0, 0, 1) and
        // texture coordinates (1, 1).
        static constexpr float kQuad[6][7] = {
            {-1, -1, 0, 0, 1, 0, 0}, {1, -1, 0, 0, 1, 1, 0}, {-1, 1, 0, 0, 1, 0, 1},
            {-1, 1, 0, 0, 1, 0, 1},  {1, -1, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 1, 1, 1},
        };
        unsigned vertexArray = 0;
        unsigned buffer = 0;
        // A core profile context, which main asks for, has no default vertex array, so one must be
        // bound before attributes can be set.
        genVertexArrays(1, &vertexArray);
        bindVertexArray(vertexArray);
        genBuffers(1, &buffer);
        bindBuffer(0x8892, buffer);
        bufferData(0x8892, sizeof(kQuad), kQuad, 0x88E4);
        useProgram(program);
        const char* names[] = {"a_position", "a_normal", "a_texcoord"};
        const int sizes[] = {2, 3, 2};
        // Each offset is the sum of the sizes before it: 0, 2, then 2 + 3 = 5 floats. With 4-byte
        // floats that is 0, 8 and 20 bytes in a row of 28, so the sizes, the offsets and the
        // columns of kQuad change together.
        const size_t offsets[] = {0, 2 * sizeof(float), 5 * sizeof(float)};
        for (int i = 0; i < 3; ++i) {
            // The location is negative when the linked program does not use the attribute, which
            // is normal for a shader that ignores the normal, say; it is then skipped.
            const int location = getAttribLocation(program, names[i]);
            if (location < 0)
                continue;
            enableVertexAttribArray(static_cast<unsigned>(location));
            // With a buffer bound, the last argument is a byte offset into it and not an address,
            // so the quad's buffer must still be bound here.
            vertexAttribPointer(static_cast<unsigned>(location), sizes[i], 0x1406, 0, sizeof(kQuad[0]),
                                reinterpret_cast<const void*>(offsets[i]));
        }
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Uniforms are set on the program in use, hence useProgram above. Those not set here keep
        // the value linking gave them, which is zero unless the shader text states another.
        if (const int mvp = getUniformLocation(program, "mvp"); mvp >= 0)
            uniformMatrix4fv(mvp, 1, 0, kIdentity);
        if (const int resolution = getUniformLocation(program, "resolution"); resolution >= 0)
            uniform2f(resolution, static_cast<float>(pass.width), static_cast<float>(pass.height));
        // A new context's viewport has the size of its window, 64 by 64 here, so without this call
        // the quad would not cover the pass's target.
        viewport(0, 0, pass.width, pass.height);
        // Negative stands for nothing timed yet, so the first timed draw always replaces it. Timed
        // draws of 12, 9 and 10 ms leave 12, then 9, then 9.
        double least = -1.0;
        // The <= makes draws + 1 turns; turn 0 is the one not counted.
        for (int draw = 0; draw <= draws; ++draw) {
            const Clock::time_point start = Clock::now();
            drawArrays(0x0004, 0, 6);
            // drawArrays may return before the drawing is done. Waiting here puts the whole frame
            // inside the measured span and keeps one draw from running into the next.
            finish();
            const double time = Ms(Clock::now() - start);
            // The first draw is the one the driver gets the program ready at.
            if (draw > 0)
                least = least < 0.0 ? time : std::min(least, time);
        }
        // The same context serves each pass in turn, so everything made above is released here. A
        // program still in use would only be marked for deletion, so it is put out of use first.
        useProgram(0);
        deleteProgram(program);
        deleteBuffers(1, &buffer);
        deleteVertexArrays(1, &vertexArray);
        bindFramebuffer(0x8D40, 0);
        deleteFramebuffers(1, &framebuffer);
        deleteTextures(1, &texture);
        return least;
    }

private:
    // Returns the program, or 0 on failure, which GL does not use as a program name. Compile
    // errors are not asked for separately: a shader that failed to compile makes the link fail.
    unsigned Link(const Pass& pass) const
    {
        const unsigned program = createProgram();
        for (const auto& [type, text] : {std::pair<unsigned, const std::string*>{0x8B31, &pass.vertex}, {0x8B30, &pass.fragment}}) {
            const unsigned shader = createShader(type);
            const char* source = text->c_str();
            shaderSource(shader, 1, &source, nullptr);
            compileShader(shader);
            attachShader(program, shader);
            // An attached shader is only marked here; it goes when the program it is attached to
            // is deleted, so neither path below has to track shaders.
            deleteShader(shader);
        }
        linkProgram(program);
        int linked = 0;
        getProgramiv(program, 0x8B82, &linked);
        if (linked)
            return program;
        deleteProgram(program);
        return 0;
    }

    using Fn0 = void (*)();
    // These pointers are filled in when a PlainDraw is constructed, so the context to be timed
    // must already be current then. The compiler checks that a member's type and its template
    // argument agree, but not that either fits the name in the string.
    unsigned (*createShader)(unsigned) = Get<unsigned (*)(unsigned)>("glCreateShader");
    void (*shaderSource)(unsigned, int, const char* const*, const int*) =
        Get<void (*)(unsigned, int, const char* const*, const int*)>("glShaderSource");
    void (*compileShader)(unsigned) = Get<void (*)(unsigned)>("glCompileShader");
    void (*deleteShader)(unsigned) = Get<void (*)(unsigned)>("glDeleteShader");
    unsigned (*createProgram)() = Get<unsigned (*)()>("glCreateProgram");
    void (*attachShader)(unsigned, unsigned) = Get<void (*)(unsigned, unsigned)>("glAttachShader");
    void (*linkProgram)(unsigned) = Get<void (*)(unsigned)>("glLinkProgram");
    void (*getProgramiv)(unsigned, unsigned, int*) = Get<void (*)(unsigned, unsigned, int*)>("glGetProgramiv");
    void (*deleteProgram)(unsigned) = Get<void (*)(unsigned)>("glDeleteProgram");
    void (*useProgram)(unsigned) = Get<void (*)(unsigned)>("glUseProgram");
    void (*genTextures)(int, unsigned*) = Get<void (*)(int, unsigned*)>("glGenTextures");
    void (*bindTexture)(unsigned, unsigned) = Get<void (*)(unsigned, unsigned)>("glBindTexture");
    void (*texImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*) =
        Get<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*)>("glTexImage2D");
    void (*deleteTextures)(int, const unsigned*) = Get<void (*)(int, const unsigned*)>("glDeleteTextures");
    void (*genFramebuffers)(int, unsigned*) = Get<void (*)(int, unsigned*)>("glGenFramebuffers");
    void (*bindFramebuffer)(unsigned, unsigned) = Get<void (*)(unsigned, unsigned)>("glBindFramebuffer");
    void (*framebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int) =
        Get<void (*)(unsigned, unsigned, unsigned, unsigned, int)>("glFramebufferTexture2D");
    void (*deleteFramebuffers)(int, const unsigned*) = Get<void (*)(int, const unsigned*)>("glDeleteFramebuffers");
    void (*genVertexArrays)(int, unsigned*) = Get<void (*)(int, unsigned*)>("glGenVertexArrays");
    void (*bindVertexArray)(unsigned) = Get<void (*)(unsigned)>("glBindVertexArray");
    void (*deleteVertexArrays)(int, const unsigned*) = Get<void (*)(int, const unsigned*)>("glDeleteVertexArrays");
    void (*genBuffers)(int, unsigned*) = Get<void (*)(int, unsigned*)>("glGenBuffers");
    void (*bindBuffer)(unsigned, unsigned) = Get<void (*)(unsigned, unsigned)>("glBindBuffer");
    void (*bufferData)(unsigned, ptrdiff_t, const void*, unsigned) =
        Get<void (*)(unsigned, ptrdiff_t, const void*, unsigned)>("glBufferData");
    void (*deleteBuffers)(int, const unsigned*) = Get<void (*)(int, const unsigned*)>("glDeleteBuffers");
    int (*getAttribLocation)(unsigned, const char*) = Get<int (*)(unsigned, const char*)>("glGetAttribLocation");
    void (*enableVertexAttribArray)(unsigned) = Get<void (*)(unsigned)>("glEnableVertexAttribArray");
    void (*vertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*) =
        Get<void (*)(unsigned, int, unsigned, unsigned char, int, const void*)>("glVertexAttribPointer");
    int (*getUniformLocation)(unsigned, const char*) = Get<int (*)(unsigned, const char*)>("glGetUniformLocation");
    void (*uniformMatrix4fv)(int, int, unsigned char, const float*) =
        Get<void (*)(int, int, unsigned char, const float*)>("glUniformMatrix4fv");
    void (*uniform2f)(int, float, float) = Get<void (*)(int, float, float)>("glUniform2f");
    void (*viewport)(int, int, int, int) = Get<void (*)(int, int, int, int)>("glViewport");
    void (*drawArrays)(unsigned, int, int) = Get<void (*)(unsigned, int, int)>("glDrawArrays");
    void (*finish)() = Get<Fn0>("glFinish");
};

// The first pass of the document that is open, as the device draws it.
Pass FirstPass(Zentrope& app, const std::string& name)
{
    Pass pass;
    pass.name = name;
    // The cast gives null when the first pass is of another kind. The Pass then goes back with
    // only its name set, and main recognises it by its zero width.
    auto* render = dynamic_cast<ZTRenderPass*>(app.GetCurrentDocument()->GetPasses()[0]);
    if (!render)
        return pass;
    // Gives an empty text when the stage, its shader or the shader's resource is absent, so the
    // caller tests one thing instead of three.
    const auto text = [&](uint64_t slot) {
        const ZTShaderStage* stage = render->GetShaderStage(slot);
        const v::Shader* shader = stage ? stage->GetShader() : nullptr;
        return shader && shader->mShaderResource ? shader->mShaderResource->GetSource("") : std::string();
    };
    // Slots 0 and 4 hold the vertex and fragment stages; Estimate fills mStages at the same two
    // indexes.
    pass.vertex = text(0);
    pass.fragment = text(4);
    pass.width = static_cast<int32_t>(render->GetRenderTargetWidth());
    pass.height = static_cast<int32_t>(render->GetRenderTargetHeight());
    pass.floats = render->mColorFormat == v::TextureFormat::RGBA32F;
    return pass;
}

// The worker's estimate of a frame of the pass, in milliseconds, and whether it refused the program.
double Estimate(v::RenderDevice& device, const Pass& pass, bool& refused)
{
    // The compiler lives for this one call and gets a single job, so the first result to arrive
    // must be this pass's and the key is not compared.
    ZTShaderCompiler compiler(device.CreateShaderCompileContext());
    ZTShaderCompiler::Job job;
    job.mKey = 1;
    job.mStages[0] = {true, true, pass.vertex, nullptr};
    job.mStages[4] = {true, true, pass.fragment, nullptr};
    job.mTargetWidth = pass.width;
    job.mTargetHeight = pass.height;
    job.mTargetFormat = pass.floats ? v::TextureFormat::RGBA32F : v::TextureFormat::RGBA8;
    compiler.Submit(std::move(job));
    std::vector<ZTShaderCompiler::Result> results;
    // The result is made on the worker's side, so it is polled for with a short sleep between
    // tries. The loop ends only when a result has come.
    while (results.empty()) {
        results = compiler.TakeResults();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    refused = results[0].mTooSlow;
    // A failed link is reported but does not stop the run. It goes to stderr, which keeps stdout
    // to the lines of figures; index 4 is the fragment stage's log.
    if (!results[0].mLinked)
        std::fprintf(stderr, "%s: %s%s\n", pass.name.c_str(), results[0].mLinkLog.c_str(), results[0].mLogs[4].c_str());
    return Ms(results[0].mFrameEstimate);
}

} // namespace

int main(int argc, char** argv)
{
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "no GL3 back end (no display?)\n");
        return 1;
    }
    ZTRootView::Install();
    auto app = std::make_unique<Zentrope>();
    gZentrope = app.get();
    app->Init({"zentrope", "--general.renderer=GL3", "--general.audio.enable=false", "--general.ui.window.size.width=1280",
               "--general.ui.window.size.height=720"});
    std::vector<std::string> examples = {"SB - Julia Set.ztproj", "SB - Domain Warp.ztproj", "LC - Water Caustics.ztproj"};
    // Names given on the command line replace the built-in examples; the loop pass is measured
    // either way.
    if (argc > 1)
        examples.assign(argv + 1, argv + argc);

    std::vector<Pass> passes;
    // Uses the document open after Init for its vertex text and target size only; the fragment
    // text is replaced on the next line.
    Pass loop = FirstPass(*app, "issue_loop");
    loop.fragment = kLoop;
    passes.push_back(loop);
    for (const std::string& example : examples) {
        app->GetNotificationCenter()->PostNotification(new ZTStockMenuNotification(example));
        // The notification only asks for the example. These turns of the program's loop give it
        // time to open and set up its passes before FirstPass reads them.
        for (int turn = 0; turn < 5; ++turn) {
            app->Update();
            app->Render();
        }
        passes.push_back(FirstPass(*app, example));
    }

    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    // GLFW hints persist between windows, so any set for the program's own window are cleared
    // first.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // The last null means no objects are shared with another context, so Time has to build its own
    // program and target here.
    GLFWwindow* plain = glfwCreateWindow(64, 64, "plain", nullptr, nullptr);
    for (const Pass& pass : passes) {
        // The loop pass has its fragment text even when FirstPass found nothing, so the width is
        // what catches it; the others are caught by either test.
        if (pass.fragment.empty() || pass.width <= 0) {
            std::fprintf(stderr, "%s: no render pass\n", pass.name.c_str());
            continue;
        }
        bool refused = false;
        const double estimate = Estimate(*device, pass, refused);
        glfwMakeContextCurrent(plain);
        // Constructed after the context switch because its members look up their functions at
        // once.
        const PlainDraw draw;
        // A frame of the loop takes many seconds: it is drawn once after its first.
        const double measured = draw.Time(pass, refused ? 1 : kDraws);
        // Time left the plain context current. The program's own comes back before the next
        // Estimate and before the program is torn down.
        app->GetMainDisplay()->mRenderContext->MakeCurrent();
        // A ratio of 1 is an exact estimate: 30 ms estimated against 20 ms measured prints 1.50,
        // too high by half. If the program did not link in the plain context, measured is -1 and
        // the ratio comes out negative.
        std::printf("%s %dx%d: estimate_ms %.1f measured_ms %.1f ratio %.2f%s\n", pass.name.c_str(), pass.width,
                    pass.height, estimate, measured, estimate / measured, refused ? " refused" : "");
        // A slow pass can hold the run for a long time, so each finished line is pushed out at
        // once, even into a pipe.
        std::fflush(stdout);
    }
    glfwDestroyWindow(plain);
    // The program is destroyed before the default device it was drawing with, and gZentrope, which
    // only borrows the object, is cleared once it is gone.
    app.reset();
    gZentrope = nullptr;
    v::RenderDevice::DestroyDefaultRenderDevice();
    return 0;
}
