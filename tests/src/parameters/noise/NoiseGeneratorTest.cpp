/*
 * Pins down the noise generator by values that can be worked out apart from it. The permutation is
 * compared with a separately written twister and shuffle, and the helpers then invert that
 * permutation to find coordinates that hit a chosen table entry. Other tests compare entry points
 * with one another, with hand-computed cell distances, or with bounds on how fast and how far the
 * noise may move. The generator's settings are plain fields that the tests write directly, so
 * UpdateFractalBounding has to follow a change of octaves or gain before fractal results are
 * compared.
 */
#include "parameters/noise/ZTNoiseGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using NoiseType = ZTNoiseGenerator::NoiseType;
using ReturnType = ZTNoiseGenerator::CellularReturnType;
using DistanceFunction = ZTNoiseGenerator::CellularDistanceFunction;
using FractalType = ZTNoiseGenerator::FractalType;
using Interpolation = ZTNoiseGenerator::Interpolation;

// The reference 32-bit Mersenne Twister with its standard integer seeding, written out here so that
// the permutation is checked against the published algorithm, not against the library in use.
class ReferenceMT19937 {
public:
    // Each word is derived from the one before it, so one seed fixes all 624 words; the unsigned
    // arithmetic wraps modulo 2^32, which the recurrence relies on.
    explicit ReferenceMT19937(uint32_t seed)
    {
        mState[0] = seed;
        for (uint32_t i = 1; i < 624; ++i)
            mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
    }
    // Hands out the state words in order, regenerating the whole block once all 624 are used. The
    // shifts and masks change only the returned copy; the stored word must stay untempered because
    // the next Twist builds on it.
    uint32_t Next()
    {
        if (mIndex == 624)
            Twist();
        uint32_t y = mState[mIndex++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

private:
    void Twist()
    {
        // Works in place and in ascending order on purpose: from i = 227 on, (i + 397) % 624 wraps
        // to words already renewed in this pass, and i = 623 takes its low bits from the new word
        // 0. Writing into a second array would give another sequence.
        for (size_t i = 0; i < 624; ++i) {
            // Joins the top bit of one word to the low 31 bits of the next.
            const uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % 624] & 0x7FFFFFFFu);
            mState[i] = mState[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
        }
        mIndex = 0;
    }
    uint32_t mState[624];
    // Starting at the end makes the first Next run Twist before it returns anything, so the raw
    // seeding words are not handed out.
    size_t mIndex = 624;
};

// Shuffles 0-255 from the front: position j is swapped with one of the n = 256 - j positions from
// j onward, so entries already placed are not touched again. The order of draws matters, since one
// draw more or less shifts the rest of the table.
std::array<uint8_t, 256> ReferencePermutation(int32_t seed)
{
    // A negative seed wraps to unsigned, so -1 seeds the twister with 0xFFFFFFFF.
    ReferenceMT19937 random(static_cast<uint32_t>(seed));
    std::array<uint8_t, 256> p{};
    for (uint32_t i = 0; i < 256; ++i)
        p[i] = static_cast<uint8_t>(i);
    for (uint32_t j = 0; j < 256; ++j) {
        const uint32_t n = 256 - j;
        // Splits the 32-bit range into n equal buckets, and the loop below redraws whatever falls
        // past the last one, so r / scaling stays in 0 to n - 1 without bias. For n = 256, scaling
        // is 16777215 and draws from 4294967040 up are rejected. For n = 1 the quotient is 0 and
        // the entry swaps with itself, but a draw is still consumed.
        const uint32_t scaling = 0xFFFFFFFFu / n;
        uint32_t r = 0;
        do
            r = random.Next();
        while (r >= n * scaling);
        std::swap(p[j], p[j + r / scaling]);
    }
    return p;
}

// A seed whose permutation starts with 0, so the first fractal octave hashes like the plain noise.
int32_t SeedWithZeroOffset()
{
    ZTNoiseGenerator generator;
    // The search has no upper limit and ends at the first match, so the same seed is found on each
    // run.
    for (int32_t seed = 0;; ++seed) {
        generator.Reseed(seed);
        if (generator.GetPermutation()[0] == 0)
            return seed;
    }
}

// The lattice x in 0-255 on row 0 whose 2D (or 3D) value index is n, with frequency 1 and offset 0.
int32_t LatticeWithIndex(const ZTNoiseGenerator& generator, uint8_t n, bool threeD)
{
    // Undoes the hash: the table is read at x plus the row's offset, so x is the position of n
    // minus that offset. The search always finds n, because the first 256 entries hold each byte
    // once. With seed 1337, p[0] is 67; for n = 143, at position 1, x = (1 - 67) & 255 = 190, and
    // 190 + 67 = 257 leads back to entry 1.
    const auto& p = generator.GetPermutation();
    const int32_t row = threeD ? p[p[0]] : p[0];
    const auto at = static_cast<int32_t>(std::find(p.begin(), p.begin() + 256, n) - p.begin());
    // The mask brings a negative difference back into 0-255, as -66 becomes 190.
    return (at - row) & 255;
}

// The same lattice point nearer 0 (the lattice repeats every 256 points), so that a displacement
// added to it keeps more of its digits.
float NearZero(int32_t x)
{
    // 190 becomes -66, the same point modulo 256; results lie in -127 to 128.
    return static_cast<float>(x > 128 ? x - 256 : x);
}

} // namespace

