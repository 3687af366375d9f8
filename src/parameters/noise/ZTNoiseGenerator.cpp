/*
 * Computes seeded gradient, value, cubic, simplex, cellular and white noise in two and three
 * dimensions, plus simplex and white noise in four, and also displaces coordinates by noise.
 * Lattice kernels hash integer cell coordinates through the permutation that Reseed fills, then
 * use the result to pick entries from tables built at compile time. The Sample entry points scale
 * their input by mFrequency and dispatch on mNoiseType, while the named entry points go straight
 * to one kernel. Fractal2 and Fractal3 sum octaves of a kernel and rely on mFractalBounding, so
 * UpdateFractalBounding has to follow a change of gain or octave count. Sampling only reads the
 * members; the seed, tables and settings must be in place beforehand.
 */
#include "parameters/noise/ZTNoiseGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>

namespace {

using Interpolation = ZTNoiseGenerator::Interpolation;
using FractalType = ZTNoiseGenerator::FractalType;
using DistanceFunction = ZTNoiseGenerator::CellularDistanceFunction;
using ReturnType = ZTNoiseGenerator::CellularReturnType;
using NoiseType = ZTNoiseGenerator::NoiseType;

// ---- Constant tables, built at compile time ----

// A fixed sequence for shuffling and scattering the tables; any sequence serves.
struct TableRandom {
    // Must start non-zero: the shifts and xors in Next turn zero into zero, which would give a
    // constant sequence and leave the rejection loop in MakeUnitVectors without an end.
    uint32_t state;
    // Each of the three xor-shift steps can be undone, so a non-zero state never becomes zero and
    // the result lies in 1..4294967295. Signed depends on that range: the largest draw divided by
    // 2147483647.5 is 2, which becomes 1.0.
    constexpr uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [-1, 1].
    constexpr double Signed() { return static_cast<double>(Next()) / 2147483647.5 - 1.0; }
};

// Newton's iteration, written out because std::sqrt cannot portably be used in a constant
// expression. Starting from the larger of the value and 1 keeps the first guess at or above the
// root, and 64 rounds are ample for the squared lengths passed here, which run from 0.01 to about
// 1.
constexpr double Sqrt(double value)
{
    double root = value > 1.0 ? value : 1.0;
    for (int i = 0; i < 64; ++i)
        root = 0.5 * (root + value / root);
    return root;
}

// Numerators k of the value table's entries k/255: the odd numbers -255..255, each once, in a
// shuffled order that starts with these.
constexpr int kValuePrefix[16] = {89, 111, -115, 163, 149, -31, 183, -27, 101, 11, -9, 81, 185, 35, 219, -209};

// Copies the fixed prefix, appends the remaining odd numbers in ascending order, then shuffles
// only slots 16 to 255. The prefix must hold 16 different odd numbers within range: a duplicate or
// an even one would make the fill write a 257th entry, which fails to compile.
constexpr std::array<int, 256> MakeValueNumerators()
{
    std::array<int, 256> numerators{};
    size_t count = 0;
    for (int k : kValuePrefix)
        numerators[count++] = k;
    for (int k = -255; k <= 255; k += 2) {
        bool taken = false;
        for (int p : kValuePrefix)
            taken = taken || p == k;
        if (!taken)
            numerators[count++] = k;
    }
    TableRandom random{0x2545F491u};
    for (size_t i = 255; i > 16; --i) {
        // Draws j from 16..i, so the prefix is never moved. At i = 17 the remainder is taken
        // modulo 2 and j is 16 or 17.
        const size_t j = 16 + random.Next() % static_cast<uint32_t>(i - 15);
        std::swap(numerators[i], numerators[j]);
    }
    return numerators;
}

constexpr std::array<int, 256> kValueNumerators = MakeValueNumerators();

// Proves at compile time that the shuffle lost and repeated nothing, which keeps the value table
// evenly spread and symmetric about zero.
constexpr bool IsEveryOddNumeratorOnce(const std::array<int, 256>& numerators)
{
    for (int k = -255; k <= 255; k += 2) {
        int seen = 0;
        for (int n : numerators)
            seen += n == k ? 1 : 0;
        if (seen != 1)
            return false;
    }
    return true;
}
static_assert(IsEveryOddNumeratorOnce(kValueNumerators));

// Dividing by 255 puts the entries between -1 and 1 in steps of 2/255. As the numerators are odd,
// no entry is exactly zero.
constexpr std::array<float, 256> MakeValueTable()
{
    std::array<float, 256> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(kValueNumerators[i]) / 255.0f;
    return values;
}

constexpr std::array<float, 256> kValues = MakeValueTable();

// 256 unit vectors in scattered directions, one table per component; the first four are given.
template <size_t N>
constexpr std::array<std::array<float, 256>, N> MakeUnitVectors(const double (&prefix)[4][N], uint32_t seed)
{
    std::array<std::array<float, 256>, N> table{};
    TableRandom random{seed};
    // The given vectors are normalised along with the random ones, because their six printed
    // decimals only come close to length 1. The rejection loop keeps the squared length at 0.01 or
    // more, so the division below never sees a length under 0.1.
    for (size_t i = 0; i < 256; ++i) {
        double vector[N]{};
        double length2 = 0.0;
        if (i < 4) {
            for (size_t c = 0; c < N; ++c) {
                vector[c] = prefix[i][c];
                length2 += vector[c] * vector[c];
            }
        } else {
            // Inside the unit ball and away from its centre, so every direction is as likely.
            do {
                length2 = 0.0;
                for (size_t c = 0; c < N; ++c) {
                    vector[c] = random.Signed();
                    length2 += vector[c] * vector[c];
                }
            } while (length2 > 1.0 || length2 < 0.01);
        }
        const double length = Sqrt(length2);
        for (size_t c = 0; c < N; ++c)
            table[c][i] = static_cast<float>(vector[c] / length);
    }
    return table;
}

constexpr double kCell2Prefix[4][2] = {
    {-0.644066, 0.764970}, {-0.080281, 0.996772}, {0.998355, 0.057342}, {0.986949, -0.161032}};
constexpr double kCell3Prefix[4][3] = {{0.375250, -0.676059, -0.634139},
                                       {0.687188, -0.091362, -0.720712},
                                       {0.224814, 0.168133, 0.959787},
                                       {0.669201, -0.668847, 0.323750}};
constexpr std::array<std::array<float, 256>, 2> kCell2 = MakeUnitVectors(kCell2Prefix, 0x9E3779B9u);
constexpr std::array<std::array<float, 256>, 3> kCell3 = MakeUnitVectors(kCell3Prefix, 0x7F4A7C15u);

// The midpoints of a cube's edges; 2D uses x and y only.
constexpr float kGradX[12] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0};
// Read in 2D with z dropped, the twelve entries give the four diagonals once and the four axis
// directions twice each, for example entries 4 and 6 are both (1, 0).
constexpr float kGradY[12] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1};
constexpr float kGradZ[12] = {0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1};

// Four blocks of eight: block b has a zero in component b and every sign pattern in the other three.
constexpr std::array<std::array<float, 4>, 32> MakeGradients4()
{
    // The counter "sign" steps down only for components that are not the block's zero, so the
    // three pattern bits go to the other three components from the highest bit on. Block 0 with
    // pattern 5 (binary 101) gives entry 5 = (0, -1, 1, -1).
    std::array<std::array<float, 4>, 32> gradients{};
    for (size_t block = 0; block < 4; ++block) {
        for (size_t pattern = 0; pattern < 8; ++pattern) {
            std::array<float, 4>& g = gradients[block * 8 + pattern];
            int sign = 2;
            for (size_t c = 0; c < 4; ++c)
                g[c] = c == block ? 0.0f : (((pattern >> sign--) & 1) ? -1.0f : 1.0f);
        }
    }
    return gradients;
}

