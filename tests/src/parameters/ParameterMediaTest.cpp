/*
 * Checks the parameters fed by sound and by MIDI without any audio hardware or real ports. The
 * audio tests pass spectra of 256 values straight to Analyse and read back three band levels. The
 * MIDI tests deliver raw bytes to a fake port, dispatch the event queue so that the parameter
 * updates its table, and then call Update to upload it. Events are logged as text, so their order
 * is tested along with their number.
 */
#include "app/ZTApplicationServices.h"
#include "parameters/ZTParameterAudio.h"
#include "parameters/ZTParameterMIDI.h"

#include "tests/support/FakeMIDIPorts.h"

#include "v/assets/resources/v_Resources.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Copies the first three floats of the uniform, in the order low, mid, high.
glm::vec3 Levels(const ZTParameter& parameter)
{
    glm::vec3 levels(0.0f);
    std::memcpy(&levels, parameter.GetUniform()->mValue.data(), sizeof(levels));
    return levels;
}

std::array<float, 256> Flat(float value)
{
    std::array<float, 256> spectrum;
    spectrum.fill(value);
    return spectrum;
}

struct Events {
    bool Value(void*, v::VoidEventArg&)
    {
        mEntries.push_back("value");
        return false;
    }
    bool Settings(void*, v::VoidEventArg&)
    {
        mEntries.push_back("settings");
        return false;
    }
    bool Function(void*, signed char& index)
    {
        // The index is promoted to int here, so it is logged as a number and not as a character.
        mEntries.push_back("function " + std::to_string(index));
        return false;
    }
    void Listen(ZTParameter& p)
    {
        p.mValueChangedEvent.AddHandler(v::EventHandler<Events, v::VoidEventArg>(this, &Events::Value));
        p.mSettingsChangedEvent.AddHandler(v::EventHandler<Events, v::VoidEventArg>(this, &Events::Settings));
        p.mFunctionChangedEvent.AddHandler(v::EventHandler<Events, signed char>(this, &Events::Function));
    }
    std::vector<std::string> mEntries;
};

TEST(AudioSpectrumSplit, WithoutAudioItStartsAt48kHzAndStaysZero)
{
    ZTParameterAudioSpectrumSplit split("Audio Spectrum Split", "spectrum");
    EXPECT_EQ(split.GetSampleRate(), 48000.0f);
    // A split is a frequency as a fraction of half the sample rate: 500 * 2 / 48000 is about
    // 0.0208. Times 256 bins this is 5.33, so the low band ends before bin 5; 5000 Hz gives 53.33
    // and bin 53 in the same way.
    EXPECT_NEAR(split.GetLowSplit(), 500.0f * 2.0f / 48000.0f, 1e-6);
    EXPECT_NEAR(split.GetHighSplit(), 5000.0f * 2.0f / 48000.0f, 1e-6);
    EXPECT_EQ(split.GetLowBin(), 5);
    EXPECT_EQ(split.GetHighBin(), 53);
    split.Update();
    EXPECT_EQ(Levels(split), glm::vec3(0.0f));

    ZTParameterAudioSampleRate rate("Audio Sample Rate", "rate");
    float value = -1.0f;
    std::memcpy(&value, rate.GetUniform()->mValue.data(), sizeof(value));
    // The sample rate parameter reports 0 without audio, while the split falls back to 48000 so
    // that its bins stay defined.
    EXPECT_EQ(value, 0.0f);
    ZTParameterAudioSpectrumFull full("Audio Spectrum", "full");
    full.Update();
    EXPECT_EQ(full.GetBytes(), (std::array<uint8_t, 256>{}));
}

