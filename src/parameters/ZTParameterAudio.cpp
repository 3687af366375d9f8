/*
 * Turns the audio device's sample rate and 256-value spectrum into shader uniforms: a single
 * float, three band levels, or a 16 x 16 byte texture. The two spectrum kinds fetch fresh data in
 * Update, while the sample rate is refreshed only by the device-changed event. The band splitter
 * keeps each boundary both as a frequency and as a fraction of half the sample rate; the frequency
 * is what the bins are computed from, and the fraction is recomputed when the rate changes. The
 * byte-texture helpers at the end tie a texture resource to a parameter by an id, which creation
 * returns and upload and deletion need.
 */
#include "parameters/ZTParameterAudio.h"

#include "app/ZTApplicationServices.h"

#include "v/app/application/v_App.h"
#include "v/assets/resources/v_Resources.h"
#include "v/audio/devices/v_Audio.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kBins = 256;
// These codes tie the mapping functions to the change events. Codes 1 to 3 are levels that can
// only be read; 4 to 6 are gains that can also be set.
constexpr signed char kLowValue = 1;
constexpr signed char kMidValue = 2;
constexpr signed char kHighValue = 3;
constexpr signed char kLowGain = 4;
constexpr signed char kMidGain = 5;
constexpr signed char kHighGain = 6;

v::Audio* CurrentAudio(bool create)
{
    return ZTApplicationServices::Get().GetAudio(create);
}

// The device's rate, or 0 when there is no device.
float DeviceRate(v::Audio* audio)
{
    if (!audio)
        return 0.0f;
    // A missing device and an unusable rate both come out as 0, so callers need a single test
    // before dividing by the rate.
    const double rate = audio->GetSampleRate();
    return std::isfinite(rate) && rate > 0.0 ? static_cast<float>(rate) : 0.0f;
}

// Nearest integer, halves away from zero; values outside any spectrum are pinned first.
int32_t ToBin(float value)
{
    // NaN would pass through std::clamp unchanged and has no defined result in lround.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -1.0e6f, 1.0e6f)));
}