constexpr std::array<std::array<float, 4>, 32> kGrad4 = MakeGradients4();

// Packs the six pairwise comparisons into an index from 0 to 63. MakeRanks4 and Simplex4 both go
// through this function, so the bit order may change only here.
constexpr size_t RankIndex(bool xy, bool xz, bool yz, bool xw, bool yw, bool zw)
{
    return (xy ? 32 : 0) + (xz ? 16 : 0) + (yz ? 8 : 0) + (xw ? 4 : 0) + (yw ? 2 : 0) + (zw ? 1 : 0);
}

// For every strict ordering of four values, how many of the other three each coordinate exceeds.
constexpr std::array<std::array<uint8_t, 4>, 64> MakeRanks4()
{
    // Only the 24 orderings of four distinct ranks are filled; the other indices describe
    // contradictory comparisons and stay zero. For values (0.4, 0.1, 0.3, 0.2) the index is 32 +
    // 16 + 4 + 1 = 53 and the ranks are {3, 0, 2, 1}. Equal values compare as not greater, so a
    // tie ranks the later coordinate higher and still lands on a filled entry.
    std::array<std::array<uint8_t, 4>, 64> ranks{};
    for (uint8_t a = 0; a < 4; ++a)
        for (uint8_t b = 0; b < 4; ++b)
            for (uint8_t c = 0; c < 4; ++c)
                for (uint8_t d = 0; d < 4; ++d) {
                    if (a == b || a == c || a == d || b == c || b == d || c == d)
                        continue;
                    ranks[RankIndex(a > b, a > c, b > c, a > d, b > d, c > d)] = {a, b, c, d};
                }
    return ranks;
}

constexpr std::array<std::array<uint8_t, 4>, 64> kRanks4 = MakeRanks4();

// ---- Common steps ----

constexpr float kF2 = 0.366025388f;
// The F constants skew a point onto the integer lattice and the G constants undo it: for n
// dimensions F is (sqrt(n + 1) - 1) / n and G is (1 - 1 / sqrt(n + 1)) / n. Each pair must be
// changed together, or the corner offsets no longer match the cells.
constexpr float kG2 = 0.211324871f;
constexpr float kF3 = 1.0f / 3.0f;
constexpr float kG3 = 1.0f / 6.0f;
constexpr float kF4 = 0.309017003f;
constexpr float kG4 = 0.138196602f;
// k times G4 for the k-th corner after the first.
constexpr float kG4Steps[5] = {0.0f, 0.138196602f, 0.276393205f, 0.414589792f, 0.55278641f};
// CubicLerp can overshoot its inputs by half: with a = d = -1, b = c = 1 and t = 0.5 it returns
// 1.5. One factor of 1/1.5 for each interpolated axis brings the result back within -1 to 1.
constexpr float kCubic2Bounding = 1.0f / (1.5f * 1.5f);
constexpr float kCubic3Bounding = 1.0f / (1.5f * 1.5f * 1.5f);
// Starting value for the nearest-point searches; it has to exceed the distances to the
// neighbouring feature points, or those points would never be recorded.
constexpr float kFarDistance = 999999.0f;

// One multiplier per axis, applied before the xor, so that swapping two coordinates changes the
// hash; without them (3, 5) and (5, 3) would hash alike.
constexpr uint32_t kPrimeX = 1619;
constexpr uint32_t kPrimeY = 31337;
constexpr uint32_t kPrimeZ = 6971;
constexpr uint32_t kPrimeW = 1013;

// Coordinates far beyond any lattice are pinned inside the int range first, so that converting
// them (or a not-a-number) is defined; the headroom keeps "+ 2" on the result in range too.
constexpr float kLatticeLimit = 2147483520.0f;

// The comparisons are negated on purpose: a not-a-number fails both orderings, so it takes the
// first branch and becomes the lower limit. Written as f <= -kLatticeLimit it would slip through
// to the integer conversion.
inline float Pin(float f)
{
    if (!(f > -kLatticeLimit))
        return -kLatticeLimit;
    if (!(f < kLatticeLimit))
        return kLatticeLimit;
    return f;
}

// Subtracts one from every negative input after truncating, so -1.25 gives -2, while the whole
// number -2.0 gives -3. The fraction callers derive is then 1.0 instead of 0.0, and the
// interpolating kernels still arrive at the value of lattice point -2, from the other side.
inline int32_t Floor(float f)
{
    f = Pin(f);
    const auto truncated = static_cast<int32_t>(f);
    return f < 0.0f ? truncated - 1 : truncated;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
inline int32_t Round(float f)
{
    f = Pin(f);
    return f >= 0.0f ? static_cast<int32_t>(f + 0.5f) : static_cast<int32_t>(f - 0.5f);
}

inline float Lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

// A cubic through b at t = 0 and c at t = 1, with the outer values a and d shaping the slope at
// the two ends. Unlike Lerp it can leave the range of its inputs, so callers scale the final
// result by the bounding constants.
inline float CubicLerp(float a, float b, float c, float d, float t)
{
    const float p = (d - c) - (a - b);
    return t * t * t * p + t * t * ((a - b) - p) + t * (c - a) + b;
}

// Hash arithmetic is done on unsigned values because its products overflow routinely; unsigned
// overflow wraps, whereas signed overflow would be undefined.
inline uint32_t Bits(int32_t i)
{
    return static_cast<uint32_t>(i);
}

// Keeps the low eight bits, which also wraps negative cells correctly: -1 becomes 255. Lattice
// lookups made through the permutation therefore repeat every 256 cells along each axis.
inline uint32_t Byte(int32_t i)
{
    return Bits(i) & 255u;
}

// The cubed and scaled hash shared by white noise and cell values, in [-1, 1].
inline float HashToFloat(uint32_t n)
{
    // The product wraps modulo 2^32 and is then reread as signed to centre it on zero. The largest
    // integers round up to 2^31 as floats, so 1.0 itself can be returned.
    n = n * n * n * 60493u;
    return static_cast<float>(static_cast<int32_t>(n)) * (1.0f / 2147483648.0f);
}

// The bit pattern of a float folded onto its low half, as white noise hashes coordinates.
inline int32_t FoldBits(float f)
{
    // Multiplication carries information only towards higher bits, and simple floats have empty
    // low halves, so the high half is mixed down first. 1.0f has the bits 0x3F800000 and becomes
    // 0x3F803F80. Zero and negative zero have different bits and so hash differently.
    const auto bits = std::bit_cast<int32_t>(f);
    return bits ^ (bits >> 16);
}

// The default measure is the squared Euclidean length with no root taken, which leaves the order
// of points unchanged but is also what callers get as the distance. For (0.3, 0.4) it gives 0.25,
// Manhattan gives 0.7 and Natural, the sum of the two, gives 0.95.
inline float Distance(DistanceFunction function, float x, float y)
{
    switch (function) {
    case DistanceFunction::Manhattan:
        return std::fabs(x) + std::fabs(y);
    case DistanceFunction::Natural:
        return (std::fabs(x) + std::fabs(y)) + (x * x + y * y);
    default:
        return x * x + y * y;
    }
}

inline float Distance(DistanceFunction function, float x, float y, float z)
{
    switch (function) {
    case DistanceFunction::Manhattan:
        return std::fabs(x) + std::fabs(y) + std::fabs(z);
    case DistanceFunction::Natural:
        return (std::fabs(x) + std::fabs(y) + std::fabs(z)) + (x * x + y * y + z * z);
    default:
        return x * x + y * y + z * z;
    }
}

// The nearest and second-nearest bookkeeping of the two-distance cellular types.
struct DistanceList {
    // The index must lie in 0..3 to fit mDistances; SetCellularDistanceIndices clamps to that
    // range.
    explicit DistanceList(int32_t second) : mSecond(second) {}
    void Add(float d)
    {
        // Inserts d into an ascending list, working downwards because each slot needs its lower
        // neighbour's old value. With {0.2, 0.5} and mSecond = 1, adding 0.3 gives {0.2, 0.3}, and
        // adding 0.1 after that gives {0.1, 0.2}. A distance larger than all the kept ones changes
        // nothing.
        for (int32_t i = mSecond; i > 0; --i)
            mDistances[i] = std::max(std::min(mDistances[i], d), mDistances[i - 1]);
        mDistances[0] = std::min(mDistances[0], d);
    }
    // Slots above mSecond are not maintained and keep the far value, so only indices up to mSecond
    // may be read.
    float mDistances[4] = {kFarDistance, kFarDistance, kFarDistance, kFarDistance};
    int32_t mSecond;
};

// Expects a to be the nearer distance and b the farther, which the ordered indices ensure. The
// difference is then not negative, and the quotient a / b does not exceed 1 for a non-zero b.
float CombineDistances(ReturnType type, float a, float b)
{
    switch (type) {
    case ReturnType::Distance2:
        return b;
    case ReturnType::Distance2Add:
        return b + a;
    case ReturnType::Distance2Sub:
        return b - a;
    case ReturnType::Distance2Mul:
        return b * a;
    case ReturnType::Distance2Div:
        return a / b;
    default:
        return 0.0f;
    }
}

// A range test on the enumerators' order: a new two-distance type has to be placed between
// Distance2 and Distance2Div and also be given a case in CombineDistances.
bool IsTwoDistance(ReturnType type)
{
    return type >= ReturnType::Distance2 && type <= ReturnType::Distance2Div;
}

} // namespace

