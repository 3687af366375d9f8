/*
 * Keeps the lists of MIDI input and output endpoints in step with the system's devices and carries
 * messages both ways. A scan, run at construction, from the scan thread or after an audio device
 * change, compares the backend's devices with the lists, then opens or closes ports to match each
 * endpoint's mActive flag. Incoming bytes are matched to an endpoint through the input port table,
 * parsed, and reported by its events; outgoing messages go through the output port table. mMutex
 * guards the lists and output ports, while mInputPortsMutex guards the input table alone, so that
 * delivery need not wait for a scan.
 */
#include "v/midi/ports/v_MIDI.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/core/xml/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/SAX/XMLReader.h>

#include <algorithm>
#include <sstream>

namespace v {

namespace {

// The pointer is read when an event is set up, so a queue set later reaches only the events
// created after that.
std::atomic<EventQueue*> sEventQueue{nullptr};

// Device set-up text is small; anything deeper or larger is not one.
constexpr int32_t kMaxSetupDepth = 16;
constexpr uint64_t kMaxSetupElements = 100000;

// Hands out a snapshot, so callers can loop over it and send without holding the mutex. Only the
// list is copied; the endpoints are still the shared ones.
template <class T>
std::vector<T> Copy(Poco::Mutex& mutex, const std::vector<T>& list)
{
    Poco::Mutex::ScopedLock lock(mutex);
    return list;
}

// Names need not be unique: the first match in list order wins.
MIDIEndpoint* FindByName(const std::vector<MIDIEndpoint*>& list, const std::string& name)
{
    for (MIDIEndpoint* endpoint : list)
        if (endpoint->mName == name)
            return endpoint;
    return nullptr;
}

void Erase(std::vector<MIDIEndpoint*>& list, MIDIEndpoint* endpoint)
{
    list.erase(std::remove(list.begin(), list.end(), endpoint), list.end());
}

// Takes the first equal name off the list; false when there is none.
bool TakeName(std::list<std::string>& names, const std::string& name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return false;
    names.erase(it);
    return true;
}

// Empty names are skipped, and unique() drops only neighbouring repeats: A, A, B, A becomes A, B,
// A.
void ReadNames(const Poco::XML::Element* root, const std::string& tag, std::list<std::string>& names)
{
    for (const Poco::XML::Element* element : GetXMLChildElements(root, tag)) {
        std::string text;
        if (GetXMLText(element, text) && !text.empty())
            names.push_back(text);
    }
    names.unique();
}

void WriteLine(std::ostream& out, const std::string& tag, const std::string& name)
{
    out << "\t\t<" << tag << " active=\"0\">";
    // CDATA lets a port name hold characters such as & and < without breaking the markup.
    WriteXMLCDATA(name, out);
    out << "</" << tag << ">\n";
}

} // namespace

// Read by the MIDI constructor, so the "deviceSetup" entry has to be in place before the first
// GetInstance call.
std::map<std::string, Poco::Dynamic::Var> MIDI::sSettings;

// --- MIDIEndpoint ---

MIDIEndpoint::MIDIEndpoint(Type type, const std::string& name, const std::string& identifier, bool isVirtual)
    : mType(type)
    , mName(name)
    , mIdentifier(identifier)
    , mVirtual(isVirtual)
    , mLimit(GetLogger("v.midi.MIDIEndpoint"), name)
{
    mMessageEvent.SetEventQueue(MIDI::GetEventQueue());
    mRPNEvent.SetEventQueue(MIDI::GetEventQueue());
}

// Reports the message itself first and then, if it completes a parameter change, the assembled
// RPN. The detector sees controller changes only while mRPNEnabled is set, so one half sent before
// enabling is not remembered.
void MIDIEndpoint::ReceiveMessage(const Poco::SharedPtr<MIDIMessage>& message)
{
    if (!message)
        return;
    mLimit.Notify(mMessageEvent, this, message);
    if (!mRPNEnabled.load() || message->mType != MIDIMessage::Type::CONTROLCHANGE)
        return;
    MIDIRPNMessage rpn;
    if (mRPNDetector.TryParse(static_cast<int32_t>(message->mChannel), message->mData1,
                              static_cast<int32_t>(message->mData2), rpn))
        mLimit.Notify(mRPNEvent, this, rpn);
}

// --- MIDI ---

MIDI::MIDI()
{
    mEndpointAdded.SetEventQueue(GetEventQueue());
    mEndpointRemoved.SetEventQueue(GetEventQueue());
    mEndpointChanged.SetEventQueue(GetEventQueue());
    // Done in the base constructor, so the inactive names are known before PdrMIDI's constructor
    // runs its first scan and decides which ports to open.
    ReadDeviceSetup();
}

MIDI::~MIDI() = default;

void MIDI::SetEventQueue(EventQueue* queue)
{
    sEventQueue.store(queue);
}

EventQueue* MIDI::GetEventQueue()
{
    return sEventQueue.load();
}

// Built on the first call, which therefore also runs the first port scan. C++ makes the
// initialisation of a local static thread-safe.
MIDI& MIDI::GetInstance()
{
    static PdrMIDI instance(CreateJuceMIDIPortBackend());
    return instance;
}

// Fills the two inactive-name lists from the saved text. A missing or empty setting leaves them
// empty and is not an error; text that is refused or fails to parse sets mSetupSetAside and logs
// the reason.
void MIDI::ReadDeviceSetup()
{
    std::string text;
    const auto it = sSettings.find("deviceSetup");
    if (it != sSettings.end() && !it->second.isEmpty()) {
        try {
            text = it->second.convert<std::string>();
        } catch (const Poco::Exception&) {
            text.clear();
        }
    }
    if (text.empty())
        return;
    XMLScanLimits limits;
    limits.maxDepth = kMaxSetupDepth;
    limits.maxElements = kMaxSetupElements;
    // An empty result means accepted; otherwise it holds the reason, which ends up in the warning
    // below.
    std::string refused = CheckXMLText(text, limits, "settings files");
    if (refused.empty()) {
        try {
            Poco::XML::DOMParser parser;
            // With both features off, the parser does not load external entities that the text
            // refers to.
            parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
            parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
            Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
            const Poco::XML::Element* root = document ? document->documentElement() : nullptr;
            // Both lists are read into locals first: an exception halfway leaves the members as
            // they were, in line with the warning that every port starts active.
            std::list<std::string> inputs;
            std::list<std::string> outputs;
            ReadNames(root, "input", inputs);
            ReadNames(root, "output", outputs);
            mInactiveInputs = std::move(inputs);
            mInactiveOutputs = std::move(outputs);
            return;
        } catch (const Poco::Exception& e) {
            refused = e.message().empty() ? e.displayText() : e.message();
        } catch (const std::exception& e) {
            refused = e.what();
        }
    }
    mSetupSetAside = true;
    GetLogger("v").warning("MIDI: Setting aside 'midi.cfg': " + refused + ". Every MIDI port starts active.");
}

void MIDI::Send(MIDIEndpoint* endpoint, const std::vector<MIDIMessage>& messages)
{
    for (const MIDIMessage& message : messages)
        Send(endpoint, message);
}

// The parts must go out in this order, since the receiver needs the parameter number before the
// value.
void MIDI::Send(MIDIEndpoint* endpoint, const MIDIRPNMessage& message)
{
    for (const MIDIMessage& part : message.GetMessages())
        Send(endpoint, part);
}

void MIDI::SendToAll(const MIDIMessage& message)
{
    for (MIDIEndpoint* output : GetOutputEndpoints())
        Send(output, message);
}

// Each message reaches all outputs before the next one starts, and the output list is fetched anew
// for each.
void MIDI::SendToAll(const std::vector<MIDIMessage>& messages)
{
    for (const MIDIMessage& message : messages)
        SendToAll(message);
}

// Unlike the plain list version, one output gets the whole sequence before the next output starts,
// and the parts are built just once.
void MIDI::SendToAll(const MIDIRPNMessage& message)
{
    const std::vector<MIDIMessage> parts = message.GetMessages();
    for (MIDIEndpoint* output : GetOutputEndpoints())
        for (const MIDIMessage& part : parts)
            Send(output, part);
}

std::vector<MIDIEndpoint*> MIDI::GetInputEndpoints() const
{
    return Copy(mMutex, mInputs);
}

std::vector<MIDIEndpoint*> MIDI::GetOutputEndpoints() const
{
    return Copy(mMutex, mOutputs);
}

// The index refers to the list at the moment of the call; a scan may shift it, so an index kept
// from earlier can name another port or give null.
MIDIEndpoint* MIDI::GetInputEndpoint(size_t index) const
{
    const auto list = GetInputEndpoints();
    return index < list.size() ? list[index] : nullptr;
}

MIDIEndpoint* MIDI::GetOutputEndpoint(size_t index) const
{
    const auto list = GetOutputEndpoints();
    return index < list.size() ? list[index] : nullptr;
}

MIDIEndpoint* MIDI::FindInputEndpoint(const std::string& name) const
{
    return FindByName(GetInputEndpoints(), name);
}

MIDIEndpoint* MIDI::FindOutputEndpoint(const std::string& name) const
{
    return FindByName(GetOutputEndpoints(), name);
}

MIDIEndpoint* MIDI::FindVirtualInput(const std::string& name) const
{
    return FindByName(mVirtualInputs, name);
}

MIDIEndpoint* MIDI::FindVirtualOutput(const std::string& name) const
{
    return FindByName(mVirtualOutputs, name);
}

// Repeats the added event for endpoints already listed, for handlers attached after the
// construction scan had reported them.
void MIDI::AnnounceEndpoints()
{
    for (MIDIEndpoint* endpoint : GetInputEndpoints())
        mEndpointAdded.Notify(this, endpoint);
    for (MIDIEndpoint* endpoint : GetOutputEndpoints())
        mEndpointAdded.Notify(this, endpoint);
}

// Writes only inactive ports, from two sources: listed endpoints whose mActive is off, and
// remembered names of ports that are not present now. ReadDeviceSetup reads this form back; a port
// that is not named in it starts active.
std::string MIDI::GetDeviceSetup() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DEVICESETUP>\n";
    for (const MIDIEndpoint* endpoint : mInputs)
        if (!endpoint->mActive.load())
            WriteLine(out, "input", endpoint->mName);
    for (const std::string& name : mInactiveInputs)
        WriteLine(out, "input", name);
    for (const MIDIEndpoint* endpoint : mOutputs)
        if (!endpoint->mActive.load())
            WriteLine(out, "output", endpoint->mName);
    for (const std::string& name : mInactiveOutputs)
        WriteLine(out, "output", name);
    out << "</DEVICESETUP>";
    return out.str();
}

