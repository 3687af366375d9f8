/*
 * Computes a noise image on the CPU and shows it to shaders as a one-channel texture. The noise
 * setters drop an unchanged value, otherwise store it and call Generate, which fills mSamples,
 * maps them to bytes in mPixels and sets mDirty; Update then uploads the bytes. HoldGeneration
 * postpones this work over several setters. A new size goes through RebuildTexture, which replaces
 * the arrays, the resource and the texture before it generates again.
 */
#include "parameters/ZTParameterNoise.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

namespace {

using NoiseType = ZTNoiseGenerator::NoiseType;
using Interpolation = ZTNoiseGenerator::Interpolation;

// Halves round away from zero; anything that is not a number in [0, 1] gives 0.
uint8_t ToByte(float f)
{
    // Written as a negation so that NaN, which fails every ordered comparison, ends here and not
    // in the integer cast, where it would be undefined behaviour.
    if (!(f > 0.0f))
        return 0;
    if (f >= 1.0f)
        return 255;
    return static_cast<uint8_t>(f * 255.0f + 0.5f);
}

} // namespace

ZTParameterNoise::ZTParameterNoise(const std::string& displayName, const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName)
    , mLogger(v::GetLogger("zt.ZTParameterNoise"))
    , mGenerator(std::make_unique<ZTNoiseGenerator>())
{
    mType = NOISE;
    // Set before RebuildTexture, which already generates the first image from these settings.
    mGenerator->mFrequency = 0.2f;
    mGenerator->mNoiseType = NoiseType::White;
    RebuildTexture(DEFAULT_RESOLUTION, DEFAULT_RESOLUTION);
}

ZTParameterNoise::~ZTParameterNoise()
{
    // The resource goes first; the base then deletes the texture, whose link to it is already cleared.
    if (GetTexture())
        v::Resources::GetInstance().RemoveResource(GetResourceId());
}

std::string ZTParameterNoise::GetResourceId() const
{
    // The id is the object's address in hex. It stays the same for the object's whole life, so
    // RebuildTexture can replace the resource under it.
    char text[32];
    std::snprintf(text, sizeof(text), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(this));
    return text;
}

int32_t ZTParameterNoise::GetMaxResolution()
{
    // Without a device, or with one that reports no positive limit, the fallback applies.
    if (v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false))
        if (device->mCapabilities.MAX_TEXTURE_SIZE > 0)
            return device->mCapabilities.MAX_TEXTURE_SIZE;
    return FALLBACK_MAX_RESOLUTION;
}

void ZTParameterNoise::Update()
{
    if (!mDirty)
        return;
    mDirty = false;
    if (auto* texture = dynamic_cast<v::Texture2D*>(GetTexture()))
        if (v::TextureResource* resource = texture->mResource.Get())
            resource->SetData(mPixels.data(), mPixels.size(), true);
    mValueChangedEvent.Notify(this, v::VoidEventArg());
}

// Hold, change several settings, release: the image is computed once, at the release. The hold is
// a flag and not a counter, so one release ends it however often it was set. If nothing asked for
// an image meanwhile, the release computes nothing.
void ZTParameterNoise::HoldGeneration(bool hold)
{
    mHeld = hold;
    if (!hold && mStale)
        Generate();
}

void ZTParameterNoise::Generate()
{
    // The request is only noted; the pixels stay as they are until the release.
    if (mHeld) {
        mStale = true;
        return;
    }
    mStale = false;
    const auto width = static_cast<size_t>(mWidth);
    const auto height = static_cast<size_t>(mHeight);
    if (mSamples.size() != width * height || mPixels.size() != width * height)
        return;
    // Both start at 0, so the mapping always spans 0.
    float minimum = 0.0f;
    float maximum = 0.0f;
    for (size_t r = 0; r < height; ++r) {
        for (size_t c = 0; c < width; ++c) {
            const float value = mGenerator->Sample(static_cast<float>(c), static_cast<float>(r));
            // The raw samples are kept because the range is known only once the whole image has
            // been sampled.
            mSamples[r * width + c] = value;
            if (std::isnan(value))
                continue;
            if (value > maximum)
                maximum = value;
            else if (value < minimum)
                minimum = value;
        }
    }
    // Samples from 0.25 to 0.75 give minimum 0 and range 0.75, so 0.25 maps to 0.333 and byte 85,
    // not to 0.
    const float range = maximum - minimum;
    for (size_t i = 0; i < mSamples.size(); ++i) {
        const float value = mSamples[i];
        // A range of 0 would divide 0 by 0. Such an image becomes all zeros, even with mInvert
        // set.
        if (range == 0.0f || std::isnan(value)) {
            mPixels[i] = 0;
            continue;
        }
        float f = (value - minimum) / range;
        if (mInvert)
            f = 1.0f - f;
        mPixels[i] = ToByte(f);
    }
    mDirty = true;
}

