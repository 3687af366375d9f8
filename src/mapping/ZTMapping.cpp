/*
 * Binds MIDI, OSC and game pad inputs to functions of ZTMappable targets, and sends target values
 * back over MIDI and OSC. Each kind keeps shared records in two tables, one keyed by input for
 * arriving messages and one by target and function. In learn mode a message becomes a new record
 * for the picked view's target; otherwise its value is compared with the last seen one, passed
 * through ApplyMode and set on the target. A target's change event leads to OnMappableChanged,
 * which sends feedback. Records hold plain target pointers, so a dying target must go through
 * RemoveMappable.
 */
#include "mapping/ZTMapping.h"

#include "app/ZTApplicationServices.h"

#include "v/app/input/v_GamePadEventAdapter.h"
#include "v/gui/views/v_GUI.h"
#include "v/midi/ports/v_MIDI.h"
#include "v/net/osc/v_OSC.h"
#include "v/net/sockets/v_UDPSocket.h"
#include "v/net/zeroconf/v_ZeroConf.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using MessageType = v::MIDIMessage::Type;

const char* const kTargetTag = ZTMappingTag::TARGET;
const char* const kFunctionTag = ZTMappingTag::FUNCTION;
const char* const kModeTag = ZTMappingTag::MODE;
constexpr size_t kLearnHighlightFlag = 6;
constexpr size_t kLearnPickedFlag = 7;

// The data value that carries a message's value, or none.
enum class ValueField { NONE, DATA1, DATA2 };

// For DATA2 types the first data value says which note or controller is meant, so InputKey makes
// it part of the input. For DATA1 types the first data value is the value itself and stays out of
// the key.
ValueField FieldOf(MessageType type)
{
    switch (type) {
    case MessageType::NOTE_OFF:
    case MessageType::NOTE_ON:
    case MessageType::POLYPRESSURE:
    case MessageType::CONTROLCHANGE:
        return ValueField::DATA2;
    case MessageType::PROGRAMCHANGE:
    case MessageType::CHANNELPRESSURE:
    case MessageType::PITCHBEND:
    case MessageType::QUARTERFRAME:
    case MessageType::SONGPOSITION:
    case MessageType::SONGSELECT:
        return ValueField::DATA1;
    default:
        return ValueField::NONE;
    }
}

// Raw value of a message, clamped to what its type can carry so hostile input cannot overflow.
int32_t RawValue(const v::MIDIMessage& message)
{
    // A control change with data 200 gives 127, a pitch bend of 20000 gives 16383, and a negative
    // first data value gives 0.
    switch (FieldOf(message.mType)) {
    case ValueField::DATA2:
        return static_cast<int32_t>(std::min<uint32_t>(message.mData2, 127));
    case ValueField::DATA1:
        return std::clamp<int32_t>(message.mData1, 0,
            message.mType == MessageType::PITCHBEND || message.mType == MessageType::SONGPOSITION ? 16383 : 127);
    default:
        return 0;
    }
}

// The divisor that turns a raw value into a float: a pitch bend of 8192 becomes 8192 / 16383,
// about 0.5, and a control change of 127 becomes exactly 1, which TOGGLE needs.
float FullScale(MessageType type)
{
    return type == MessageType::PITCHBEND ? 16383.0f : 127.0f;
}

// The last seen value a record keeps in its learned message.
int32_t LastSeen(const v::MIDIMessage& message)
{
    // Types without a value field give 0 here and 0 in RawValue, so their messages never count as
    // a change and never reach a target.
    switch (FieldOf(message.mType)) {
    case ValueField::DATA2:
        return static_cast<int32_t>(message.mData2);
    case ValueField::DATA1:
        return message.mData1;
    default:
        return 0;
    }
}

// Overwrites just the field that carries the value. InputKey leaves that field out, so the record
// still matches the key it is filed under.
void StoreLastSeen(v::MIDIMessage& message, int32_t value)
{
    switch (FieldOf(message.mType)) {
    case ValueField::DATA2:
        message.mData2 = static_cast<uint32_t>(value);
        break;
    case ValueField::DATA1:
        message.mData1 = value;
        break;
    default:
        break;
    }
}

// TOGGLE flips a two-state function on a full-scale press; anything else leaves it. Returns false to skip.
bool ApplyMode(const ZTMapping::Binding& binding, float& y)
{
    if (binding.mode != ZTMappingMode::TOGGLE)
        return true;
    // Written as a negation so that NaN is skipped too. A release (0) or a press at 126 / 127 does
    // not flip anything.
    if (!(y >= 1.0f))
        return false;
    const float current = binding.target->GetMappableFunctionValue(binding.function);
    // The current value is rounded to a state first: 0.7 counts as on and flips to 0, 0.2 counts
    // as off and flips to 1. A non-finite value counts as off.
    const float r = std::isfinite(current) ? std::round(current) : 0.0f;
    y = r >= 0.5f ? 0.0f : 1.0f;
    return true;
}