TEST(AudioSpectrumSplit, BandsAverageTheirValuesTimesTheirGains)
{
    ZTParameterAudioSpectrumSplit split("s", "s");
    struct Case {
        const char* mName;
        std::array<float, 256> mSpectrum;
        glm::vec3 mLevels;
    };
    // The default gains are 1, 10 and 20. The low band averages 0.4 and keeps it, and the mid band
    // gives 0.01 * 10 = 0.1. The high band holds a single 4.06, averaged over 203 bins to 0.02 and
    // raised by its gain to 0.4.
    std::array<float, 256> bands{};
    for (size_t k = 0; k < 5; ++k)
        bands[k] = 0.4f;
    for (size_t k = 5; k < 53; ++k)
        bands[k] = 0.01f;
    bands[53] = 0.203f * 20.0f; // one loud value among 203 high ones
    const Case cases[] = {
        {"silence", Flat(0.0f), glm::vec3(0.0f)},
        {"full scale clamps at the gains", Flat(1.0f), glm::vec3(1.0f)},
        {"low values fill the low band", Flat(0.05f), glm::vec3(0.05f, 0.5f, 1.0f)},
        {"bins 0-4, 5-52 and 53-255", bands, glm::vec3(0.4f, 0.1f, 0.4f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        split.Analyse(c.mSpectrum);
        EXPECT_NEAR(split.GetLowValue(), c.mLevels.x, 1e-5);
        EXPECT_NEAR(split.GetMidValue(), c.mLevels.y, 1e-5);
        EXPECT_NEAR(split.GetHighValue(), c.mLevels.z, 1e-5);
        EXPECT_EQ(Levels(split), glm::vec3(split.GetLowValue(), split.GetMidValue(), split.GetHighValue()));
    }
}

TEST(AudioSpectrumSplit, EmptyOrBrokenBandsReadZero)
{
    ZTParameterAudioSpectrumSplit split("s", "s");
    // A boundary at 0 leaves the low band without bins, and its level must read 0 instead of the
    // result of 0 / 0.
    split.SetLowFrequency(0.0f);   // no low band
    split.SetHighFrequency(1e9f);  // clamped to the rate: the mid band takes everything
    EXPECT_EQ(split.GetHighFrequency(), 48000.0f);
    EXPECT_EQ(split.GetHighSplit(), 2.0f);
    // The high split of 2 puts the boundary at bin 512, twice the spectrum's length. The mid band
    // sums 256 * 0.02 = 5.12, divides by 512 to get 0.01 and multiplies by its gain of 10. The
    // high band starts past the end and stays empty.
    split.Analyse(Flat(0.02f));
    EXPECT_EQ(split.GetLowValue(), 0.0f);
    // The divisor stays the bin distance (512) though the run stops at 256.
    EXPECT_NEAR(split.GetMidValue(), 0.1f, 1e-5);
    EXPECT_EQ(split.GetHighValue(), 0.0f);
    // A gain that is not a number must not reach the shader, so the level becomes 0.
    split.SetMidScale(std::nanf(""));
    split.Analyse(Flat(0.5f));
    EXPECT_EQ(split.GetMidValue(), 0.0f);
}

TEST(AudioSpectrumSplit, DecayLimitsFallingLevelsOnly)
{
    ZTParameterAudioSpectrumSplit split("s", "s");
    // At a decay of 1 a level may fall by at most 0.125 per analysis, in equal steps and not in
    // proportion. A decay of 0 lifts the limit, and the level drops at once.
    split.SetDecay(1.0f);
    split.Analyse(Flat(1.0f));
    EXPECT_EQ(split.GetLowValue(), 1.0f);
    for (float expected : {0.875f, 0.75f, 0.625f}) {
        split.Analyse(Flat(0.0f));
        EXPECT_FLOAT_EQ(split.GetLowValue(), expected);
    }
    split.Analyse(Flat(1.0f)); // rising: at once
    EXPECT_EQ(split.GetLowValue(), 1.0f);
    split.SetDecay(0.0f);
    split.Analyse(Flat(0.0f));
    EXPECT_EQ(split.GetLowValue(), 0.0f);
}

TEST(AudioSpectrumSplit, SettersClampAgainstTheOtherBoundary)
{
    ZTParameterAudioSpectrumSplit split("s", "s");
    Events events;
    events.Listen(split);
    // The low boundary cannot pass the high one, so 6000 stops at 5000 Hz.
    split.SetLowFrequency(6000.0f);
    EXPECT_EQ(split.GetLowFrequency(), 5000.0f);
    split.SetHighSplit(0.1f); // below the low split: raised to it
    EXPECT_EQ(split.GetHighSplit(), split.GetLowSplit());
    // Converted back to a frequency: 0.05 * 48000 / 2 = 1200 Hz. Each of the three setter calls
    // fires one settings event, even the second, where both boundaries already stood at 5000 Hz.
    split.SetLowSplit(0.05f);
    EXPECT_NEAR(split.GetLowFrequency(), 1200.0f, 1e-2);
    EXPECT_EQ(events.mEntries, (std::vector<std::string>{"settings", "settings", "settings"}));
}

TEST(AudioSpectrumSplit, MappableFunctions)
{
    ZTParameterAudioSpectrumSplit split("s", "s");
    Events events;
    events.Listen(split);
    const char* names[] = {"MappableFunction", "Low Band Value", "Mid Band Value", "High Band Value",
                           "Low Band Gain Control", "Mid Band Gain Control", "High Band Gain Control", "MappableFunction"};
    // Functions 1 to 6 have names; the indices on either side, 0 and 7, fall back to the generic
    // one.
    for (signed char f = 0; f < 8; ++f)
        EXPECT_EQ(split.GetMappableFunctionName(f), names[f]);

    // A control value runs from 0 to 1 over the gain's range, which for the mid band ends at 50,
    // so 0.5 becomes 25. The default gains of 1 and 20 read 0.1 and 0.2 below because those ranges
    // end at 10 and 100.
    split.SetMappableFunctionValue(5, 0.5f);
    EXPECT_EQ(split.GetMidScale(), 25.0f);
    EXPECT_EQ(split.GetMappableFunctionValue(5), 0.5f);
    split.SetMappableFunctionValue(1, 0.5f); // levels cannot be written
    EXPECT_EQ(events.mEntries, (std::vector<std::string>{"settings", "function 5"}));
    EXPECT_EQ(split.GetMappableFunctionValue(4), 0.1f);
    EXPECT_EQ(split.GetMappableFunctionValue(6), 0.2f);

    events.mEntries.clear();
    // The mid gain is still 25, so the level is 0.01 * 25 = 0.25. The value event comes first,
    // followed by feedback for the three levels but not for the gains.
    split.Analyse(Flat(0.01f));
    EXPECT_NEAR(split.GetMappableFunctionValue(2), 0.25f, 1e-6);
    EXPECT_EQ(events.mEntries, (std::vector<std::string>{"value", "function 1", "function 2", "function 3"}));
}

// A MIDI manager on the port double, handed out as the application's.
class MIDIServices : public ZTApplicationServices {
public:
    v::MIDI* GetMIDI(bool) override { return mMIDI.get(); }
    std::unique_ptr<v::PdrMIDI> mMIDI;
};

class MIDIChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue and the port list are ready before the manager is built, and the manager is
        // published before the parameter is created, so that the parameter can find its input.
        v::MIDI::SetEventQueue(&mQueue);
        mPorts.mInputs = {{"Keys", "k1"}};
        mServices.mMIDI = std::make_unique<v::PdrMIDI>(std::make_unique<zt::test::FakeBackend>(mPorts), false);
        ZTApplicationServices::Set(&mServices);
        mParameter = std::make_unique<ZTParameterMIDIChannel>("MIDI Channel", "midi");
    }
    void TearDown() override
    {
        // The parameter goes while the manager's endpoints still exist, since it has to remove its
        // handlers from them. The queue is detached last, after the manager.
        mParameter.reset();
        ZTApplicationServices::Set(nullptr);
        mServices.mMIDI.reset();
        v::MIDI::SetEventQueue(nullptr);
    }

    void Send(const std::string& port, std::vector<uint8_t> bytes)
    {
        // Delivery only queues the message; the parameter sees it during Dispatch. A failed
        // assertion leaves this helper but not the calling test.
        ASSERT_TRUE(mPorts.Deliver(port, std::move(bytes)));
        mQueue.Dispatch();
    }

    v::EventQueue mQueue;
    zt::test::FakePorts mPorts;
    MIDIServices mServices;
    std::unique_ptr<ZTParameterMIDIChannel> mParameter;
};

