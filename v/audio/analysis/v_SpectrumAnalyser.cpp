/*
 * Cuts an incoming sample stream into 512-sample blocks and publishes their scaled magnitudes as
 * atomic floats. Process queues samples, takes complete blocks off the queue and leaves the
 * remainder for the next call. Process and Reset hold the queue's mutex, which thereby also guards
 * the transform buffer; reading the spectrum takes no lock.
 */
#include "v/audio/analysis/v_SpectrumAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace v {

namespace {
constexpr int kOrder = 9;
}

// Members initialise in declaration order, so mFFT must stay declared before mSize, which sizes
// the rest. The transform works in place and needs twice its length, 1024 floats. With the scale
// 2/512, a full-scale sine centred on a bin has magnitude 256 and reads 1.0.
SpectrumAnalyser::SpectrumAnalyser()
    : mFFT(std::make_unique<juce::dsp::FFT>(kOrder)), mSize(static_cast<size_t>(mFFT->getSize())),
      mFifo(3 * mSize, false), mFFTBuffer(2 * mSize, 0.0f), mSpectrumScale(2.0f / static_cast<float>(mSize))
{
    static_assert(kBins == (1u << kOrder) / 2, "one value per non-negative frequency bin");
    for (auto& value : mSpectrum)
        value.store(0.0f, std::memory_order_relaxed);
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

void SpectrumAnalyser::Process(const float* samples, size_t count)
{
    if (!samples || count == 0)
        return;
    // Held through the analyses too, so that a reset never sees half of one.
    Poco::ScopedLock<Poco::Mutex> lock(mFifo.mutex());
    // Doubling until the block fits: one growth for any block, none in the steady state.
    size_t capacity = mFifo.size();
    // With 100 samples queued and 2000 arriving, 1536 doubles once to 3072.
    while (capacity - mFifo.used() < count)
        capacity *= 2;
    if (capacity != mFifo.size())
        mFifo.resize(capacity, true);
    mFifo.write(samples, count);
    while (mFifo.used() >= mSize) {
        mFifo.read(mFFTBuffer.data(), mSize);
        float sum = 0.0f;
        for (size_t i = 0; i < mSize; ++i)
            sum += mFFTBuffer[i];
        const float mean = sum / static_cast<float>(mSize);
        // A constant offset would otherwise show up in bin 0.
        for (size_t i = 0; i < mSize; ++i)
            mFFTBuffer[i] -= mean;
        std::fill(mFFTBuffer.begin() + static_cast<std::ptrdiff_t>(mSize), mFFTBuffer.end(), 0.0f);
        mFFT->performFrequencyOnlyForwardTransform(mFFTBuffer.data(), false);
        for (size_t k = 0; k < kBins; ++k) {
            const float value = mFFTBuffer[k] * mSpectrumScale;
            // NaN from a broken device block reads as silence rather than poisoning the readers.
            mSpectrum[k].store(value > 0.0f ? std::min(value, 1.0f) : 0.0f, std::memory_order_relaxed);
        }
        mAnalyses.fetch_add(1, std::memory_order_relaxed);
    }
}

void SpectrumAnalyser::Reset()
{
    Poco::ScopedLock<Poco::Mutex> lock(mFifo.mutex());
    mFifo.drain();
    for (auto& value : mSpectrum)
        value.store(0.0f, std::memory_order_relaxed);
}

float SpectrumAnalyser::GetValue(size_t bin) const
{
    return bin < kBins ? mSpectrum[bin].load(std::memory_order_relaxed) : 0.0f;
}

// Values are loaded one by one, so a concurrent Process can leave two analyses mixed in the
// result.
void SpectrumAnalyser::GetSpectrum(std::array<float, kBins>& out) const
{
    for (size_t k = 0; k < kBins; ++k)
        out[k] = mSpectrum[k].load(std::memory_order_relaxed);
}

size_t SpectrumAnalyser::GetQueueCapacity() const
{
    return mFifo.size();
}

size_t SpectrumAnalyser::GetQueuedCount() const
{
    return mFifo.used();
}

} // namespace v
