// Cost of each stage of the shader pipeline for a small and a 500-line fragment shader: validation,
// GLSL to SPIR-V, SPIR-V to each back end's language, and the registry's cached lookup that a draw pays.
#include "v_Resource.h"
#include "v_SPIRVCross.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const char* const kSmall = R"(#version 450
layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 1) uniform Parameters { vec4 tint; float time; } fs_pcs;
void main()
{
    vec2 uv = v_texcoord * 2.0 - 1.0;
    fragColor = texture(texture0, v_texcoord) * fs_pcs.tint + vec4(abs(sin(fs_pcs.time + uv.x)), 0.0, 0.0, 1.0);
}
)";

// About 500 lines: many small functions chained into the colour.
std::string LargeShader()
{
    std::string text = "#version 450\n"
                       "layout(location = 0) in vec2 v_texcoord;\n"
                       "layout(location = 0) out vec4 fragColor;\n"
                       "layout(binding = 0) uniform sampler2D texture0;\n"
                       "layout(binding = 1) uniform Parameters { vec4 tint; float time; } fs_pcs;\n";
    const int functions = 80;
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        text += "vec3 f" + n + "(vec3 p)\n{\n";
        text += "    p = p * " + std::to_string(1.0 + i * 0.01) + " + vec3(" + n + ".0);\n";
        text += "    p.xy = mat2(cos(p.z), -sin(p.z), sin(p.z), cos(p.z)) * p.xy;\n";
        text += "    return fract(abs(p) * 0.5);\n}\n";
    }
    text += "void main()\n{\n    vec3 p = vec3(v_texcoord, fs_pcs.time);\n";
    for (int i = 0; i < functions; ++i)
        text += "    p = f" + std::to_string(i) + "(p);\n";
    text += "    fragColor = texture(texture0, p.xy) * fs_pcs.tint;\n}\n";
    return text;
}

const std::string& Source(int64_t size)
{
    static const std::string sSmall = kSmall;
    static const std::string sLarge = LargeShader();
    return size == 0 ? sSmall : sLarge;
}

// The first parse builds glslang's built-in symbol tables; that one-time cost is kept out of the figures.
const sc::SPIRVCross& Compiler()
{
    static const sc::SPIRVCross sCompiler;
    static const bool sWarm = [] {
        std::vector<uint32_t> words;
        std::string log;
        sCompiler.Validate(2, kSmall, log);
        return sCompiler.GLSLToSPV(2, kSmall, words, log);
    }();
    (void)sWarm;
    return sCompiler;
}

std::vector<uint32_t> Words(int64_t size)
{
    std::vector<uint32_t> words;
    std::string log;
    Compiler().GLSLToSPV(2, Source(size), words, log);
    return words;
}

void Validate(benchmark::State& state)
{
    const std::string& source = Source(state.range(0));
    const sc::SPIRVCross& compiler = Compiler();
    std::string log;
    for (auto _ : state) {
        if (!compiler.Validate(2, source, log)) {
            state.SkipWithError(log.c_str());
            break;
        }
    }
}

void GLSLToSPV(benchmark::State& state)
{
    const std::string& source = Source(state.range(0));
    const sc::SPIRVCross& compiler = Compiler();
    std::vector<uint32_t> words;
    std::string log;
    for (auto _ : state) {
        if (!compiler.GLSLToSPV(2, source, words, log)) {
            state.SkipWithError(log.c_str());
            break;
        }
    }
    state.counters["words"] = static_cast<double>(words.size());
}

void Translate(benchmark::State& state, const char* profile)
{
    const std::vector<uint32_t> words = Words(state.range(0));
    for (auto _ : state) {
        std::string text;
        std::string error;
        if (!Compiler().TryCompile(words, profile, false, 0, text, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}

// What every compile of the device pays once the translation is cached.
void CachedLookup(benchmark::State& state)
{
    v::Resources& resources = v::Resources::GetInstance();
    const std::string id = "bench.Shader.Fragment." + std::to_string(state.range(0));
    resources.CreateShaderResource(id, v::ShaderStage::FRAGMENT);
    resources.SetShaderSource(id, sc::SPIRVCross::SPVToBytes(Words(state.range(0))), "SPV");
    resources.GetShaderSource(id, "GL3");
    for (auto _ : state)
        benchmark::DoNotOptimize(resources.GetShaderSource(id, "GL3"));
    resources.RemoveResource(id);
}

// Argument 0: the small shader; 1: the 500-line one.
BENCHMARK(Validate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(GLSLToSPV)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Translate, GL2, "GL2")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Translate, GL3, "GL3")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Translate, ES2, "ES2")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Translate, ES3, "ES3")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