TEST_F(MIDIChannelTest, MessagesWriteTheTableAsLaidOut)
{
    ZTParameterMIDIChannel& p = *mParameter;
    EXPECT_EQ(p.GetUniform()->mType, v::ShaderParameter::SAMPLER);
    EXPECT_EQ(p.GetSamplerState().minFilter, 0);
    EXPECT_EQ(p.GetSamplerState().wrapS, 1);
    auto* texture = dynamic_cast<v::Texture2D*>(p.GetTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 32);
    const auto& t = p.GetTable();

    // Note-on velocities start at byte 127, so note 60 is at 187, and 7-bit values are doubled:
    // 100 becomes 200. The note-off that follows writes 64 * 2 = 128 to byte 60 and clears the
    // note-on byte.
    Send("k1", {0x90, 60, 100});
    EXPECT_EQ(t[187], 200);
    EXPECT_EQ(t[60], 0);
    Send("k1", {0x80, 60, 64});
    EXPECT_EQ(t[60], 128);
    EXPECT_EQ(t[187], 0);
    // Controllers start at byte 381, so number 7 is at 388.
    Send("k1", {0xB0, 7, 127});
    EXPECT_EQ(t[388], 254);
    // Pitch bend arrives low byte first: 0x40 shifted by 7 is 8192, the centre of 0 to 16383, and
    // scales to 127. Both bytes at 0x7F give 16383 and 255.
    Send("k1", {0xE0, 0x00, 0x40});
    EXPECT_EQ(t[510], 127);
    Send("k1", {0xE0, 0x7F, 0x7F});
    EXPECT_EQ(t[510], 255);
    Send("k1", {0xC0, 5});
    Send("k1", {0xD0, 9});
    // Key pressure starts at byte 254, so note 1 is at 255 and holds 3 * 2 = 6.
    Send("k1", {0xA0, 1, 3});
    EXPECT_EQ(t[508], 10);
    EXPECT_EQ(t[509], 18);
    EXPECT_EQ(t[255], 6);
    // Blocks overlap by one byte: note 0's on velocity shares a byte with note 127's off velocity.
    Send("k1", {0x90, 127, 10});
    Send("k1", {0x90, 0, 20});
    EXPECT_EQ(t[127], 40);
}

