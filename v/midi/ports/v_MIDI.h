#pragma once

#include "v/core/events/v_DeliveryLimit.h"
#include "v/core/events/v_Event.h"
#include "v/midi/messages/v_MIDIMessage.h"
#include "v/midi/ports/v_MIDIPorts.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// One MIDI port as the program sees it. Both events are deferred to the main thread, each with at most
// DeliveryLimit::kMaxPending firings waiting; later ones are dropped and counted.
class MIDIEndpoint {
public:
    enum class Type : uint32_t {
        INPUT = 0,
        OUTPUT = 1,
    };

    MIDIEndpoint(Type type, const std::string& name, const std::string& identifier, bool isVirtual);
    MIDIEndpoint(const MIDIEndpoint&) = delete;
    MIDIEndpoint& operator=(const MIDIEndpoint&) = delete;

    // Called on the MIDI input thread with every message that parsed.
    void ReceiveMessage(const Poco::SharedPtr<MIDIMessage>& message);
    // Messages and parameter messages dropped because the main thread had too many waiting.
    uint64_t GetDroppedCount() const { return mLimit.GetDroppedCount(); }

    Event<Poco::SharedPtr<MIDIMessage>> mMessageEvent;
    Event<MIDIRPNMessage> mRPNEvent;
    const Type mType;
    const std::string mName;
    // "VIRTUAL" for a port the program created.
    const std::string mIdentifier;
    const bool mVirtual;
    // The user wants this port open; written by the main thread, read by the scan.
    std::atomic<bool> mActive{true};
    std::atomic<bool> mRPNEnabled{false};

private:
    MIDIRPNDetector mRPNDetector; // MIDI input thread only
    DeliveryLimit mLimit;         // MIDI input thread only
};

// The MIDI manager: endpoint lists under one mutex, endpoint events, sending. The platform part alone
// creates and deletes endpoints and changes the lists.
class MIDI {
public:
    static constexpr const char* kVirtualIdentifier = "VIRTUAL";

    virtual ~MIDI();
    MIDI(const MIDI&) = delete;
    MIDI& operator=(const MIDI&) = delete;

    // The process-wide manager on the platform's ports, built on first call.
    static MIDI& GetInstance();
    // The queue every MIDI event is deferred through; set before the first endpoint or manager is built.
    static void SetEventQueue(EventQueue* queue);
    static EventQueue* GetEventQueue();

    virtual void CreateInput(const std::string&) {}
    virtual void DestroyInput(const std::string&) {}
    virtual void CreateOutput(const std::string&) {}
    virtual void DestroyOutput(const std::string&) {}
    virtual void Send(MIDIEndpoint* endpoint, const MIDIMessage& message) = 0;
    void Send(MIDIEndpoint* endpoint, const std::vector<MIDIMessage>& messages);
    void Send(MIDIEndpoint* endpoint, const MIDIRPNMessage& message);
    void SendToAll(const MIDIMessage& message);
    void SendToAll(const std::vector<MIDIMessage>& messages);
    void SendToAll(const MIDIRPNMessage& message);

    std::vector<MIDIEndpoint*> GetInputEndpoints() const;
    std::vector<MIDIEndpoint*> GetOutputEndpoints() const;
    MIDIEndpoint* GetInputEndpoint(size_t index) const;
    MIDIEndpoint* GetOutputEndpoint(size_t index) const;
    MIDIEndpoint* FindInputEndpoint(const std::string& name) const;
    MIDIEndpoint* FindOutputEndpoint(const std::string& name) const;
    // Without the mutex: for callers that hold it or have not taken it yet.
    MIDIEndpoint* FindVirtualInput(const std::string& name) const;
    MIDIEndpoint* FindVirtualOutput(const std::string& name) const;

    void AnnounceEndpoints();
    // The names of inactive ports, as the text stored in "midi.cfg".
    std::string GetDeviceSetup() const;

    // Whether the stored set-up was refused and the ports started as if there were none: the file is
    // then left as it is until the person changes the set-up.
    bool IsSetupSetAside() const { return mSetupSetAside; }