TEST(NoiseGenerator, SeedingFollowsTheReferenceTwister)
{
    ZTNoiseGenerator generator;
    // The first 16 entries for the default seed, written as int so that a failure prints numbers
    // and not characters.
    const std::vector<int> prefix = {67, 143, 42, 56, 74, 141, 120, 15, 87, 0, 137, 156, 75, 94, 250, 80};
    EXPECT_EQ(std::vector<int>(generator.GetPermutation().begin(), generator.GetPermutation().begin() + 16), prefix);
    EXPECT_EQ(generator.GetSeed(), 1337);

    // Besides the default, the seeds cover zero, a negative value and the largest int32_t, where a
    // wrong conversion to unsigned would show.
    for (int32_t seed : {1337, 0, 1, -1, 2147483647}) {
        generator.Reseed(seed);
        const auto& p = generator.GetPermutation();
        const std::array<uint8_t, 256> expected = ReferencePermutation(seed);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.begin())) << seed;
        // The second half of the table repeats the first, so an index plus a byte offset, at most
        // 510, can be looked up without wrapping.
        EXPECT_TRUE(std::equal(p.begin(), p.begin() + 256, p.begin() + 256)) << seed;
    }
    // The tables depend on the seed alone.
    generator.Reseed(1337);
    EXPECT_EQ(std::vector<int>(generator.GetPermutation().begin(), generator.GetPermutation().begin() + 16), prefix);
}

TEST(NoiseGenerator, DefaultsAndFractalBounding)
{
    ZTNoiseGenerator generator;
    EXPECT_EQ(generator.mNoiseType, NoiseType::Simplex);
    EXPECT_EQ(generator.mInterpolation, Interpolation::Quintic);
    EXPECT_FLOAT_EQ(generator.mFrequency, 0.01f);
    EXPECT_EQ(generator.mOctaves, 3);
    // The bounding is the reciprocal of the summed octave amplitudes: with three octaves and a
    // gain of 0.5 that is 1 / (1 + 0.5 + 0.25).
    EXPECT_EQ(generator.mFractalBounding, 1.0f / 1.75f);
    EXPECT_FLOAT_EQ(generator.mFractalBounding, 0.571428597f);

    generator.mOctaves = 1;
    generator.UpdateFractalBounding();
    EXPECT_EQ(generator.mFractalBounding, 1.0f);
    // A count below one must give the same bounding as a single octave, whose amplitude sum is 1.
    generator.mOctaves = -4;
    generator.UpdateFractalBounding();
    EXPECT_EQ(generator.mFractalBounding, 1.0f);
    // Lacunarity does not enter.
    generator.mOctaves = 2;
    generator.mGain = 0.25f;
    generator.mLacunarity = 9.0f;
    generator.UpdateFractalBounding();
    // Two octaves at gain 0.25 sum to 1.25, and 1 / 1.25 is 0.8.
    EXPECT_EQ(generator.mFractalBounding, 0.8f);
}