// The array sizes come from the count constants, so surplus names fail to compile, but a missing
// one would silently leave a null pointer at the end. The same holds for the other name tables
// below.
const std::array<const char*, ZTNoiseGenerator::NOISE_TYPE_COUNT> ZTNoiseGenerator::NoiseTypeNames = {
    "Value", "Value Fractal", "Perlin", "Perlin Fractal", "Simplex", "Simplex Fractal", "Cellular", "White", "Cubic", "Cubic Fractal"};
const std::array<const char*, ZTNoiseGenerator::INTERPOLATION_COUNT> ZTNoiseGenerator::InterpolationNames = {"Linear", "Hermite",
                                                                                                              "Quintic"};
const std::array<const char*, ZTNoiseGenerator::FRACTAL_TYPE_COUNT> ZTNoiseGenerator::FractalTypeNames = {"FBM", "Billow", "RigidMulti"};
const std::array<const char*, ZTNoiseGenerator::CELLULAR_DISTANCE_FUNCTION_COUNT> ZTNoiseGenerator::CellularDistanceFunctionNames = {
    "Euclidean", "Manhattan", "Natural"};
const std::array<const char*, ZTNoiseGenerator::CELLULAR_RETURN_TYPE_COUNT> ZTNoiseGenerator::CellularReturnTypeNames = {
    "CellValue", "Distance", "Distance2", "Distance2 Add", "Distance2 Sub", "Distance2 Mul", "Distance2 Div"};

// Both calls are needed before the first sample: one fills the permutation tables, the other
// derives the octave normalisation from the members' initial gain and octave count.
ZTNoiseGenerator::ZTNoiseGenerator()
{
    Reseed(DEFAULT_SEED);
    UpdateFractalBounding();
}

// Rebuilds both permutation tables from scratch, starting from the identity, so the outcome does
// not depend on earlier seeds. mSeed is kept as well because white noise and cell values hash it
// directly instead of using the tables.
void ZTNoiseGenerator::Reseed(int32_t seed)
{
    mSeed = seed;
    // The standard fixes this engine's output for a given seed but not the algorithms of its
    // distributions or std::shuffle, so drawing by hand keeps the noise identical across standard
    // libraries.
    std::mt19937 random(static_cast<uint32_t>(seed));
    for (uint32_t i = 0; i < 256; ++i)
        mPermutation[i] = static_cast<uint8_t>(i);
    // An unbiased draw from j..255 for each slot, so the table depends on the seed alone.
    for (uint32_t j = 0; j < 256; ++j) {
        // Splits the 32-bit range into n equal buckets of size "scaling" and redraws when r falls
        // in the leftover tail. For j = 0, n is 256, scaling is 16777215 and limit is 4294967040,
        // so the top 256 values are rejected; otherwise r / scaling could reach n and k would run
        // past 255.
        const uint32_t n = 256 - j;
        const uint32_t scaling = 0xFFFFFFFFu / n;
        const uint32_t limit = n * scaling;
        uint32_t r = 0;
        do
            r = static_cast<uint32_t>(random());
        while (r >= limit);
        const uint32_t k = j + r / scaling;
        std::swap(mPermutation[j], mPermutation[k]);
        // Slot j is final once swapped, since later rounds touch only higher slots, so it can be
        // copied here. The second half lets a byte plus a byte, at most 510, index the table
        // without wrapping.
        mPermutation[j + 256] = mPermutation[j];
        // Reduces the entry to one of the twelve edge gradients ahead of time. As 256 is 21 * 12 +
        // 4, gradients 0 to 3 occur 22 times each and the rest 21 times.
        mPermutationMod12[j] = mPermutationMod12[j + 256] = static_cast<uint8_t>(mPermutation[j] % 12);
    }
}

// Inverts the sum of the octave amplitudes 1, gain, gain squared and so on. Three octaves at gain
// 0.5 add up to 1.75, giving about 0.571; one octave or fewer gives 1. The result is cached, so it
// goes stale if mGain or mOctaves changes without this call.
void ZTNoiseGenerator::UpdateFractalBounding()
{
    float amp = mGain;
    float total = 1.0f;
    for (int32_t i = 1; i < mOctaves; ++i) {
        total += amp;
        amp *= mGain;
    }
    mFractalBounding = 1.0f / total;
}

// Accepts the indices in either order and stores them ascending within the four slots of
// DistanceList, so (5, 1) is stored as 1 and 3. The cellular methods size the list by the second
// index, which therefore must not be the smaller one.
void ZTNoiseGenerator::SetCellularDistanceIndices(int32_t first, int32_t second)
{
    mCellularDistanceIndex0 = std::clamp(std::min(first, second), 0, 3);
    mCellularDistanceIndex1 = std::clamp(std::max(first, second), 0, 3);
}

// Reshapes a cell fraction while keeping 0 at 0 and 1 at 1, so neighbouring cells still meet.
// Hermite also flattens the slope at both ends, and the quintic flattens the second derivative
// too, which hides the lattice in gradient noise. At t = 0.25 they give 0.25, 0.15625 and about
// 0.1035.
float ZTNoiseGenerator::Curve(float t) const
{
    switch (mInterpolation) {
    case Interpolation::Linear:
        return t;
    case Interpolation::Hermite:
        return t * t * (3.0f - 2.0f * t);
    // Codes no view offers take the default curve.
    default:
        return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
    }
}

