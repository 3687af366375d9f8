/*
 * Gives MIDI code ports that exist only in memory. A test fills a FakePorts with device lists and
 * refused names; the backend answers from it, and the ports it opens record themselves there. Sent
 * bytes collect in it, and Deliver takes bytes the other way, to an open input's receiver. Backend
 * and ports keep a reference to the FakePorts, so it must outlive them. They share its one mutex,
 * which is not recursive.
 */
#pragma once

#include "v/midi/ports/v_MIDI.h"

#include <Poco/Mutex.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zt::test {

// The system's ports as a test sets them: device lists, ports that refuse to open, bytes sent.
struct FakePorts {
    Poco::FastMutex mMutex;
    std::vector<v::MIDIDeviceInfo> mInputs;
    std::vector<v::MIDIDeviceInfo> mOutputs;
    std::set<std::string> mRefused; // identifiers or virtual names
    // Not owned: an input port enters itself on construction and takes itself out on destruction.
    std::map<std::string, v::MIDIInputPort*> mOpenInputs;
    // One inner vector for each Send, so message boundaries stay visible, and the bytes remain
    // after the port is closed.
    std::map<std::string, std::vector<std::vector<uint8_t>>> mSent;
    int mOpenOutputs = 0;

    // Delivers bytes as the platform's MIDI thread would; false when the port is not open.
    bool Deliver(const std::string& identifier, std::vector<uint8_t> bytes);
};

class FakeInputPort : public v::MIDIInputPort {
public:
    FakeInputPort(FakePorts& ports, std::string id, v::MIDIInputReceiver& receiver)
        : mPorts(ports), mId(std::move(id)), mReceiver(receiver)
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        mPorts.mOpenInputs[mId] = this;
    }
    ~FakeInputPort() override
    {
        // Deliver holds this mutex during its callback, so destroying a port on another thread
        // waits until a running delivery is over.
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        mPorts.mOpenInputs.erase(mId);
    }
    // Only noted for a test to read; Deliver does not ask for it.
    void Start() override { mStarted = true; }

    FakePorts& mPorts;
    std::string mId;
    v::MIDIInputReceiver& mReceiver;
    bool mStarted = false;
};

class FakeOutputPort : public v::MIDIOutputPort {
public:
    FakeOutputPort(FakePorts& ports, std::string id) : mPorts(ports), mId(std::move(id))
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        ++mPorts.mOpenOutputs;
    }
    ~FakeOutputPort() override
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        --mPorts.mOpenOutputs;
    }
    void Send(const uint8_t* bytes, size_t count) override
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        mPorts.mSent[mId].emplace_back(bytes, bytes + count);
    }

    FakePorts& mPorts;
    std::string mId;
};

inline bool FakePorts::Deliver(const std::string& identifier, std::vector<uint8_t> bytes)
{
    // Held through the receiver's call so that the port cannot go away meanwhile. The receiver
    // must therefore not open, close or send on a fake port from this thread, which would lock the
    // mutex again.
    Poco::FastMutex::ScopedLock lock(mMutex);
    const auto it = mOpenInputs.find(identifier);
    if (it == mOpenInputs.end())
        return false;
    // Entries come from FakeInputPort's constructor, which is what makes this cast valid.
    auto* port = static_cast<FakeInputPort*>(it->second);
    port->mReceiver.HandleIncomingMIDI(port, bytes.data(), bytes.size());
    return true;
}

class FakeBackend : public v::MIDIPortBackend {
public:
    explicit FakeBackend(FakePorts& ports) : mPorts(ports) {}
    std::vector<v::MIDIDeviceInfo> GetInputDevices() override
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        return mPorts.mInputs;
    }
    std::vector<v::MIDIDeviceInfo> GetOutputDevices() override
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        return mPorts.mOutputs;
    }
    std::unique_ptr<v::MIDIInputPort> OpenInput(const std::string& id, v::MIDIInputReceiver& receiver) override
    {
        // The device lists are not consulted: an identifier that is in neither list still opens
        // unless it is refused.
        if (Refused(id))
            return nullptr;
        return std::make_unique<FakeInputPort>(mPorts, id, receiver);
    }
    std::unique_ptr<v::MIDIOutputPort> OpenOutput(const std::string& id) override
    {
        if (Refused(id))
            return nullptr;
        return std::make_unique<FakeOutputPort>(mPorts, id);
    }
    std::unique_ptr<v::MIDIInputPort> CreateVirtualInput(const std::string& name, v::MIDIInputReceiver& receiver) override
    {
        // Refusal goes by the bare name, but the port is filed with a prefix: refuse "Synth",
        // deliver to "virtual:Synth".
        if (Refused(name))
            return nullptr;
        return std::make_unique<FakeInputPort>(mPorts, "virtual:" + name, receiver);
    }
    std::unique_ptr<v::MIDIOutputPort> CreateVirtualOutput(const std::string& name) override
    {
        if (Refused(name))
            return nullptr;
        return std::make_unique<FakeOutputPort>(mPorts, "virtual:" + name);
    }

private:
    bool Refused(const std::string& key)
    {
        // Released on return, before the port's constructor locks the same mutex.
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        return mPorts.mRefused.count(key) != 0;
    }
    FakePorts& mPorts;
};

} // namespace zt::test