TEST(NoiseGenerator, WhiteNoiseAndCellValueHashTheSeedAtTheOrigin)
{
    ZTNoiseGenerator generator;
    generator.mNoiseType = NoiseType::White;
    // Zero coordinates add nothing to the hash, which leaves the seed alone. That is why the calls
    // below agree whether they take two, three or four coordinates, and why the frequency makes no
    // difference here.
    const float origin = generator.Sample(0.0f, 0.0f);
    EXPECT_NEAR(origin, -0.0670178f, 1e-7f);
    EXPECT_EQ(generator.SampleWhiteInt(0, 0), origin);
    EXPECT_EQ(generator.SampleWhite(0.0f, 0.0f), origin);
    EXPECT_EQ(generator.SampleWhiteInt(0, 0, 0), origin);
    EXPECT_EQ(generator.SampleWhiteInt(0, 0, 0, 0), origin);
    EXPECT_EQ(generator.Sample3D(0.0f, 0.0f, 0.0f), origin);

    // Without jitter the point (0, 0) lies on its own cell's feature point.
    generator.mNoiseType = NoiseType::Cellular;
    // The cellular return type is left at its default, which yields the hash of the nearest cell;
    // at the origin that is the white noise value again.
    generator.mCellularJitter = 0.0f;
    EXPECT_EQ(generator.Sample(0.0f, 0.0f), origin);
    EXPECT_EQ(generator.Sample3D(0.0f, 0.0f, 0.0f), origin);

    // White noise hashes the bit patterns: -0.0 is not 0.0, and the frequency applies only through Sample.
    generator.mNoiseType = NoiseType::White;
    // The two zeros compare equal as floats and differ only in the sign bit, so this fails if the
    // hash works on values and not on bits.
    EXPECT_NE(generator.SampleWhite(-0.0f, 0.0f), origin);
    generator.mFrequency = 2.0f;
    // Sample scales by 2 first, so 1.5 and -3 arrive as 3 and -6. Doubling is exact in floating
    // point, which allows strict equality.
    EXPECT_EQ(generator.Sample(1.5f, -3.0f), generator.SampleWhite(3.0f, -6.0f));
    EXPECT_EQ(generator.Sample3D(1.5f, -3.0f, 4.0f), generator.SampleWhite(3.0f, -6.0f, 8.0f));
    for (float v : {generator.SampleWhite(1.0f, 2.0f, 3.0f, 4.0f), generator.SampleWhiteInt(-7, 9, 1 << 30, -1)})
        EXPECT_LE(std::fabs(v), 1.0f);
}

// The constant tables seen through the lattice: value noise at lattice points reads the value table,
// one warp at lattice points moves by the cell offset vector.
TEST(NoiseGenerator, TablesHaveTheStatedForm)
{
    ZTNoiseGenerator generator;
    // With frequency 1 whole coordinates stay on the lattice, and with amplitude 1 the
    // displacement is the table vector itself, with length 1.
    generator.mFrequency = 1.0f;
    generator.mWarpAmplitude = 1.0f;
    // Numerators over 255 of the first 16 value table entries.
    const int prefix[16] = {89, 111, -115, 163, 149, -31, 183, -27, 101, 11, -9, 81, 185, 35, 219, -209};
    const float cells2[4][2] = {{-0.644066f, 0.764970f}, {-0.080281f, 0.996772f}, {0.998355f, 0.057342f}, {0.986949f, -0.161032f}};
    const float cells3[4][3] = {{0.375250f, -0.676059f, -0.634139f},
                                {0.687188f, -0.091362f, -0.720712f},
                                {0.224814f, 0.168133f, 0.959787f},
                                {0.669201f, -0.668847f, 0.323750f}};
    std::set<int> numerators;
    for (int n = 0; n < 256; ++n) {
        // One x serves both the value lookup and the 2D warp, since both pick their table entry by
        // the same hash on row 0.
        const auto x = static_cast<float>(LatticeWithIndex(generator, static_cast<uint8_t>(n), false));
        const float value = generator.SampleValue(x, 0.0f);
        const float k = value * 255.0f;
        EXPECT_NEAR(k, std::round(k), 1e-3f) << n;
        numerators.insert(static_cast<int>(std::lround(k)));
        if (n < 16) {
            EXPECT_EQ(value, static_cast<float>(prefix[n]) / 255.0f) << n;
        }

        // The warp adds at most 1 to x and the test subtracts x again. Near 190 a float steps by
        // about 1.5e-5, near 66 by half that, so the nearer copy of the point loses less.
        const float near = NearZero(static_cast<int32_t>(x));
        float wx = near;
        float wy = 0.0f;
        generator.Warp(wx, wy);
        const float dx = wx - near;
        // x carries the lattice position, so the difference keeps only about 1e-5 of the vector.
        EXPECT_NEAR(dx * dx + wy * wy, 1.0f, 5e-5f) << n;
        if (n < 4) {
            EXPECT_NEAR(dx, cells2[n][0], 1e-5f) << n;
            // y starts at 0, so its displacement is not rounded against a large coordinate and can
            // be held to a tighter tolerance than dx.
            EXPECT_NEAR(wy, cells2[n][1], 2e-6f) << n;
        }

        // Three dimensions chain one more table lookup for z, so the same n needs a different x
        // than in 2D.
        const float x3 = NearZero(LatticeWithIndex(generator, static_cast<uint8_t>(n), true));
        float vx = x3;
        float vy = 0.0f;
        float vz = 0.0f;
        generator.Warp(vx, vy, vz);
        const float ex = vx - x3;
        EXPECT_NEAR(ex * ex + vy * vy + vz * vz, 1.0f, 5e-5f) << n;
        if (n < 4) {
            EXPECT_NEAR(ex, cells3[n][0], 1e-5f) << n;
            EXPECT_NEAR(vy, cells3[n][1], 2e-6f) << n;
            EXPECT_NEAR(vz, cells3[n][2], 2e-6f) << n;
        }
    }
    // Every odd multiple of 1/255 from -1 to 1, each once.
    ASSERT_EQ(numerators.size(), 256u);
    // There are exactly 256 odd integers from -255 to 255. With 256 distinct numerators, these
    // ends and the odd check below, none can be missing or doubled.
    EXPECT_EQ(*numerators.begin(), -255);
    EXPECT_EQ(*numerators.rbegin(), 255);
    for (int k : numerators)
        EXPECT_NE(k % 2, 0) << k;
}