// Chains one table lookup per axis, the innermost one shifted by the octave's offset. Each sum
// stays within the doubled table, and the byte returned fits the 256-entry value and vector tables
// directly.
uint8_t ZTNoiseGenerator::Index2(uint8_t offset, int32_t x, int32_t y) const
{
    return mPermutation[Byte(x) + mPermutation[Byte(y) + offset]];
}

uint8_t ZTNoiseGenerator::Index3(uint8_t offset, int32_t x, int32_t y, int32_t z) const
{
    return mPermutation[Byte(x) + mPermutation[Byte(y) + mPermutation[Byte(z) + offset]]];
}

// ---- 2D ----

float ZTNoiseGenerator::Value2(uint8_t offset, float x, float y) const
{
    // Blends the four corner values along x and then along y. With weights between 0 and 1 the
    // result cannot leave the range of the corners, so no scaling is needed.
    const int32_t x0 = Floor(x);
    const int32_t y0 = Floor(y);
    const int32_t x1 = x0 + 1;
    const int32_t y1 = y0 + 1;
    const float xs = Curve(x - static_cast<float>(x0));
    const float ys = Curve(y - static_cast<float>(y0));
    const float row0 = Lerp(kValues[Index2(offset, x0, y0)], kValues[Index2(offset, x1, y0)], xs);
    const float row1 = Lerp(kValues[Index2(offset, x0, y1)], kValues[Index2(offset, x1, y1)], xs);
    return Lerp(row0, row1, ys);
}

// Each corner contributes the dot product of its gradient with the vector from that corner to the
// point, and the four are blended as in Value2. At a lattice point that vector is zero and the
// other corners have no weight, so the noise is zero there.
float ZTNoiseGenerator::Perlin2(uint8_t offset, float x, float y) const
{
    const int32_t x0 = Floor(x);
    const int32_t y0 = Floor(y);
    const int32_t x1 = x0 + 1;
    const int32_t y1 = y0 + 1;
    const float xd0 = x - static_cast<float>(x0);
    const float yd0 = y - static_cast<float>(y0);
    const float xd1 = xd0 - 1.0f;
    const float yd1 = yd0 - 1.0f;
    const float xs = Curve(xd0);
    const float ys = Curve(yd0);
    auto gradient = [&](int32_t i, int32_t j, float dx, float dy) {
        const uint8_t g = mPermutationMod12[Byte(i) + mPermutation[Byte(j) + offset]];
        return dx * kGradX[g] + dy * kGradY[g];
    };
    const float row0 = Lerp(gradient(x0, y0, xd0, yd0), gradient(x1, y0, xd1, yd0), xs);
    const float row1 = Lerp(gradient(x0, y1, xd0, yd1), gradient(x1, y1, xd1, yd1), xs);
    return Lerp(row0, row1, ys);
}

float ZTNoiseGenerator::Simplex2(uint8_t offset, float x, float y) const
{
    // Skewing turns the triangular grid into unit squares, so the containing cell can be found
    // with Floor; t then undoes the skew for the cell's origin, and x0 and y0 are distances in the
    // original space.
    const float s = (x + y) * kF2;
    const int32_t i = Floor(x + s);
    const int32_t j = Floor(y + s);
    // The sum is formed in 64 bits because two cell numbers near the int limits would overflow 32.
    const float t = static_cast<float>(static_cast<int64_t>(i) + j) * kG2;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    // The diagonal splits the square cell into two triangles, and the larger coordinate tells
    // which one holds the point: the middle corner is (1, 0) if x0 is larger and (0, 1) otherwise,
    // ties included.
    const int32_t i1 = x0 > y0 ? 1 : 0;
    const int32_t j1 = x0 > y0 ? 0 : 1;
    const float x1 = x0 - static_cast<float>(i1) + kG2;
    const float y1 = y0 - static_cast<float>(j1) + kG2;
    // The last corner is one step along both axes, so its unskew correction is twice kG2, or
    // 0.42265.
    const float x2 = x0 - 1.0f + 0.422649741f;
    const float y2 = y0 - 1.0f + 0.422649741f;
    auto corner = [&](int32_t ci, int32_t cj, float dx, float dy) {
        // A corner's influence fades with distance and ends where the squared distance reaches
        // 0.5. The cut-off must come before the squaring, which would turn a negative falloff into
        // a positive contribution.
        float c = 0.5f - dx * dx - dy * dy;
        if (c < 0.0f)
            return 0.0f;
        c *= c;
        const uint8_t g = mPermutationMod12[Byte(ci) + mPermutation[Byte(cj) + offset]];
        return c * c * (dx * kGradX[g] + dy * kGradY[g]);
    };
    // The faded contributions are small; the factor stretches their sum to roughly -1 to 1, in
    // line with the other kernels.
    return 70.0f * (corner(i, j, x0, y0) + corner(i + i1, j + j1, x1, y1) + corner(i + 1, j + 1, x2, y2));
}

float ZTNoiseGenerator::Cubic2(uint8_t offset, float x, float y) const
{
    // Uses a 4 by 4 block of lattice values, from one before the cell to two after it,
    // interpolated along x for each row and then along y. The raw fractions go straight into
    // CubicLerp, so mInterpolation has no effect here.
    const int32_t x1 = Floor(x);
    const int32_t y1 = Floor(y);
    const float xs = x - static_cast<float>(x1);
    const float ys = y - static_cast<float>(y1);
    auto row = [&](int32_t j) {
        return CubicLerp(kValues[Index2(offset, x1 - 1, j)], kValues[Index2(offset, x1, j)], kValues[Index2(offset, x1 + 1, j)],
                         kValues[Index2(offset, x1 + 2, j)], xs);
    };
    return CubicLerp(row(y1 - 1), row(y1), row(y1 + 1), row(y1 + 2), ys) * kCubic2Bounding;
}

// Searches the 3 by 3 cells around the nearest lattice point. Each cell owns one feature point:
// its lattice position moved by a unit vector scaled by mCellularJitter, so a jitter of zero gives
// a regular grid. The visitor is shared by both ways of collecting distances, so they see the same
// points in the same order.
float ZTNoiseGenerator::Cellular2(float x, float y) const
{
    const int32_t xr = Round(x);
    const int32_t yr = Round(y);
    auto visit = [&](auto&& use) {
        for (int32_t xi = xr - 1; xi <= xr + 1; ++xi) {
            for (int32_t yi = yr - 1; yi <= yr + 1; ++yi) {
                const uint8_t c = mPermutation[Byte(xi) + mPermutation[Byte(yi)]];
                const float vx = static_cast<float>(xi) - x + kCell2[0][c] * mCellularJitter;
                const float vy = static_cast<float>(yi) - y + kCell2[1][c] * mCellularJitter;
                use(xi, yi, Distance(mCellularDistanceFunction, vx, vy));
            }
        }
    };

    if (mCellularReturnType == ReturnType::CellValue || mCellularReturnType == ReturnType::Distance) {
        float nearest = kFarDistance;
        int32_t xc = 0;
        int32_t yc = 0;
        visit([&](int32_t xi, int32_t yi, float d) {
            // The strict comparison lets the first visited cell win a tie, which is the one with
            // the lower x and then the lower y.
            if (d < nearest) {
                nearest = d;
                xc = xi;
                yc = yi;
            }
        });
        if (mCellularReturnType == ReturnType::Distance)
            return nearest;
        // Hashes the full cell coordinates with the seed, as SampleWhiteInt does, so the whole
        // cell gets one value and the values do not follow the 256-cell repeat of the feature
        // points.
        return HashToFloat(Bits(mSeed) ^ (Bits(xc) * kPrimeX) ^ (Bits(yc) * kPrimeY));
    }
    // Codes outside the table, 7 included, have no result of their own.
    if (!IsTwoDistance(mCellularReturnType))
        return 0.0f;
    DistanceList list(mCellularDistanceIndex1);
    visit([&](int32_t, int32_t, float d) { list.Add(d); });
    return CombineDistances(mCellularReturnType, list.mDistances[mCellularDistanceIndex0], list.mDistances[mCellularDistanceIndex1]);
}