// Feedback bytes must stay data bytes: anything past 127 would read as a status byte.
uint32_t MIDIFeedbackValue(float value)
{
    // The negated test sends NaN to 0 as well, so the cast below never sees it. 0.5 gives 63.5,
    // rounded to 64, and 2.0 is capped at 127.
    if (!(value > 0.0f))
        return 0;
    return static_cast<uint32_t>(std::min(std::round(value * 127.0f), 127.0f));
}

// Drops the matching records from both tables of a kind, then tells the kind's listeners.
template <class R>
void RemoveMatching(ZTMapping* sender, ZTMapping::Table<R>& byInput, ZTMapping::Table<R>& byTarget,
    v::Event<v::VoidEventArg>& changed, const std::function<bool(const R&)>& match)
{
    // Both tables must lose the record, or input and feedback would disagree about it. A key whose
    // last record goes stays in the table with an empty list, so finding a key does not prove that
    // a record exists.
    for (ZTMapping::Table<R>* table : {&byInput, &byTarget})
        for (auto& [key, records] : *table)
            records.erase(std::remove_if(records.begin(), records.end(),
                              [&](const Poco::SharedPtr<R>& r) { return match(*r); }),
                records.end());
    // Sent once, after both tables agree again, and also when nothing matched.
    v::VoidEventArg arg;
    changed.Notify(sender, arg);
}

// Records are shared between the two tables of a kind, so the input table reaches each of them.
template <class R>
void SetModeOf(ZTMapping* sender, ZTMapping::Table<R>& byInput, v::Event<v::VoidEventArg>& changed, uint64_t key,
    int mode)
{
    // The key is a MappingKey, which names records and is not the key the table is indexed by, so
    // every list is searched. The number is stored unchecked; ApplyMode treats all modes but
    // TOGGLE as direct.
    for (auto& [k, records] : byInput)
        for (auto& r : records)
            if (ZTMapping::MappingKey(*r) == key)
                r->binding.mode = static_cast<ZTMappingMode::Type>(mode);
    v::VoidEventArg arg;
    changed.Notify(sender, arg);
}

} // namespace

// The provider is only stored here: the application services are asked for MIDI when it is called,
// not during construction.
ZTMapping::ZTMapping()
    : mMIDIProvider([] { return ZTApplicationServices::Get().GetMIDI(true); }), mLogger(Poco::Logger::get("zt.Mapping"))
{
    mEventHelper.mTargetsChangedEvent.AddHandler(
        v::EventHandler<ZTMapping, v::VoidEventArg>(this, &ZTMapping::OnTargetsChanged));
}

// Unwatch erases from mWatched, so the loop runs over a copy. The mappables in that list must
// still be alive, because their events are touched.
ZTMapping::~ZTMapping()
{
    // Targets and input sources outliving the manager must not call back into it.
    for (ZTMappable* target : std::vector<ZTMappable*>(mWatched))
        Unwatch(target);
    // The remove function holds a plain pointer to the event, so it may run only while the link
    // shows that the event still exists.
    for (Source& source : mSources)
        if (source.event.Get())
            source.remove();
    if (auto* gui = dynamic_cast<v::GUI*>(mLearnRoot.Get()))
        gui->mLearnEvent.RemoveHandler(v::EventHandler<ZTMapping, v::GUIView*>(this, &ZTMapping::OnLearnViewPressed));
    v::VoidEventArg arg;
    mDeletedEvent.Notify(this, arg);
}

// Negative numbers, such as function index -1, wrap to large unsigned ones; the product wraps in
// 64 bits, which is well defined for unsigned types.
uint64_t ZTMapping::HashInteger(int64_t n)
{
    return static_cast<uint64_t>(n) * 2654435761ull;
}

// Characters go through signed char, so the result does not depend on whether plain char is
// signed. "A" gives 65, and "AB" gives 65 * 1000003 = 65000195, XORed with 66 to 65000257.
uint64_t ZTMapping::HashString(const std::string& text)
{
    uint64_t h = 0;
    for (char c : text)
        h = (h * 1000003ull) ^ static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
    return h;
}

