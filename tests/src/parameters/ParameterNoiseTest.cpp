/*
 * Checks that a noise parameter turns its generator settings into float samples, 8-bit pixels and
 * at last a texture. MakeNoise builds the parameter through the factory, setters recompute samples
 * and pixels at once unless generation is held, and the next Update copies the pixels into the
 * texture resource. UpdateUploads calls Update and reports whether that copy happened. It consumes
 * the pending upload, so tests call it or Update first to start from a settled state.
 */
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterNoise.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using NoiseType = ZTNoiseGenerator::NoiseType;

// Counts the two events separately. The handlers carry this object's address, so a counter that
// goes out of scope before its parameter has to be removed from it first.
struct EventCount {
    bool Value(void*, v::VoidEventArg&)
    {
        ++mValue;
        return false;
    }
    bool Settings(void*, v::VoidEventArg&)
    {
        ++mSettings;
        return false;
    }
    void Listen(ZTParameter& parameter)
    {
        parameter.mValueChangedEvent.AddHandler(v::EventHandler<EventCount, v::VoidEventArg>(this, &EventCount::Value));
        parameter.mSettingsChangedEvent.AddHandler(v::EventHandler<EventCount, v::VoidEventArg>(this, &EventCount::Settings));
    }
    int mValue = 0;
    int mSettings = 0;
};

std::unique_ptr<ZTParameterNoise> MakeNoise()
{
    std::unique_ptr<ZTParameter> made = ZTParameter::Create(ZTParameter::NOISE, "Noise", "noise1", nullptr, nullptr);
    // A null or differently typed result of the factory ends as null here, which the first test
    // asserts against.
    return std::unique_ptr<ZTParameterNoise>(dynamic_cast<ZTParameterNoise*>(made.release()));
}

v::TextureResource* Resource(const ZTParameterNoise& noise)
{
    // dynamic_cast of null is null, so a missing texture and a texture of another kind both lead
    // to a null resource.
    auto* texture = dynamic_cast<v::Texture2D*>(noise.GetTexture());
    return texture ? texture->mResource.Get() : nullptr;
}

// Whether the next update uploads: it fires the value event exactly then.
bool UpdateUploads(ZTParameterNoise& noise)
{
    EventCount count;
    count.Listen(noise);
    noise.Update();
    // Removal is given newly built handlers that name the same object and method. It must happen
    // before the return, because count is a local while the parameter lives on.
    noise.mValueChangedEvent.RemoveHandler(v::EventHandler<EventCount, v::VoidEventArg>(&count, &EventCount::Value));
    noise.mSettingsChangedEvent.RemoveHandler(v::EventHandler<EventCount, v::VoidEventArg>(&count, &EventCount::Settings));
    return count.mValue == 1;
}

} // namespace

