// Cost of each stage of the shader pipeline for a small and a 500-line fragment shader: validation,
// GLSL to SPIR-V, SPIR-V to each back end's language, and the registry's cached lookup that a draw pays.
// The driver's compile of each back end is timed in DriverCompileBench.cpp, linked into this program.
#include "ShaderBenchSources.h"
#include "bench/MesaShaderCache.h"
#include "v/assets/resources/v_Resources.h"
#include "v/assets/shaders/v_SPIRVCross.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The first parse builds glslang's built-in symbol tables; that one-time cost is kept out of the figures.
const sc::SPIRVCross& Compiler()
{
    static const sc::SPIRVCross sCompiler;
    static const bool sWarm = [] {
        std::vector<uint32_t> words;
        std::string log;
        sCompiler.Validate(2, zt::bench::SmallShader(), log);
        return sCompiler.GLSLToSPV(2, zt::bench::SmallShader(), words, log);
    }();
    (void)sWarm;
    return sCompiler;
}

std::vector<uint32_t> Words(int64_t size)
{
    std::vector<uint32_t> words;
    std::string log;
    Compiler().GLSLToSPV(2, zt::bench::Shader(size), words, log);
    return words;
}

void Validate(benchmark::State& state)
{
    const std::string& source = zt::bench::Shader(state.range(0));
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
    const std::string& source = zt::bench::Shader(state.range(0));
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

int main(int argc, char** argv)
{
    // Before the driver benchmarks open their first context.
    const zt::bench::FreshMesaShaderCache cache;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