float ZTNoiseGenerator::White2(float x, float y) const
{
    // Hashes the bit patterns of the coordinates instead of a cell, so there is no smoothing and
    // the smallest change in a coordinate gives an unrelated value.
    return SampleWhiteInt(FoldBits(x), FoldBits(y));
}

// Taking the kernel as a template argument gives each noise type its own instance with the call
// fixed at compile time. The first octave runs at full amplitude even if mOctaves is zero; each
// later one multiplies the coordinates by mLacunarity and the amplitude by mGain before sampling.
template <ZTNoiseGenerator::Kernel2 kernel>
float ZTNoiseGenerator::Fractal2(float x, float y) const
{
    float amp = 1.0f;
    switch (mFractalType) {
    case FractalType::FBM: {
        float sum = (this->*kernel)(OctaveOffset(0), x, y);
        for (int32_t i = 1; i < mOctaves; ++i) {
            x *= mLacunarity;
            y *= mLacunarity;
            amp *= mGain;
            sum += (this->*kernel)(OctaveOffset(i), x, y) * amp;
        }
        return sum * mFractalBounding;
    }
    case FractalType::Billow: {
        // Folding maps the kernel's 0 to -1, plus or minus 0.5 to 0 and plus or minus 1 to 1,
        // which makes rounded lumps with creases where the kernel crosses zero.
        float sum = std::fabs((this->*kernel)(OctaveOffset(0), x, y)) * 2.0f - 1.0f;
        for (int32_t i = 1; i < mOctaves; ++i) {
            x *= mLacunarity;
            y *= mLacunarity;
            amp *= mGain;
            sum += (std::fabs((this->*kernel)(OctaveOffset(i), x, y)) * 2.0f - 1.0f) * amp;
        }
        return sum * mFractalBounding;
    }
    case FractalType::RigidMulti: {
        // Ridges peak where the kernel crosses zero. The first octave is added and the later ones
        // are subtracted, and the sum is not scaled by mFractalBounding: with two octaves at gain
        // 0.5 and both kernels at zero the result is 1 - 0.5 = 0.5.
        float sum = 1.0f - std::fabs((this->*kernel)(OctaveOffset(0), x, y));
        for (int32_t i = 1; i < mOctaves; ++i) {
            x *= mLacunarity;
            y *= mLacunarity;
            amp *= mGain;
            sum -= (1.0f - std::fabs((this->*kernel)(OctaveOffset(i), x, y))) * amp;
        }
        return sum;
    }
    default:
        return 0.0f;
    }
}

// Blends the unit vectors of the four surrounding cells and adds the result, scaled by the
// amplitude, to the caller's coordinates. A blend of unit vectors is no longer than 1, so the
// shift stays within the amplitude. The frequency only selects the cell; x and y themselves remain
// unscaled.
void ZTNoiseGenerator::Warp2(uint8_t offset, float amplitude, float frequency, float& x, float& y) const
{
    const float xf = x * frequency;
    const float yf = y * frequency;
    const int32_t x0 = Floor(xf);
    const int32_t y0 = Floor(yf);
    const float xs = Curve(xf - static_cast<float>(x0));
    const float ys = Curve(yf - static_cast<float>(y0));
    const uint8_t c00 = Index2(offset, x0, y0);
    const uint8_t c10 = Index2(offset, x0 + 1, y0);
    const uint8_t c01 = Index2(offset, x0, y0 + 1);
    const uint8_t c11 = Index2(offset, x0 + 1, y0 + 1);
    const float lx0 = Lerp(kCell2[0][c00], kCell2[0][c10], xs);
    const float ly0 = Lerp(kCell2[1][c00], kCell2[1][c10], xs);
    const float lx1 = Lerp(kCell2[0][c01], kCell2[0][c11], xs);
    const float ly1 = Lerp(kCell2[1][c01], kCell2[1][c11], xs);
    x += amplitude * Lerp(lx0, lx1, ys);
    y += amplitude * Lerp(ly0, ly1, ys);
}

// ---- 3D ----

float ZTNoiseGenerator::Value3(uint8_t offset, float x, float y, float z) const
{
    // Extends Value2 by one axis: four blends along x, two along y and one along z, over the eight
    // corners of the cell.
    const int32_t x0 = Floor(x);
    const int32_t y0 = Floor(y);
    const int32_t z0 = Floor(z);
    const int32_t x1 = x0 + 1;
    const int32_t y1 = y0 + 1;
    const int32_t z1 = z0 + 1;
    const float xs = Curve(x - static_cast<float>(x0));
    const float ys = Curve(y - static_cast<float>(y0));
    const float zs = Curve(z - static_cast<float>(z0));
    auto v = [&](int32_t i, int32_t j, int32_t k) { return kValues[Index3(offset, i, j, k)]; };
    const float xf00 = Lerp(v(x0, y0, z0), v(x1, y0, z0), xs);
    const float xf10 = Lerp(v(x0, y1, z0), v(x1, y1, z0), xs);
    const float xf01 = Lerp(v(x0, y0, z1), v(x1, y0, z1), xs);
    const float xf11 = Lerp(v(x0, y1, z1), v(x1, y1, z1), xs);
    return Lerp(Lerp(xf00, xf10, ys), Lerp(xf01, xf11, ys), zs);
}

float ZTNoiseGenerator::Perlin3(uint8_t offset, float x, float y, float z) const
{
    const int32_t x0 = Floor(x);
    const int32_t y0 = Floor(y);
    const int32_t z0 = Floor(z);
    const int32_t x1 = x0 + 1;
    const int32_t y1 = y0 + 1;
    const int32_t z1 = z0 + 1;
    const float xd0 = x - static_cast<float>(x0);
    const float yd0 = y - static_cast<float>(y0);
    const float zd0 = z - static_cast<float>(z0);
    const float xd1 = xd0 - 1.0f;
    const float yd1 = yd0 - 1.0f;
    const float zd1 = zd0 - 1.0f;
    const float xs = Curve(xd0);
    const float ys = Curve(yd0);
    const float zs = Curve(zd0);
    // Here the gradients use all three components, so the twelve are distinct and equally long,
    // unlike in 2D.
    auto g = [&](int32_t i, int32_t j, int32_t k, float dx, float dy, float dz) {
        const uint8_t n = mPermutationMod12[Byte(i) + mPermutation[Byte(j) + mPermutation[Byte(k) + offset]]];
        return dx * kGradX[n] + dy * kGradY[n] + dz * kGradZ[n];
    };
    const float xf00 = Lerp(g(x0, y0, z0, xd0, yd0, zd0), g(x1, y0, z0, xd1, yd0, zd0), xs);
    const float xf10 = Lerp(g(x0, y1, z0, xd0, yd1, zd0), g(x1, y1, z0, xd1, yd1, zd0), xs);
    const float xf01 = Lerp(g(x0, y0, z1, xd0, yd0, zd1), g(x1, y0, z1, xd1, yd0, zd1), xs);
    const float xf11 = Lerp(g(x0, y1, z1, xd0, yd1, zd1), g(x1, y1, z1, xd1, yd1, zd1), xs);
    return Lerp(Lerp(xf00, xf10, ys), Lerp(xf01, xf11, ys), zs);
}