TEST(ParameterNoise, NewParameterUploadsItsFirstImageOnce)
{
    std::unique_ptr<ZTParameterNoise> noise = MakeNoise();
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->GetType(), 3);
    EXPECT_EQ(noise->GetUniform()->mType, v::ShaderParameter::SAMPLER);
    EXPECT_EQ(noise->GetWidth(), 16);
    EXPECT_EQ(noise->GetHeight(), 16);
    // A reference to the live generator, not a snapshot: it shows the effect of later setters and
    // is valid only as long as the parameter.
    const ZTNoiseGenerator& generator = noise->GetGenerator();
    EXPECT_EQ(generator.mNoiseType, NoiseType::White);
    EXPECT_EQ(generator.mFrequency, 0.2f);
    EXPECT_EQ(generator.GetSeed(), 1337);

    char id[32];
    // The id is the parameter's own address as upper-case hex, padded to 16 digits: address
    // 0x7F12AB gives 00000000007F12AB. With the terminator that needs 17 of the 32 bytes.
    std::snprintf(id, sizeof(id), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(noise.get()));
    EXPECT_EQ(noise->GetResourceId(), id);
    v::TextureResource* resource = Resource(*noise);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->mId, id);
    EXPECT_EQ(resource->mFormat, v::TextureFormat::A8);
    EXPECT_EQ(resource->mWidth, 16);
    EXPECT_EQ(resource->mHeight, 16);
    EXPECT_EQ(resource->mChannelCount, 1);

    // The parameter keeps its own sampler state besides the one on the texture, and both must
    // start out equal.
    for (const v::SamplerState& state : {noise->GetSamplerState(), noise->GetTexture()->mSamplerState}) {
        EXPECT_EQ(state.minFilter, 0);
        EXPECT_EQ(state.magFilter, 0);
        EXPECT_EQ(state.wrapS, 1);
        EXPECT_EQ(state.wrapT, 1);
        EXPECT_EQ(state.compareFunc, 0);
    }

    // White noise at integer texels times 0.2: the image is the samples mapped onto 0-255.
    const std::vector<float>& samples = noise->GetSamples();
    ASSERT_EQ(samples.size(), 256u);
    EXPECT_EQ(samples[0], generator.SampleWhite(0.0f, 0.0f));
    // Samples are stored row by row: with a width of 16, index 17 is texel (1, 1), and times the
    // frequency 0.2 that is the point (0.2, 0.2).
    EXPECT_EQ(samples[17], generator.SampleWhite(0.2f, 0.2f));
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    // The mapped range always includes 0, so the lowest sample becomes pixel 0 only if it is not
    // above zero. This check makes the next one meaningful.
    EXPECT_LT(*low, 0.0f);
    EXPECT_EQ(noise->GetPixels()[low - samples.begin()], 0);
    EXPECT_EQ(noise->GetPixels()[high - samples.begin()], 255);

    // The resource starts as zeros although the pixels are already computed; only Update moves
    // them over.
    EXPECT_TRUE(std::all_of(resource->GetData().begin(), resource->GetData().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(UpdateUploads(*noise));
    EXPECT_EQ(resource->GetData(), noise->GetPixels());
    EXPECT_FALSE(UpdateUploads(*noise));

    // Copied before the reset, since the parameter is needed to ask for it. After the reset,
    // resource, generator and samples must not be used either.
    const std::string resourceId = noise->GetResourceId();
    noise.reset();
    EXPECT_FALSE(v::Resources::GetInstance().HasResource(resourceId));
}

TEST(ParameterNoise, SettingsRecomputeOnlyWhenTheyChange)
{
    std::unique_ptr<ZTParameterNoise> noise = MakeNoise();
    // Uses up the upload that a new parameter has pending; otherwise the check after the setters
    // would be true whatever they did.
    noise->Update();
    // A new parameter already holds all the values passed here, so this block also serves as a
    // list of the defaults.
    noise->SetInvert(false);
    noise->SetNoiseType(7);
    noise->SetSeed(1337);
    noise->SetFrequency(0.2f);
    noise->SetInterpolation(2);
    noise->SetFractalType(0);
    noise->SetFractalOctaves(3);
    noise->SetFractalLacunarity(2.0f);
    noise->SetFractalGain(0.5f);
    noise->SetCellularReturnType(0);
    noise->SetCellularDistanceFunction(0);
    noise->SetResolution(16, 16);
    EXPECT_FALSE(UpdateUploads(*noise));

    // A copy, because the setter below replaces the pixels before any Update runs.
    const std::vector<uint8_t> before = noise->GetPixels();
    noise->SetSeed(42);
    EXPECT_EQ(noise->GetGenerator().GetSeed(), 42);
    EXPECT_NE(noise->GetPixels(), before);
    EXPECT_TRUE(UpdateUploads(*noise));

    noise->SetFractalOctaves(1);
    // The bounding factor is 1 / (1 + gain + gain^2 + ...) with one term per octave. One octave
    // gives 1 whatever the gain; two octaves at gain 0.25 give 1 / 1.25 = 0.8.
    EXPECT_EQ(noise->GetGenerator().mFractalBounding, 1.0f);
    noise->SetFractalGain(0.25f);
    noise->SetFractalOctaves(2);
    EXPECT_EQ(noise->GetGenerator().mFractalBounding, 0.8f);
    EXPECT_TRUE(UpdateUploads(*noise));
}

TEST(ParameterNoise, HeldSettingsComputeOneImageOnRelease)
{
    // The reference image: the same four settings without a hold, recomputed step by step. The
    // held parameter gets its resolution last instead of first, so the result must not depend on
    // the order.
    std::unique_ptr<ZTParameterNoise> direct = MakeNoise();
    direct->SetResolution(20, 12);
    direct->SetNoiseType(3);
    direct->SetSeed(9);
    direct->SetFractalOctaves(4);

    std::unique_ptr<ZTParameterNoise> held = MakeNoise();
    held->Update();
    const std::vector<uint8_t> before = held->GetPixels();
    held->HoldGeneration(true);
    held->SetNoiseType(3);
    held->SetSeed(9);
    held->SetFractalOctaves(4);
    // While held, setters store their values but leave the old image in place, and there is
    // nothing to upload.
    EXPECT_EQ(held->GetPixels(), before);
    EXPECT_FALSE(UpdateUploads(*held));
    held->SetResolution(20, 12);
    held->HoldGeneration(false);
    EXPECT_EQ(held->GetSamples(), direct->GetSamples());
    EXPECT_EQ(held->GetPixels(), direct->GetPixels());
    EXPECT_TRUE(UpdateUploads(*held));

    // Releasing without a change computes nothing.
    held->HoldGeneration(true);
    held->SetSeed(9);
    held->HoldGeneration(false);
    EXPECT_FALSE(UpdateUploads(*held));
}

TEST(ParameterNoise, ImageMappingAlwaysSpansZero)
{
    std::unique_ptr<ZTParameterNoise> noise = MakeNoise();
    // Every texel on a lattice point: all zero, and the image stays black inverted or not.
    noise->SetNoiseType(2);
    // At frequency 1 texel (3, 5) samples the point (3, 5), a lattice point. At the default 0.2 it
    // would be (0.6, 1.0), which is not.
    noise->SetFrequency(1.0f);
    for (bool invert : {false, true}) {
        // With smallest and largest sample both 0 the range has no width to divide by, and
        // inverting must not turn the result into 255.
        noise->SetInvert(invert);
        EXPECT_TRUE(std::all_of(noise->GetSamples().begin(), noise->GetSamples().end(), [](float v) { return v == 0.0f; }));
        EXPECT_TRUE(std::all_of(noise->GetPixels().begin(), noise->GetPixels().end(), [](uint8_t b) { return b == 0; }));
    }

    // Distances are never negative, so 0 maps to black and the largest distance to white.
    noise->SetInvert(false);
    noise->SetNoiseType(6);
    noise->SetCellularReturnType(1);
    noise->SetFrequency(0.3f);
    const std::vector<float>& samples = noise->GetSamples();
    const float largest = *std::max_element(samples.begin(), samples.end());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Stops the test at the first negative sample, since dividing by the largest alone is
        // right only when 0 is the low end of the range.
        ASSERT_GE(samples[i], 0.0f);
        // For example, with a largest distance of 0.8 a sample of 0.2 gives 63.75, which is stored
        // as 64.
        EXPECT_EQ(noise->GetPixels()[i], static_cast<uint8_t>(std::lround(samples[i] / largest * 255.0f))) << i;
    }
    const std::vector<uint8_t> plain = noise->GetPixels();
    noise->SetInvert(true);
    // Off by one is allowed because the two images are rounded separately: 63.5 becomes 64 and its
    // inverse 191.5 becomes 192, while 255 - 64 is 191.
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(noise->GetPixels()[i], 255 - plain[i], 1) << i;
}