TEST(NoiseGenerator, LatticePointsAndFloorOfNegativeIntegers)
{
    ZTNoiseGenerator generator;
    generator.mFrequency = 1.0f;
    for (int32_t x = -5; x <= 5; ++x) {
        for (int32_t y = -5; y <= 5; ++y) {
            // Perlin noise is a gradient times the distance from a lattice point, and that
            // distance is zero here. This must also hold when a negative integer floors one cell
            // lower, because the full weight then falls on the far corner, which is the point
            // itself.
            EXPECT_EQ(generator.SamplePerlin(static_cast<float>(x), static_cast<float>(y)), 0.0f);
            EXPECT_EQ(generator.SamplePerlin(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + y)), 0.0f);
        }
    }
    EXPECT_EQ(generator.SampleSimplex4D(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);

    // -2.0 floors to -3 with fraction 1, which gives the lattice point -2 the full weight; the lattice
    // repeats every 256 points.
    for (Interpolation curve : {Interpolation::Linear, Interpolation::Hermite, Interpolation::Quintic}) {
        generator.mInterpolation = curve;
        // 254 is -2 + 256, the same lattice point reached with fraction 0 instead of 1. Equal
        // results therefore require each curve to map 0 to 0 and 1 to 1; the comparison allows a
        // few rounding steps because the two sides blend in different ways.
        EXPECT_FLOAT_EQ(generator.SampleValue(-2.0f, 0.5f), generator.SampleValue(254.0f, 0.5f));
        EXPECT_FLOAT_EQ(generator.SampleValue(-2.0f, -2.0f, 0.5f), generator.SampleValue(254.0f, 254.0f, 0.5f));
    }
}

