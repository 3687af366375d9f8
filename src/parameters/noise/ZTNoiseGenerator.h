#pragma once

#include <array>
#include <cstdint>

// Seedable coherent noise (value, gradient, simplex, cubic, cellular, white) in 2D, 3D and 4D, with
// fractal sums and coordinate warping. Plain maths on 32-bit floats; integer hashes wrap modulo 2^32.
// No locking: sampling only reads, so it may run on several threads while nobody writes a setting.
class ZTNoiseGenerator {
public:
    enum class NoiseType : int32_t {
        Value = 0,
        ValueFractal = 1,
        Perlin = 2,
        PerlinFractal = 3,
        Simplex = 4,
        SimplexFractal = 5,
        Cellular = 6,
        White = 7,
        Cubic = 8,
        CubicFractal = 9,
    };
    enum class Interpolation : int32_t { Linear = 0, Hermite = 1, Quintic = 2 };
    enum class FractalType : int32_t { FBM = 0, Billow = 1, RigidMulti = 2 };
    enum class CellularDistanceFunction : int32_t { Euclidean = 0, Manhattan = 1, Natural = 2 };
    enum class CellularReturnType : int32_t {
        CellValue = 0,
        Distance = 1,
        Distance2 = 2,
        Distance2Add = 3,
        Distance2Sub = 4,
        Distance2Mul = 5,
        Distance2Div = 6,
    };

    static constexpr int32_t NOISE_TYPE_COUNT = 10;
    static constexpr int32_t INTERPOLATION_COUNT = 3;
    static constexpr int32_t FRACTAL_TYPE_COUNT = 3;
    static constexpr int32_t CELLULAR_DISTANCE_FUNCTION_COUNT = 3;
    static constexpr int32_t CELLULAR_RETURN_TYPE_COUNT = 7;
    static constexpr int32_t DEFAULT_SEED = 1337;

    // What the views show for each code.
    static const std::array<const char*, NOISE_TYPE_COUNT> NoiseTypeNames;
    static const std::array<const char*, INTERPOLATION_COUNT> InterpolationNames;
    static const std::array<const char*, FRACTAL_TYPE_COUNT> FractalTypeNames;
    static const std::array<const char*, CELLULAR_DISTANCE_FUNCTION_COUNT> CellularDistanceFunctionNames;
    static const std::array<const char*, CELLULAR_RETURN_TYPE_COUNT> CellularReturnTypeNames;

    ZTNoiseGenerator();

    // Rebuilds the permutation tables from the seed alone.
    void Reseed(int32_t seed);
    // Call after writing octaves or gain.
    void UpdateFractalBounding();
    // Sorted and clamped to the four kept distances.
    void SetCellularDistanceIndices(int32_t first, int32_t second);

    int32_t GetSeed() const { return mSeed; }
    const std::array<uint8_t, 512>& GetPermutation() const { return mPermutation; }
    int32_t GetCellularDistanceIndex0() const { return mCellularDistanceIndex0; }
    int32_t GetCellularDistanceIndex1() const { return mCellularDistanceIndex1; }

    // The current noise type at the point times the frequency; 0 for an unknown type.
    float Sample(float x, float y) const;
    float Sample3D(float x, float y, float z) const;
    float SampleSimplex4D(float x, float y, float z, float w) const;

    // Hashes of the coordinates as given, without the frequency.
    float SampleWhite(float x, float y) const;
    float SampleWhite(float x, float y, float z) const;
    float SampleWhite(float x, float y, float z, float w) const;
    float SampleWhiteInt(int32_t x, int32_t y) const;
    float SampleWhiteInt(int32_t x, int32_t y, int32_t z) const;
    float SampleWhiteInt(int32_t x, int32_t y, int32_t z, int32_t w) const;

