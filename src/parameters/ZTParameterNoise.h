#pragma once

#include "parameters/ZTParameterTexture.h"
#include "parameters/noise/ZTNoiseGenerator.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A grey-scale noise image in a single-channel texture, read from .a, the component that holds it on every
// back end. The image is computed on the processor inside each setter that changes something, never per
// frame; Update only hands a new image to the texture. Main thread only.
class ZTParameterNoise : public ZTParameterTexture2D {
public:
    static constexpr int32_t DEFAULT_RESOLUTION = 16;
    static constexpr int32_t MIN_OCTAVES = 1;
    static constexpr int32_t MAX_OCTAVES = 20;
    // The largest side when no render device tells its own: what every OpenGL 3 device holds.
    static constexpr int32_t FALLBACK_MAX_RESOLUTION = 1024;

    ZTParameterNoise(const std::string& displayName, const std::string& variableName);
    ~ZTParameterNoise() override;

    void Update() override;

    // Settings from the view or a project file: codes the generator does not know fall back to the
    // defaults, octaves are clamped, and non-finite numbers are refused.
    void SetInvert(bool invert);
    void SetNoiseType(int32_t type);
    void SetSeed(int32_t seed);
    void SetFrequency(float frequency);
    void SetInterpolation(int32_t interpolation);
    void SetFractalType(int32_t type);
    void SetFractalOctaves(int32_t octaves);
    void SetFractalLacunarity(float lacunarity);
    void SetFractalGain(float gain);
    void SetCellularReturnType(int32_t type);
    void SetCellularDistanceFunction(int32_t function);
    // A side below 1 is refused; a side above the device's largest texture is clamped to it.
    void SetResolution(int32_t width, int32_t height);
    // While held, setters only store their values; releasing computes the image once if one changed.
    // The project reader holds it across a parameter's keys, so a large image is not computed per key.
    void HoldGeneration(bool hold);

    bool GetInvert() const { return mInvert; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    const ZTNoiseGenerator& GetGenerator() const { return *mGenerator; }
    const std::vector<float>& GetSamples() const { return mSamples; }
    const std::vector<uint8_t>& GetPixels() const { return mPixels; }
    // The texture resource's id: this object's address in 16 upper-case hexadecimal digits.
    std::string GetResourceId() const;

    // The current render device's largest texture side, or the fallback without a device.
    static int32_t GetMaxResolution();

private:
    void Generate();
    void RebuildTexture(int32_t width, int32_t height);
    // Stores a changed float setting and recomputes; false for an equal or non-finite value.
    bool ChangeFloat(float& setting, float value, const char* name);

    Poco::Logger& mLogger;
    bool mDirty = true;
    bool mHeld = false;
    bool mStale = false;
    bool mInvert = false;
    std::unique_ptr<ZTNoiseGenerator> mGenerator;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<float> mSamples;
    std::vector<uint8_t> mPixels;
};