TEST(NoiseGenerator, CellularDistancesAndReturnTypes)
{
    ZTNoiseGenerator generator;
    generator.mFrequency = 1.0f;
    generator.mCellularJitter = 0.0f;
    // At (0.25, 0) without jitter the squared distances to the feature points are 0.0625, 0.5625,
    // 1.0625 (twice), 1.5625 ...
    struct Row {
        ReturnType type;
        DistanceFunction function;
        // Ranks in the sorted list of distances, with 0 for the nearest; first is the smaller
        // rank. Rows with ranks 2 and 3 meet the tie at 1.0625, so their difference is 0.
        int32_t first, second;
        float expected;
    };
    // Natural adds the Manhattan and the squared distance. The combining types work on the squared
    // values 0.0625 and 0.5625: sum 0.625, difference 0.5, product 0.03515625, and nearer over
    // farther for the quotient. The last three rows cast bare numbers to a return type and expect
    // 0.
    const Row rows[] = {
        {ReturnType::Distance, DistanceFunction::Euclidean, 0, 1, 0.0625f}, // squared, no root
        {ReturnType::Distance, DistanceFunction::Manhattan, 0, 1, 0.25f},
        {ReturnType::Distance, DistanceFunction::Natural, 0, 1, 0.25f + 0.0625f},
        {ReturnType::Distance, static_cast<DistanceFunction>(9), 0, 1, 0.0625f}, // unknown measures as Euclidean
        {ReturnType::Distance2, DistanceFunction::Euclidean, 0, 1, 0.5625f},
        {ReturnType::Distance2Add, DistanceFunction::Euclidean, 0, 1, 0.625f},
        {ReturnType::Distance2Sub, DistanceFunction::Euclidean, 0, 1, 0.5f},
        {ReturnType::Distance2Mul, DistanceFunction::Euclidean, 0, 1, 0.03515625f},
        {ReturnType::Distance2Div, DistanceFunction::Euclidean, 0, 1, 0.0625f / 0.5625f},
        {ReturnType::Distance2, DistanceFunction::Euclidean, 1, 2, 1.0625f},
        {ReturnType::Distance2Sub, DistanceFunction::Euclidean, 2, 3, 0.0f},
        {static_cast<ReturnType>(7), DistanceFunction::Euclidean, 0, 1, 0.0f},
        {static_cast<ReturnType>(-1), DistanceFunction::Euclidean, 0, 1, 0.0f},
        {static_cast<ReturnType>(99), DistanceFunction::Euclidean, 0, 1, 0.0f},
    };
    for (const Row& row : rows) {
        const std::string trace = std::to_string(static_cast<int>(row.type)) + "/" + std::to_string(static_cast<int>(row.function));
        generator.mCellularReturnType = row.type;
        generator.mCellularDistanceFunction = row.function;
        // Passed larger first, so each row also depends on the setter putting the two in order.
        generator.SetCellularDistanceIndices(row.second, row.first);
        EXPECT_FLOAT_EQ(generator.SampleCellular(0.25f, 0.0f), row.expected) << trace;
        // The same point in 3D, on the plane z = 0: the extra neighbours lie at least 1 away.
        if (row.second <= 1) {
            EXPECT_FLOAT_EQ(generator.SampleCellular(0.25f, 0.0f, 0.0f), row.expected) << trace;
        }
    }

    // With jitter the distances are no longer known by hand, but a nearer distance divided by a
    // farther one cannot exceed 1, which holds at any point if the list is sorted.
    generator.mCellularJitter = 0.45f;
    generator.mCellularReturnType = ReturnType::Distance2Div;
    generator.SetCellularDistanceIndices(0, 1);
    for (float x = -20.0f; x < 20.0f; x += 0.37f) {
        EXPECT_LE(generator.SampleCellular(x, x * 0.7f + 3.0f), 1.0f);
        EXPECT_LE(generator.SampleCellular(x, -x, x * 0.3f), 1.0f);
    }
}

TEST(NoiseGenerator, DistanceIndicesAreSortedAndClamped)
{
    ZTNoiseGenerator generator;
    // Two arguments, then the two indices expected back: inputs are clamped to 0-3 and sorted, and
    // equal ones stay equal. The smallest int32_t is written as a subtraction because 2147483648
    // does not fit an int literal.
    const int32_t rows[][4] = {{3, 1, 1, 3}, {-2, 9, 0, 3}, {2, 2, 2, 2}, {-2147483647 - 1, 2147483647, 0, 3}};
    for (const auto& row : rows) {
        generator.SetCellularDistanceIndices(row[0], row[1]);
        EXPECT_EQ(generator.GetCellularDistanceIndex0(), row[2]) << row[0] << "," << row[1];
        EXPECT_EQ(generator.GetCellularDistanceIndex1(), row[3]) << row[0] << "," << row[1];
    }
}