TEST(ParameterNoise, ResolutionRebuildsTheTextureAndKeepsItsSampling)
{
    std::unique_ptr<ZTParameterNoise> noise = MakeNoise();
    // Differs from the default filter 0 and wrap 1, so a rebuilt texture that fell back to the
    // defaults would be noticed.
    noise->SetSamplerState({1, 1, 0, 2, 0});
    noise->Update();
    // Only good for comparing until the size really changes; the rebuild below replaces the
    // texture.
    const v::Texture* first = noise->GetTexture();
    EventCount count;
    count.Listen(*noise);

    noise->SetResolution(16, 16);
    EXPECT_EQ(noise->GetTexture(), first);
    EXPECT_EQ(count.mValue, 0);

    noise->SetResolution(32, 8);
    // The rebuild itself reports a value change, before any Update, and does not count as a
    // settings change.
    EXPECT_EQ(count.mValue, 1);
    EXPECT_EQ(count.mSettings, 0);
    v::TextureResource* resource = Resource(*noise);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->mWidth, 32);
    EXPECT_EQ(resource->mHeight, 8);
    EXPECT_EQ(resource->mId, noise->GetResourceId());
    // 32 * 8 is 256 just like 16 * 16, so the vector sizes cannot show the new shape; the width
    // and height checks above do.
    EXPECT_EQ(noise->GetSamples().size(), 256u);
    EXPECT_EQ(noise->GetPixels().size(), 256u);
    EXPECT_EQ(noise->GetTexture()->mSamplerState.wrapT, 2);
    EXPECT_EQ(noise->GetTexture()->mSamplerState.minFilter, 1);
    EXPECT_TRUE(UpdateUploads(*noise));
    EXPECT_EQ(resource->GetData(), noise->GetPixels());
    // The counter was declared after the parameter and is destroyed before it, so its handlers
    // have to go first.
    noise->mValueChangedEvent.RemoveHandler(v::EventHandler<EventCount, v::VoidEventArg>(&count, &EventCount::Value));
    noise->mSettingsChangedEvent.RemoveHandler(v::EventHandler<EventCount, v::VoidEventArg>(&count, &EventCount::Settings));
}

