#pragma once

#include "mapping/ZTMappable.h"
#include "mapping/ZTMappingEventHelper.h"

#include "v/app/input/v_GamePad.h"
#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/midi/messages/v_MIDIMessage.h"

#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class GamePadEventAdapter;
class GUI;
class GUIView;
class MIDI;
class MIDIEndpoint;
class OSCReceivedMessage;
class OSCUDPSocket;
class ZeroConfAdvertiser;
} // namespace v

namespace ZTMappingMode {
enum Type : int32_t {
    DIRECT = 0,
    TOGGLE = 1,
};
}

// Property keys of controls that input can be learned onto: the target (a ZTMappable* as a signed
// 64-bit value), the function index (signed 8-bit) and the ZTMappingMode::Type.
namespace ZTMappingTag {
inline constexpr const char* TARGET = "tag_map_target";
inline constexpr const char* FUNCTION = "tag_map_function";
inline constexpr const char* MODE = "tag_map_mode";
}

// Where sent feedback is shown: the mapping panel, in the program.
class ZTMappingSendLog {
public:
    virtual ~ZTMappingSendLog() = default;
    virtual void LogMIDISend(const std::string& port, const v::MIDIMessage& message) = 0;
    virtual void LogOSCSend(const Poco::Net::SocketAddress& address, const std::string& pattern, float value) = 0;
};

// Holds every learned MIDI, OSC and gamepad mapping, learns new ones, drives targets from input and
// sends values back to controllers. Main thread only; the tables live in memory only.
class ZTMapping {
public:
    // The most mappings one round of learning (learn mode on until off) adds.
    static constexpr size_t kMaxLearnedPerRound = 256;

    struct Binding {
        ZTMappable* target = nullptr;
        signed char function = 0;
        ZTMappingMode::Type mode = ZTMappingMode::DIRECT;
    };
    struct MIDISource {
        v::MIDIMessage message;
        std::string port;
        bool input = true;
        bool feedback = false;
    };
    struct OSCSource {
        std::string address;
        Poco::Net::SocketAddress sender;
        float value = 2.0f;
        bool input = true;
        bool feedback = false;
    };
    struct GamePadSource {
        std::string controller;
        int32_t input = 0;
        float value = 2.0f;
    };
    struct MIDIMapping {
        Binding binding;
        MIDISource source;
    };
    struct OSCMapping {
        Binding binding;
        OSCSource source;
    };
    struct GamePadMapping {
        Binding binding;
        GamePadSource source;
    };

    // The keys are already hashes: each is its own hash value.
    struct KeyHash {
        size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
    };
    template <class R>
    using Table = std::unordered_map<uint64_t, std::vector<Poco::SharedPtr<R>>, KeyHash>;

    ZTMapping();
    ZTMapping(const ZTMapping&) = delete;
    ZTMapping& operator=(const ZTMapping&) = delete;
    ~ZTMapping();

    static uint64_t HashInteger(int64_t n);
    static uint64_t HashString(const std::string& text);
    static uint64_t Combine(uint64_t seed, uint64_t hash);
    static uint64_t PairKey(const Binding& binding);
    static uint64_t InputKey(const MIDISource& source);
    static uint64_t InputKey(const OSCSource& source);
    static uint64_t InputKey(const GamePadSource& source);
    template <class R>
    static uint64_t MappingKey(const R& record)
    {
        return Combine(Combine(0, HashInteger(static_cast<int64_t>(PairKey(record.binding)))),
            HashInteger(static_cast<int64_t>(InputKey(record.source))));
    }

    // Editing
    void SetMIDIMappingMode(uint64_t key, int mode);
    void SetOSCMappingMode(uint64_t key, int mode);
    void SetGamePadMappingMode(uint64_t key, int mode);
    void RemoveMIDIMapping(uint64_t key);
    void RemoveOSCMapping(uint64_t key);
    void RemoveGamePadMapping(uint64_t key);
    void RemoveMIDIMappingsOf(ZTMappable* target);
    void RemoveOSCMappingsOf(ZTMappable* target);
    void RemoveGamePadMappingsOf(ZTMappable* target);
    void RemoveMappable(ZTMappable* target);
    void ClearMappings();

    // Learning
    void SetLearn(bool on);
    bool GetLearn() const { return mLearn; }
    bool OnLearnViewPressed(void* sender, v::GUIView*& view);
    void RefreshLearnHighlights();
    bool OnMappablesChanged();
    // The event helper's targets-changed notice, passed on to OnMappablesChanged.
    bool OnTargetsChanged(void* sender, v::VoidEventArg& arg);
    void AddMIDIMapping(const MIDISource& source, const Binding& binding);
    void AddOSCMapping(const OSCSource& source, const Binding& binding);
    void AddGamePadMapping(const GamePadSource& source, const Binding& binding);
    Binding ReadLearnBinding();
    // The root view whose tagged views learning highlights; the GUI hands it in.
    void SetLearnRoot(v::GUI* root);

    // Dispatch. Attached sources lose the manager's handlers when it is destroyed first.
    bool AttachMIDIEndpoint(void* sender, v::MIDIEndpoint*& endpoint);
    void AttachGamePadAdapter(v::GamePadEventAdapter* adapter);
    void AttachOSCEndpoint(v::OSCUDPSocket* endpoint);
    bool OnMIDIMessage(void* sender, Poco::SharedPtr<v::MIDIMessage>& message);
    bool OnOSCMessage(void* sender, Poco::SharedPtr<v::OSCReceivedMessage>& message);
    bool OnGamePadInput(void* sender, v::GamePadInput::Type& input);

