// The driver's compile and link of the translated fragment shader (with a small vertex shader), compiled
// once per back end like the back ends themselves. Needs a display: run under scripts/xvfb.sh.
#include "ShaderBenchSources.h"
#include "v/gpu/gl/v_GL.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/assets/shaders/v_SPIRVCross.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;

namespace {

const char* const kVertex = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 0) out vec2 v_texcoord;
void main() { v_texcoord = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }
)";

// Makes this back end's device the default one (one default device exists at a time); null without a display.
v::RenderDevice* Device()
{
    static const bool sReady = glfwInit() == GLFW_TRUE && b::CheckAndRegisterRenderDevice(true);
    if (!sReady)
        return nullptr;
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (device && device->mRendererName != b::backend::KEY) {
        v::RenderDevice::DestroyDefaultRenderDevice();
        device = nullptr;
    }
    return device ? device : v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY);
}

// The text the registry would hand this device: its profile at its shading version.
std::string Translate(v::RenderDevice* device, int stage, const std::string& glsl, std::string& error)
{
    unsigned int version = 0;
    if (auto it = device->mProperties.find("shadingversion"); it != device->mProperties.end())
        version = it->second.convert<unsigned int>();
    sc::SPIRVCross compiler;
    std::vector<uint32_t> words;
    std::string text;
    if (!compiler.GLSLToSPV(stage, glsl, words, error))
        return {};
    compiler.TryCompile(words, b::backend::KEY, false, static_cast<int>(version), text, error);
    return text;
}

v::glc::GLuint CompileShader(v::glc::GLenum type, const std::string& text)
{
    using namespace v::glc;
    const GLuint shader = b::glCreateShader(type);
    const char* source = text.c_str();
    b::glShaderSource(shader, 1, &source, nullptr);
    b::glCompileShader(shader);
    return shader;
}

void DriverCompile(benchmark::State& state)
{
    using namespace v::glc;
    v::RenderDevice* device = Device();
    if (!device) {
        state.SkipWithError("no render device (no display?)");
        return;
    }
    std::string error;
    const std::string vertexText = Translate(device, 1, kVertex, error);
    const std::string fragmentText = Translate(device, 2, zt::bench::Shader(state.range(0)), error);
    if (vertexText.empty() || fragmentText.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexText);
    // Counts across the benchmark's calls and repetitions, which run this function again.
    static long serial = 0;
    for (auto _ : state) {
        // A text the driver has not seen: its shader cache would otherwise answer instead of the compiler.
        const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentText + "\n// " + std::to_string(++serial) + "\n");
        const GLuint program = b::glCreateProgram();
        b::glAttachShader(program, vertex);
        b::glAttachShader(program, fragment);
        b::glLinkProgram(program);
        GLint linked = 0;
        b::glGetProgramiv(program, GL_LINK_STATUS, &linked);
        b::glDeleteProgram(program);
        b::glDeleteShader(fragment);
        if (!linked) {
            state.SkipWithError("the driver refused the translated shaders");
            break;
        }
    }
    b::glDeleteShader(vertex);
}

BENCHMARK(DriverCompile)->Name(std::string("DriverCompileLink/") + b::backend::KEY)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