// Values the view or a file may hand over that the image cannot use are refused or bounded.
TEST(ParameterNoise, HostileSettingsAreBounded)
{
    const int32_t limit = ZTParameterNoise::GetMaxResolution();
    const int32_t intMin = std::numeric_limits<int32_t>::min();
    const int32_t intMax = std::numeric_limits<int32_t>::max();
    struct Resolution {
        int32_t width, height, expectedWidth, expectedHeight;
    };
    // One side of zero or less refuses the whole request, so {3, intMin} does not take the 3
    // either. A side that is too large is cut to the limit and the other side is kept.
    const Resolution resolutions[] = {
        {0, 16, 16, 16},       {16, 0, 16, 16},  {-5, 8, 16, 16}, {3, intMin, 16, 16},
        {intMax, 1, limit, 1}, {2, intMax, 2, limit},
    };
    for (const Resolution& row : resolutions) {
        // A new parameter for each row, so that 16 x 16 means refused and is not left over from
        // the row before.
        std::unique_ptr<ZTParameterNoise> noise = MakeNoise();
        noise->SetResolution(row.width, row.height);
        EXPECT_EQ(noise->GetWidth(), row.expectedWidth) << row.width << "x" << row.height;
        EXPECT_EQ(noise->GetHeight(), row.expectedHeight) << row.width << "x" << row.height;
        EXPECT_EQ(noise->GetPixels().size(), static_cast<size_t>(row.expectedWidth) * static_cast<size_t>(row.expectedHeight));
        EXPECT_EQ(Resource(*noise)->mWidth, row.expectedWidth);
    }

    std::unique_ptr<ZTParameterNoise> noise = MakeNoise();
    const ZTNoiseGenerator& generator = noise->GetGenerator();
    // Pairs of the value given and the value stored: octaves are clamped to 1 through 20.
    const int32_t octaves[][2] = {{0, 1}, {-7, 1}, {intMin, 1}, {21, 20}, {intMax, 20}, {12, 12}};
    for (const auto& row : octaves) {
        noise->SetFractalOctaves(row[0]);
        EXPECT_EQ(generator.mOctaves, row[1]) << row[0];
    }

    noise->SetNoiseType(3);
    for (int32_t type : {10, -1, intMin, intMax}) {
        // Moves away from White first, so that finding White afterwards proves the fallback for
        // unknown codes.
        noise->SetNoiseType(3);
        noise->SetNoiseType(type);
        EXPECT_EQ(generator.mNoiseType, NoiseType::White) << type;
    }
    for (int32_t interpolation : {3, -1, intMax}) {
        noise->SetInterpolation(0);
        noise->SetInterpolation(interpolation);
        EXPECT_EQ(generator.mInterpolation, ZTNoiseGenerator::Interpolation::Quintic) << interpolation;
    }

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    noise->Update();
    // NaN is unequal even to itself, so a check for an unchanged value would let it through; it
    // needs a refusal of its own.
    for (float bad : {nan, inf, -inf}) {
        noise->SetFrequency(bad);
        noise->SetFractalLacunarity(bad);
        noise->SetFractalGain(bad);
    }
    EXPECT_EQ(generator.mFrequency, 0.2f);
    EXPECT_EQ(generator.mLacunarity, 2.0f);
    EXPECT_EQ(generator.mGain, 0.5f);
    EXPECT_FALSE(UpdateUploads(*noise));

    // Codes the generator does not know still give a defined, finite image.
    noise->SetNoiseType(6);
    noise->SetCellularReturnType(intMax);
    noise->SetCellularDistanceFunction(-3);
    noise->SetFractalType(99);
    // Close to the largest float, about 3.4e38: texel 2 times this frequency already overflows to
    // infinity, so the generator has to cope with such coordinates.
    noise->SetFrequency(3e38f);
    for (float v : noise->GetSamples())
        EXPECT_FALSE(std::isinf(v));
}