std::vector<std::string> MIDI::GetInactiveInputs() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return {mInactiveInputs.begin(), mInactiveInputs.end()};
}

std::vector<std::string> MIDI::GetInactiveOutputs() const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return {mInactiveOutputs.begin(), mInactiveOutputs.end()};
}

// --- PdrMIDI ---

PdrMIDI::PdrMIDI(std::unique_ptr<MIDIPortBackend> backend, bool startScanThread)
    : mBackend(std::move(backend)), mScanInterval(0), mLogger(&GetLogger("v.juce.PdrMIDI"))
{
    mDisposeEvent.SetEventQueue(GetEventQueue());
    const std::string separator(80, '/');
    mLogger->notice(separator);
    mDisposeEvent.AddHandler(EventHandler<PdrMIDI, MIDIEndpoint*>(this, &PdrMIDI::OnDisposeEndpoint));
    // Must be set before the scan below, which returns at once while it is false.
    mRunning.store(true);
    ScanPorts();
    // Three seconds between the scans made by run().
    mScanInterval = Poco::Timespan(3, 0);
    if (startScanThread)
        mThread.start(*this);
    mLogger->notice(separator);
}

// The order matters: first stop the scan thread, then close the ports, and delete the endpoints
// last, since a delivery still running may be using one.
PdrMIDI::~PdrMIDI()
{
    mRunning.store(false);
    if (mThread.isRunning())
        mThread.join();
    mDisposeEvent.RemoveHandler(EventHandler<PdrMIDI, MIDIEndpoint*>(this, &PdrMIDI::OnDisposeEndpoint));
    Poco::Mutex::ScopedLock lock(mMutex);
    PortTable<MIDIInputPort> inputPorts;
    {
        // Only the swap happens under the table lock. Closing an input waits for its running
        // delivery, which may itself be waiting for this lock, so the ports are destroyed after it
        // is released.
        Poco::FastMutex::ScopedLock portLock(mInputPortsMutex);
        inputPorts.swap(mInputPorts);
    }
    inputPorts.clear();
    mOutputPorts.clear();
    for (MIDIEndpoint* endpoint : mInputs)
        delete endpoint;
    for (MIDIEndpoint* endpoint : mOutputs)
        delete endpoint;
    // These endpoints already left the lists in Dispose and wait only for their queued deletion,
    // so no endpoint is deleted twice.
    for (auto& [endpoint, staged] : mDisposing)
        delete endpoint;
    mInputs.clear();
    mOutputs.clear();
    mVirtualInputs.clear();
    mVirtualOutputs.clear();
    mDisposing.clear();
}

