#pragma once

#include "v/audio/analysis/v_SpectrumAnalyser.h"
#include "v/core/events/v_Event.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace v {

// The single audio object: opens the audio device, analyses its input on the audio thread into a
// 256-value spectrum and plays one audio file at a time, which then replaces the input on the outputs
// and in the analysis.
class Audio : public juce::ChangeListener, public juce::AudioSource {
public:
    ~Audio() override;

    JUCE_DECLARE_SINGLETON(Audio, false)

    // The queue the device-change event is deferred through; set before the object is first made.
    static void SetEventQueue(EventQueue* queue);

    // Analysis of device audio; switching off zeroes the spectrum and empties the queue.
    void SetCaptureEnabled(bool enabled);
    bool IsCaptureEnabled() const { return mCaptureEnabled.load(); }
    void CloseDevice();
    void RestartDevice();

    // Main thread. True when playback started; otherwise false with an error log.
    bool PlayFile(const std::string& path);
    void StopFile();
    void SetLooping(bool looping);
    bool IsLooping() const { return mLooping.load(); }

    // Sample rate of the open device, 0 when none is open.
    double GetSampleRate() const;
    // Only with a device open is the input analysed and a file heard.
    bool HasDevice() const { return mDeviceManager->getCurrentAudioDevice() != nullptr; }
    // Value k is the magnitude of bin k (k x sample rate / 512 Hz), 0..1.
    float GetSpectrumValue(size_t bin) const { return mAnalyser.GetValue(bin); }
    void GetSpectrum(std::array<float, SpectrumAnalyser::kBins>& out) const { mAnalyser.GetSpectrum(out); }
    const SpectrumAnalyser& GetAnalyser() const { return mAnalyser; }
    bool IsBufferingThreadRunning() const { return mBufferingThread && mBufferingThread->isThreadRunning(); }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    // The audio callback.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    Event<VoidEventArg> mDeviceChangedEvent;
    // Start-up settings read once by the constructor: "deviceSetup" (text of "audio.cfg"),
    // "inputChannels" and "outputChannels" (2 when absent).
    static std::map<std::string, Poco::Dynamic::Var> sSettings;

private:
    Audio();

    std::atomic<bool> mLooping{false};
    std::atomic<bool> mCaptureEnabled{false};

public:
    std::unique_ptr<juce::AudioDeviceManager> mDeviceManager;
    juce::AudioFormatManager mFormatManager;

private:
    juce::MixerAudioSource mMixer;
    SpectrumAnalyser mAnalyser;
    std::unique_ptr<juce::AudioFormatReaderSource> mReaderSource;
    juce::AudioSourcePlayer mPlayer;

public:
    juce::AudioTransportSource mTransport;

private:
    std::unique_ptr<juce::TimeSliceThread> mBufferingThread;
    Poco::Logger& mLogger;
};

} // namespace v
