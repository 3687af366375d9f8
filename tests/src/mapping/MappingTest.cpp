/*
 * Checks the mapping without hardware by calling its input handlers directly and recording what it
 * writes to a stub target, sends to a stub MIDI and logs. Learning tests pick a tagged view and
 * feed one message to create a record; dispatch tests then send messages and look at the target's
 * values and write count. Feedback tests go the other way, changing the target and reading what
 * was sent. Several tests destroy targets, views, sources or the mapping itself in different
 * orders, because these refer to each other by plain pointer or event handler.
 */
#include "app/ZTApplicationServices.h"
#include "mapping/ZTMapping.h"

#include "tests/support/NullRenderDevice.h"

#include "v/app/input/v_GamePadEventAdapter.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUIView.h"
#include "v/midi/ports/v_MIDI.h"
#include "v/net/osc/v_OSC.h"

#include <VShaders.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Type = v::MIDIMessage::Type;

// A mappable with four slots, valid for functions 0 to 3 with no range check. It notifies on each
// write, even of an unchanged value, so a test can trigger feedback simply by setting a value. The
// write count lets a test tell a skipped repeat from a second write of the same value.
class Target : public ZTMappable {
public:
    void SetMappableFunctionValue(const signed char& function, float value) override
    {
        mValues[function] = value;
        ++mSets;
        // The event gets a named copy because the parameter is const and Notify is handed a
        // modifiable variable.
        signed char f = function;
        mFunctionChangedEvent.Notify(this, f);
    }
    float GetMappableFunctionValue(const signed char& function) override { return mValues[function]; }
    float mValues[4] = {};
    int mSets = 0;
};

// Records what would leave through the MIDI ports.
class RecordingMIDI : public v::MIDI {
public:
    // The output list holds plain pointers into mOwned. This body runs before mOwned and the base
    // class are destroyed, so the base destructor finds no pointers to dead endpoints.
    ~RecordingMIDI() override { mOutputs.clear(); }
    using v::MIDI::Send;
    // Nothing leaves the process; the endpoint may be null here. The using declaration above keeps
    // the base class's other Send overloads visible, which this override would otherwise hide.
    void Send(v::MIDIEndpoint* endpoint, const v::MIDIMessage& message) override
    {
        mSent.emplace_back(endpoint ? endpoint->mName : "", message);
    }
    // mOwned keeps the endpoint alive and the base class's list gets only a plain pointer to it.
    void AddOutput(const std::string& name)
    {
        mOwned.push_back(std::make_unique<v::MIDIEndpoint>(v::MIDIEndpoint::Type::OUTPUT, name, name, false));
        mOutputs.push_back(mOwned.back().get());
    }
    std::vector<std::pair<std::string, v::MIDIMessage>> mSent;
    std::vector<std::unique_ptr<v::MIDIEndpoint>> mOwned;
};

// Makes a chosen mapping reachable through ZTApplicationServices for the time a test has it
// installed.
class Services : public ZTApplicationServices {
public:
    ZTMapping* GetMapping() override { return mMapping; }
    ZTMapping* mMapping = nullptr;
};

// The channel comes last so that it can default to 0, while the message constructor takes it
// first. The returned shared pointer takes ownership of the new message.
Poco::SharedPtr<v::MIDIMessage> Midi(Type type, int32_t data1, uint32_t data2, uint32_t channel = 0)
{
    return new v::MIDIMessage(channel, type, data1, data2);
}