// The seed is shifted and the hash is not, so order counts: a key must be built from the same
// parts in the same order wherever it is stored or looked up.
uint64_t ZTMapping::Combine(uint64_t seed, uint64_t hash)
{
    return seed ^ (hash + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

// The mode is left out, so one lookup finds the records of a target's function in either mode, and
// learning the same pair again with another mode counts as a duplicate. The key is built from the
// target's address, not its name.
uint64_t ZTMapping::PairKey(const Binding& binding)
{
    return Combine(Combine(0, HashInteger(static_cast<int64_t>(reinterpret_cast<intptr_t>(binding.target)))),
        HashInteger(binding.function));
}

// Control changes 7 and 8 on one channel and port are two inputs, while two program changes there
// are one input with two values. The type is part of the key, so note on and note off are learned
// separately.
uint64_t ZTMapping::InputKey(const MIDISource& source)
{
    const auto& m = source.message;
    uint64_t key = Combine(Combine(Combine(0, HashInteger(static_cast<int64_t>(m.mType))), HashInteger(m.mChannel)),
        HashString(source.port));
    if (FieldOf(m.mType) == ValueField::DATA2)
        key = Combine(key, HashInteger(m.mData1));
    return key;
}

// The sender's text holds host and port, so the same address pattern sent from another port is
// another input.
uint64_t ZTMapping::InputKey(const OSCSource& source)
{
    return Combine(Combine(0, HashString(source.address)), HashString(source.sender.toString()));
}

uint64_t ZTMapping::InputKey(const GamePadSource& source)
{
    return Combine(Combine(0, HashString(source.controller)), HashInteger(source.input));
}

void ZTMapping::Watch(ZTMappable* target)
{
    target->mFunctionChangedEvent.AddHandler(v::EventHandler<ZTMapping, signed char>(this, &ZTMapping::OnMappableChanged));
    // A target stays in this list once, however many mappings it has.
    if (std::find(mWatched.begin(), mWatched.end(), target) == mWatched.end())
        mWatched.push_back(target);
}

// Reaches into the target's event, so it needs a living target; RemoveMappable edits the list
// directly instead.
void ZTMapping::Unwatch(ZTMappable* target)
{
    target->mFunctionChangedEvent.RemoveHandler(v::EventHandler<ZTMapping, signed char>(this, &ZTMapping::OnMappableChanged));
    mWatched.erase(std::remove(mWatched.begin(), mWatched.end(), target), mWatched.end());
}

// The shared path for the three kinds. A missing target, a duplicate or a full learn round returns
// with the tables unchanged and no event. The init function adjusts the stored last value so that
// the first message after learning can count as a change.
template <class R, class S>
void ZTMapping::AddMapping(Table<R>& byInput, Table<R>& byTarget, const S& source, const Binding& binding,
    const char* logText, v::Event<v::VoidEventArg>& changed, const std::function<void(R&)>& init)
{
    // The change handler needs a target to hang on.
    if (!binding.target)
        return;
    const uint64_t input = InputKey(source);
    const uint64_t pair = PairKey(binding);
    auto it = byInput.find(input);
    // A control moved in learn mode sends a stream of messages. Those after the first stop here,
    // before they count towards the round's limit.
    if (it != byInput.end())
        for (const auto& r : it->second)
            if (PairKey(r->binding) == pair && InputKey(r->source) == input)
                return;
    // Every new OSC address or sender is a new input: a flood of them must not grow the tables for as
    // long as learn mode stays on.
    if (mLearn) {
        // The limit covers mappings made while learn mode is on; others are not counted. The flag
        // keeps the warning to one per round, and SetLearn resets both when the mode switches.
        if (mLearnedInRound >= kMaxLearnedPerRound) {
            if (!mLearnLimitLogged && mLogger.warning())
                mLogger.warning("Learning stopped after " + std::to_string(kMaxLearnedPerRound) +
                                " mappings: switch learn mode off and on to learn more");
            mLearnLimitLogged = true;
            return;
        }
        ++mLearnedInRound;
    }
    if (mLogger.debug())
        mLogger.debug(logText);
    // Both tables share this one record, so a new mode or last seen value written through one is
    // seen through the other.
    Poco::SharedPtr<R> record = new R{binding, source};
    init(*record);
    byInput[input].push_back(record);
    byTarget[pair].push_back(record);
    Watch(binding.target);
    v::VoidEventArg arg;
    changed.Notify(this, arg);
}

void ZTMapping::AddMIDIMapping(const MIDISource& source, const Binding& binding)
{
    // The stored value is 127 minus the learned one, which can never equal it because 127 is odd:
    // 100 is stored as 27, and 63 as 64. Types whose value is in the first data field keep the
    // learned value as last seen.
    AddMapping<MIDIMapping>(mMIDIMappingsByInput, mMIDIMappingsByTarget, source, binding, "ADDING MIDI MAPPING",
        mMIDIMappingsChangedEvent, [](MIDIMapping& r) {
            // One off the learned value, so the next message counts as a change.
            if (FieldOf(r.source.message.mType) == ValueField::DATA2)
                r.source.message.mData2 = 127u - std::min<uint32_t>(r.source.message.mData2, 127u);
        });
}

void ZTMapping::AddOSCMapping(const OSCSource& source, const Binding& binding)
{
    // Incoming values are clamped to 0..1, so a last value of 2 differs from any of them and the
    // first message always counts as a change.
    AddMapping<OSCMapping>(mOSCMappingsByInput, mOSCMappingsByTarget, source, binding, "ADDING OSC MAPPING",
        mOSCMappingsChangedEvent, [](OSCMapping& r) { r.source.value = 2.0f; });
}

void ZTMapping::AddGamePadMapping(const GamePadSource& source, const Binding& binding)
{
    // The same start value as for OSC, for the same reason: pad values are clamped to 0..1 as
    // well.
    AddMapping<GamePadMapping>(mGamePadMappingsByInput, mGamePadMappingsByTarget, source, binding,
        "ADDING GAMEPAD MAPPING", mGamePadMappingsChangedEvent, [](GamePadMapping& r) { r.source.value = 2.0f; });
}

void ZTMapping::SetMIDIMappingMode(uint64_t key, int mode)
{
    SetModeOf<MIDIMapping>(this, mMIDIMappingsByInput, mMIDIMappingsChangedEvent, key, mode);
}

void ZTMapping::SetOSCMappingMode(uint64_t key, int mode)
{
    SetModeOf<OSCMapping>(this, mOSCMappingsByInput, mOSCMappingsChangedEvent, key, mode);
}

void ZTMapping::SetGamePadMappingMode(uint64_t key, int mode)
{
    SetModeOf<GamePadMapping>(this, mGamePadMappingsByInput, mGamePadMappingsChangedEvent, key, mode);
}

void ZTMapping::RemoveMIDIMapping(uint64_t key)
{
    RemoveMatching<MIDIMapping>(this, mMIDIMappingsByInput, mMIDIMappingsByTarget, mMIDIMappingsChangedEvent,
        [key](const MIDIMapping& r) { return MappingKey(r) == key; });
}

void ZTMapping::RemoveOSCMapping(uint64_t key)
{
    RemoveMatching<OSCMapping>(this, mOSCMappingsByInput, mOSCMappingsByTarget, mOSCMappingsChangedEvent,
        [key](const OSCMapping& r) { return MappingKey(r) == key; });
}

void ZTMapping::RemoveGamePadMapping(uint64_t key)
{
    RemoveMatching<GamePadMapping>(this, mGamePadMappingsByInput, mGamePadMappingsByTarget, mGamePadMappingsChangedEvent,
        [key](const GamePadMapping& r) { return MappingKey(r) == key; });
}

// Only compares addresses, so it also works for a target in the middle of its destruction. The
// target stays in mWatched, and its change events still arrive.
void ZTMapping::RemoveMIDIMappingsOf(ZTMappable* target)
{
    RemoveMatching<MIDIMapping>(this, mMIDIMappingsByInput, mMIDIMappingsByTarget, mMIDIMappingsChangedEvent,
        [target](const MIDIMapping& r) { return r.binding.target == target; });
}

void ZTMapping::RemoveOSCMappingsOf(ZTMappable* target)
{
    RemoveMatching<OSCMapping>(this, mOSCMappingsByInput, mOSCMappingsByTarget, mOSCMappingsChangedEvent,
        [target](const OSCMapping& r) { return r.binding.target == target; });
}

void ZTMapping::RemoveGamePadMappingsOf(ZTMappable* target)
{
    RemoveMatching<GamePadMapping>(this, mGamePadMappingsByInput, mGamePadMappingsByTarget, mGamePadMappingsChangedEvent,
        [target](const GamePadMapping& r) { return r.binding.target == target; });
}

// Called from the destructor of ZTMappable, when the derived parts of the target are already gone,
// so none of its functions may be called from here. Each kind's listeners are told even if it had
// no record for the target.
void ZTMapping::RemoveMappable(ZTMappable* target)
{
    RemoveMIDIMappingsOf(target);
    RemoveOSCMappingsOf(target);
    RemoveGamePadMappingsOf(target);
    // The target may be dying: forget it so the destructor never touches it.
    mWatched.erase(std::remove(mWatched.begin(), mWatched.end(), target), mWatched.end());
}

void ZTMapping::ClearMappings()
{
    // Must come first: the records say where the zeros go. The tables are then emptied without a
    // changed event.
    ResetFeedback();
    for (ZTMappable* target : std::vector<ZTMappable*>(mWatched))
        Unwatch(target);
    mMIDIMappingsByInput.clear();
    mMIDIMappingsByTarget.clear();
    mOSCMappingsByInput.clear();
    mOSCMappingsByTarget.clear();
    mGamePadMappingsByInput.clear();
    mGamePadMappingsByTarget.clear();
}

// The new root is only remembered. The press handler is attached when SetLearn next turns the mode
// on.
void ZTMapping::SetLearnRoot(v::GUI* root)
{
    if (auto* old = dynamic_cast<v::GUI*>(mLearnRoot.Get()))
        old->mLearnEvent.RemoveHandler(v::EventHandler<ZTMapping, v::GUIView*>(this, &ZTMapping::OnLearnViewPressed));
    mLearnRoot.Set(root);
}

void ZTMapping::SetLearn(bool on)
{
    if (on == mLearn)
        return;
    mLearn = on;
    // Each switch of the mode starts a fresh count, which is what lets the user learn more after
    // reaching the limit.
    mLearnedInRound = 0;
    mLearnLimitLogged = false;
    if (v::GUIView* picked = mLearnView.Get())
        picked->SetFlag(kLearnPickedFlag, false);
    mLearnView.Set(nullptr);
    if (auto* gui = dynamic_cast<v::GUI*>(mLearnRoot.Get())) {
        v::EventHandler<ZTMapping, v::GUIView*> handler(this, &ZTMapping::OnLearnViewPressed);
        if (mLearn)
            gui->mLearnEvent.AddHandler(handler);
        else
            gui->mLearnEvent.RemoveHandler(handler);
        // The root is told which property marks a view that can be learned, and the same property
        // selects the views to highlight.
        gui->mLearnEnabled = mLearn;
        gui->mLearnKey = kTargetTag;
        std::vector<v::GUIView*> views;
        gui->FindViewsWithProperty(kTargetTag, views);
        for (v::GUIView* view : views)
            view->SetFlag(kLearnHighlightFlag, mLearn);
    }
    // Controls moved in learn mode did not change their targets, so on leaving it the targets'
    // current values go back to the controllers.
    if (!mLearn) {
        SendMIDIFeedback("");
        SendOSCFeedback();
    }
}

bool ZTMapping::OnLearnViewPressed(void*, v::GUIView*& view)
{
    // At most one view is picked: the old one loses its mark before the new one gets it, and a
    // null view just clears the pick.
    if (v::GUIView* picked = mLearnView.Get())
        picked->SetFlag(kLearnPickedFlag, false);
    mLearnView.Set(view);
    if (view)
        view->SetFlag(kLearnPickedFlag, true);
    return true;
}

void ZTMapping::RefreshLearnHighlights()
{
    if (mLearn) {
        if (auto* root = mLearnRoot.Get()) {
            std::vector<v::GUIView*> views;
            root->FindViewsWithProperty(kFunctionTag, views);
            // A view with a function tag but no target loses its highlight, since ReadLearnBinding
            // would get no target from it.
            for (v::GUIView* view : views)
                view->SetFlag(kLearnHighlightFlag, view->GetProperty<long>(kTargetTag, 0) != 0);
        }
        if (v::GUIView* picked = mLearnView.Get())
            picked->SetFlag(kLearnPickedFlag, false);
        // The pick is dropped because the picked view's target may have changed or gone; the user
        // must pick again before the next message is learned.
        mLearnView.Set(nullptr);
    }
    // Sent whether learn mode is on or not, so whatever lists the mappings can follow a change in
    // the targets.
    v::VoidEventArg arg;
    mMIDIMappingsChangedEvent.Notify(this, arg);
    mOSCMappingsChangedEvent.Notify(this, arg);
    mGamePadMappingsChangedEvent.Notify(this, arg);
}

bool ZTMapping::OnMappablesChanged()
{
    RefreshLearnHighlights();
    return true;
}

bool ZTMapping::OnTargetsChanged(void*, v::VoidEventArg&)
{
    OnMappablesChanged();
    return false;
}

// Subscribes to a source and stores how to undo that for the destructor. The link tells later
// whether the source still exists, and a source attached again gets no second entry.
template <class T>
void ZTMapping::AttachSource(v::Event<T>& event, bool (ZTMapping::*method)(void*, T&))
{
    // Sources that have died since are forgotten here, so the list stays as long as the live ones.
    mSources.remove_if([](const Source& s) { return s.event.Get() == nullptr; });
    event.AddHandler(v::EventHandler<ZTMapping, T>(this, method));
    for (const Source& s : mSources)
        if (s.event.Get() == static_cast<v::AbstractEvent*>(&event))
            return;
    mSources.push_back({v::Link<v::AbstractEvent>(&event),
        [this, e = &event, method] { e->RemoveHandler(v::EventHandler<ZTMapping, T>(this, method)); }});
}

void ZTMapping::AttachGamePadAdapter(v::GamePadEventAdapter* adapter)
{
    if (adapter)
        AttachSource(adapter->mInputEvent, &ZTMapping::OnGamePadInput);
}

void ZTMapping::SetOSCInput(bool listen, int port, bool advertise)
{
    // Asking again for the open port keeps its socket, so only the advertising may change; another
    // port closes the old one first. This runs before mOSCInputPort is overwritten, because
    // CloseOSCInput logs the old number.
    if (!listen || port != mOSCInputPort)
        CloseOSCInput();
    mOSCInputPort = port;
    mOSCInputRefused = false;
    if (listen && !mOSCInput) {
        std::unique_ptr<v::OSCUDPSocket> socket;
        // Checked before the cast to 16 bits, where 65536 would wrap to 0. A port out of range
        // leaves the socket null and is reported as refused below.
        if (port >= 1 && port <= 65535)
            socket = std::make_unique<v::OSCUDPSocket>(static_cast<Poco::UInt16>(port), Poco::Net::IPAddress::IPv4);
        // A socket that could not be bound is inert: nothing would ever arrive.
        if (socket && socket->GetSocket()->GetSocket()) {
            mOSCInput = std::move(socket);
            AttachOSCEndpoint(mOSCInput.get());
            // Feedback leaves through the same socket that listens.
            mOSCSocket = mOSCInput.get();
            mLogger.information(Poco::format("OSC input: listening on UDP port %d", port));
        } else {
            mOSCInputRefused = true;
            mLogger.warning(Poco::format("OSC input: UDP port %d could not be opened", port));
        }
    }
    if (advertise && mOSCInput && !mOSCAdvertiser) {
        // Without avahi the advertiser stays inert and its loader says so in the log.
        mLogger.information(Poco::format("OSC input: advertising UDP port %d", port));
        mOSCAdvertiser = std::make_unique<v::ZeroConfAdvertiser>("_osc._udp.", port, "", "", v::ZeroConfTXTRecords());
        mOSCAdvertiser->Start();
    } else if (!(advertise && mOSCInput)) {
        mOSCAdvertiser.reset();
    }
    // Also sent after a refusal, so listeners can show it. A change of port sends it twice: once
    // with the old socket closed and once with the final state.
    v::VoidEventArg arg;
    mOSCInputEvent.Notify(this, arg);
}

void ZTMapping::CloseOSCInput()
{
    // The advertiser goes before the socket, so a closed port is not still being announced.
    mOSCAdvertiser.reset();
    if (!mOSCInput)
        return;
    // Whoever holds the socket (the OSC page's log) lets go of it before it goes.
    const std::unique_ptr<v::OSCUDPSocket> closing = std::move(mOSCInput);
    // Cleared only if it points at the socket being closed; a different one stays in use for
    // feedback.
    if (mOSCSocket == closing.get())
        mOSCSocket = nullptr;
    // At this point mOSCInput is already null while the old socket still exists, until the end of
    // this function, so listeners can detach from it.
    v::VoidEventArg arg;
    mOSCInputEvent.Notify(this, arg);
    mLogger.information(Poco::format("OSC input: UDP port %d closed", mOSCInputPort));
}

void ZTMapping::AttachOSCEndpoint(v::OSCUDPSocket* endpoint)
{
    if (endpoint)
        AttachSource(endpoint->mMessageEvent, &ZTMapping::OnOSCMessage);
}

ZTMapping::Binding ZTMapping::ReadLearnBinding()
{
    Binding binding;
    // The link is null when no view is picked or the view has gone. The message handlers check
    // this first, and AddMapping drops a binding without a target.
    v::GUIView* view = mLearnView.Get();
    if (!view)
        return binding;
    // A tag whose target has gone binds nothing rather than a dangling pointer.
    auto* target = reinterpret_cast<ZTMappable*>(view->GetProperty<long>(kTargetTag, 0));
    binding.target = ZTMappable::IsLive(target) ? target : nullptr;
    binding.function = static_cast<signed char>(view->GetProperty<int>(kFunctionTag, 0));
    const int mode = view->GetProperty<int>(kModeTag, 0);
    // Any number in the tag other than TOGGLE becomes DIRECT, so a binding made by learning holds
    // one of these two modes.
    binding.mode = mode == ZTMappingMode::TOGGLE ? ZTMappingMode::TOGGLE : ZTMappingMode::DIRECT;
    return binding;
}

bool ZTMapping::AttachMIDIEndpoint(void*, v::MIDIEndpoint*& endpoint)
{
    if (!endpoint)
        return false;
    // An output that appears gets the current values of the mappings learned from a port of the
    // same name, so it shows the right state at once. Other endpoints are listened to.
    if (endpoint->mType == v::MIDIEndpoint::Type::OUTPUT)
        SendMIDIFeedback(endpoint->mName);
    else
        AttachSource(endpoint->mMessageEvent, &ZTMapping::OnMIDIMessage);
    return false;
}

bool ZTMapping::OnMIDIMessage(void* sender, Poco::SharedPtr<v::MIDIMessage>& message)
{
    if (!message)
        throw Poco::NullPointerException("MIDI message");
    MIDISource source;
    source.message = *message;
    if (auto* endpoint = static_cast<v::MIDIEndpoint*>(sender))
        source.port = endpoint->mName;
    // Learn mode takes the message whether or not a view is picked, and it comes before the
    // enabled test, so mappings can be learned while MIDI input is off.
    if (mLearn) {
        if (mLearnView.Get())
            AddMIDIMapping(source, ReadLearnBinding());
        return false;
    }
    if (!mMIDIEnabled)
        return false;
    auto it = mMIDIMappingsByInput.find(InputKey(source));
    if (it == mMIDIMappingsByInput.end())
        return false;
    const int32_t value = RawValue(*message);
    const float x = static_cast<float>(value) / FullScale(message->mType);
    // The loop runs over a copy because setting a target can lead to mappings being added or
    // removed, which would break iteration over the table's own list.
    for (auto record : std::vector<Poco::SharedPtr<MIDIMapping>>(it->second)) {
        if (!record->source.input)
            continue;
        const int32_t last = LastSeen(record->source.message);
        // Stored before the mode is applied, so skipped values count too. A toggle button sending
        // 127, 0, 127 flips on the first press, stores the 0 although ApplyMode skips it, and so
        // sees the second 127 as a change and flips back.
        StoreLastSeen(record->source.message, value);
        if (last == value)
            continue;
        float y = x;
        if (!ApplyMode(record->binding, y))
            continue;
        record->binding.target->SetMappableFunctionValue(record->binding.function, y);
        // Reached only by records that set their target, so repeated values, skipped toggles and
        // records with input off report no activity.
        unsigned long key = MappingKey(*record);
        mMIDIActivityEvent.Notify(this, key);
    }
    return false;
}

bool ZTMapping::OnOSCMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>& message)
{
    if (!message)
        throw Poco::NullPointerException("OSC message");
    OSCSource source;
    source.address = message->mMessage.AddressPattern();
    source.sender = message->mSender;
    if (mLearn) {
        if (mLearnView.Get())
            AddOSCMapping(source, ReadLearnBinding());
        return false;
    }
    if (!mOSCEnabled)
        return false;
    auto it = mOSCMappingsByInput.find(InputKey(source));
    // A message without arguments has no value to set and is ignored here, though learn mode
    // accepts it.
    if (it == mOSCMappingsByInput.end() || message->mMessage.ArgumentCount() == 0)
        return false;
    float x = 0.0f;
    try {
        const auto arg = message->mMessage.ArgumentsBegin();
        // Only the first argument counts. Integers are clamped like floats, so 5 gives 1 and -3
        // gives 0; a string gives 1 unless it is empty; types not listed here are dropped.
        switch (arg->TypeTag()) {
        case 'F': x = 0.0f; break;
        case 'T': x = 1.0f; break;
        case 'f': {
            const float f = arg->AsFloatUnchecked();
            // A non-finite value would reach the target unfiltered: drop the message.
            if (!std::isfinite(f))
                return false;
            x = std::clamp(f, 0.0f, 1.0f);
            break;
        }
        case 'i': x = std::clamp(static_cast<float>(arg->AsInt32Unchecked()), 0.0f, 1.0f); break;
        case 's': x = arg->AsStringUnchecked()[0] != '\0' ? 1.0f : 0.0f; break;
        default: return false;
        }
    } catch (const osc::Exception&) {
        return false;
    }
    for (auto record : std::vector<Poco::SharedPtr<OSCMapping>>(it->second)) {
        if (!record->source.input)
            continue;
        const float last = record->source.value;
        record->source.value = x;
        // An exact comparison is enough, as both sides come from the same clamping: 3.0 after 1.0
        // is no change.
        if (last == x)
            continue;
        float y = x;
        if (!ApplyMode(record->binding, y))
            continue;
        record->binding.target->SetMappableFunctionValue(record->binding.function, y);
    }
    return false;
}

bool ZTMapping::OnGamePadInput(void* sender, v::GamePadInput::Type& input)
{
    auto* adapter = static_cast<v::GamePadEventAdapter*>(sender);
    // The input is used as an index into mValues below, so anything outside the range is refused
    // first.
    if (!adapter || input < 0 || input >= v::GamePadInput::COUNT)
        return false;
    GamePadSource source;
    source.controller = adapter->mName;
    source.input = input;
    if (mLearn) {
        if (mLearnView.Get())
            AddGamePadMapping(source, ReadLearnBinding());
        return false;
    }
    if (!mGamePadEnabled)
        return false;
    auto it = mGamePadMappingsByInput.find(InputKey(source));
    if (it == mGamePadMappingsByInput.end())
        return false;
    // The event carries only which input moved; the value is read from the adapter. Unlike OSC, a
    // non-finite value is treated as 0 and not dropped.
    const float raw = adapter->mValues[input];
    const float x = std::isfinite(raw) ? std::clamp(raw, 0.0f, 1.0f) : 0.0f;
    for (auto record : std::vector<Poco::SharedPtr<GamePadMapping>>(it->second)) {
        const float last = record->source.value;
        record->source.value = x;
        if (last == x)
            continue;
        float y = x;
        if (!ApplyMode(record->binding, y))
            continue;
        record->binding.target->SetMappableFunctionValue(record->binding.function, y);
    }
    return false;
}

void ZTMapping::SendMIDI(v::MIDI* midi, const MIDIMapping& record, float value, bool log)
{
    // Works on a copy, since the record's own message holds the last seen input value, which
    // feedback must not overwrite. For a control change, the copied type, channel and first data
    // value address the control that was learned.
    v::MIDIMessage copy = record.source.message;
    copy.mData2 = MIDIFeedbackValue(value);
    // An empty port goes to all outputs. This happens only for a single change, as the bulk
    // senders skip such records. A named port with no matching output sends and logs nothing.
    if (record.source.port.empty()) {
        midi->SendToAll(copy);
    } else if (v::MIDIEndpoint* endpoint = midi->FindOutputEndpoint(record.source.port)) {
        midi->Send(endpoint, copy);
    } else {
        return;
    }
    if (log && mSendLog)
        mSendLog->LogMIDISend(record.source.port, copy);
}

void ZTMapping::SendOSC(const Poco::Net::SocketAddress& address, const std::string& pattern, float value, bool log)
{
    // Without an open socket there is no OSC feedback, and callers need not check for it.
    if (!mOSCSocket)
        return;
    // Sized for the message: an address of any length fits, nothing throws out of feedback.
    v::OSCOutputBuffer buffer(pattern.size() + 64);
    try {
        buffer.mStream << osc::BeginMessage(pattern.c_str()) << value << osc::EndMessage;
        mOSCSocket->SendTo(address, buffer);
    } catch (const std::exception& e) {
        mLogger.warning(std::string("OSC feedback not sent: ") + e.what());
        return;
    }
    if (log && mSendLog)
        mSendLog->LogOSCSend(address, pattern, value);
}

bool ZTMapping::OnMappableChanged(void* sender, signed char& function)
{
    auto* target = static_cast<ZTMappable*>(sender);
    if (!target)
        return false;
    // The mode is only a filler, as PairKey ignores it.
    const uint64_t pair = PairKey(Binding{target, function, ZTMappingMode::DIRECT});
    auto midi = mMIDIMappingsByTarget.find(pair);
    if (midi != mMIDIMappingsByTarget.end()) {
        if (v::MIDI* manager = GetMIDI()) {
            const float value = target->GetMappableFunctionValue(function);
            // The controller that caused the change gets its value back too. A control at 64 sets
            // 64 / 127, which returns as 64 if the target keeps it, so a device that echoes it
            // matches the last seen value and the exchange stops.
            for (auto record : std::vector<Poco::SharedPtr<MIDIMapping>>(midi->second))
                if (record->source.feedback)
                    SendMIDI(manager, *record, value, true);
        }
    }
    auto osc = mOSCMappingsByTarget.find(pair);
    if (osc != mOSCMappingsByTarget.end()) {
        const float value = target->GetMappableFunctionValue(function);
        // The reply goes to the address and port the message was learned from, under the same
        // pattern. The value is sent as the target gives it, without clamping.
        for (auto record : std::vector<Poco::SharedPtr<OSCMapping>>(osc->second))
            if (record->source.feedback)
                SendOSC(record->source.sender, record->source.address, value, true);
    }
    return false;
}

void ZTMapping::SendMIDIFeedback(const std::string& port)
{
    // Returns before GetMIDI is called, so MIDI is not asked for when there is nothing to send.
    if (mMIDIMappingsByInput.empty())
        return;
    v::MIDI* manager = GetMIDI();
    if (!manager)
        return;
    for (const auto& [key, records] : mMIDIMappingsByInput)
        for (const auto& record : records)
            if (port.empty() || port == record->source.port) {
                MIDIMapping named = *record;
                // Sent to the port the record was learned from; an empty name has no such port.
                if (named.source.port.empty())
                    continue;
                // The value is read from the target itself, so a record must never outlast its
                // target. The last argument keeps these bulk sends out of the send log.
                SendMIDI(manager, named,
                    record->binding.target->GetMappableFunctionValue(record->binding.function), false);
            }
}

void ZTMapping::SendOSCFeedback()
{
    for (const auto& [key, records] : mOSCMappingsByInput)
        for (const auto& record : records)
            SendOSC(record->source.sender, record->source.address,
                record->binding.target->GetMappableFunctionValue(record->binding.function), false);
}

void ZTMapping::SendAllFeedback()
{
    SendMIDIFeedback("");
    SendOSCFeedback();
}

void ZTMapping::ResetFeedback()
{
    ResetMIDIFeedback();
    ResetOSCFeedback();
}

// Sends 0 for each record with a named port, neither reading nor changing the targets, whose real
// values SendMIDIFeedback can send again later.
void ZTMapping::ResetMIDIFeedback()
{
    if (mMIDIMappingsByInput.empty())
        return;
    v::MIDI* manager = GetMIDI();
    if (!manager)
        return;
    for (const auto& [key, records] : mMIDIMappingsByInput)
        for (const auto& record : records)
            if (!record->source.port.empty())
                SendMIDI(manager, *record, 0.0f, false);
}

void ZTMapping::ResetOSCFeedback()
{
    // Needs the records still in place, as they hold the addresses; ClearMappings therefore calls
    // this before it empties the tables.
    for (const auto& [key, records] : mOSCMappingsByInput)
        for (const auto& record : records)
            SendOSC(record->source.sender, record->source.address, 0.0f, false);
}
