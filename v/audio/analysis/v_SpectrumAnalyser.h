#pragma once

#include <Poco/FIFOBuffer.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace juce::dsp {
class FFT;
}

namespace v {

// Turns blocks of samples into a 256-value magnitude spectrum: 512-point transforms of consecutive,
// non-overlapping blocks with their mean removed, no window. Process runs on the audio thread; readers
// on any thread see each value of the latest analyses as a single float.
class SpectrumAnalyser {
public:
    static constexpr size_t kBins = 256;

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // Appends the samples and analyses every complete block; the queue grows until the block fits, so
    // no sample is lost.
    void Process(const float* samples, size_t count);
    // Empties the queue and zeroes the spectrum.
    void Reset();

    size_t GetFFTSize() const { return mSize; }
    float GetValue(size_t bin) const;
    void GetSpectrum(std::array<float, kBins>& out) const;
    size_t GetQueueCapacity() const;
    size_t GetQueuedCount() const;
    // Transforms run so far.
    uint64_t GetAnalysisCount() const { return mAnalyses.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<juce::dsp::FFT> mFFT;
    size_t mSize;
    Poco::BasicFIFOBuffer<float> mFifo;
    std::vector<float> mFFTBuffer;
    std::array<std::atomic<float>, kBins> mSpectrum;
    float mSpectrumScale;
    std::atomic<uint64_t> mAnalyses{0};
};

} // namespace v