void ZTParameterNoise::RebuildTexture(int32_t width, int32_t height)
{
    // The arrays come first: when they cannot be had, the old image, texture and size stay.
    const auto count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Dividing back finds a product that wrapped around; the width test has to come first, as it
    // rules out a division by 0. The last test keeps the byte size of the float array within
    // size_t.
    if (width <= 0 || height <= 0 || count / static_cast<size_t>(width) != static_cast<size_t>(height) ||
        count > std::numeric_limits<size_t>::max() / sizeof(float)) {
        mLogger.error(Poco::format("RebuildTexture: %dx%d refused", width, height));
        return;
    }
    std::vector<float> samples;
    std::vector<uint8_t> pixels;
    try {
        samples.resize(count);
        pixels.resize(count);
    } catch (const std::bad_alloc&) {
        mLogger.error(Poco::format("RebuildTexture: no memory for %dx%d", width, height));
        return;
    }

    mWidth = width;
    mHeight = height;
    const std::string id = GetResourceId();
    v::Resources& resources = v::Resources::GetInstance();
    // These values serve the first build. A later one copies the old texture's state, which has to
    // be read before SetOwnedTexture replaces that texture.
    v::SamplerState kept;
    kept.minFilter = 0;
    kept.magFilter = 0;
    kept.wrapS = 1;
    kept.wrapT = 1;
    kept.compareFunc = 0;
    if (v::Texture* old = GetTexture())
        kept = old->mSamplerState;
    // The new resource reuses the id, so the old one goes first.
    resources.RemoveResource(id);
    resources.CreateTextureResource(id, v::TextureFormat::A8, width, height, 1, 0, true, 0);
    // Binds the new texture before the old one goes, and applies this parameter's records to it.
    SetOwnedTexture(resources.GetTexture2D(id));
    SetSamplerState(kept);

    mSamples = std::move(samples);
    mPixels = std::move(pixels);
    // Runs last because it needs the new size and arrays. During a hold the new arrays stay zeroed
    // until the release.
    Generate();
}

bool ZTParameterNoise::ChangeFloat(float& setting, float value, const char* name)
{
    // NaN equals nothing, itself included, so once stored it would count as a change on every
    // call. True is returned only when a new value was stored, which tells the setter to generate.
    if (!std::isfinite(value)) {
        mLogger.warning(Poco::format("%s: refused a value that is not a finite number", std::string(name)));
        return false;
    }
    if (value == setting)
        return false;
    setting = value;
    return true;
}

void ZTParameterNoise::SetInvert(bool invert)
{
    if (invert == mInvert)
        return;
    mInvert = invert;
    Generate();
}

void ZTParameterNoise::SetNoiseType(int32_t type)
{
    if (type < 0 || type >= ZTNoiseGenerator::NOISE_TYPE_COUNT) {
        mLogger.warning(Poco::format("SetNoiseType: unknown type %d, using White", type));
        type = static_cast<int32_t>(NoiseType::White);
    }
    const auto value = static_cast<NoiseType>(type);
    // Compared after the replacement, so an unknown type changes nothing when White is already
    // set.
    if (value == mGenerator->mNoiseType)
        return;
    mGenerator->mNoiseType = value;
    Generate();
}

void ZTParameterNoise::SetSeed(int32_t seed)
{
    if (seed == mGenerator->GetSeed())
        return;
    mGenerator->Reseed(seed);
    Generate();
}

void ZTParameterNoise::SetFrequency(float frequency)
{
    if (ChangeFloat(mGenerator->mFrequency, frequency, "SetFrequency"))
        Generate();
}

void ZTParameterNoise::SetInterpolation(int32_t interpolation)
{
    if (interpolation < 0 || interpolation >= ZTNoiseGenerator::INTERPOLATION_COUNT) {
        mLogger.warning(Poco::format("SetInterpolation: unknown interpolation %d, using Quintic", interpolation));
        interpolation = static_cast<int32_t>(Interpolation::Quintic);
    }
    const auto value = static_cast<Interpolation>(interpolation);
    if (value == mGenerator->mInterpolation)
        return;
    mGenerator->mInterpolation = value;
    Generate();
}

void ZTParameterNoise::SetFractalType(int32_t type)
{
    const auto value = static_cast<ZTNoiseGenerator::FractalType>(type);
    if (value == mGenerator->mFractalType)
        return;
    mGenerator->mFractalType = value;
    Generate();
}

void ZTParameterNoise::SetFractalOctaves(int32_t octaves)
{
    // Each octave costs a full pass over the image.
    octaves = std::clamp(octaves, MIN_OCTAVES, MAX_OCTAVES);
    if (octaves == mGenerator->mOctaves)
        return;
    mGenerator->mOctaves = octaves;
    // Here and in SetFractalGain the bounding is refreshed before Generate samples with the new
    // value.
    mGenerator->UpdateFractalBounding();
    Generate();
}

void ZTParameterNoise::SetFractalLacunarity(float lacunarity)
{
    if (ChangeFloat(mGenerator->mLacunarity, lacunarity, "SetFractalLacunarity"))
        Generate();
}

void ZTParameterNoise::SetFractalGain(float gain)
{
    if (!ChangeFloat(mGenerator->mGain, gain, "SetFractalGain"))
        return;
    mGenerator->UpdateFractalBounding();
    Generate();
}

void ZTParameterNoise::SetCellularReturnType(int32_t type)
{
    const auto value = static_cast<ZTNoiseGenerator::CellularReturnType>(type);
    if (value == mGenerator->mCellularReturnType)
        return;
    mGenerator->mCellularReturnType = value;
    Generate();
}

void ZTParameterNoise::SetCellularDistanceFunction(int32_t function)
{
    const auto value = static_cast<ZTNoiseGenerator::CellularDistanceFunction>(function);
    if (value == mGenerator->mCellularDistanceFunction)
        return;
    mGenerator->mCellularDistanceFunction = value;
    Generate();
}

void ZTParameterNoise::SetResolution(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) {
        mLogger.warning(Poco::format("SetResolution: %dx%d refused", width, height));
        return;
    }
    const int32_t limit = GetMaxResolution();
    // Each side is limited by itself, so the proportions can change: with a limit of 4096, 8192 x
    // 512 becomes 4096 x 512. Asking for the same size again then compares equal and rebuilds
    // nothing.
    width = std::min(width, limit);
    height = std::min(height, limit);
    if (width == mWidth && height == mHeight)
        return;
    RebuildTexture(width, height);
}