float Clamp01(float value)
{
    // NaN reads as 0.
    if (!(value > 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

// An empty band is silent rather than 0 / 0.
float BandLevel(float sum, int32_t count, float gain)
{
    if (count <= 0)
        return 0.0f;
    // A sum of 1.2 over 5 bins with gain 2 gives 0.24 * 2 = 0.48.
    return Clamp01(sum / static_cast<float>(count) * gain);
}

} // namespace

// --- ZTParameterAudioSampleRate ---

ZTParameterAudioSampleRate::ZTParameterAudioSampleRate(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, AUDIO_SAMPLE_RATE, v::ShaderParameter::FLOAT1)
{
    // Without an audio object nothing is read and no handler is attached, so the uniform keeps its
    // initial value.
    if (v::Audio* audio = CurrentAudio(true)) {
        ReadSampleRate(audio);
        audio->mDeviceChangedEvent.AddHandler(v::EventHandler<ZTParameterAudioSampleRate, v::VoidEventArg>(
            this, &ZTParameterAudioSampleRate::OnAudioDeviceChanged));
    }
}

ZTParameterAudioSampleRate::~ZTParameterAudioSampleRate()
{
    // The handler is built from the same object and method as in the constructor, so that it
    // matches the one added there.
    if (v::Audio* audio = CurrentAudio(false))
        audio->mDeviceChangedEvent.RemoveHandler(v::EventHandler<ZTParameterAudioSampleRate, v::VoidEventArg>(
            this, &ZTParameterAudioSampleRate::OnAudioDeviceChanged));
}

void ZTParameterAudioSampleRate::ReadSampleRate(v::Audio* audio)
{
    // A null audio object writes 0, which is how a lost device shows up in the shader.
    mUniforms[0]->SetFloat(DeviceRate(audio));
    FireValueChangedIfDirty();
}

bool ZTParameterAudioSampleRate::OnAudioDeviceChanged(void*, v::VoidEventArg&)
{
    ReadSampleRate(CurrentAudio(false));
    return false;
}

// --- ZTParameterAudioSpectrumSplit ---

ZTParameterAudioSpectrumSplit::ZTParameterAudioSpectrumSplit(const std::string& displayName,
                                                             const std::string& variableName)
    : ZTParameter(displayName, variableName, AUDIO_SPECTRUM_SPLIT, v::ShaderParameter::FLOAT3)
{
    // The rate has to be settled before the splits, since SplitOf divides by it. The handler is
    // attached even if the rate is still unknown, so a later device change can supply it.
    v::Audio* audio = CurrentAudio(true);
    if (const float rate = DeviceRate(audio); rate > 0.0f)
        mSampleRate = rate;
    mLowSplit = SplitOf(mLowFrequency);
    mHighSplit = SplitOf(mHighFrequency);
    if (audio)
        audio->mDeviceChangedEvent.AddHandler(v::EventHandler<ZTParameterAudioSpectrumSplit, v::VoidEventArg>(
            this, &ZTParameterAudioSpectrumSplit::OnAudioDeviceChanged));
}

ZTParameterAudioSpectrumSplit::~ZTParameterAudioSpectrumSplit()
{
    if (v::Audio* audio = CurrentAudio(false))
        audio->mDeviceChangedEvent.RemoveHandler(v::EventHandler<ZTParameterAudioSpectrumSplit, v::VoidEventArg>(
            this, &ZTParameterAudioSpectrumSplit::OnAudioDeviceChanged));
}

float ZTParameterAudioSpectrumSplit::SplitOf(float frequency) const
{
    // 0.00390625 is 1/256, so the factors cancel to 2 * frequency / rate, and 1 stands for half
    // the sample rate. At 48000 Hz, 500 Hz gives about 0.0208 and 5000 Hz about 0.208.
    return ((frequency + frequency) * 256.0f / mSampleRate) * 0.00390625f;
}

float ZTParameterAudioSpectrumSplit::FrequencyOf(float split) const
{
    // The inverse of SplitOf: at 48000 Hz a split of 0.1 gives 2400 Hz.
    return split * 0.5f * 256.0f * mSampleRate * 0.00390625f;
}

void ZTParameterAudioSpectrumSplit::SetLowFrequency(float frequency)
{
    // The low boundary stops at the high one instead of pushing it: with the high at 5000, asking
    // for 6000 gives 5000.
    mLowFrequency = std::min(frequency, mHighFrequency);
    mLowSplit = SplitOf(mLowFrequency);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterAudioSpectrumSplit::SetHighFrequency(float frequency)
{
    // The sample rate is applied last, so it wins if the low frequency lies above it. Otherwise
    // the low frequency is the floor: with the low at 500, asking for 100 gives 500.
    mHighFrequency = std::min(mSampleRate, std::max(mLowFrequency, frequency));
    mHighSplit = SplitOf(mHighFrequency);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterAudioSpectrumSplit::SetLowSplit(float split)
{
    // The limit is applied to the split, then the frequency is derived from it, because GetLowBin
    // works from the frequency alone.
    mLowSplit = std::min(split, mHighSplit);
    mLowFrequency = FrequencyOf(mLowSplit);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterAudioSpectrumSplit::SetHighSplit(float split)
{
    // The high split stops at the low one, so moving it down can empty the mid band but not invert
    // it.
    mHighSplit = std::max(split, mLowSplit);
    mHighFrequency = FrequencyOf(mHighSplit);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterAudioSpectrumSplit::SetGain(float& gain, float value, signed char function)
{
    // Stored before either event, so a handler that reads the gain back gets the new value.
    gain = value;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    mFunctionChangedEvent.Notify(this, function);
}

void ZTParameterAudioSpectrumSplit::SetLowScale(float gain)
{
    SetGain(mLowGain, gain, kLowGain);
}

void ZTParameterAudioSpectrumSplit::SetMidScale(float gain)
{
    SetGain(mMidGain, gain, kMidGain);
}

void ZTParameterAudioSpectrumSplit::SetHighScale(float gain)
{
    SetGain(mHighGain, gain, kHighGain);
}

void ZTParameterAudioSpectrumSplit::SetDecay(float decay)
{
    mDecay = decay;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

int32_t ZTParameterAudioSpectrumSplit::GetLowBin() const
{
    // At 48000 Hz the default 500 Hz gives 5.33, so bin 5; the default 5000 Hz in GetHighBin gives
    // 53.33, so bin 53.
    return ToBin((mLowFrequency + mLowFrequency) * 256.0f / mSampleRate);
}

int32_t ZTParameterAudioSpectrumSplit::GetHighBin() const
{
    return ToBin((mHighFrequency + mHighFrequency) * 256.0f / mSampleRate);
}

std::string ZTParameterAudioSpectrumSplit::GetMappableFunctionName(const signed char& function)
{
    switch (function) {
    case kLowValue: return "Low Band Value";
    case kMidValue: return "Mid Band Value";
    case kHighValue: return "High Band Value";
    case kLowGain: return "Low Band Gain Control";
    case kMidGain: return "Mid Band Gain Control";
    case kHighGain: return "High Band Gain Control";
    default: return "MappableFunction";
    }
}

void ZTParameterAudioSpectrumSplit::SetMappableFunctionValue(const signed char& function, float value)
{
    // Each gain has its own full scale: a mapped 0.5 becomes 5 for low, 25 for mid and 50 for
    // high. GetMappableFunctionValue divides by the same factors, so change both together. The
    // level codes fall through to the default and are ignored.
    switch (function) {
    case kLowGain: SetLowScale(value * 10.0f); break;
    case kMidGain: SetMidScale(value * 50.0f); break;
    case kHighGain: SetHighScale(value * 100.0f); break;
    default: break;
    }
}

float ZTParameterAudioSpectrumSplit::GetMappableFunctionValue(const signed char& function)
{
    // Levels are read from the uniform's raw bytes; memcpy avoids any alignment demand, and a
    // buffer shorter than three floats reads as zeros.
    const auto component = [this](size_t i) {
        float values[3] = {};
        if (mUniforms[0]->mValue.size() >= sizeof(values))
            std::memcpy(values, mUniforms[0]->mValue.data(), sizeof(values));
        return values[i];
    };
    switch (function) {
    case kLowValue: return component(0);
    case kMidValue: return component(1);
    case kHighValue: return component(2);
    case kLowGain: return mLowGain / 10.0f;
    case kMidGain: return mMidGain / 50.0f;
    case kHighGain: return mHighGain / 100.0f;
    default: return 0.0f;
    }
}

void ZTParameterAudioSpectrumSplit::Update()
{
    // With no audio object the previous levels stay in place; they do not decay.
    v::Audio* audio = CurrentAudio(true);
    if (!audio)
        return;
    std::array<float, 256> spectrum;
    audio->GetSpectrum(spectrum);
    Analyse(spectrum);
}

void ZTParameterAudioSpectrumSplit::Analyse(const std::array<float, 256>& spectrum)
{
    // The three loops share the cursor i, the first bin not yet claimed, so no bin is counted
    // twice. With the defaults at 48000 Hz, bins 0 to 4 are low, 5 to 52 mid and 53 to 255 high.
    // The ends are cut to the array size because a boundary can lie past the last bin.
    const int32_t lo = GetLowBin();
    const int32_t hi = GetHighBin();
    float lowSum = 0.0f;
    float midSum = 0.0f;
    float highSum = 0.0f;
    int32_t i = 0;
    if (lo > 0) {
        const int32_t end = std::min(lo, kBins);
        for (int32_t k = 0; k < end; ++k)
            lowSum += spectrum[static_cast<size_t>(k)];
        i = end;
    }
    if (hi > i && i < kBins) {
        const int32_t end = std::min(hi, kBins);
        for (int32_t k = i; k < end; ++k)
            midSum += spectrum[static_cast<size_t>(k)];
        i = end;
    }
    if (i <= 255 && i < kBins)
        for (int32_t k = i; k < kBins; ++k)
            highSum += spectrum[static_cast<size_t>(k)];

    // With the defaults the sums are averaged over 5, 48 and 203 bins.
    float levels[3] = {BandLevel(lowSum, lo, mLowGain), BandLevel(midSum, hi - lo, mMidGain),
                       BandLevel(highSum, 256 - hi, mHighGain)};
    if (mDecay > 0.0f) {
        // The largest fall per call, not per second, so the visible speed depends on how often
        // Update runs. A decay of 1 gives 0.5 cubed, 0.125; a decay of 0.5 gives 0.027. A decay of
        // 0 skips this block and levels drop at once.
        const float step = std::pow(0.4f * mDecay + 0.1f, 3.0f);
        const float stored[3] = {mLowValue, mMidValue, mHighValue};
        // Only falling levels are held back; rising ones pass at once. With a step of 0.125, a
        // stored 0.8 and a new 0.2 give 0.675.
        for (int b = 0; b < 3; ++b)
            if (stored[b] > levels[b])
                levels[b] = std::min(1.0f, std::max(levels[b], stored[b] - step));
    }
    // The limited levels are stored, not the measured ones, so the next call continues the fall
    // from here.
    mLowValue = levels[0];
    mMidValue = levels[1];
    mHighValue = levels[2];
    mUniforms[0]->SetFloat3(levels);
    // Events come after the fields and the uniform are written, because handlers may read the
    // levels back through GetMappableFunctionValue.
    if (mUniforms[0]->mDirty) {
        mValueChangedEvent.Notify(this, v::VoidEventArg());
        for (signed char function : {kLowValue, kMidValue, kHighValue})
            mFunctionChangedEvent.Notify(this, function);
    }
}

bool ZTParameterAudioSpectrumSplit::OnAudioDeviceChanged(void*, v::VoidEventArg&)
{
    // A closed device has no rate: the last one stays, so conversions never divide by zero.
    if (const float rate = DeviceRate(CurrentAudio(false)); rate > 0.0f)
        mSampleRate = rate;
    // The frequencies stay put and the splits move: 500 Hz goes from about 0.0208 at 48000 Hz to
    // about 0.0227 at 44100 Hz.
    mLowSplit = SplitOf(mLowFrequency);
    mHighSplit = SplitOf(mHighFrequency);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    return false;
}

// --- ZTParameterAudioSpectrumFull ---

ZTParameterAudioSpectrumFull::ZTParameterAudioSpectrumFull(const std::string& displayName,
                                                           const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName)
{
    mType = AUDIO_SPECTRUM_FULL;
    // 16 * 16 texels match the 256 entries of mBytes; change the two sizes together.
    mResourceId = ZTCreateByteTexture(*this, 16, 16);
}

ZTParameterAudioSpectrumFull::~ZTParameterAudioSpectrumFull()
{
    // Must happen here, while the base part that holds the event and the texture still exists.
    ZTDeleteByteTexture(*this, mResourceId);
}

void ZTParameterAudioSpectrumFull::Update()
{
    v::Audio* audio = CurrentAudio(true);
    if (!audio)
        return;
    // Clamping first keeps the product within a byte. The cast truncates, so 0.5 becomes 127 and
    // only a full 1 reaches 255.
    for (size_t k = 0; k < mBytes.size(); ++k)
        mBytes[k] = static_cast<uint8_t>(static_cast<int32_t>(Clamp01(audio->GetSpectrumValue(k)) * 255.0f));
    ZTUploadByteTexture(mResourceId, mBytes.data(), mBytes.size());
    // Fired on every upload without asking the dirty flag, since new bytes arrive behind the same
    // texture and the uniform itself is not set.
    mValueChangedEvent.Notify(this, v::VoidEventArg());
}

// --- byte textures ---

std::string ZTCreateByteTexture(ZTParameterTexture2D& parameter, int32_t width, int32_t height)
{
    // An address is unique only among live objects and can be reused later, so the resource must
    // be removed with its owner. The id holds nothing else, so one parameter can have just one
    // byte texture.
    const std::string id = Poco::format("%016lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&parameter)));
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource(id, v::TextureFormat::A8, width, height, 1, 0, true, 0);
    // The lookup goes by id, so the resource has to be created first.
    parameter.SetOwnedTexture(resources.GetTexture2D(id));
    // Nearest filtering returns a single stored byte, so neighbouring bins, or the end of one row
    // and another row, never blend.
    v::SamplerState sampler;
    sampler.minFilter = 0; // nearest
    sampler.magFilter = 0;
    sampler.wrapS = 1; // clamp
    sampler.wrapT = 1;
    sampler.compareFunc = 0;
    parameter.SetSamplerState(sampler);
    return id;
}

void ZTDeleteByteTexture(ZTParameterTexture2D& parameter, const std::string& resourceId)
{
    // A parameter on its way out tells nobody: its listeners may be gone already.
    parameter.mValueChangedEvent.SetEnabled(false);
    // The parameter lets go of the texture before the resource beneath it is removed.
    parameter.SetOwnedTexture(nullptr);
    // A missing application object counts as not exiting, so the resource is still removed.
    const v::App* app = v::App::GetInstance();
    if (!app || !app->IsExiting())
        v::Resources::GetInstance().RemoveResource(resourceId);
}

void ZTUploadByteTexture(const std::string& resourceId, const uint8_t* bytes, uint64_t size)
{
    // An unknown id or a resource of another kind makes the cast null, and the upload is skipped
    // silently.
    v::Resource* resource = v::Resources::GetInstance().GetResource(resourceId);
    if (auto* texture = dynamic_cast<v::TextureResource*>(resource))
        texture->SetData(bytes, size, false);
}
