#include "app/Zentrope.h"

#include "app/ZTConfigKeys.h"
#include "v/audio/devices/v_Audio.h"
#include "v/core/files/v_Util.h"
#include "v/midi/ports/v_MIDI.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace {

// A device that does not exist: the test opens no sound device, whatever the machine has.
const std::string kNoDevice =
    "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"none\" audioInputDeviceName=\"none\"/>";

// One test: the MIDI manager is made once per process.
TEST(MediaWiringTest, AudioAndMIDIAreMadeOnRequestFromTheirSavedState)
{
    setenv("JACK_DEFAULT_SERVER", ("zt-no-server-" + std::to_string(getpid())).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    juce::MessageManager::getInstance();
    {
        Zentrope app;
        zt::test::WriteAll(v::JoinPath(app.GetConfPath(), "audio.cfg"), kNoDevice);
        zt::test::WriteAll(v::JoinPath(app.GetConfPath(), "midi.cfg"),
                           "<DEVICESETUP><input><![CDATA[Keys]]></input></DEVICESETUP>");

        EXPECT_EQ(app.GetAudio(false), nullptr);
        v::Audio* audio = app.GetAudio(true);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(app.GetAudio(false), audio);
        EXPECT_EQ(ZTApplicationServices::Get().GetAudio(false), audio);
        EXPECT_EQ(v::Audio::sSettings["deviceSetup"].convert<std::string>(), kNoDevice);
        EXPECT_TRUE(audio->IsCaptureEnabled());
        EXPECT_TRUE(audio->IsLooping());
        EXPECT_EQ(audio->GetSpectrumValue(10), 0.0f);

        app.GetConfig().Set<bool>(kConfigGeneralMidiEnable, false);
        EXPECT_EQ(app.GetMIDI(true), nullptr);
        app.GetConfig().Set<bool>(kConfigGeneralMidiEnable, true);
        v::MIDI* midi = app.GetMIDI(true);
        ASSERT_NE(midi, nullptr);
        EXPECT_EQ(midi->GetInactiveInputs(), std::vector<std::string>{"Keys"});

        // This machine has no MIDI sequencer: the virtual port takes the warning path, where one exists
        // the port appears.
        {
            zt::test::ScopedLogCapture log("v.juce.PdrMIDI", Poco::Message::PRIO_DEBUG);
            app.GetConfig().Set<bool>(kConfigMappingMidiInputPort, true);
            app.OnConfigNotification(new v::ConfigNotification(kConfigMappingMidiInputPort));
            EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "Failed to create virtual MIDI input: 'Zentrope'") ||
                        midi->FindInputEndpoint("Zentrope") != nullptr);
            app.GetConfig().Set<bool>(kConfigMappingMidiInputPort, false);
            app.OnConfigNotification(new v::ConfigNotification(kConfigMappingMidiInputPort));
            EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "DestroyInput: 'Zentrope'... DONE!"));
        }

        app.SaveConfig();
        EXPECT_EQ(zt::test::ReadAll(v::JoinPath(app.GetConfPath(), "midi.cfg")), midi->GetDeviceSetup());
        EXPECT_NE(midi->GetDeviceSetup().find("<![CDATA[Keys]]>"), std::string::npos);

        app.GetConfig().Set<bool>(kConfigGeneralAudioEnable, false);
        EXPECT_EQ(app.GetAudio(true), nullptr);
    }
    v::Audio::deleteInstance();
    v::Audio::sSettings.clear();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
}

} // namespace
