#pragma once

#include "v/gui/views/v_GUIView.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <map>
#include <string>

namespace v {

class Audio;
class GUIButton;
class GUILabel;
class GUIPopup;
class GUISlider;

// The audio device settings: driver, output and input devices with their channels, sample rate and
// buffer size, a live input meter and a test sound. Reads from and writes straight to the audio
// object's device manager; keeps no state of its own. Main thread only.
class GUIAudioPreferences : public GUIView {
public:
    // Captions by key, read whenever a page is built or refreshed; owners may localise them first.
    static std::map<std::string, std::string> Strings;

    // On the process-wide audio object, made on first use.
    GUIAudioPreferences();
    // On the given audio object; null (audio switched off) leaves every control empty and inert.
    explicit GUIAudioPreferences(Audio* audio);
    ~GUIAudioPreferences() override;

    // Rebuilds every control from the device manager; fires nothing.
    void Refresh();
    // Shows or hides the sample rate and buffer size rows.
    void SetAdvancedVisible(bool visible);
    // Moves the input meter; draws nothing itself.
    void DrawContent(Graphics2D& graphics) override;

    bool OnSelectionChanged(void* sender, VoidEventArg& arg);
    bool OnChannelToggled(void* sender, VoidEventArg& arg);
    bool OnTestButton(void* sender, bool& pressed);
    // Returns false so that the audio event's other handlers still run.
    bool OnAudioDeviceChanged(void* sender, VoidEventArg& arg);

    // "%s samples (%s ms)" filled with the size and its duration at the rate, one decimal.
    static std::string FormatBufferSize(int size, double sampleRate);
    // The shortest decimal that reads back as the same rate, then " Hz".
    static std::string FormatSampleRate(double rate);

    bool mAdvancedVisible = true;
    Audio* mAudio = nullptr;
    juce::AudioDeviceManager::LevelMeter::Ptr mInputLevelMeter;
    // Views of the page's tree, which owns them.
    GUIPopup* mDriverPopup = nullptr;
    GUIPopup* mOutputPopup = nullptr;
    GUIButton* mTestButton = nullptr;
    GUIPopup* mInputPopup = nullptr;
    GUISlider* mInputLevelSlider = nullptr;
    GUIView* mOutputChannelsView = nullptr;
    GUIView* mInputChannelsView = nullptr;
    GUIPopup* mSampleRatePopup = nullptr;
    GUISlider* mLatencySlider = nullptr;
    GUILabel* mLatencyLabel = nullptr;
    // Under the output row, shown only when no device is open or audio is switched off.
    GUILabel* mStatusLabel = nullptr;

private:
    static std::string Text(const std::string& key);
    juce::AudioDeviceManager* Manager() const;
    void FillDevices(GUIPopup* popup, bool input, const juce::String& current);
    void FillChannels(GUIView* list, const juce::StringArray& names, const juce::BigInteger& active);
};

} // namespace v
