// Computing a 512 x 512 fractal Perlin noise image (FBM, three octaves) on the processor, as the noise
// parameter does inside a setter: the generator's samples alone, and the whole recomputation with the
// mapping onto bytes. Reported in milliseconds.
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterNoise.h"
#include "parameters/noise/ZTNoiseGenerator.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSide = 512;
constexpr float kFrequency = 0.02f;

void FractalPerlinSamples(benchmark::State& state)
{
    ZTNoiseGenerator generator;
    generator.mNoiseType = ZTNoiseGenerator::NoiseType::PerlinFractal;
    generator.mFrequency = kFrequency;
    std::vector<float> samples(static_cast<size_t>(kSide) * kSide);
    for (auto _ : state) {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                samples[static_cast<size_t>(r) * kSide + c] = generator.Sample(static_cast<float>(c), static_cast<float>(r));
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FractalPerlinSamples)->Unit(benchmark::kMillisecond);

void FractalPerlinTexture(benchmark::State& state)
{
    std::unique_ptr<ZTParameter> made = ZTParameter::Create(ZTParameter::NOISE, "Noise", "noise1", nullptr, nullptr);
    auto* noise = static_cast<ZTParameterNoise*>(made.get());
    noise->SetResolution(kSide, kSide);
    noise->SetNoiseType(static_cast<int32_t>(ZTNoiseGenerator::NoiseType::PerlinFractal));
    noise->SetFrequency(kFrequency);
    bool invert = false;
    for (auto _ : state) {
        // Any changed setting recomputes the whole image; the invert flag changes nothing else.
        invert = !invert;
        noise->SetInvert(invert);
        benchmark::DoNotOptimize(noise->GetPixels().data());
    }
}
BENCHMARK(FractalPerlinTexture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