float ZTNoiseGenerator::Simplex3(uint8_t offset, float x, float y, float z) const
{
    const float s = (x + y + z) * kF3;
    const int32_t i = Floor(x + s);
    const int32_t j = Floor(y + s);
    const int32_t k = Floor(z + s);
    const float t = static_cast<float>(static_cast<int64_t>(i) + j + k) * kG3;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    const float z0 = z - (static_cast<float>(k) - t);

    // The path from the cell's origin to its far corner takes one axis at a time, largest
    // coordinate first; the "1" steps mark the second corner and the "2" steps the third. For
    // (0.5, 0.1, 0.3) the second corner is (1, 0, 0) and the third (1, 0, 1). The third corner
    // must contain the second, or the four points would not form one tetrahedron.
    int32_t i1 = 0, j1 = 0, k1 = 0, i2 = 0, j2 = 0, k2 = 0;
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, i2 = 1, j2 = 1;
        } else if (x0 >= z0) {
            i1 = 1, i2 = 1, k2 = 1;
        } else {
            k1 = 1, i2 = 1, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            k1 = 1, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            j1 = 1, j2 = 1, k2 = 1;
        } else {
            j1 = 1, i2 = 1, j2 = 1;
        }
    }

    auto corner = [&](int32_t ci, int32_t cj, int32_t ck, float dx, float dy, float dz) {
        float c = 0.6f - dx * dx - dy * dy - dz * dz;
        if (c < 0.0f)
            return 0.0f;
        c *= c;
        const uint8_t g = mPermutationMod12[Byte(ci) + mPermutation[Byte(cj) + mPermutation[Byte(ck) + offset]]];
        return c * c * (dx * kGradX[g] + dy * kGradY[g] + dz * kGradZ[g]);
    };
    const float n0 = corner(i, j, k, x0, y0, z0);
    const float n1 = corner(i + i1, j + j1, k + k1, x0 - static_cast<float>(i1) + kG3, y0 - static_cast<float>(j1) + kG3,
                            z0 - static_cast<float>(k1) + kG3);
    // Corner n steps from the origin needs n times kG3 added back: kF3 serves for two steps
    // because both equal one third, and 0.5 is three steps.
    const float n2 = corner(i + i2, j + j2, k + k2, x0 - static_cast<float>(i2) + kF3, y0 - static_cast<float>(j2) + kF3,
                            z0 - static_cast<float>(k2) + kF3);
    const float n3 = corner(i + 1, j + 1, k + 1, x0 - 1.0f + 0.5f, y0 - 1.0f + 0.5f, z0 - 1.0f + 0.5f);
    return 32.0f * (n0 + n1 + n2 + n3);
}

float ZTNoiseGenerator::Cubic3(uint8_t offset, float x, float y, float z) const
{
    const int32_t x1 = Floor(x);
    const int32_t y1 = Floor(y);
    const int32_t z1 = Floor(z);
    const float xs = x - static_cast<float>(x1);
    const float ys = y - static_cast<float>(y1);
    const float zs = z - static_cast<float>(z1);
    // Reads 64 lattice values in all: four per row, four rows per plane and four planes, each
    // stage reducing one axis before the next.
    auto row = [&](int32_t j, int32_t k) {
        return CubicLerp(kValues[Index3(offset, x1 - 1, j, k)], kValues[Index3(offset, x1, j, k)],
                         kValues[Index3(offset, x1 + 1, j, k)], kValues[Index3(offset, x1 + 2, j, k)], xs);
    };
    auto plane = [&](int32_t k) { return CubicLerp(row(y1 - 1, k), row(y1, k), row(y1 + 1, k), row(y1 + 2, k), ys); };
    return CubicLerp(plane(z1 - 1), plane(z1), plane(z1 + 1), plane(z1 + 2), zs) * kCubic3Bounding;
}

float ZTNoiseGenerator::Cellular3(float x, float y, float z) const
{
    const int32_t xr = Round(x);
    const int32_t yr = Round(y);
    const int32_t zr = Round(z);
    // Unknown distance functions measure as "Euclidean", as in 2D.
    auto visit = [&](auto&& use) {
        // Visits 27 cells and otherwise works as Cellular2, with the z coordinate hashed
        // innermost.
        for (int32_t xi = xr - 1; xi <= xr + 1; ++xi) {
            for (int32_t yi = yr - 1; yi <= yr + 1; ++yi) {
                for (int32_t zi = zr - 1; zi <= zr + 1; ++zi) {
                    const uint8_t c = mPermutation[Byte(xi) + mPermutation[Byte(yi) + mPermutation[Byte(zi)]]];
                    const float vx = static_cast<float>(xi) - x + kCell3[0][c] * mCellularJitter;
                    const float vy = static_cast<float>(yi) - y + kCell3[1][c] * mCellularJitter;
                    const float vz = static_cast<float>(zi) - z + kCell3[2][c] * mCellularJitter;
                    use(xi, yi, zi, Distance(mCellularDistanceFunction, vx, vy, vz));
                }
            }
        }
    };

    if (mCellularReturnType == ReturnType::CellValue || mCellularReturnType == ReturnType::Distance) {
        float nearest = kFarDistance;
        int32_t xc = 0;
        int32_t yc = 0;
        int32_t zc = 0;
        visit([&](int32_t xi, int32_t yi, int32_t zi, float d) {
            if (d < nearest) {
                nearest = d;
                xc = xi;
                yc = yi;
                zc = zi;
            }
        });
        if (mCellularReturnType == ReturnType::Distance)
            return nearest;
        return HashToFloat(Bits(mSeed) ^ (Bits(xc) * kPrimeX) ^ (Bits(yc) * kPrimeY) ^ (Bits(zc) * kPrimeZ));
    }
    if (!IsTwoDistance(mCellularReturnType))
        return 0.0f;
    // The list keeps exactly as many distances as the second index requires, so the first index,
    // never the larger, is maintained as well.
    DistanceList list(mCellularDistanceIndex1);
    visit([&](int32_t, int32_t, int32_t, float d) { list.Add(d); });
    return CombineDistances(mCellularReturnType, list.mDistances[mCellularDistanceIndex0], list.mDistances[mCellularDistanceIndex1]);
}

float ZTNoiseGenerator::White3(float x, float y, float z) const
{
    return SampleWhiteInt(FoldBits(x), FoldBits(y), FoldBits(z));
}