// The mapping is declared last and therefore destroyed first, while the target, the view and the
// MIDI stub it refers to are still alive. Keep that order when adding members.
struct Fixture : ::testing::Test {
    Fixture()
    {
        mMapping.SetMIDIProvider([this] { return &mMIDI; });
        mView.mProperties["tag_map_target"] = static_cast<long>(reinterpret_cast<intptr_t>(&mTarget));
        mView.mProperties["tag_map_function"] = Poco::Int8(1);
    }
    // Learns one MIDI input from port onto mTarget's function 1 through the learn view.
    void LearnMIDI(const std::string& port, Type type, int32_t data1, uint32_t data2, int mode = 0)
    {
        mView.mProperties["tag_map_mode"] = mode;
        mMapping.SetLearn(true);
        v::GUIView* view = &mView;
        mMapping.OnLearnViewPressed(nullptr, view);
        // The endpoint lives only for this call, as does the one in Send, so a learned record can
        // match a later message only by port name and not by endpoint object.
        v::MIDIEndpoint endpoint(v::MIDIEndpoint::Type::INPUT, port, port, false);
        auto message = Midi(type, data1, data2);
        mMapping.OnMIDIMessage(&endpoint, message);
        // Leaving learn mode also sends feedback for learned records, so a test that counts sent
        // messages clears the recording after this helper.
        mMapping.SetLearn(false);
    }
    void Send(const std::string& port, Poco::SharedPtr<v::MIDIMessage> message)
    {
        v::MIDIEndpoint endpoint(v::MIDIEndpoint::Type::INPUT, port, port, false);
        mMapping.OnMIDIMessage(&endpoint, message);
    }
    // Counts MIDI records only, so OSC and game pad mappings do not show up here. It sums the
    // lists because an input may keep its key with an empty list once its records are removed.
    size_t RecordCount() const
    {
        size_t n = 0;
        for (const auto& [key, records] : mMapping.GetMIDIMappingsByInput())
            n += records.size();
        return n;
    }
    RecordingMIDI mMIDI;
    Target mTarget;
    v::GUIView mView;
    ZTMapping mMapping;
};

using MappingLearn = Fixture;
using MappingDispatch = Fixture;
using MappingFeedback = Fixture;

TEST_F(MappingLearn, KeepsOneRecordPerInputWithTheFirstModeAndStoresTheComplement)
{
    LearnMIDI("A", Type::CONTROLCHANGE, 64, 100, ZTMappingMode::DIRECT);
    LearnMIDI("A", Type::CONTROLCHANGE, 64, 100, ZTMappingMode::TOGGLE);
    ASSERT_EQ(RecordCount(), 1u);
    const auto& record = *mMapping.GetMIDIMappingsByInput().begin()->second.front();
    // The record holds 127 - 100 = 27 instead of the learned value. As 127 is odd, a complement
    // never equals the value it came from.
    EXPECT_EQ(record.source.message.mData2, 27u);
    // Learning the same input again in TOGGLE mode neither adds a record nor changes the mode of
    // the first.
    EXPECT_EQ(record.binding.mode, ZTMappingMode::DIRECT);
    EXPECT_EQ(record.binding.function, 1);
    EXPECT_FALSE(record.source.feedback);
    // Two learning rounds on one target still leave a single handler, so a change reaches the
    // mapping once.
    EXPECT_EQ(mTarget.mFunctionChangedEvent.GetHandlerCount(), 1u);

    // Note on and note off for the same key are different inputs, which with the controller makes
    // three records.
    LearnMIDI("A", Type::NOTE_ON, 60, 100);
    LearnMIDI("A", Type::NOTE_OFF, 60, 0);
    EXPECT_EQ(RecordCount(), 3u);
}

TEST_F(MappingLearn, NothingIsLearnedWithoutAPickedViewAndAPickedViewMayDie)
{
    // Learn mode alone is not enough: until a view is pressed there is no target to bind the
    // message to.
    mMapping.SetLearn(true);
    Send("A", Midi(Type::CONTROLCHANGE, 1, 5));
    EXPECT_EQ(RecordCount(), 0u);
    {
        v::GUIView doomed;
        v::GUIView* view = &doomed;
        mMapping.OnLearnViewPressed(nullptr, view);
    }
    // The picked view was destroyed while learn mode stayed on, so this message must not be
    // followed through the old pointer.
    Send("A", Midi(Type::CONTROLCHANGE, 1, 5));
    EXPECT_EQ(RecordCount(), 0u);
    mMapping.SetLearn(false);
}