    // One family whatever the noise type, at the point times the frequency.
    float SampleValue(float x, float y) const;
    float SampleValue(float x, float y, float z) const;
    float SamplePerlin(float x, float y) const;
    float SamplePerlin(float x, float y, float z) const;
    float SampleSimplex(float x, float y) const;
    float SampleSimplex(float x, float y, float z) const;
    float SampleCubic(float x, float y) const;
    float SampleCubic(float x, float y, float z) const;
    float SampleValueFractal(float x, float y) const;
    float SampleValueFractal(float x, float y, float z) const;
    float SamplePerlinFractal(float x, float y) const;
    float SamplePerlinFractal(float x, float y, float z) const;
    float SampleSimplexFractal(float x, float y) const;
    float SampleSimplexFractal(float x, float y, float z) const;
    float SampleCubicFractal(float x, float y) const;
    float SampleCubicFractal(float x, float y, float z) const;
    float SampleCellular(float x, float y) const;
    float SampleCellular(float x, float y, float z) const;

    // Move a point along a smooth vector field: one octave, or the octaves of the fractal settings.
    void Warp(float& x, float& y) const;
    void Warp(float& x, float& y, float& z) const;
    void WarpFractal(float& x, float& y) const;
    void WarpFractal(float& x, float& y, float& z) const;

    // Settings read at the next sample.
    float mFrequency = 0.01f;
    Interpolation mInterpolation = Interpolation::Quintic;
    NoiseType mNoiseType = NoiseType::Simplex;
    int32_t mOctaves = 3;
    float mLacunarity = 2.0f;
    float mGain = 0.5f;
    FractalType mFractalType = FractalType::FBM;
    float mFractalBounding = 1.0f;
    CellularDistanceFunction mCellularDistanceFunction = CellularDistanceFunction::Euclidean;
    CellularReturnType mCellularReturnType = CellularReturnType::CellValue;
    float mCellularJitter = 0.45f;
    float mWarpAmplitude = 1.0f;

private:
    using Kernel2 = float (ZTNoiseGenerator::*)(uint8_t, float, float) const;
    using Kernel3 = float (ZTNoiseGenerator::*)(uint8_t, float, float, float) const;

    float Curve(float t) const;
    // Offset of the octave: a byte of the permutation for every octave of a fractal sum.
    uint8_t OctaveOffset(int32_t octave) const { return mPermutation[static_cast<uint32_t>(octave) & 255u]; }
    uint8_t Index2(uint8_t offset, int32_t x, int32_t y) const;
    uint8_t Index3(uint8_t offset, int32_t x, int32_t y, int32_t z) const;

    float Value2(uint8_t offset, float x, float y) const;
    float Perlin2(uint8_t offset, float x, float y) const;
    float Simplex2(uint8_t offset, float x, float y) const;
    float Cubic2(uint8_t offset, float x, float y) const;
    float Cellular2(float x, float y) const;
    float White2(float x, float y) const;
    float Value3(uint8_t offset, float x, float y, float z) const;
    float Perlin3(uint8_t offset, float x, float y, float z) const;
    float Simplex3(uint8_t offset, float x, float y, float z) const;
    float Cubic3(uint8_t offset, float x, float y, float z) const;
    float Cellular3(float x, float y, float z) const;
    float White3(float x, float y, float z) const;
    float Simplex4(uint8_t offset, float x, float y, float z, float w) const;
    template <Kernel2 kernel>
    float Fractal2(float x, float y) const;
    template <Kernel3 kernel>
    float Fractal3(float x, float y, float z) const;
    void Warp2(uint8_t offset, float amplitude, float frequency, float& x, float& y) const;
    void Warp3(uint8_t offset, float amplitude, float frequency, float& x, float& y, float& z) const;

    int32_t mSeed = DEFAULT_SEED;
    int32_t mCellularDistanceIndex0 = 0;
    int32_t mCellularDistanceIndex1 = 1;
    // Entries 256-511 repeat 0-255, so a sum of two bytes always indexes inside.
    std::array<uint8_t, 512> mPermutation{};
    std::array<uint8_t, 512> mPermutationMod12{};
};