// Wakes every 30 ms between scans, so the destructor's join waits for little more than one sleep
// or one running scan.
void PdrMIDI::run()
{
    while (mRunning.load()) {
        Poco::Timestamp now;
        if (now - mLastScan > mScanInterval.totalMicroseconds()) {
            mLastScan = now;
            ScanPorts();
        } else {
            Poco::Thread::sleep(30);
        }
    }
}

// Scans at once instead of waiting for the next interval.
bool PdrMIDI::OnAudioDeviceChanged(void*, VoidEventArg&)
{
    if (mRunning.load())
        ScanPorts();
    return false;
}

// Deletes a disposed endpoint in two passes through mDisposeEvent. The first pass finds false in
// mDisposing, sets it to true and queues the event again; the second removes the entry and deletes
// the endpoint.
bool PdrMIDI::OnDisposeEndpoint(void*, MIDIEndpoint*& endpoint)
{
    if (!endpoint)
        return true;
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        const auto it = mDisposing.find(endpoint);
        if (it == mDisposing.end()) {
            // No entry means that the endpoint was already deleted. Nulling the argument keeps
            // whoever reads it next from using the dead pointer.
            endpoint = nullptr;
            return true;
        }
        // A removal fired on the scan thread while this batch ran may still be queued behind us: the
        // endpoint is deleted one queue turn later, after every removal fired before this one.
        if (!it->second) {
            it->second = true;
            mDisposeEvent.Notify(this, endpoint);
            return true;
        }
        mDisposing.erase(it);
    }
    // Deleted after mMutex is released; with the entry gone, neither a repeated event nor the
    // destructor can delete it again.
    delete endpoint;
    endpoint = nullptr;
    return true;
}