    // Feedback
    bool OnMappableChanged(void* sender, signed char& function);
    void SendMIDIFeedback(const std::string& port);
    void SendOSCFeedback();
    void SendAllFeedback();
    void ResetFeedback();
    void ResetMIDIFeedback();
    void ResetOSCFeedback();

    // The UDP port that OSC mapping input arrives on and OSC feedback leaves from; with advertise it is
    // announced on the local network. Nothing listens unless listen is set and the port could be bound
    // (the log names a port that could not). Changes only what differs from the current state.
    void SetOSCInput(bool listen, int port, bool advertise);
    bool IsOSCInputOpen() const { return mOSCInput != nullptr; }
    // The last SetOSCInput asked to listen and the port could not be bound.
    bool IsOSCInputRefused() const { return mOSCInputRefused; }
    int GetOSCInputPort() const { return mOSCInputPort; }

    // Seams: the MIDI manager (may create it; null skips MIDI feedback), the feedback socket and log.
    void SetMIDIProvider(std::function<v::MIDI*()> provider) { mMIDIProvider = std::move(provider); }
    void SetOSCSocket(v::OSCUDPSocket* socket) { mOSCSocket = socket; }
    void SetSendLog(ZTMappingSendLog* log) { mSendLog = log; }
    ZTMappingSendLog* GetSendLog() const { return mSendLog; }
    v::OSCUDPSocket* GetOSCSocket() const { return mOSCSocket; }
    ZTMappingEventHelper& GetEventHelper() { return mEventHelper; }

    const Table<MIDIMapping>& GetMIDIMappingsByInput() const { return mMIDIMappingsByInput; }
    const Table<MIDIMapping>& GetMIDIMappingsByTarget() const { return mMIDIMappingsByTarget; }
    const Table<OSCMapping>& GetOSCMappingsByInput() const { return mOSCMappingsByInput; }
    const Table<OSCMapping>& GetOSCMappingsByTarget() const { return mOSCMappingsByTarget; }
    const Table<GamePadMapping>& GetGamePadMappingsByInput() const { return mGamePadMappingsByInput; }
    const Table<GamePadMapping>& GetGamePadMappingsByTarget() const { return mGamePadMappingsByTarget; }

    v::Event<v::VoidEventArg> mMIDIMappingsChangedEvent;
    v::Event<unsigned long> mMIDIActivityEvent;
    v::Event<v::VoidEventArg> mOSCMappingsChangedEvent;
    v::Event<v::VoidEventArg> mGamePadMappingsChangedEvent;
    // Fired after SetOSCInput, whatever it changed, and before the input's socket is closed.
    v::Event<v::VoidEventArg> mOSCInputEvent;
    // Fired last by the destructor, so views holding the manager can let go of it.
    v::Event<v::VoidEventArg> mDeletedEvent;
    bool mMIDIEnabled = true;
    bool mOSCEnabled = true;
    bool mGamePadEnabled = true;

private:
    template <class R, class S>
    void AddMapping(Table<R>& byInput, Table<R>& byTarget, const S& source, const Binding& binding,
        const char* logText, v::Event<v::VoidEventArg>& changed, const std::function<void(R&)>& init);
    void Watch(ZTMappable* target);
    void Unwatch(ZTMappable* target);
    v::MIDI* GetMIDI() const { return mMIDIProvider ? mMIDIProvider() : nullptr; }
    void CloseOSCInput();
    void SendOSC(const Poco::Net::SocketAddress& address, const std::string& pattern, float value, bool log);
    void SendMIDI(v::MIDI* midi, const MIDIMapping& record, float value, bool log);
    template <class T>
    void AttachSource(v::Event<T>& event, bool (ZTMapping::*method)(void*, T&));
    // Targets that carry our change handler; dropped from here when they die.
    std::vector<ZTMappable*> mWatched;
    struct Source {
        v::Link<v::AbstractEvent> event;
        std::function<void()> remove;
    };
    // Input events carrying one of our handlers; weak, since sources come and go on their own.
    std::list<Source> mSources;

    bool mLearn = false;
    size_t mLearnedInRound = 0;
    bool mLearnLimitLogged = false;
    v::Link<v::GUIView> mLearnView;
    v::Link<v::GUIView> mLearnRoot;
    Table<MIDIMapping> mMIDIMappingsByInput;
    Table<MIDIMapping> mMIDIMappingsByTarget;
    Table<OSCMapping> mOSCMappingsByInput;
    Table<OSCMapping> mOSCMappingsByTarget;
    Table<GamePadMapping> mGamePadMappingsByInput;
    Table<GamePadMapping> mGamePadMappingsByTarget;
    ZTMappingEventHelper mEventHelper;
    std::function<v::MIDI*()> mMIDIProvider;
    v::OSCUDPSocket* mOSCSocket = nullptr;
    std::unique_ptr<v::OSCUDPSocket> mOSCInput;
    std::unique_ptr<v::ZeroConfAdvertiser> mOSCAdvertiser;
    int mOSCInputPort = 0;
    bool mOSCInputRefused = false;
    ZTMappingSendLog* mSendLog = nullptr;
    Poco::Logger& mLogger;
};