// The 3D counterpart of Fractal2; the two must stay in step so that a fractal type behaves alike
// in both dimensions.
template <ZTNoiseGenerator::Kernel3 kernel>
float ZTNoiseGenerator::Fractal3(float x, float y, float z) const
{
    float amp = 1.0f;
    switch (mFractalType) {
    case FractalType::FBM: {
        float sum = (this->*kernel)(OctaveOffset(0), x, y, z);
        for (int32_t i = 1; i < mOctaves; ++i) {
            x *= mLacunarity;
            y *= mLacunarity;
            z *= mLacunarity;
            amp *= mGain;
            sum += (this->*kernel)(OctaveOffset(i), x, y, z) * amp;
        }
        return sum * mFractalBounding;
    }
    case FractalType::Billow: {
        float sum = std::fabs((this->*kernel)(OctaveOffset(0), x, y, z)) * 2.0f - 1.0f;
        for (int32_t i = 1; i < mOctaves; ++i) {
            x *= mLacunarity;
            y *= mLacunarity;
            z *= mLacunarity;
            amp *= mGain;
            sum += (std::fabs((this->*kernel)(OctaveOffset(i), x, y, z)) * 2.0f - 1.0f) * amp;
        }
        return sum * mFractalBounding;
    }
    case FractalType::RigidMulti: {
        float sum = 1.0f - std::fabs((this->*kernel)(OctaveOffset(0), x, y, z));
        for (int32_t i = 1; i < mOctaves; ++i) {
            x *= mLacunarity;
            y *= mLacunarity;
            z *= mLacunarity;
            amp *= mGain;
            sum -= (1.0f - std::fabs((this->*kernel)(OctaveOffset(i), x, y, z))) * amp;
        }
        return sum;
    }
    default:
        return 0.0f;
    }
}

void ZTNoiseGenerator::Warp3(uint8_t offset, float amplitude, float frequency, float& x, float& y, float& z) const
{
    const float xf = x * frequency;
    const float yf = y * frequency;
    const float zf = z * frequency;
    const int32_t x0 = Floor(xf);
    const int32_t y0 = Floor(yf);
    const int32_t z0 = Floor(zf);
    const float xs = Curve(xf - static_cast<float>(x0));
    const float ys = Curve(yf - static_cast<float>(y0));
    const float zs = Curve(zf - static_cast<float>(z0));
    // Corners are numbered with x in bit 0, y in bit 1 and z in bit 2, so entry 5 is one step
    // along x and z. Hashing them once lets the three axis passes below share the indices; each
    // pass reads one component of the same eight vectors.
    const uint8_t c[8] = {Index3(offset, x0, y0, z0),         Index3(offset, x0 + 1, y0, z0),
                          Index3(offset, x0, y0 + 1, z0),     Index3(offset, x0 + 1, y0 + 1, z0),
                          Index3(offset, x0, y0, z0 + 1),     Index3(offset, x0 + 1, y0, z0 + 1),
                          Index3(offset, x0, y0 + 1, z0 + 1), Index3(offset, x0 + 1, y0 + 1, z0 + 1)};
    float moved[3];
    for (size_t axis = 0; axis < 3; ++axis) {
        const std::array<float, 256>& cell = kCell3[axis];
        const float x00 = Lerp(cell[c[0]], cell[c[1]], xs);
        const float x10 = Lerp(cell[c[2]], cell[c[3]], xs);
        const float x01 = Lerp(cell[c[4]], cell[c[5]], xs);
        const float x11 = Lerp(cell[c[6]], cell[c[7]], xs);
        moved[axis] = Lerp(Lerp(x00, x10, ys), Lerp(x01, x11, ys), zs);
    }
    x += amplitude * moved[0];
    y += amplitude * moved[1];
    z += amplitude * moved[2];
}

// ---- 4D ----

float ZTNoiseGenerator::Simplex4(uint8_t offset, float x, float y, float z, float w) const
{
    const float s = (x + y + z + w) * kF4;
    const int32_t i = Floor(x + s);
    const int32_t j = Floor(y + s);
    const int32_t k = Floor(z + s);
    const int32_t l = Floor(w + s);
    const float t = static_cast<float>(static_cast<int64_t>(i) + j + k + l) * kG4;
    const float x0 = x - (static_cast<float>(i) - t);
    const float y0 = y - (static_cast<float>(j) - t);
    const float z0 = z - (static_cast<float>(k) - t);
    const float w0 = w - (static_cast<float>(l) - t);
    // The ranks replace the nested comparisons of the 3D version. If the coordinates are not
    // numbers, all comparisons are false and index 0 is used, which is a valid entry.
    const std::array<uint8_t, 4>& rank = kRanks4[RankIndex(x0 > y0, x0 > z0, y0 > z0, x0 > w0, y0 > w0, z0 > w0)];

    // Evaluates the corner reached after "step" moves, where the axis with the highest rank moves
    // first. With ranks {3, 0, 2, 1}, step 1 moves x, step 2 adds z, step 3 adds w and step 4 adds
    // y; step 0 moves none, as no rank reaches 4.
    auto corner = [&](int32_t step, float dx, float dy, float dz, float dw) {
        float c = 0.6f - dx * dx - dy * dy - dz * dz - dw * dw;
        if (c < 0.0f)
            return 0.0f;
        c *= c;
        // The corner's lattice point: the first plus one on every axis whose rank reaches the step.
        auto at = [&](int32_t base, uint8_t r) { return base + (r >= 4 - step ? 1 : 0); };
        // The mask picks one of the 32 gradients. As 256 is a multiple of 32, each is represented
        // equally often in the permutation.
        const uint8_t g = mPermutation[Byte(at(i, rank[0])) +
                                       mPermutation[Byte(at(j, rank[1])) +
                                                    mPermutation[Byte(at(k, rank[2])) + mPermutation[Byte(at(l, rank[3])) + offset]]]] &
                          31u;
        const std::array<float, 4>& v = kGrad4[g];
        return c * c * (dx * v[0] + dy * v[1] + dz * v[2] + dw * v[3]);
    };
    float sum = corner(0, x0, y0, z0, w0);
    for (int32_t step = 1; step <= 4; ++step) {
        const float shift = kG4Steps[step];
        // Must use the same rank test as the lattice point inside "corner"; otherwise the distance
        // and the gradient would belong to different corners.
        auto delta = [&](float d, uint8_t r) { return d - (r >= 4 - step ? 1.0f : 0.0f) + shift; };
        sum += corner(step, delta(x0, rank[0]), delta(y0, rank[1]), delta(z0, rank[2]), delta(w0, rank[3]));
    }
    return 27.0f * sum;
}

// ---- Entry points ----

float ZTNoiseGenerator::Sample(float x, float y) const
{
    // The coordinates are scaled once, here, for every noise type including White; the fractal
    // helpers then multiply by the lacunarity on top. A type without a case yields 0.
    x *= mFrequency;
    y *= mFrequency;
    switch (mNoiseType) {
    case NoiseType::Value:
        return Value2(0, x, y);
    case NoiseType::ValueFractal:
        return Fractal2<&ZTNoiseGenerator::Value2>(x, y);
    case NoiseType::Perlin:
        return Perlin2(0, x, y);
    case NoiseType::PerlinFractal:
        return Fractal2<&ZTNoiseGenerator::Perlin2>(x, y);
    case NoiseType::Simplex:
        return Simplex2(0, x, y);
    case NoiseType::SimplexFractal:
        return Fractal2<&ZTNoiseGenerator::Simplex2>(x, y);
    case NoiseType::Cellular:
        return Cellular2(x, y);
    case NoiseType::White:
        return White2(x, y);
    case NoiseType::Cubic:
        return Cubic2(0, x, y);
    case NoiseType::CubicFractal:
        return Fractal2<&ZTNoiseGenerator::Cubic2>(x, y);
    default:
        return 0.0f;
    }
}