// Call with mMutex held, once the port is closed and the endpoint is off the lists. From here
// mDisposing owns it. The removed event is fired before the dispose event, so handlers hear of the
// removal while the endpoint still exists.
void PdrMIDI::Dispose(MIDIEndpoint* endpoint)
{
    // Messages still queued for a port that is gone reach nobody: their handlers may go before it does.
    endpoint->mMessageEvent.SetEnabled(false);
    endpoint->mRPNEvent.SetEnabled(false);
    mDisposing.emplace(endpoint, false);
    mEndpointRemoved.Notify(this, endpoint);
    mDisposeEvent.Notify(this, endpoint);
}

// Does nothing for an endpoint without an open port, so callers need not check first.
void PdrMIDI::CloseInput(MIDIEndpoint* endpoint)
{
    std::unique_ptr<MIDIInputPort> port;
    {
        Poco::FastMutex::ScopedLock lock(mInputPortsMutex);
        const auto it = mInputPorts.find(endpoint);
        if (it == mInputPorts.end())
            return;
        port = std::move(it->second);
        mInputPorts.erase(it);
    }
    // Closed outside the table lock: closing waits for a delivery that may be waiting for that lock.
    port.reset();
}

void PdrMIDI::ScanPorts()
{
    if (!mRunning.load())
        return;
    // Held over both directions, so no port is created, destroyed or sent to between the two
    // halves of a scan.
    Poco::Mutex::ScopedLock lock(mMutex);
    ScanEndpoints(true);
    ScanEndpoints(false);
}