    std::vector<std::string> GetInactiveInputs() const;
    std::vector<std::string> GetInactiveOutputs() const;

    Event<MIDIEndpoint*> mEndpointAdded;
    Event<MIDIEndpoint*> mEndpointRemoved;
    Event<MIDIEndpoint*> mEndpointChanged;

    // Start-up settings read once by the constructor; "deviceSetup" holds the text of "midi.cfg".
    static std::map<std::string, Poco::Dynamic::Var> sSettings;

protected:
    MIDI();

    mutable Poco::Mutex mMutex; // recursive
    std::vector<MIDIEndpoint*> mInputs;
    std::vector<MIDIEndpoint*> mVirtualInputs;
    std::list<std::string> mInactiveInputs;
    std::vector<MIDIEndpoint*> mOutputs;
    std::vector<MIDIEndpoint*> mVirtualOutputs;
    std::list<std::string> mInactiveOutputs;

private:
    void ReadDeviceSetup();

    bool mSetupSetAside = false;
};

// The platform part: keeps the endpoint lists in step with the system's ports (a scan every 3 s on its
// own thread), opens active and closes inactive ports, creates virtual ports and moves messages.
class PdrMIDI : public MIDI, public Poco::Runnable, public MIDIInputReceiver {
public:
    // Without the scan thread only the first scan and explicit ones run.
    explicit PdrMIDI(std::unique_ptr<MIDIPortBackend> backend, bool startScanThread = true);
    ~PdrMIDI() override;

    using MIDI::Send;
    void CreateInput(const std::string& name) override;
    void DestroyInput(const std::string& name) override;
    void CreateOutput(const std::string& name) override;
    void DestroyOutput(const std::string& name) override;
    void Send(MIDIEndpoint* endpoint, const MIDIMessage& message) override;

    // A SysEx message longer than this is dropped, with a log line, before it is copied: far above any
    // device's dump, far below what would let a port hold the main thread or gigabytes.
    static constexpr size_t kMaxSysExBytes = 64 * 1024;

    void HandleIncomingMIDI(MIDIInputPort* source, const uint8_t* bytes, size_t count) override;
    void run() override;
    void ScanPorts();

    // A changed audio device may bring or take MIDI ports: rescan at once.
    bool OnAudioDeviceChanged(void* sender, VoidEventArg& arg);
    bool OnDisposeEndpoint(void* sender, MIDIEndpoint*& endpoint);

    bool IsInputOpen(const MIDIEndpoint* endpoint) const;
    bool IsOutputOpen(const MIDIEndpoint* endpoint) const;

private:
    template <class Port>
    using PortTable = std::unordered_map<MIDIEndpoint*, std::unique_ptr<Port>>;

    // Takes in new system ports of one direction, drops gone ones and opens or closes ports to match
    // their endpoints' active state.
    void ScanEndpoints(bool inputs);
    bool OpenPort(MIDIEndpoint* endpoint, bool input);
    void ClosePort(MIDIEndpoint* endpoint, bool input);
    void CloseInput(MIDIEndpoint* endpoint);
    void Dispose(MIDIEndpoint* endpoint);

    std::unique_ptr<MIDIPortBackend> mBackend;
    PortTable<MIDIInputPort> mInputPorts;
    PortTable<MIDIOutputPort> mOutputPorts;
    // Guards mInputPorts against the incoming callback, which must not take mMutex.
    mutable Poco::FastMutex mInputPortsMutex;
    std::atomic<bool> mRunning{false};
    Poco::Thread mThread;
    Poco::Timestamp mLastScan;
    Poco::Timespan mScanInterval;
    Event<MIDIEndpoint*> mDisposeEvent;
    // Endpoints out of the lists and not yet deleted; true once their first disposal turn has passed.
    std::unordered_map<MIDIEndpoint*, bool> mDisposing;
    Poco::Logger* mLogger;
};

} // namespace v
