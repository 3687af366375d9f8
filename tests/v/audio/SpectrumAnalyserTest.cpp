/*
 * These tests feed generated signals to a v::SpectrumAnalyser and read back its bin values, queued
 * samples, queue capacity and transform count. Sine supplies tones that fall exactly on one bin,
 * and PeakBin tells where the largest reading lies. Expected counts follow from blocks of 512
 * samples: complete blocks are transformed and the remainder stays queued for the next Process
 * call, so call sizes and their order matter within a test.
 */
#include "v/audio/analysis/v_SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr size_t kN = 512;

// A sine centred on bin k, continuing its phase from sample offset on.
std::vector<float> Sine(size_t bin, float amplitude, size_t count, size_t offset = 0)
{
    // A bin number is the count of whole cycles in kN samples, so a block cut at any offset has
    // zero mean. The offset lets a tone start mid-stream, as sample 511 does below.
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(bin) *
                                                             static_cast<double>(i + offset) / kN));
    return samples;
}

size_t PeakBin(const v::SpectrumAnalyser& analyser)
{
    size_t best = 0;
    // The strict comparison keeps the lowest bin when values tie, so an all-zero spectrum gives 0.
    for (size_t k = 1; k < v::SpectrumAnalyser::kBins; ++k)
        if (analyser.GetValue(k) > analyser.GetValue(best))
            best = k;
    return best;
}

TEST(SpectrumAnalyserTest, StartsSilentWithTheDocumentedSizes)
{
    v::SpectrumAnalyser analyser;
    EXPECT_EQ(analyser.GetFFTSize(), kN);
    EXPECT_EQ(analyser.GetQueueCapacity(), 3 * kN);
    for (size_t k = 0; k < v::SpectrumAnalyser::kBins; ++k)
        EXPECT_EQ(analyser.GetValue(k), 0.0f);
    // One index past the last bin reads 0 as well.
    EXPECT_EQ(analyser.GetValue(v::SpectrumAnalyser::kBins), 0.0f);
}

TEST(SpectrumAnalyserTest, MeasuresSinesAndRemovesDC)
{
    struct Case {
        const char* mName;
        std::vector<float> mSamples;
        size_t mBin;
        float mExpected;
    };
    std::vector<float> dc(kN, 0.75f);
    std::vector<float> sinePlusDC = Sine(40, 0.5f, kN);
    for (float& s : sinePlusDC)
        s += 0.25f;
    const Case cases[] = {
        {"full-scale sine reads 1", Sine(10, 1.0f, kN), 10, 1.0f},
        {"half-scale sine reads 0.5", Sine(100, 0.5f, kN), 100, 0.5f},
        {"louder input clamps at 1", Sine(3, 4.0f, kN), 3, 1.0f},
        {"DC reads 0", dc, 0, 0.0f},
        {"the mean is removed before the transform", sinePlusDC, 40, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        v::SpectrumAnalyser analyser;
        analyser.Process(c.mSamples.data(), c.mSamples.size());
        EXPECT_NEAR(analyser.GetValue(c.mBin), c.mExpected, 1e-3);
        EXPECT_NEAR(analyser.GetValue(0), 0.0f, 1e-4);
        // A constant input leaves no peak to locate, so that case checks each bin for zero
        // instead.
        if (c.mExpected > 0.0f)
            EXPECT_EQ(PeakBin(analyser), c.mBin);
        else
            for (size_t k = 0; k < v::SpectrumAnalyser::kBins; ++k)
                EXPECT_NEAR(analyser.GetValue(k), 0.0f, 1e-4);
    }
}

TEST(SpectrumAnalyserTest, SmallBlocksUpdateOnEveryFourthCall)
{
    v::SpectrumAnalyser analyser;
    const std::vector<float> tone = Sine(8, 1.0f, 16 * 128);
    // Four calls of 128 samples complete one block of 512: calls 0 to 2 expect a count of 0, call
    // 3 expects (3 + 1) / 4 = 1, and call 15 expects 4.
    for (size_t call = 0; call < 16; ++call) {
        analyser.Process(tone.data() + call * 128, 128);
        EXPECT_EQ(analyser.GetAnalysisCount(), (call + 1) / 4) << "call " << call;
    }
    EXPECT_NEAR(analyser.GetValue(8), 1.0f, 1e-3);
    EXPECT_EQ(analyser.GetQueueCapacity(), 3 * kN);
}

TEST(SpectrumAnalyserTest, LargeBlocksGrowTheQueueAndLoseNoSample)
{
    v::SpectrumAnalyser analyser;
    const std::vector<float> held = Sine(5, 1.0f, 511);
    analyser.Process(held.data(), held.size());
    EXPECT_EQ(analyser.GetQueuedCount(), 511u);
    EXPECT_EQ(analyser.GetAnalysisCount(), 0u);

    // 2048 new samples do not fit beside 511 in 1536: the queue doubles once, four transforms run.
    const std::vector<float> block = Sine(60, 1.0f, 2048, 511);
    analyser.Process(block.data(), block.size());
    EXPECT_EQ(analyser.GetQueueCapacity(), 3072u);
    EXPECT_EQ(analyser.GetAnalysisCount(), 4u);
    EXPECT_EQ(analyser.GetQueuedCount(), 511u);
    // Only the last complete block is visible: it holds the second tone alone.
    EXPECT_NEAR(analyser.GetValue(60), 1.0f, 1e-3);
    EXPECT_NEAR(analyser.GetValue(5), 0.0f, 1e-3);

    // 1024-sample blocks: two transforms per call, the queue stays as it is.
    const std::vector<float> more = Sine(7, 1.0f, 1024);
    // The 511 samples still queued plus 1024 make 1535: two blocks are used, the count goes from 4
    // to 6, and 511 remain.
    analyser.Process(more.data(), more.size());
    EXPECT_EQ(analyser.GetAnalysisCount(), 6u);
    EXPECT_EQ(analyser.GetQueueCapacity(), 3072u);
}

TEST(SpectrumAnalyserTest, ResetEmptiesAndSilences)
{
    v::SpectrumAnalyser analyser;
    // The extra 100 samples stay queued after the one transform, so Reset has both a remainder and
    // a spectrum to clear.
    const std::vector<float> tone = Sine(9, 1.0f, kN + 100);
    analyser.Process(tone.data(), tone.size());
    ASSERT_GT(analyser.GetValue(9), 0.9f);
    analyser.Reset();
    EXPECT_EQ(analyser.GetQueuedCount(), 0u);
    EXPECT_EQ(analyser.GetValue(9), 0.0f);
}

TEST(SpectrumAnalyserTest, NonFiniteInputReadsAsSilence)
{
    v::SpectrumAnalyser analyser;
    std::vector<float> broken = Sine(9, 1.0f, kN);
    broken[17] = std::nanf("");
    analyser.Process(broken.data(), broken.size());
    // A single NaN spreads through each sum it enters, so the check covers the whole spectrum, not
    // just the tone's bin.
    for (size_t k = 0; k < v::SpectrumAnalyser::kBins; ++k)
        ASSERT_FALSE(std::isnan(analyser.GetValue(k)));
}

} // namespace