// Works in four steps: match the devices to known endpoints by identifier, retire endpoints whose
// device is gone, list the new ones, then open or close ports to follow mActive. New endpoints get
// their ports in the same call.
void PdrMIDI::ScanEndpoints(bool inputs)
{
    std::vector<MIDIEndpoint*>& endpoints = inputs ? mInputs : mOutputs;
    std::list<std::string>& inactive = inputs ? mInactiveInputs : mInactiveOutputs;
    const char* kind = inputs ? "input" : "output";
    // Starts as the full list; each device found is crossed off, and what remains has disappeared
    // or is virtual.
    std::vector<MIDIEndpoint*> unseen = endpoints;
    std::vector<MIDIEndpoint*> added;
    for (const MIDIDeviceInfo& device : inputs ? mBackend->GetInputDevices() : mBackend->GetOutputDevices()) {
        const auto same = [&](MIDIEndpoint* e) { return e->mIdentifier == device.mIdentifier; };
        const auto known = std::find_if(unseen.begin(), unseen.end(), same);
        if (known != unseen.end()) {
            unseen.erase(known);
            continue;
        }
        // Catches a device reported twice under one identifier: its first hit took the endpoint
        // off unseen, but the endpoint is still in the list.
        if (std::any_of(endpoints.begin(), endpoints.end(), same))
            continue;
        // The program's own virtual ports show up among the system's ports of the other direction.
        if (inputs ? FindVirtualOutput(device.mName) : FindVirtualInput(device.mName))
            continue;
        auto* endpoint = new MIDIEndpoint(inputs ? MIDIEndpoint::Type::INPUT : MIDIEndpoint::Type::OUTPUT,
                                          device.mName, device.mIdentifier, false);
        // The remembered state moves from the name list into the endpoint, so GetDeviceSetup does
        // not write it twice. With two devices of the same name, each takes one entry.
        if (TakeName(inactive, device.mName))
            endpoint->mActive.store(false);
        added.push_back(endpoint);
    }
    for (MIDIEndpoint* endpoint : unseen) {
        // Virtual ports have no device behind them to match; they stay until DestroyInput or
        // DestroyOutput.
        if (endpoint->mVirtual)
            continue;
        // Remembers the choice by name, so the port comes back inactive when it is plugged in
        // again. Active ports need no entry.
        if (!endpoint->mActive.load())
            inactive.push_back(endpoint->mName);
        ClosePort(endpoint, inputs);
        Erase(endpoints, endpoint);
        Dispose(endpoint);
    }
    // Added after the removals, so a device that returns under a new identifier is reported as
    // removed first and then as added.
    for (MIDIEndpoint* endpoint : added) {
        endpoints.push_back(endpoint);
        mEndpointAdded.Notify(this, endpoint);
    }
    for (MIDIEndpoint* endpoint : endpoints) {
        if (endpoint->mVirtual)
            continue;
        const bool open = inputs ? IsInputOpen(endpoint) : mOutputPorts.count(endpoint) != 0;
        const bool active = endpoint->mActive.load();
        // Nothing to do when the port already matches the flag. A change to mActive thus takes
        // effect at the next scan, and mEndpointChanged fires only for ports that were opened,
        // closed or failed to open.
        if (open == active)
            continue;
        if (active) {
            mLogger->debug(Poco::format("Trying to open %s port: '%s'", std::string(kind), endpoint->mName));
            if (OpenPort(endpoint, inputs)) {
                mLogger->debug("SUCCESS!");
            } else {
                // Clearing the flag stops the next scans from trying again every few seconds; the
                // port is retried once something sets mActive again.
                endpoint->mActive.store(false);
                mLogger->debug("FAILED!");
            }
        } else {
            mLogger->debug(Poco::format("Closing %s port: '%s'", std::string(kind), endpoint->mName));
            ClosePort(endpoint, inputs);
        }
        mEndpointChanged.Notify(this, endpoint);
    }
}