TEST_F(MappingLearn, RemovingATargetMappedThreeWaysLeavesNoRecordAndFiresEachEventOnce)
{
    Services services;
    services.mMapping = &mMapping;
    // Installed while the target dies so that its removal can find the mapping; the fixture's own
    // target outlives the mapping and needs no such route.
    ZTApplicationServices::Set(&services);
    int midi = 0, osc = 0, pad = 0;
    {
        Target target;
        ZTMapping::Binding binding{&target, 0, ZTMappingMode::DIRECT};
        mMapping.AddMIDIMapping({v::MIDIMessage(0, Type::CONTROLCHANGE, 1, 0), "A"}, binding);
        mMapping.AddOSCMapping({"/x", Poco::Net::SocketAddress("127.0.0.1", 9000)}, binding);
        mMapping.AddGamePadMapping({"Pad", 3}, binding);
        struct Counter {
            int* n;
            bool On(void*, v::VoidEventArg&) { return ++*n, false; }
        } cm{&midi}, co{&osc}, cp{&pad};
        // The handlers are added after the three mappings, so the counters see the removal and not
        // the additions.
        mMapping.mMIDIMappingsChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&cm, &Counter::On));
        mMapping.mOSCMappingsChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&co, &Counter::On));
        mMapping.mGamePadMappingsChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&cp, &Counter::On));
        // target dies here
    }
    ZTApplicationServices::Set(nullptr);
    EXPECT_EQ(midi, 1);
    EXPECT_EQ(osc, 1);
    EXPECT_EQ(pad, 1);
    // Keys may stay behind, so each list is checked for being empty and not the map itself.
    for (const auto& [key, records] : mMapping.GetMIDIMappingsByTarget())
        EXPECT_TRUE(records.empty());
    for (const auto& [key, records] : mMapping.GetOSCMappingsByInput())
        EXPECT_TRUE(records.empty());
    for (const auto& [key, records] : mMapping.GetGamePadMappingsByInput())
        EXPECT_TRUE(records.empty());
}

