#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v {

// A port the system lists: its name and the platform's identifier.
struct MIDIDeviceInfo {
    std::string mName;
    std::string mIdentifier;
};

// An open input port; deleting it closes the port and waits for a running delivery to end.
class MIDIInputPort {
public:
    virtual ~MIDIInputPort() = default;
    virtual void Start() = 0;
};

// An open output port; deleting it closes the port.
class MIDIOutputPort {
public:
    virtual ~MIDIOutputPort() = default;
    virtual void Send(const uint8_t* bytes, size_t count) = 0;
};

// Receives the raw bytes of every message arriving on an input port, on the platform's MIDI thread.
class MIDIInputReceiver {
public:
    virtual void HandleIncomingMIDI(MIDIInputPort* source, const uint8_t* bytes, size_t count) = 0;

protected:
    ~MIDIInputReceiver() = default;
};

// The system's MIDI ports: the one seam between the port manager and the platform. Opening and creating
// give null on failure.
class MIDIPortBackend {
public:
    virtual ~MIDIPortBackend() = default;
    virtual std::vector<MIDIDeviceInfo> GetInputDevices() = 0;
    virtual std::vector<MIDIDeviceInfo> GetOutputDevices() = 0;
    virtual std::unique_ptr<MIDIInputPort> OpenInput(const std::string& identifier, MIDIInputReceiver& receiver) = 0;
    virtual std::unique_ptr<MIDIOutputPort> OpenOutput(const std::string& identifier) = 0;
    virtual std::unique_ptr<MIDIInputPort> CreateVirtualInput(const std::string& name, MIDIInputReceiver& receiver) = 0;
    virtual std::unique_ptr<MIDIOutputPort> CreateVirtualOutput(const std::string& name) = 0;
};

// The platform's ports through JUCE (ALSA sequencer on Linux).
std::unique_ptr<MIDIPortBackend> CreateJuceMIDIPortBackend();

} // namespace v
