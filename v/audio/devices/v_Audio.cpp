/*
 * Opens the audio device and feeds its callback through a player into this object, which either
 * pulls a playing file from the mixer and transport or keeps the device input, then passes the
 * block to the analyser. The settings and the event queue are read during construction, so both
 * must be in place before the first instance is made. The playback objects refer to each other by
 * raw pointer, so stopping and destruction detach each user before freeing what it uses.
 */
#include "v/audio/devices/v_Audio.h"

#include "v/audio/files/v_AudioFiles.h"
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/xml/v_XML.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace v {

namespace {

// Static because it has to be set before the object exists.
std::atomic<EventQueue*> sEventQueue{nullptr};

// A device set-up is an element or two; anything deeper or larger is not one.
constexpr int32_t kMaxSetupDepth = 16;
constexpr uint64_t kMaxSetupElements = 10000;

// Read-ahead of 65536 samples, about 1.5 seconds at 44100 Hz, which covers slow disk reads.
constexpr int kReadAheadSamples = 0x10000;
// How long the buffering thread gets to finish by itself before JUCE ends it by force.
constexpr int kStopTimeoutMs = 5000;

// An absent key, an empty value and one that won't convert all give an empty string, which the
// constructor takes as no saved set-up.
std::string SettingText(const std::string& key)
{
    const auto it = Audio::sSettings.find(key);
    if (it == Audio::sSettings.end() || it->second.isEmpty())
        return {};
    try {
        return it->second.convert<std::string>();
    } catch (const Poco::Exception&) {
        return {};
    }
}

// Text such as "4" converts to 4; text that is no number throws inside Poco and gives the
// fallback, so a bad setting can't stop start-up.
int SettingInt(const std::string& key, int fallback)
{
    const auto it = Audio::sSettings.find(key);
    if (it == Audio::sSettings.end() || it->second.isEmpty())
        return fallback;
    try {
        return it->second.convert<int>();
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

std::string DescribeRefusal(AudioFileRefusal refusal)
{
    switch (refusal) {
    case AudioFileRefusal::TooLarge:
        return "Larger than " + DescribeSize(kMaxAudioFileBytes) + ".";
    case AudioFileRefusal::Unsupported:
        return "Unsupported format.";
    default:
        return "Can't read or does not exist.";
    }
}

} // namespace

JUCE_IMPLEMENT_SINGLETON(Audio)

std::map<std::string, Poco::Dynamic::Var> Audio::sSettings;

// Affects only an object made afterwards, because the constructor loads the pointer once.
void Audio::SetEventQueue(EventQueue* queue)
{
    sEventQueue.store(queue);
}

Audio::Audio() : mLogger(GetLogger("v.Audio"))
{
    const std::string separator(80, '/');
    mLogger.notice(separator);
    mLogger.notice("Init...");
    mDeviceChangedEvent.SetEventQueue(sEventQueue.load());

    // Change broadcasts travel through JUCE's message loop, which the main loop steps.
    juce::MessageManager::getInstance();
    mDeviceManager = std::make_unique<juce::AudioDeviceManager>();
    {
        // JUCE allows a broadcaster's listeners to be changed only on the message thread or under
        // this lock.
        const juce::MessageManagerLock lock;
        mDeviceManager->addChangeListener(this);
    }
    const std::string setup = SettingText("deviceSetup");
    // Channel counts are bounded: they size JUCE's channel tables.
    const int inputs = juce::jlimit(0, 256, SettingInt("inputChannels", 2));
    const int outputs = juce::jlimit(0, 256, SettingInt("outputChannels", 2));
    mLogger.information(Poco::format("Initializing audio device with i/o (%s, %s) ...", std::to_string(inputs),
                                     std::to_string(outputs)));
    std::unique_ptr<juce::XmlElement> state;
    if (!setup.empty()) {
        // JUCE's reader is recursive: nothing deeper than a set-up reaches it.
        XMLScanLimits limits;
        limits.maxDepth = kMaxSetupDepth;
        limits.maxElements = kMaxSetupElements;
        // Empty means accepted. A parse failure below fills the same string, so one warning covers
        // both kinds of refusal.
        std::string refused = CheckXMLText(setup, limits, "settings files");
        if (refused.empty()) {
            // Its reader takes the UTF-8 mark for text before the root.
            const size_t mark = setup.starts_with("\xEF\xBB\xBF") ? 3 : 0;
            juce::XmlDocument document(juce::String::fromUTF8(setup.data() + mark, static_cast<int>(setup.size() - mark)));
            state = document.getDocumentElement();
            if (!state)
                refused = document.getLastParseError().isEmpty() ? "it holds no XML element"
                                                                 : document.getLastParseError().toStdString();
        }
        if (!refused.empty())
            mLogger.warning("Setting aside 'audio.cfg': " + refused + ". The audio device starts with its defaults.");
    }
    // A null state, from a missing or refused set-up, selects the default devices. The false keeps
    // JUCE from substituting another device when the one named in the set-up fails to open.
    const juce::String error = mDeviceManager->initialise(inputs, outputs, state.get(), false, {}, nullptr);
    if (error.isNotEmpty())
        mLogger.warning(Poco::format("Audio device error: '%s'", error.toStdString()));
    // Without a device nothing is heard or analysed, and nothing else would say so.
    if (!HasDevice())
        mLogger.warning("No audio device is open: input and file playback stay silent");
    mLogger.information("Initializing audio device... DONE!");

    const auto& types = mDeviceManager->getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i) {
        juce::AudioIODeviceType* type = types[i];
        mLogger.information(Poco::format("[%?d] %s", i, type->getTypeName().toStdString()));
        // The argument asks for input names, so false lists the outputs and true the inputs.
        const juce::StringArray outputNames = type->getDeviceNames(false);
        mLogger.information(Poco::format(" + OUTPUTS (%?d)", outputNames.size()));
        for (int j = 0; j < outputNames.size(); ++j)
            mLogger.information(Poco::format(" (%?d) %s", j, outputNames[j].toStdString()));
        const juce::StringArray inputNames = type->getDeviceNames(true);
        mLogger.information(Poco::format(" + INPUTS (%?d)", inputNames.size()));
        for (int j = 0; j < inputNames.size(); ++j)
            mLogger.information(Poco::format(" (%?d) %s", j, inputNames[j].toStdString()));
    }

    RegisterAudioFileFormats(mFormatManager);
    juce::StringArray formatNames;
    for (int i = 0; i < mFormatManager.getNumKnownFormats(); ++i)
        formatNames.add(mFormatManager.getKnownFormat(i)->getFormatName());
    mLogger.information("Supported formats: " + formatNames.joinIntoString(", ").toStdString());

    // The player outputs silence until it has a source. If the device is already running,
    // setSource calls prepareToPlay here, so the mixer knows the rate before the transport joins
    // it. The false leaves ownership of mTransport with this object; the mixer must not delete a
    // member.
    mDeviceManager->addAudioCallback(&mPlayer);
    mPlayer.setSource(this);
    mMixer.addInputSource(&mTransport, false);
    mBufferingThread = std::make_unique<juce::TimeSliceThread>("Audio Buffering Thread");

    mLogger.notice("Init... DONE!");
    mLogger.notice(separator);
}

// The callback goes first, so the audio thread no longer enters this object while its parts are
// taken down. The transport lets go of its source before the reader is freed and before the
// buffering thread it reads ahead on is destroyed. The device manager goes last, once this object
// is no longer its listener.
Audio::~Audio()
{
    mDeviceManager->removeAudioCallback(&mPlayer);
    mPlayer.setSource(nullptr);
    mTransport.stop();
    mTransport.setSource(nullptr);
    mReaderSource.reset();
    if (mBufferingThread->isThreadRunning())
        mBufferingThread->stopThread(kStopTimeoutMs);
    mMixer.removeAllInputs();
    mBufferingThread.reset();
    {
        const juce::MessageManagerLock lock;
        mDeviceManager->removeChangeListener(this);
    }
    mDeviceManager.reset();
    clearSingletonInstance();
}

void Audio::SetCaptureEnabled(bool enabled)
{
    if (mCaptureEnabled.load() == enabled)
        return;
    mCaptureEnabled.store(enabled);
    if (!enabled)
        mAnalyser.Reset();
}

// Stopping the file first also frees its reader and ends the buffering thread, so RestartDevice
// brings back the device but not the playback.
void Audio::CloseDevice()
{
    StopFile();
    mDeviceManager->closeAudioDevice();
}

void Audio::RestartDevice()
{
    mDeviceManager->restartLastAudioDevice();
}

double Audio::GetSampleRate() const
{
    juce::AudioIODevice* device = mDeviceManager->getCurrentAudioDevice();
    return device ? device->getCurrentSampleRate() : 0.0;
}

// The transport holds only a raw pointer to the reader source, so it is detached before the reset.
// With nothing loaded each step does nothing, which lets PlayFile call this unconditionally.
void Audio::StopFile()
{
    mTransport.stop();
    mTransport.setSource(nullptr);
    mReaderSource.reset();
    if (mBufferingThread->isThreadRunning())
        mBufferingThread->stopThread(kStopTimeoutMs);
}

// The current file stops before the new one is opened, so a refused path leaves nothing playing.
bool Audio::PlayFile(const std::string& path)
{
    StopFile();
    AudioFileRefusal refusal = AudioFileRefusal::None;
    std::unique_ptr<juce::AudioFormatReader> reader = OpenAudioFile(mFormatManager, path, refusal);
    if (!reader) {
        mLogger.error("Can't play file: '" + path + "'. " + DescribeRefusal(refusal));
        return false;
    }
    // Taken now because release() below hands the reader to the source, which deletes it, and
    // leaves this pointer null.
    const double rate = reader->sampleRate;
    mReaderSource = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    mReaderSource->setLooping(mLooping.load());
    // The transport's read-ahead is filled on this thread, so it runs before the source is
    // attached.
    if (!mBufferingThread->isThreadRunning())
        mBufferingThread->startThread();
    // The file's rate lets the transport resample to the device's: a 22050 Hz file on a 44100 Hz
    // device keeps its pitch. At most two channels are played.
    mTransport.setSource(mReaderSource.get(), kReadAheadSamples, mBufferingThread.get(), rate, 2);
    mTransport.start();
    return true;
}

// The flag outlives the file: PlayFile applies it to each new source, while a source already
// loaded is switched at once.
void Audio::SetLooping(bool looping)
{
    if (mLooping.load() == looping)
        return;
    mLooping.store(looping);
    if (mReaderSource)
        mReaderSource->setLooping(looping);
}

void Audio::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == mDeviceManager.get())
        mDeviceChangedEvent.Notify(this, VoidEventArg{});
}

// Reached through the player when it has a running device; the mixer passes the block size and
// rate on to the transport.
void Audio::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    mMixer.prepareToPlay(samplesPerBlockExpected, sampleRate);
}

void Audio::releaseResources()
{
    mMixer.releaseResources();
}

// On entry the buffer holds the device input. A playing file overwrites it through the mixer, so
// the analyser gets whichever of the two is current, from the first channel only.
void Audio::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    // Read once, so that mixing and clearing agree even if playback starts or stops during the
    // block.
    const bool playing = mTransport.isPlaying();
    if (playing)
        mMixer.getNextAudioBlock(info);
    if (mCaptureEnabled.load() && info.buffer && info.buffer->getNumChannels() > 0 && info.numSamples > 0)
        mAnalyser.Process(info.buffer->getReadPointer(0, info.startSample), static_cast<size_t>(info.numSamples));
    // Must follow the analysis, which would otherwise see silence. Without the clearing, the input
    // would be passed straight to the outputs.
    if (!playing)
        info.clearActiveBufferRegion();
}

} // namespace v