TEST_F(MappingLearn, AManagerDestroyedFirstLeavesNoHandlerOnItsTargetsOrSources)
{
    Target target;
    v::MIDIEndpoint input(v::MIDIEndpoint::Type::INPUT, "A", "A", false);
    v::GamePadEventAdapter adapter(-1);
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    {
        ZTMapping mapping;
        mapping.AddGamePadMapping({"Pad", 1}, {&target, 0, ZTMappingMode::DIRECT});
        EXPECT_EQ(target.mFunctionChangedEvent.GetHandlerCount(), 1u);
        v::MIDIEndpoint* endpoint = &input;
        mapping.AttachMIDIEndpoint(nullptr, endpoint);
        // Attaching the same endpoint twice has to leave one handler, as the count below confirms;
        // two would deliver each message twice.
        mapping.AttachMIDIEndpoint(nullptr, endpoint);
        mapping.AttachGamePadAdapter(&adapter);
        mapping.AttachOSCEndpoint(&socket);
        // A source that goes first is simply forgotten.
        v::GamePadEventAdapter gone(-1);
        // Declared after the mapping, this adapter is destroyed before it, so the mapping's own
        // teardown must no longer touch it.
        mapping.AttachGamePadAdapter(&gone);
        EXPECT_EQ(input.mMessageEvent.GetHandlerCount(), 1u);
        EXPECT_EQ(adapter.mInputEvent.GetHandlerCount(), 1u);
        EXPECT_EQ(socket.mMessageEvent.GetHandlerCount(), 1u);
    }
    EXPECT_EQ(target.mFunctionChangedEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(input.mMessageEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(adapter.mInputEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(socket.mMessageEvent.GetHandlerCount(), 0u);
    // The write notifies the target's event once more, which would call into the dead mapping if a
    // handler had been left behind.
    target.SetMappableFunctionValue(0, 1.0f);
}

TEST_F(MappingLearn, ARoundOfLearningAddsABoundedNumberOfMappings)
{
    // Hands a message straight to the mapping without a socket. The sender address is the same
    // each time, so only the OSC address makes an input distinct.
    const auto learnOSC = [&](const std::string& address) {
        v::OSCOutputBuffer buffer(256);
        buffer.mStream << osc::BeginMessage(address.c_str()) << 0.5f << osc::EndMessage;
        Poco::SharedPtr<v::OSCReceivedMessage> message = new v::OSCReceivedMessage(
            buffer.mStream.Data(), buffer.mStream.Size(), Poco::Net::SocketAddress("127.0.0.1", 9000));
        mMapping.OnOSCMessage(nullptr, message);
    };
    const auto oscRecords = [&] {
        size_t n = 0;
        for (const auto& [key, records] : mMapping.GetOSCMappingsByInput())
            n += records.size();
        return n;
    };
    mMapping.SetLearn(true);
    v::GUIView* view = &mView;
    mMapping.OnLearnViewPressed(nullptr, view);
    // A flood of distinct addresses, then an input of another kind: the round is full.
    for (size_t i = 0; i < ZTMapping::kMaxLearnedPerRound + 40; ++i)
        learnOSC("/flood/" + std::to_string(i));
    Send("A", Midi(Type::CONTROLCHANGE, 1, 5));
    // The limit counts across kinds of input: the OSC flood uses it up, and the controller message
    // after it creates no MIDI record.
    EXPECT_EQ(oscRecords(), ZTMapping::kMaxLearnedPerRound);
    EXPECT_EQ(RecordCount(), 0u);
    mMapping.SetLearn(false);

    // The next round learns again.
    mMapping.SetLearn(true);
    // A new round needs a view pressed again. The earlier records stay, hence the limit plus one.
    mMapping.OnLearnViewPressed(nullptr, view);
    learnOSC("/after");
    EXPECT_EQ(oscRecords(), ZTMapping::kMaxLearnedPerRound + 1);
    mMapping.SetLearn(false);
}

TEST_F(MappingLearn, ATagNamingADestroyedTargetBindsNothing)
{
    auto doomed = std::make_unique<Target>();
    // The tag is a bare number that nothing updates when the target dies, so the mapping has to
    // notice that the address no longer names a live target before using it.
    mView.mProperties["tag_map_target"] = static_cast<long>(reinterpret_cast<intptr_t>(doomed.get()));
    doomed.reset();
    LearnMIDI("A", Type::CONTROLCHANGE, 1, 5);
    EXPECT_EQ(RecordCount(), 0u);
}

TEST_F(MappingDispatch, MIDIDrivesOnlyTheLearnedPortAndSkipsRepeats)
{
    LearnMIDI("A", Type::CONTROLCHANGE, 64, 100);
    Send("B", Midi(Type::CONTROLCHANGE, 64, 127));
    // Zero also shows that learning itself wrote nothing to the target.
    EXPECT_EQ(mTarget.mSets, 0);
    Send("A", Midi(Type::CONTROLCHANGE, 64, 127));
    Send("A", Midi(Type::CONTROLCHANGE, 64, 127));
    EXPECT_EQ(mTarget.mSets, 1);
    EXPECT_FLOAT_EQ(mTarget.mValues[1], 1.0f);

    mMapping.mMIDIEnabled = false;
    // The value differs from the last one, so only the disabled flag can keep it from being
    // written.
    Send("A", Midi(Type::CONTROLCHANGE, 64, 10));
    EXPECT_EQ(mTarget.mSets, 1);
}

TEST_F(MappingDispatch, PitchBendUsesFourteenBits)
{
    LearnMIDI("A", Type::PITCHBEND, 0, 0);
    // Pitch bend carries its whole value in the first data field, from 0 to 16383, so 8192 gives
    // about 0.50003 and the second field plays no part.
    Send("A", Midi(Type::PITCHBEND, 8192, 0));
    EXPECT_FLOAT_EQ(mTarget.mValues[1], 8192.0f / 16383.0f);
}

TEST_F(MappingDispatch, ToggleFlipsOnFullScaleAndIgnoresTheRelease)
{
    LearnMIDI("A", Type::NOTE_ON, 36, 127, ZTMappingMode::TOGGLE);
    // The rows run in order on one target, so each expectation builds on the one before. Only 127
    // flips the value: 0 to 1, then 1 to 0, then back to 1. The zeros and the 64 leave it as it
    // was.
    const struct {
        uint32_t velocity;
        float expected;
    } rows[] = {{127, 1.0f}, {0, 1.0f}, {127, 0.0f}, {0, 0.0f}, {64, 0.0f}, {127, 1.0f}};
    for (const auto& row : rows) {
        Send("A", Midi(Type::NOTE_ON, 36, row.velocity));
        EXPECT_FLOAT_EQ(mTarget.mValues[1], row.expected) << "velocity " << row.velocity;
    }
}

// The callback writes the arguments between the begin and end markers, so a row can send a message
// with none. The port is a parameter because the sender's port is part of what identifies an
// input.
Poco::SharedPtr<v::OSCReceivedMessage> OscMessage(const std::function<void(osc::OutboundPacketStream&)>& args,
    int port = 9000)
{
    v::OSCOutputBuffer buffer(256);
    buffer.mStream << osc::BeginMessage("/fader");
    args(buffer.mStream);
    buffer.mStream << osc::EndMessage;
    return new v::OSCReceivedMessage(buffer.mStream.Data(), buffer.mStream.Size(),
        Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
}

TEST_F(MappingDispatch, OSCValuesByTypeTag)
{
    mMapping.AddOSCMapping({"/fader", Poco::Net::SocketAddress("127.0.0.1", 9000)}, {&mTarget, 2, ZTMappingMode::DIRECT});
    // Values outside 0 to 1 are clamped: 1.5 and 5 give 1, and -3 gives 0. The driven results
    // alternate 1, 0, 1, 0, and the three ignored rows leave that last 0 in place, so the final
    // true is again a change.
    const struct {
        const char* name;
        std::function<void(osc::OutboundPacketStream&)> args;
        bool drives;
        float expected;
    } rows[] = {
        {"float above one", [](auto& s) { s << 1.5f; }, true, 1.0f},
        // Each driven row changes the value: an unchanged one is skipped.
        {"int below zero", [](auto& s) { s << osc::int32(-3); }, true, 0.0f},
        {"int above one", [](auto& s) { s << osc::int32(5); }, true, 1.0f},
        {"empty string", [](auto& s) { s << ""; }, true, 0.0f},
        {"double ignored", [](auto& s) { s << 0.25; }, false, 0.0f},
        {"NaN dropped", [](auto& s) { s << std::numeric_limits<float>::quiet_NaN(); }, false, 0.0f},
        {"no argument", [](auto&) {}, false, 0.0f},
        {"true", [](auto& s) { s << true; }, true, 1.0f},
    };
    for (const auto& row : rows) {
        // A marker outside 0 to 1, stored directly so that it neither counts as a write nor
        // notifies the mapping. A row that fails to write is then seen at once.
        mTarget.mValues[2] = -7.0f;
        const int before = mTarget.mSets;
        auto message = OscMessage(row.args);
        mMapping.OnOSCMessage(nullptr, message);
        EXPECT_EQ(mTarget.mSets - before, row.drives ? 1 : 0) << row.name;
        // In rows that drive nothing the expected value is only a filler; there the unchanged
        // write count is the check.
        if (row.drives) {
            EXPECT_FLOAT_EQ(mTarget.mValues[2], row.expected) << row.name;
        }
    }
    // Another sender port is another input.
    const int before = mTarget.mSets;
    auto other = OscMessage([](auto& s) { s << 0.5f; }, 9001);
    mMapping.OnOSCMessage(nullptr, other);
    EXPECT_EQ(mTarget.mSets, before);
}

TEST_F(MappingDispatch, GamePadValuesAreClamped)
{
    v::GamePadEventAdapter adapter(-1);
    adapter.mName = "Pad";
    mMapping.AddGamePadMapping({"Pad", 2}, {&mTarget, 0, ZTMappingMode::DIRECT});
    adapter.mValues[2] = 3.0f;
    v::GamePadInput::Type input = static_cast<v::GamePadInput::Type>(2);
    // The event names only the input; the mapping takes the pad's name and the current value from
    // the adapter passed as sender. The name has to equal the one in the mapping above.
    mMapping.OnGamePadInput(&adapter, input);
    EXPECT_FLOAT_EQ(mTarget.mValues[0], 1.0f);
    adapter.mValues[2] = std::numeric_limits<float>::quiet_NaN();
    mMapping.OnGamePadInput(&adapter, input);
    // NaN becomes 0 here, whereas an OSC message carrying NaN is dropped without a write.
    EXPECT_FLOAT_EQ(mTarget.mValues[0], 0.0f);
}

TEST_F(MappingFeedback, MIDIValuesAreRoundedClampedAndRoutedByPort)
{
    mMIDI.AddOutput("A");
    mMIDI.AddOutput("B");
    ZTMapping::MIDISource fromA{v::MIDIMessage(0, Type::CONTROLCHANGE, 7, 0), "A", true, true};
    ZTMapping::MIDISource fromAll{v::MIDIMessage(0, Type::CONTROLCHANGE, 8, 0), "", true, true};
    mMapping.AddMIDIMapping(fromA, {&mTarget, 0, ZTMappingMode::DIRECT});
    mMapping.AddMIDIMapping(fromAll, {&mTarget, 1, ZTMappingMode::DIRECT});

    // A value is scaled by 127 and rounded: 0.5 gives 63.5 and is sent as 64, where truncation
    // would give 63. 2.0 and -1.0 are clamped to the ends, and NaN goes out as 0.
    const struct {
        float value;
        uint32_t sent;
    } rows[] = {{0.5f, 64}, {1.0f, 127}, {2.0f, 127}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& row : rows) {
        mMIDI.mSent.clear();
        // The write raises the target's change event, and the mapping answers it by sending
        // through the MIDI stub. Function 0 is bound only to the source for port A, so exactly one
        // message is expected.
        mTarget.SetMappableFunctionValue(0, row.value);
        ASSERT_EQ(mMIDI.mSent.size(), 1u);
        EXPECT_EQ(mMIDI.mSent[0].first, "A");
        EXPECT_EQ(mMIDI.mSent[0].second.mData2, row.sent) << row.value;
    }
    mMIDI.mSent.clear();
    mTarget.SetMappableFunctionValue(1, 0.5f);
    // The source bound to function 1 goes to both outputs, so one write produces two messages.
    EXPECT_EQ(mMIDI.mSent.size(), 2u);

    mMIDI.mSent.clear();
    mMapping.ResetFeedback();
    ASSERT_EQ(mMIDI.mSent.size(), 1u);
    EXPECT_EQ(mMIDI.mSent[0].second.mData2, 0u);
}

TEST_F(MappingFeedback, LearnedRecordsSendOnlyWhenLearnModeGoesOff)
{
    mMIDI.AddOutput("A");
    LearnMIDI("A", Type::CONTROLCHANGE, 9, 3);
    // Discards the feedback sent when the helper left learn mode.
    mMIDI.mSent.clear();
    mTarget.SetMappableFunctionValue(1, 1.0f);
    // A learned record has its feedback flag off, so an ordinary value change sends nothing.
    EXPECT_TRUE(mMIDI.mSent.empty());
    // Going in and out of learn mode sends the current value even for such records: 1.0 leaves as
    // 127.
    mMapping.SetLearn(true);
    mMapping.SetLearn(false);
    ASSERT_EQ(mMIDI.mSent.size(), 1u);
    EXPECT_EQ(mMIDI.mSent[0].second.mData2, 127u);
}

TEST_F(MappingFeedback, ALongOSCAddressThrowsNothing)
{
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    mMapping.SetOSCSocket(&socket);
    // 2001 characters in all, so a packet buffer sized for ordinary addresses would overflow;
    // building the feedback must cope without an exception reaching the caller.
    const std::string address = "/" + std::string(2000, 'a');
    mMapping.AddOSCMapping({address, Poco::Net::SocketAddress("127.0.0.1", 9)}, {&mTarget, 0, ZTMappingMode::DIRECT});
    EXPECT_NO_THROW(mMapping.SendOSCFeedback());
    EXPECT_NO_THROW(mMapping.ResetFeedback());
    // The socket is local to the test and dies before the fixture's mapping, so the mapping has to
    // let go of it here.
    mMapping.SetOSCSocket(nullptr);
}

// A GUI root on a window-less display over the null render device.
class RootDisplay : public v::Display {
public:
    RootDisplay() : v::Display(320, 200, nullptr) {}
    void Recreate() override {}
};

TEST_F(MappingLearn, LearnModeFlagsTaggedViewsUnderTheRootAndPicksThePressedOne)
{
    // The device has to be in place before a context can be created, and the context has to be
    // current before the GUI is built. The end of the test undoes this in reverse, with the
    // display going first.
    v::test::NullRenderDevice::Install();
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
    std::unique_ptr<v::RenderContext> context(v::RenderDevice::GetDefaultRenderDevice(false)->CreateRenderContext({}));
    context->MakeCurrent();
    {
        RootDisplay display;
        display.mRenderContext = context.get();
        v::GUI* gui = v::GUI::Get(&display);
        ASSERT_NE(gui, nullptr);
        auto* tagged = new v::GUIView();
        tagged->mProperties = mView.mProperties;
        auto* plain = new v::GUIView();
        gui->AddView(tagged);
        gui->AddView(plain);
        // The GUI holds its own reference after AddView. Giving up the creator's reference leaves
        // the GUI to keep both views alive for the checks below.
        tagged->Release();
        plain->Release();
        mMapping.SetLearnRoot(gui);

        mMapping.SetLearn(true);
        // Switching learn mode on twice must not add a second handler to the root.
        mMapping.SetLearn(true);
        EXPECT_EQ(gui->mLearnEvent.GetHandlerCount(), 1u);
        EXPECT_TRUE(gui->mLearnEnabled);
        // Flag 6 marks the views that can be learned and flag 7, checked below, the one that was
        // pressed. Leaving learn mode clears both.
        EXPECT_TRUE(tagged->GetFlag(6));
        EXPECT_FALSE(plain->GetFlag(6));

        v::GUIView* pressed = tagged;
        // The press goes through the GUI's own event, which shows that SetLearn connected the
        // mapping to it.
        gui->mLearnEvent.Notify(gui, pressed);
        EXPECT_TRUE(tagged->GetFlag(7));
        Send("A", Midi(Type::CONTROLCHANGE, 5, 10));
        EXPECT_EQ(RecordCount(), 1u);

        mMapping.SetLearn(false);
        EXPECT_EQ(gui->mLearnEvent.GetHandlerCount(), 0u);
        EXPECT_FALSE(gui->mLearnEnabled);
        EXPECT_FALSE(tagged->GetFlag(6));
        EXPECT_FALSE(tagged->GetFlag(7));
        mMapping.SetLearn(true);
        // the root goes while learning: the manager keeps no pointer to it
    }
    mMapping.SetLearn(false);
    v::test::NullRenderContext::ClearCurrent();
    context.reset();
    v::test::NullRenderDevice::Uninstall();
}

// Records what the mapping view's send logs would show.
struct RecordingSendLog : ZTMappingSendLog {
    void LogMIDISend(const std::string& port, const v::MIDIMessage& message) override
    {
        mLines.push_back("midi " + port + " " + std::to_string(message.mData2));
    }
    void LogOSCSend(const Poco::Net::SocketAddress& address, const std::string& pattern, float value) override
    {
        // std::to_string prints a float with six decimals, so 0.5 is recorded as "0.500000", the
        // text the test below compares with.
        mLines.push_back("osc " + address.toString() + " " + pattern + " " + std::to_string(value));
    }
    std::vector<std::string> mLines;
};

TEST_F(MappingFeedback, ValueChangesAreLoggedWhileLearnOffAndExitSendsAreNot)
{
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    RecordingSendLog log;
    mMapping.SetOSCSocket(&socket);
    mMapping.SetSendLog(&log);
    mMIDI.AddOutput("A");
    mMapping.AddMIDIMapping({v::MIDIMessage(0, Type::CONTROLCHANGE, 7, 0), "A", true, true}, {&mTarget, 0});
    // No output has this name, so the mapping sends nothing and must not log a line either.
    mMapping.AddMIDIMapping({v::MIDIMessage(0, Type::CONTROLCHANGE, 8, 0), "Gone", true, true}, {&mTarget, 0});
    mMapping.AddOSCMapping({"/x", Poco::Net::SocketAddress("127.0.0.1", 9), 2.0f, true, true}, {&mTarget, 0});
    mTarget.SetMappableFunctionValue(0, 0.5f);
    // One write gives 0.5 * 127 = 63.5, rounded to 64, for MIDI and the unscaled 0.5 for OSC. The
    // comparison also fixes the order, MIDI before OSC.
    EXPECT_EQ(log.mLines, (std::vector<std::string>{"midi A 64", "osc 127.0.0.1:9 /x 0.500000"}));
    log.mLines.clear();
    mMapping.ResetFeedback();
    mMapping.SendAllFeedback();
    EXPECT_TRUE(log.mLines.empty());
    // The log and the socket are locals that die before the mapping, so both pointers are cleared
    // first.
    mMapping.SetSendLog(nullptr);
    mMapping.SetOSCSocket(nullptr);
}

} // namespace