TEST(NoiseGenerator, SampleDispatchesToTheEntryPoints)
{
    ZTNoiseGenerator generator;
    generator.mFrequency = 0.37f;
    using Two = std::function<float(float, float)>;
    using Three = std::function<float(float, float, float)>;
    // A noise type with the 2D and 3D entry points that Sample and Sample3D must forward to. White
    // is left out, as its own entry points do not apply the frequency.
    struct Row {
        NoiseType type;
        Two two;
        Three three;
    };
    // The lambdas hold a reference to the same object, so they see the settings changed through
    // generator, while the const view limits them to calls that leave it unchanged.
    const ZTNoiseGenerator& g = generator;
    const Row rows[] = {
        {NoiseType::Value, [&](float x, float y) { return g.SampleValue(x, y); }, [&](float x, float y, float z) { return g.SampleValue(x, y, z); }},
        {NoiseType::ValueFractal, [&](float x, float y) { return g.SampleValueFractal(x, y); },
         [&](float x, float y, float z) { return g.SampleValueFractal(x, y, z); }},
        {NoiseType::Perlin, [&](float x, float y) { return g.SamplePerlin(x, y); }, [&](float x, float y, float z) { return g.SamplePerlin(x, y, z); }},
        {NoiseType::PerlinFractal, [&](float x, float y) { return g.SamplePerlinFractal(x, y); },
         [&](float x, float y, float z) { return g.SamplePerlinFractal(x, y, z); }},
        {NoiseType::Simplex, [&](float x, float y) { return g.SampleSimplex(x, y); }, [&](float x, float y, float z) { return g.SampleSimplex(x, y, z); }},
        {NoiseType::SimplexFractal, [&](float x, float y) { return g.SampleSimplexFractal(x, y); },
         [&](float x, float y, float z) { return g.SampleSimplexFractal(x, y, z); }},
        {NoiseType::Cellular, [&](float x, float y) { return g.SampleCellular(x, y); }, [&](float x, float y, float z) { return g.SampleCellular(x, y, z); }},
        {NoiseType::Cubic, [&](float x, float y) { return g.SampleCubic(x, y); }, [&](float x, float y, float z) { return g.SampleCubic(x, y, z); }},
        {NoiseType::CubicFractal, [&](float x, float y) { return g.SampleCubicFractal(x, y); },
         [&](float x, float y, float z) { return g.SampleCubicFractal(x, y, z); }},
    };
    for (const Row& row : rows) {
        generator.mNoiseType = row.type;
        // Two samplers that both return a constant would agree everywhere; this makes sure the
        // family really produces noise.
        bool varies = false;
        for (float t = -9.0f; t < 9.0f; t += 0.71f) {
            const float value = generator.Sample(t, 1.3f - t);
            // Strict equality at frequency 0.37 also shows that the scaling happens once: applying
            // it in Sample and again in the entry point would move the sampled position.
            EXPECT_EQ(value, row.two(t, 1.3f - t)) << static_cast<int>(row.type);
            EXPECT_EQ(generator.Sample3D(t, 1.3f - t, 0.5f * t), row.three(t, 1.3f - t, 0.5f * t)) << static_cast<int>(row.type);
            varies = varies || value != generator.Sample(0.0f, 0.0f);
        }
        EXPECT_TRUE(varies) << static_cast<int>(row.type);
    }

    // Unknown types and fractal types sample as 0.
    for (int32_t type : {10, -1, 2147483647}) {
        generator.mNoiseType = static_cast<NoiseType>(type);
        EXPECT_EQ(generator.Sample(3.3f, 4.4f), 0.0f) << type;
        EXPECT_EQ(generator.Sample3D(3.3f, 4.4f, 5.5f), 0.0f) << type;
    }
    generator.mNoiseType = NoiseType::ValueFractal;
    generator.mFractalType = static_cast<FractalType>(3);
    EXPECT_EQ(generator.Sample(3.3f, 4.4f), 0.0f);
    EXPECT_EQ(generator.Sample3D(3.3f, 4.4f, 5.5f), 0.0f);
    // Calling a fractal entry point directly gives 0 as well, so the result does not hinge on the
    // dispatch by noise type.
    EXPECT_EQ(generator.SampleSimplexFractal(3.3f, 4.4f), 0.0f);
}

