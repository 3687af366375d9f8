#pragma once

#include "parameters/ZTParameterTexture.h"

#include <array>
#include <cstdint>
#include <string>

namespace v {
class Audio;
}

// The sample rate of the audio device in Hz; 0 until one is known.
class ZTParameterAudioSampleRate : public ZTParameter {
public:
    ZTParameterAudioSampleRate(const std::string& displayName, const std::string& variableName);
    ~ZTParameterAudioSampleRate() override;

    bool OnAudioDeviceChanged(void* sender, v::VoidEventArg& arg);

private:
    void ReadSampleRate(v::Audio* audio);
};

// Three band levels (low, mid, high) of the audio spectrum in [0, 1], each with its own gain, falling
// no faster than the decay allows.
class ZTParameterAudioSpectrumSplit : public ZTParameter {
public:
    // Until a device tells its rate, frequencies are converted at this one.
    static constexpr float kDefaultSampleRate = 48000.0f;

    ZTParameterAudioSpectrumSplit(const std::string& displayName, const std::string& variableName);
    ~ZTParameterAudioSpectrumSplit() override;

    void SetLowFrequency(float frequency);
    void SetHighFrequency(float frequency);
    void SetLowSplit(float split);
    void SetHighSplit(float split);
    void SetLowScale(float gain);
    void SetMidScale(float gain);
    void SetHighScale(float gain);
    void SetDecay(float decay);

    float GetSampleRate() const { return mSampleRate; }
    float GetLowSplit() const { return mLowSplit; }
    float GetHighSplit() const { return mHighSplit; }
    float GetLowFrequency() const { return mLowFrequency; }
    float GetHighFrequency() const { return mHighFrequency; }
    float GetLowValue() const { return mLowValue; }
    float GetMidValue() const { return mMidValue; }
    float GetHighValue() const { return mHighValue; }
    float GetLowScale() const { return mLowGain; }
    float GetMidScale() const { return mMidGain; }
    float GetHighScale() const { return mHighGain; }
    float GetDecay() const { return mDecay; }
    // Spectrum indices nearest to the two boundaries.
    int32_t GetLowBin() const;
    int32_t GetHighBin() const;

    std::string GetMappableFunctionName(const signed char& function) override;
    void SetMappableFunctionValue(const signed char& function, float value) override;
    float GetMappableFunctionValue(const signed char& function) override;
    void Update() override;
    // The levels one spectrum gives, as Update computes them from it.
    void Analyse(const std::array<float, 256>& spectrum);

    bool OnAudioDeviceChanged(void* sender, v::VoidEventArg& arg);

private:
    float SplitOf(float frequency) const;
    float FrequencyOf(float split) const;
    void SetGain(float& gain, float value, signed char function);

    float mSampleRate = kDefaultSampleRate;
    float mLowSplit = 0.0f;
    float mHighSplit = 0.0f;
    float mLowFrequency = 500.0f;
    float mHighFrequency = 5000.0f;
    float mLowValue = 0.0f;
    float mMidValue = 0.0f;
    float mHighValue = 0.0f;
    float mLowGain = 1.0f;
    float mMidGain = 10.0f;
    float mHighGain = 20.0f;
    float mDecay = 0.0f;
};

// The 256 spectrum values as a 16 x 16 one-channel 8-bit texture, value k at column k mod 16, row k div 16;
// shaders read it from .a, like every byte texture below.
class ZTParameterAudioSpectrumFull : public ZTParameterTexture2D {
public:
    ZTParameterAudioSpectrumFull(const std::string& displayName, const std::string& variableName);
    ~ZTParameterAudioSpectrumFull() override;

    void Update() override;
    const std::array<uint8_t, 256>& GetBytes() const { return mBytes; }
    const std::string& GetResourceId() const { return mResourceId; }

private:
    std::array<uint8_t, 256> mBytes{};
    std::string mResourceId;
};

// Creates a one-channel 8-bit texture resource of the size under an id made from the owner's address,
// and the texture on it with nearest filtering and clamped edges, bound to the parameter. A shader reads
// the byte from .a: ES2 keeps it as alpha only (0, 0, 0, v), the other back ends in all four components.
std::string ZTCreateByteTexture(ZTParameterTexture2D& parameter, int32_t width, int32_t height);
// Deletes the texture and, unless the application is exiting, its resource.
void ZTDeleteByteTexture(ZTParameterTexture2D& parameter, const std::string& resourceId);
// Copies the bytes into the resource and uploads them through the current render context.
void ZTUploadByteTexture(const std::string& resourceId, const uint8_t* bytes, uint64_t size);
