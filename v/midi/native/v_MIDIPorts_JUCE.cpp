/*
 * Implements the MIDI port interfaces on top of JUCE's device classes. The backend lists devices
 * and opens or creates ports; a null result tells the caller that JUCE gave no device. An input
 * port hands the raw bytes of each JUCE callback to the receiver it was opened with, and an output
 * port wraps bytes into a JUCE message and sends it at once.
 */
#include "v/midi/ports/v_MIDIPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace v {

namespace {

class JuceInputPort : public MIDIInputPort, public juce::MidiInputCallback {
public:
    explicit JuceInputPort(MIDIInputReceiver& receiver) : mReceiver(receiver) {}
    // Closing stops JUCE's delivery before the receiver can go.
    ~JuceInputPort() override { mInput.reset(); }

    // JUCE delivers nothing from an opened input until it is started, which gives the caller time
    // to finish its own set-up first.
    void Start() override
    {
        if (mInput)
            mInput->start();
    }

    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The port passes itself as the source, the key by which the receiver finds the matching
        // endpoint.
        mReceiver.HandleIncomingMIDI(this, message.getRawData(), static_cast<size_t>(message.getRawDataSize()));
    }

    // Not owned: the receiver must outlive the port.
    MIDIInputReceiver& mReceiver;
    std::unique_ptr<juce::MidiInput> mInput;
};

class JuceOutputPort : public MIDIOutputPort {
public:
    explicit JuceOutputPort(std::unique_ptr<juce::MidiOutput> output) : mOutput(std::move(output)) {}

    void Send(const uint8_t* bytes, size_t count) override
    {
        // An empty message is dropped before JUCE has to build one from it.
        if (!bytes || count == 0)
            return;
        mOutput->sendMessageNow(juce::MidiMessage(bytes, static_cast<int>(count)));
    }

private:
    std::unique_ptr<juce::MidiOutput> mOutput;
};

std::vector<MIDIDeviceInfo> ToInfos(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MIDIDeviceInfo> infos;
    for (const auto& device : devices)
        infos.push_back({device.name.toStdString(), device.identifier.toStdString()});
    return infos;
}

class JuceMIDIPortBackend : public MIDIPortBackend {
public:
    std::vector<MIDIDeviceInfo> GetInputDevices() override { return ToInfos(juce::MidiInput::getAvailableDevices()); }
    std::vector<MIDIDeviceInfo> GetOutputDevices() override { return ToInfos(juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MIDIInputPort> OpenInput(const std::string& identifier, MIDIInputReceiver& receiver) override
    {
        auto port = std::make_unique<JuceInputPort>(receiver);
        // The port has to exist before the device, because JUCE takes it as the callback; that is
        // why mInput is filled in afterwards. On failure the unused port is freed on return.
        port->mInput = juce::MidiInput::openDevice(juce::String(identifier), port.get());
        if (!port->mInput)
            return nullptr;
        return port;
    }

    std::unique_ptr<MIDIOutputPort> OpenOutput(const std::string& identifier) override
    {
        auto output = juce::MidiOutput::openDevice(juce::String(identifier));
        if (!output)
            return nullptr;
        return std::make_unique<JuceOutputPort>(std::move(output));
    }

    std::unique_ptr<MIDIInputPort> CreateVirtualInput(const std::string& name, MIDIInputReceiver& receiver) override
    {
        auto port = std::make_unique<JuceInputPort>(receiver);
        // Other programs see this port under the given name. JUCE cannot create one on every
        // platform, hence the null check.
        port->mInput = juce::MidiInput::createNewDevice(juce::String(name), port.get());
        if (!port->mInput)
            return nullptr;
        return port;
    }

    std::unique_ptr<MIDIOutputPort> CreateVirtualOutput(const std::string& name) override
    {
        auto output = juce::MidiOutput::createNewDevice(juce::String(name));
        if (!output)
            return nullptr;
        return std::make_unique<JuceOutputPort>(std::move(output));
    }
};

} // namespace

std::unique_ptr<MIDIPortBackend> CreateJuceMIDIPortBackend()
{
    return std::make_unique<JuceMIDIPortBackend>();
}

} // namespace v