TEST_F(MIDIChannelTest, UploadsOncePerChangedFrame)
{
    ZTParameterMIDIChannel& p = *mParameter;
    Events events;
    events.Listen(p);
    p.Update(); // the zeroed table, once
    p.Update();
    EXPECT_EQ(events.mEntries, std::vector<std::string>{"value"});

    events.mEntries.clear();
    Send("k1", {0xF0, 0x01, 0xF7}); // sysex never uploads
    p.Update();
    EXPECT_TRUE(events.mEntries.empty());
    // Two messages between updates still give one upload and one event.
    Send("k1", {0xF8}); // a clock passes the filter and uploads an unchanged table
    Send("k1", {0x91, 1, 1});
    p.Update();
    EXPECT_EQ(events.mEntries, std::vector<std::string>{"value"});
    auto* resource = v::Resources::GetInstance().GetTextureResource(
        static_cast<v::Texture2D*>(p.GetTexture())->mResource.Get()->mId);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetData()[128], 2);
}

TEST_F(MIDIChannelTest, ChannelFilters)
{
    ZTParameterMIDIChannel& p = *mParameter;
    p.SetChannel(3);
    // The low four bits of the status byte count channels from 0, so 0x92 is channel 3. Note 10
    // shows at 127 + 10 = 137, while the message on channel 4 leaves 138 untouched.
    Send("k1", {0x92, 10, 1}); // channel 3
    Send("k1", {0x93, 11, 1}); // channel 4
    EXPECT_EQ(p.GetTable()[137], 2);
    EXPECT_EQ(p.GetTable()[138], 0);
    p.SetChannel(3); // the same: nothing cleared
    EXPECT_EQ(p.GetTable()[137], 2);
    // Channel 0 accepts every channel. A real change of channel clears the table, so values from
    // the old filter do not linger.
    p.SetChannel(0);
    EXPECT_EQ(p.GetTable()[137], 0);
    Send("k1", {0x93, 11, 1});
    EXPECT_EQ(p.GetTable()[138], 2);
}

TEST_F(MIDIChannelTest, PortsAddedLaterFeedItAndOutputsNever)
{
    mPorts.mInputs.push_back({"Pads", "p1"});
    mPorts.mOutputs = {{"Synth", "o1"}};
    // The new port is announced through the queue, so the parameter can attach to it only after
    // the Dispatch below.
    mServices.mMIDI->ScanPorts();
    mQueue.Dispatch();
    Send("p1", {0x90, 1, 1});
    EXPECT_EQ(mParameter->GetTable()[128], 2);
    EXPECT_EQ(mServices.mMIDI->FindOutputEndpoint("Synth")->mMessageEvent.GetHandlerCount(), 0u);

    // A parameter that goes leaves no handler behind.
    mParameter.reset();
    for (v::MIDIEndpoint* endpoint : mServices.mMIDI->GetInputEndpoints())
        EXPECT_EQ(endpoint->mMessageEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(mServices.mMIDI->mEndpointAdded.GetHandlerCount(), 0u);
}

} // namespace