// With one octave the fractal modes are one sample of the family at offset permutation[0]; with a
// seed whose permutation[0] is 0 that is the plain noise.
TEST(NoiseGenerator, OneOctaveFractalsAndWarps)
{
    ZTNoiseGenerator generator;
    generator.Reseed(SeedWithZeroOffset());
    generator.mFrequency = 0.43f;
    generator.mOctaves = 1;
    // One octave makes the bounding 1, so the fractal sum is not rescaled and can be compared bit
    // for bit.
    generator.UpdateFractalBounding();
    using Pair = std::pair<std::function<float(float, float, float)>, std::function<float(float, float, float)>>;
    const ZTNoiseGenerator& g = generator;
    // Plain sampler first, its fractal counterpart second. The 2D pairs ignore the third
    // coordinate so that one loop can drive both dimensions.
    const Pair families[] = {
        {[&](float x, float y, float) { return g.SampleValue(x, y); }, [&](float x, float y, float) { return g.SampleValueFractal(x, y); }},
        {[&](float x, float y, float) { return g.SamplePerlin(x, y); }, [&](float x, float y, float) { return g.SamplePerlinFractal(x, y); }},
        {[&](float x, float y, float) { return g.SampleSimplex(x, y); }, [&](float x, float y, float) { return g.SampleSimplexFractal(x, y); }},
        {[&](float x, float y, float) { return g.SampleCubic(x, y); }, [&](float x, float y, float) { return g.SampleCubicFractal(x, y); }},
        {[&](float x, float y, float z) { return g.SampleValue(x, y, z); }, [&](float x, float y, float z) { return g.SampleValueFractal(x, y, z); }},
        {[&](float x, float y, float z) { return g.SamplePerlin(x, y, z); }, [&](float x, float y, float z) { return g.SamplePerlinFractal(x, y, z); }},
        {[&](float x, float y, float z) { return g.SampleSimplex(x, y, z); }, [&](float x, float y, float z) { return g.SampleSimplexFractal(x, y, z); }},
        {[&](float x, float y, float z) { return g.SampleCubic(x, y, z); }, [&](float x, float y, float z) { return g.SampleCubicFractal(x, y, z); }},
    };
    for (size_t f = 0; f < std::size(families); ++f) {
        for (float t = -5.0f; t < 5.0f; t += 0.83f) {
            // The plain sample does not depend on the fractal type, so it is taken once and the
            // three modes are derived from it. For n = -0.25, FBM gives -0.25, Billow 0.25 * 2 - 1
            // = -0.5, and RigidMulti 1 - 0.25 = 0.75.
            const float n = families[f].first(t, 2.0f * t, 1.0f - t);
            generator.mFractalType = FractalType::FBM;
            EXPECT_EQ(families[f].second(t, 2.0f * t, 1.0f - t), n) << f;
            generator.mFractalType = FractalType::Billow;
            EXPECT_EQ(families[f].second(t, 2.0f * t, 1.0f - t), std::fabs(n) * 2.0f - 1.0f) << f;
            generator.mFractalType = FractalType::RigidMulti;
            EXPECT_EQ(families[f].second(t, 2.0f * t, 1.0f - t), 1.0f - std::fabs(n)) << f;
        }
    }

    // Warp overwrites the coordinates passed to it, so each variant needs its own copy of the
    // starting point.
    float a[3] = {3.7f, -1.2f, 0.4f};
    float b[3] = {3.7f, -1.2f, 0.4f};
    generator.Warp(a[0], a[1]);
    generator.WarpFractal(b[0], b[1]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    // Continues from the points already warped above, which the preceding checks found equal, so
    // both 3D calls start from the same input.
    generator.Warp(a[0], a[1], a[2]);
    generator.WarpFractal(b[0], b[1], b[2]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[2], b[2]);

    // Further octaves move the point further; another first offset moves it elsewhere.
    generator.mOctaves = 3;
    generator.UpdateFractalBounding();
    float c[2] = {3.7f, -1.2f};
    float d[2] = {3.7f, -1.2f};
    generator.Warp(c[0], c[1]);
    generator.WarpFractal(d[0], d[1]);
    EXPECT_NE(c[0], d[0]);
    // The permutation for 1337 starts with 67, so the single octave hashes at offset 67 and no
    // longer matches the plain noise.
    generator.Reseed(1337);
    generator.mOctaves = 1;
    generator.UpdateFractalBounding();
    EXPECT_NE(generator.SampleValueFractal(3.7f, -1.2f), generator.SampleValue(3.7f, -1.2f));
}

// Wrong corners or lattice hashes show up as jumps between neighbouring points.
TEST(NoiseGenerator, SmoothFamiliesAreContinuous)
{
    ZTNoiseGenerator generator;
    generator.mFrequency = 1.0f;
    // Of the families listed, this affects only perlinFractal2, whose higher octaves change faster
    // than the plain noise.
    generator.mOctaves = 4;
    generator.UpdateFractalBounding();
    const ZTNoiseGenerator& g = generator;
    using Sampler = std::function<float(float, float, float, float)>;
    const std::pair<const char*, Sampler> families[] = {
        {"value2", [&](float x, float y, float, float) { return g.SampleValue(x, y); }},
        {"perlin2", [&](float x, float y, float, float) { return g.SamplePerlin(x, y); }},
        {"simplex2", [&](float x, float y, float, float) { return g.SampleSimplex(x, y); }},
        {"cubic2", [&](float x, float y, float, float) { return g.SampleCubic(x, y); }},
        {"perlinFractal2", [&](float x, float y, float, float) { return g.SamplePerlinFractal(x, y); }},
        {"value3", [&](float x, float y, float z, float) { return g.SampleValue(x, y, z); }},
        {"perlin3", [&](float x, float y, float z, float) { return g.SamplePerlin(x, y, z); }},
        {"simplex3", [&](float x, float y, float z, float) { return g.SampleSimplex(x, y, z); }},
        {"cubic3", [&](float x, float y, float z, float) { return g.SampleCubic(x, y, z); }},
        {"simplex4", [&](float x, float y, float z, float w) { return g.SampleSimplex4D(x, y, z, w); }},
    };
    // A step moves the 4D point by about 0.0011, so the limit of 0.03 allows a slope of roughly 26
    // per unit, while a mismatch at a cell border appears as a jump that does not shrink with the
    // step. The walk takes x from -3.3 to about 4.1 and so crosses zero, where flooring changes
    // behaviour.
    constexpr float kStep = 1e-3f;
    for (const auto& [name, sample] : families) {
        // The value at t = 0, so that the first step already has something to compare with.
        float previous = sample(-3.3f, 1.7f, 0.4f, -2.1f);
        float largest = 0.0f;
        float peak = 0.0f;
        for (int i = 1; i < 20000; ++i) {
            const float t = static_cast<float>(i) * kStep;
            const float value = sample(-3.3f + 0.37f * t, 1.7f + 0.61f * t, 0.4f + 0.83f * t, -2.1f + 0.29f * t);
            largest = std::max(largest, std::fabs(value - previous));
            peak = std::max(peak, std::fabs(value));
            previous = value;
        }
        EXPECT_LT(largest, 0.03f) << name;
        // A sampler stuck at a constant would pass the jump check, so some real amplitude is
        // demanded too.
        EXPECT_GT(peak, 0.1f) << name;
        EXPECT_LE(peak, 1.5f) << name;
    }
}

// Coordinates far outside any lattice, infinities and NaN give some value, never undefined behaviour.
TEST(NoiseGenerator, HostileCoordinatesAreDefined)
{
    ZTNoiseGenerator generator;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2147483520 is the largest float below 2^31 and -2147483648 the smallest value an int32_t
    // holds; the others, apart from NaN, lie outside that range. Converting an out-of-range float
    // or a NaN to an integer is undefined in C++, so flooring has to deal with these before the
    // cast.
    const float points[] = {3e38f, -3e38f, 2147483520.0f, -2147483648.0f, 1e20f, inf, -inf, nan};
    for (int32_t type = 0; type < ZTNoiseGenerator::NOISE_TYPE_COUNT; ++type) {
        generator.mNoiseType = static_cast<NoiseType>(type);
        for (float p : points) {
            (void)generator.Sample(p, -p);
            (void)generator.Sample3D(p, 1.0f, -p);
        }
    }
    for (float p : points) {
        (void)generator.SampleSimplex4D(p, p, -p, 0.5f);
        // Fresh copies for each point, as the warps write to them; the 3D warp then receives
        // whatever the 2D one left in x and y.
        float x = p;
        float y = -p;
        float z = p;
        generator.WarpFractal(x, y);
        generator.WarpFractal(x, y, z);
    }
    // The scaling itself can overflow: 0 * 3e38 is still 0 and must give a finite value, while
    // 1000 * 3e38 becomes infinity inside Sample although the caller passed an ordinary
    // coordinate.
    generator.mFrequency = 3e38f;
    generator.mNoiseType = NoiseType::CubicFractal;
    EXPECT_TRUE(std::isfinite(generator.Sample(0.0f, 0.0f)));
    (void)generator.Sample(1000.0f, 1000.0f);
}