float ZTNoiseGenerator::Sample3D(float x, float y, float z) const
{
    x *= mFrequency;
    y *= mFrequency;
    z *= mFrequency;
    switch (mNoiseType) {
    case NoiseType::Value:
        return Value3(0, x, y, z);
    case NoiseType::ValueFractal:
        return Fractal3<&ZTNoiseGenerator::Value3>(x, y, z);
    case NoiseType::Perlin:
        return Perlin3(0, x, y, z);
    case NoiseType::PerlinFractal:
        return Fractal3<&ZTNoiseGenerator::Perlin3>(x, y, z);
    case NoiseType::Simplex:
        return Simplex3(0, x, y, z);
    case NoiseType::SimplexFractal:
        return Fractal3<&ZTNoiseGenerator::Simplex3>(x, y, z);
    case NoiseType::Cellular:
        return Cellular3(x, y, z);
    case NoiseType::White:
        return White3(x, y, z);
    case NoiseType::Cubic:
        return Cubic3(0, x, y, z);
    case NoiseType::CubicFractal:
        return Fractal3<&ZTNoiseGenerator::Cubic3>(x, y, z);
    default:
        return 0.0f;
    }
}

float ZTNoiseGenerator::SampleSimplex4D(float x, float y, float z, float w) const
{
    // Always simplex noise, whatever mNoiseType holds; only the frequency is applied.
    return Simplex4(0, x * mFrequency, y * mFrequency, z * mFrequency, w * mFrequency);
}

// Takes the coordinates as they are, so it matches Sample with the White type only when mFrequency
// is 1.
float ZTNoiseGenerator::SampleWhite(float x, float y) const
{
    return White2(x, y);
}

float ZTNoiseGenerator::SampleWhite(float x, float y, float z) const
{
    return White3(x, y, z);
}

float ZTNoiseGenerator::SampleWhite(float x, float y, float z, float w) const
{
    return SampleWhiteInt(FoldBits(x), FoldBits(y), FoldBits(z), FoldBits(w));
}

// Hashes the integers themselves without folding, so SampleWhiteInt(1, 2) generally differs from
// SampleWhite(1.0f, 2.0f), which hashes the float bits.
float ZTNoiseGenerator::SampleWhiteInt(int32_t x, int32_t y) const
{
    return HashToFloat(Bits(mSeed) ^ (Bits(x) * kPrimeX) ^ (Bits(y) * kPrimeY));
}

float ZTNoiseGenerator::SampleWhiteInt(int32_t x, int32_t y, int32_t z) const
{
    return HashToFloat(Bits(mSeed) ^ (Bits(x) * kPrimeX) ^ (Bits(y) * kPrimeY) ^ (Bits(z) * kPrimeZ));
}

// A zero coordinate contributes nothing to the xor, so w = 0 gives the same value as the 3D
// overload; the same goes for z = 0 and the 2D one.
float ZTNoiseGenerator::SampleWhiteInt(int32_t x, int32_t y, int32_t z, int32_t w) const
{
    return HashToFloat(Bits(mSeed) ^ (Bits(x) * kPrimeX) ^ (Bits(y) * kPrimeY) ^ (Bits(z) * kPrimeZ) ^ (Bits(w) * kPrimeW));
}

// This and the named samplers below ignore mNoiseType, so one generator can supply several kinds
// of noise without being reconfigured. Offset 0 uses the permutation unshifted, as Sample does for
// single-octave noise.
float ZTNoiseGenerator::SampleValue(float x, float y) const
{
    return Value2(0, x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleValue(float x, float y, float z) const
{
    return Value3(0, x * mFrequency, y * mFrequency, z * mFrequency);
}

float ZTNoiseGenerator::SamplePerlin(float x, float y) const
{
    return Perlin2(0, x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SamplePerlin(float x, float y, float z) const
{
    return Perlin3(0, x * mFrequency, y * mFrequency, z * mFrequency);
}

float ZTNoiseGenerator::SampleSimplex(float x, float y) const
{
    return Simplex2(0, x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleSimplex(float x, float y, float z) const
{
    return Simplex3(0, x * mFrequency, y * mFrequency, z * mFrequency);
}

float ZTNoiseGenerator::SampleCubic(float x, float y) const
{
    return Cubic2(0, x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleCubic(float x, float y, float z) const
{
    return Cubic3(0, x * mFrequency, y * mFrequency, z * mFrequency);
}

// The fractal samplers fix the kernel but still follow mFractalType, mOctaves, mGain and
// mLacunarity.
float ZTNoiseGenerator::SampleValueFractal(float x, float y) const
{
    return Fractal2<&ZTNoiseGenerator::Value2>(x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleValueFractal(float x, float y, float z) const
{
    return Fractal3<&ZTNoiseGenerator::Value3>(x * mFrequency, y * mFrequency, z * mFrequency);
}

float ZTNoiseGenerator::SamplePerlinFractal(float x, float y) const
{
    return Fractal2<&ZTNoiseGenerator::Perlin2>(x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SamplePerlinFractal(float x, float y, float z) const
{
    return Fractal3<&ZTNoiseGenerator::Perlin3>(x * mFrequency, y * mFrequency, z * mFrequency);
}

float ZTNoiseGenerator::SampleSimplexFractal(float x, float y) const
{
    return Fractal2<&ZTNoiseGenerator::Simplex2>(x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleSimplexFractal(float x, float y, float z) const
{
    return Fractal3<&ZTNoiseGenerator::Simplex3>(x * mFrequency, y * mFrequency, z * mFrequency);
}

float ZTNoiseGenerator::SampleCubicFractal(float x, float y) const
{
    return Fractal2<&ZTNoiseGenerator::Cubic2>(x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleCubicFractal(float x, float y, float z) const
{
    return Fractal3<&ZTNoiseGenerator::Cubic3>(x * mFrequency, y * mFrequency, z * mFrequency);
}

// The result still depends on the configured return type, distance function, jitter and distance
// indices.
float ZTNoiseGenerator::SampleCellular(float x, float y) const
{
    return Cellular2(x * mFrequency, y * mFrequency);
}

float ZTNoiseGenerator::SampleCellular(float x, float y, float z) const
{
    return Cellular3(x * mFrequency, y * mFrequency, z * mFrequency);
}

// Changes the caller's coordinates in place and leaves them unscaled, so they can go on to Sample,
// which applies mFrequency itself.
void ZTNoiseGenerator::Warp(float& x, float& y) const
{
    Warp2(0, mWarpAmplitude, mFrequency, x, y);
}

void ZTNoiseGenerator::Warp(float& x, float& y, float& z) const
{
    Warp3(0, mWarpAmplitude, mFrequency, x, y, z);
}

// Multiplying by mFractalBounding shares the configured amplitude among the octaves: amplitude 7
// with three octaves at gain 0.5 gives shifts of at most 4, 2 and 1. Each octave reads the
// coordinates already moved by the one before, so the order of octaves affects the result.
void ZTNoiseGenerator::WarpFractal(float& x, float& y) const
{
    float amplitude = mWarpAmplitude * mFractalBounding;
    float frequency = mFrequency;
    Warp2(OctaveOffset(0), amplitude, frequency, x, y);
    for (int32_t i = 1; i < mOctaves; ++i) {
        frequency *= mLacunarity;
        amplitude *= mGain;
        Warp2(OctaveOffset(i), amplitude, frequency, x, y);
    }
}

// Follows the same amplitude and frequency schedule as the 2D overload, feeding each octave's
// moved point into the next.
void ZTNoiseGenerator::WarpFractal(float& x, float& y, float& z) const
{
    float amplitude = mWarpAmplitude * mFractalBounding;
    float frequency = mFrequency;
    Warp3(OctaveOffset(0), amplitude, frequency, x, y, z);
    for (int32_t i = 1; i < mOctaves; ++i) {
        frequency *= mLacunarity;
        amplitude *= mGain;
        Warp3(OctaveOffset(i), amplitude, frequency, x, y, z);
    }
}