bool PdrMIDI::OpenPort(MIDIEndpoint* endpoint, bool input)
{
    if (!input) {
        std::unique_ptr<MIDIOutputPort> port = mBackend->OpenOutput(endpoint->mIdentifier);
        if (!port)
            return false;
        mOutputPorts[endpoint] = std::move(port);
        return true;
    }
    std::unique_ptr<MIDIInputPort> port = mBackend->OpenInput(endpoint->mIdentifier, *this);
    if (!port)
        return false;
    // Input that arrives between the start and the table entry matches no port in
    // HandleIncomingMIDI and is dropped.
    port->Start();
    Poco::FastMutex::ScopedLock portLock(mInputPortsMutex);
    mInputPorts[endpoint] = std::move(port);
    return true;
}

void PdrMIDI::ClosePort(MIDIEndpoint* endpoint, bool input)
{
    if (input)
        CloseInput(endpoint);
    else
        mOutputPorts.erase(endpoint);
}

// Takes only the table lock, unlike IsOutputOpen, because the output table is guarded by mMutex.
// The cast just matches the key type of the table; nothing is changed through it.
bool PdrMIDI::IsInputOpen(const MIDIEndpoint* endpoint) const
{
    Poco::FastMutex::ScopedLock lock(mInputPortsMutex);
    return mInputPorts.count(const_cast<MIDIEndpoint*>(endpoint)) != 0;
}

bool PdrMIDI::IsOutputOpen(const MIDIEndpoint* endpoint) const
{
    Poco::Mutex::ScopedLock lock(mMutex);
    return mOutputPorts.count(const_cast<MIDIEndpoint*>(endpoint)) != 0;
}

// A name that already has a virtual input is left alone, so repeated calls create one port.
void PdrMIDI::CreateInput(const std::string& name)
{
    if (!mRunning.load())
        return;
    if (FindVirtualInput(name))
        return;
    // Held to the end: the system may list the new port among its outputs at once, and a scan must
    // find it in mVirtualInputs by then or it would add it as a device.
    Poco::Mutex::ScopedLock lock(mMutex);
    mLogger->debug(Poco::format("CreateInput: '%s'...", name));
    std::unique_ptr<MIDIInputPort> port = mBackend->CreateVirtualInput(name, *this);
    if (!port) {
        mLogger->warning(Poco::format("Failed to create virtual MIDI input: '%s'", name));
        return;
    }
    port->Start();
    auto* endpoint = new MIDIEndpoint(MIDIEndpoint::Type::INPUT, name, kVirtualIdentifier, true);
    {
        Poco::FastMutex::ScopedLock portLock(mInputPortsMutex);
        mInputPorts[endpoint] = std::move(port);
    }
    mInputs.push_back(endpoint);
    mEndpointAdded.Notify(this, endpoint);
    mVirtualInputs.push_back(endpoint);
    mLogger->debug(Poco::format("CreateInput: '%s'... DONE!", name));
}

void PdrMIDI::CreateOutput(const std::string& name)
{
    if (!mRunning.load())
        return;
    if (FindVirtualOutput(name))
        return;
    Poco::Mutex::ScopedLock lock(mMutex);
    mLogger->debug(Poco::format("CreateOutput: '%s'...", name));
    std::unique_ptr<MIDIOutputPort> port = mBackend->CreateVirtualOutput(name);
    if (!port) {
        mLogger->warning(Poco::format("Failed to create virtual MIDI output: '%s'", name));
        return;
    }
    auto* endpoint = new MIDIEndpoint(MIDIEndpoint::Type::OUTPUT, name, kVirtualIdentifier, true);
    // Covered by mMutex alone, as the incoming path never touches the output table.
    mOutputPorts[endpoint] = std::move(port);
    mOutputs.push_back(endpoint);
    mEndpointAdded.Notify(this, endpoint);
    mVirtualOutputs.push_back(endpoint);
    mLogger->debug(Poco::format("CreateOutput: '%s'... DONE!", name));
}

// An unknown name, or a call during shutdown, only logs the two lines.
void PdrMIDI::DestroyInput(const std::string& name)
{
    mLogger->debug(Poco::format("DestroyInput: '%s'...", name));
    if (mRunning.load()) {
        Poco::Mutex::ScopedLock lock(mMutex);
        if (MIDIEndpoint* endpoint = FindVirtualInput(name)) {
            // Closed first, so no delivery can reach the endpoint while it is being taken off the
            // lists.
            CloseInput(endpoint);
            Erase(mInputs, endpoint);
            Erase(mVirtualInputs, endpoint);
            Dispose(endpoint);
        }
    }
    mLogger->debug(Poco::format("DestroyInput: '%s'... DONE!", name));
}

void PdrMIDI::DestroyOutput(const std::string& name)
{
    mLogger->debug(Poco::format("DestroyOutput: '%s'...", name));
    if (mRunning.load()) {
        Poco::Mutex::ScopedLock lock(mMutex);
        if (MIDIEndpoint* endpoint = FindVirtualOutput(name)) {
            mOutputPorts.erase(endpoint);
            Erase(mOutputs, endpoint);
            Erase(mVirtualOutputs, endpoint);
            Dispose(endpoint);
        }
    }
    mLogger->debug(Poco::format("DestroyOutput: '%s'... DONE!", name));
}

// Messages that cannot go out are dropped silently: a null or input endpoint, an UNKNOWN message
// (no bytes), or an output without an open port, such as an inactive one. The lock is held through
// the send, so a scan cannot close the port in the middle of it.
void PdrMIDI::Send(MIDIEndpoint* endpoint, const MIDIMessage& message)
{
    if (!mRunning.load())
        return;
    Poco::Mutex::ScopedLock lock(mMutex);
    if (!endpoint || mOutputs.empty() || endpoint->mType != MIDIEndpoint::Type::OUTPUT)
        return;
    const std::vector<uint8_t> bytes = message.GetBytes();
    if (bytes.empty())
        return;
    const auto it = mOutputPorts.find(endpoint);
    if (it == mOutputPorts.end())
        return;
    it->second->Send(bytes.data(), bytes.size());
}

// Called by the port that received the bytes. The endpoint is found by comparing port addresses,
// and a source not in the table is ignored.
void PdrMIDI::HandleIncomingMIDI(MIDIInputPort* source, const uint8_t* bytes, size_t count)
{
    if (!mRunning.load())
        return;
    // Held through the delivery: a port leaves the table only under this lock, and its endpoint is
    // deleted on the main thread later still.
    Poco::FastMutex::ScopedLock lock(mInputPortsMutex);
    MIDIEndpoint* endpoint = nullptr;
    for (const auto& [owner, port] : mInputPorts) {
        if (port.get() == source) {
            endpoint = owner;
            break;
        }
    }
    // Without a handler the bytes are not even parsed.
    if (!endpoint || endpoint->mMessageEvent.GetHandlerCount() == 0)
        return;
    // Tested before the message is built, so an oversized SysEx is never copied.
    if (count > kMaxSysExBytes && bytes[0] == 0xF0) {
        // One line per message: each stands for at least the bound's bytes of input.
        if (mLogger->warning())
            mLogger->warning(Poco::format("Dropped a SysEx message of %z bytes from '%s': longer than %z bytes", count,
                                          EscapeControlChars(endpoint->mName), kMaxSysExBytes));
        return;
    }
    // Shared, because the event may still be queued with this message after the function has
    // returned.
    Poco::SharedPtr<MIDIMessage> message(new MIDIMessage(bytes, count));
    if (message->mType == MIDIMessage::Type::UNKNOWN) {
        mLogger->debug("Received unknown/unimplemented message type");
        return;
    }
    endpoint->ReceiveMessage(message);
}

} // namespace v
