/*
 * Drives the MIDI port manager against fake ports: which endpoints appear, open, close and vanish,
 * what the saved device setup says, and how messages travel both ways. A test changes the fake
 * device lists and calls ScanPorts; the manager compares them with its endpoints and queues
 * events, which reach the Recorder only when Drain dispatches the queue. Incoming bytes follow the
 * same path through an endpoint's message and RPN events. The queue and the settings are static in
 * v::MIDI, so the fixture sets and clears them around each test, and a setup text must be in place
 * before the manager is built.
 */
#include "v/midi/ports/v_MIDI.h"

#include "tests/support/FakeMIDIPorts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "v/core/time/v_Clock.h"

#include <gtest/gtest.h>

#include <Poco/Mutex.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

using v::MIDIEndpoint;
using zt::test::FakeBackend;
using zt::test::FakePorts;

// Records the manager's and one endpoint's events in the order the main thread sees them.
struct Recorder {
    std::vector<std::string> mEvents;
    // Holds the hex text of each message and the word "RPN" for each RPN event, so their order
    // relative to one another can be compared. mRPN keeps the RPN contents.
    std::vector<std::string> mMessages;
    std::vector<v::MIDIRPNMessage> mRPN;

    bool OnAdded(void*, MIDIEndpoint*& e) { return Record("added", e); }
    bool OnRemoved(void*, MIDIEndpoint*& e) { return Record("removed", e); }
    bool OnChanged(void*, MIDIEndpoint*& e) { return Record("changed", e); }
    // The active flag is read at delivery, not when the event was queued, so "(inactive)" tells
    // the state at the time of the Drain.
    bool Record(const std::string& what, MIDIEndpoint* e)
    {
        // The endpoint is alive while its events are delivered (ASan would see it otherwise).
        mEvents.push_back(what + " " + e->mName + (e->mActive.load() ? "" : " (inactive)"));
        return false;
    }
    bool OnMessage(void*, Poco::SharedPtr<v::MIDIMessage>& m)
    {
        mMessages.push_back(m->ToHexString());
        return false;
    }
    bool OnRPN(void*, v::MIDIRPNMessage& m)
    {
        mRPN.push_back(m);
        mMessages.push_back("RPN");
        return false;
    }
};

class MIDIPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        v::MIDI::SetEventQueue(&mQueue);
        v::MIDI::sSettings.clear();
    }
    void TearDown() override
    {
        // The manager goes first, while the queue and the fake ports it works with still exist.
        // The static queue pointer is cleared before mQueue is destroyed.
        mMIDI.reset();
        v::MIDI::SetEventQueue(nullptr);
        v::MIDI::sSettings.clear();
    }

    // Builds the manager, whose constructor already reads the setup and scans the ports. The
    // handlers are added afterwards and still see the events of that first scan, because those
    // wait in the queue until the first Drain. Device lists needed at startup must therefore be
    // set before this call.
    v::PdrMIDI& Start(const std::string& setup = "")
    {
        if (!setup.empty())
            v::MIDI::sSettings["deviceSetup"] = setup;
        mMIDI = std::make_unique<v::PdrMIDI>(std::make_unique<FakeBackend>(mPorts), false);
        mMIDI->mEndpointAdded.AddHandler(v::EventHandler<Recorder, MIDIEndpoint*>(&mRecorder, &Recorder::OnAdded));
        mMIDI->mEndpointRemoved.AddHandler(v::EventHandler<Recorder, MIDIEndpoint*>(&mRecorder, &Recorder::OnRemoved));
        mMIDI->mEndpointChanged.AddHandler(v::EventHandler<Recorder, MIDIEndpoint*>(&mRecorder, &Recorder::OnChanged));
        return *mMIDI;
    }

    // Handlers belong to one endpoint object. A device that is unplugged and comes back gets a new
    // endpoint and has to be listened to again.
    void Listen(MIDIEndpoint* endpoint)
    {
        endpoint->mMessageEvent.AddHandler(
            v::EventHandler<Recorder, Poco::SharedPtr<v::MIDIMessage>>(&mRecorder, &Recorder::OnMessage));
        endpoint->mRPNEvent.AddHandler(v::EventHandler<Recorder, v::MIDIRPNMessage>(&mRecorder, &Recorder::OnRPN));
    }

    // Two turns: endpoints are deleted one queue turn after their removal.
    std::vector<std::string> Drain()
    {
        mQueue.Dispatch();
        mQueue.Dispatch();
        // Hands over the events and leaves the list empty, so each comparison covers only what
        // came since the last Drain. mMessages and mRPN are not cleared here.
        return std::exchange(mRecorder.mEvents, {});
    }

    // Changes only what the fake system would list; the manager notices at its next ScanPorts. The
    // lock is needed because a test may deliver from another thread at the same time.
    void SetInputs(std::vector<v::MIDIDeviceInfo> devices)
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        mPorts.mInputs = std::move(devices);
    }
    void SetOutputs(std::vector<v::MIDIDeviceInfo> devices)
    {
        Poco::FastMutex::ScopedLock lock(mPorts.mMutex);
        mPorts.mOutputs = std::move(devices);
    }

    // The manager is declared last, so even by member order it would be destroyed before the
    // recorder, the ports and the queue.
    v::EventQueue mQueue;
    FakePorts mPorts;
    Recorder mRecorder;
    std::unique_ptr<v::PdrMIDI> mMIDI;
};

// The XML declaration, a blank line and the opening root tag; the closing tag makes the fourth
// line.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DEVICESETUP>\n";

// A device that is present and active leaves no trace in the setup: only inactive names are
// written.
TEST_F(MIDIPortsTest, DeviceSetupWithNothingInactiveIsFourLines)
{
    SetInputs({{"Keys", "k1"}});
    v::PdrMIDI& midi = Start();
    EXPECT_EQ(midi.GetDeviceSetup(), kHeader + "</DEVICESETUP>");
}

TEST_F(MIDIPortsTest, ReadsInactiveNamesFromTheDeviceSetup)
{
    // mSetAside is true when the text is rejected as a whole; both name lists are then empty.
    struct Case {
        const char* mName;
        std::string mSetup;
        std::vector<std::string> mInputs;
        std::vector<std::string> mOutputs;
        bool mSetAside;
    };
    // Only repeats next to each other merge, so A, A, B, A becomes A, B, A. The active attribute
    // does not matter: active="1" is listed too. Neither does the root's name, but an input counts
    // only directly below the root, which leaves out the one inside inputs.
    const Case cases[] = {
        {"adjacent duplicates merge, others stay",
         "<DEVICESETUP><input><![CDATA[A]]></input><input><![CDATA[A]]></input><input>B</input>"
         "<input active=\"1\"><![CDATA[A]]></input><output><![CDATA[O]]></output></DEVICESETUP>",
         {"A", "B", "A"}, {"O"}, false},
        {"empty names and other elements add nothing",
         "<X><input><![CDATA[]]></input><device>D</device><inputs><input>deep</input></inputs></X>", {}, {}, false},
        {"invalid XML", "<DEVICESETUP><input>", {}, {}, true},
        {"not XML at all", "garbage", {}, {}, true},
        // Refused before any parse: the scan would see no markup in UTF-16.
        {"UTF-16 with a document type", zt::test::Utf16LE("<!DOCTYPE D [<!ENTITY e 'x'>]><DEVICESETUP><input>&e;</input></DEVICESETUP>"),
         {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Has to be open before Start, since the setup is read, and a bad one reported, while the
        // manager is being built.
        zt::test::ScopedLogCapture log("v", Poco::Message::PRIO_DEBUG);
        v::PdrMIDI& midi = Start(c.mSetup);
        EXPECT_EQ(midi.GetInactiveInputs(), c.mInputs);
        EXPECT_EQ(midi.GetInactiveOutputs(), c.mOutputs);
        EXPECT_EQ(log->Mentions("MIDI: Setting aside 'midi.cfg': "), c.mSetAside);
        EXPECT_EQ(midi.IsSetupSetAside(), c.mSetAside);
        // Start builds the new manager before its assignment frees the old one, so without this
        // reset two would exist at once.
        mMIDI.reset();
    }
}

TEST_F(MIDIPortsTest, DeviceSetupWritesNamesSafely)
{
    // A CDATA section cannot contain "]]>", so the name In]]>put is split over two sections: the
    // first ends after "]]" and the second starts with ">".
    v::PdrMIDI& midi = Start("<DEVICESETUP><input><![CDATA[In]]]]><![CDATA[>put]]></input>"
                             "<output><![CDATA[Out & <b>]]></output></DEVICESETUP>");
    ASSERT_EQ(midi.GetInactiveInputs(), std::vector<std::string>{"In]]>put"});
    const std::string text = midi.GetDeviceSetup();
    // Searching backwards from position 0 can only match at the start, so this is a starts-with
    // check.
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
    EXPECT_NE(text.find("\t\t<output active=\"0\"><![CDATA[Out & <b>]]></output>\n</DEVICESETUP>"), std::string::npos);
    // What it writes reads back as the same names.
    mMIDI.reset();
    // The reference midi died with the reset; only the copied text carries the names over to the
    // second manager.
    v::PdrMIDI& again = Start(text);
    EXPECT_EQ(again.GetInactiveInputs(), std::vector<std::string>{"In]]>put"});
    EXPECT_EQ(again.GetInactiveOutputs(), std::vector<std::string>{"Out & <b>"});
}

// An inactive name lives in one of two places: in the list while its device is away, and as an
// endpoint with its flag off while it is present. A scan moves it between the two, and the written
// setup is the same either way.
TEST_F(MIDIPortsTest, InactiveDeviceComesAndGoesWithItsName)
{
    v::PdrMIDI& midi = Start("<DEVICESETUP><input><![CDATA[Keys]]></input></DEVICESETUP>");
    SetInputs({{"Keys", "k1"}, {"Pads", "p1"}});
    midi.ScanPorts();
    // Added events come first for the whole scan, then a changed event for each port that was
    // opened. Keys stays closed, so it has none.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"added Keys (inactive)", "added Pads", "changed Pads"}));
    MIDIEndpoint* keys = midi.FindInputEndpoint("Keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_FALSE(midi.IsInputOpen(keys));
    EXPECT_TRUE(midi.IsInputOpen(midi.FindInputEndpoint("Pads")));
    EXPECT_TRUE(midi.GetInactiveInputs().empty());
    EXPECT_EQ(midi.GetDeviceSetup(), kHeader + "\t\t<input active=\"0\"><![CDATA[Keys]]></input>\n</DEVICESETUP>");

    SetInputs({{"Pads", "p1"}});
    midi.ScanPorts();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"removed Keys (inactive)"}));
    EXPECT_EQ(midi.FindInputEndpoint("Keys"), nullptr);
    // The name returns to the list, so the device would come back inactive.
    EXPECT_EQ(midi.GetInactiveInputs(), std::vector<std::string>{"Keys"});
    EXPECT_EQ(midi.GetDeviceSetup(), kHeader + "\t\t<input active=\"0\"><![CDATA[Keys]]></input>\n</DEVICESETUP>");
}

TEST_F(MIDIPortsTest, ActiveDeviceReplugsAsANewOpenEndpoint)
{
    v::PdrMIDI& midi = Start();
    SetInputs({{"Keys", "k1"}});
    midi.ScanPorts();
    // Discards the events of the first plug-in so the next comparison sees the removal alone.
    Drain();
    SetInputs({});
    midi.ScanPorts();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"removed Keys"}));
    // An active device is simply forgotten when it goes; only inactive names are remembered.
    EXPECT_TRUE(midi.GetInactiveInputs().empty());
    SetInputs({{"Keys", "k1"}});
    midi.ScanPorts();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"added Keys", "changed Keys"}));
    EXPECT_TRUE(midi.IsInputOpen(midi.FindInputEndpoint("Keys")));
}

// A port that will not open has its active flag cleared, and a later scan opens only active
// endpoints, so there is no second attempt and no further event. From then on the failure looks
// the same as a device switched off by the user, and it is written to the setup as such.
TEST_F(MIDIPortsTest, FailedOpenClearsActiveAndIsNotRetried)
{
    // The fake refuses to open the ports with these identifiers.
    mPorts.mRefused = {"k1", "o1"};
    SetInputs({{"Keys", "k1"}});
    SetOutputs({{"Synth", "o1"}});
    v::PdrMIDI& midi = Start();
    // Each event delivers its batch in turn; the flags are read when the main thread sees them.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"added Keys (inactive)", "added Synth (inactive)",
                                                 "changed Keys (inactive)", "changed Synth (inactive)"}));
    midi.ScanPorts();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(midi.GetDeviceSetup(), kHeader + "\t\t<input active=\"0\"><![CDATA[Keys]]></input>\n"
                                               "\t\t<output active=\"0\"><![CDATA[Synth]]></output>\n</DEVICESETUP>");
}

TEST_F(MIDIPortsTest, SwitchingOffClosesThePortAtTheNextScan)
{
    SetInputs({{"Keys", "k1"}});
    SetOutputs({{"Synth", "o1"}});
    zt::test::ScopedLogCapture log("v.juce.PdrMIDI", Poco::Message::PRIO_DEBUG);
    v::PdrMIDI& midi = Start();
    Drain();
    // Storing the flag does not touch the port. The scan compares flag and port and does the
    // closing.
    midi.FindInputEndpoint("Keys")->mActive.store(false);
    midi.FindOutputEndpoint("Synth")->mActive.store(false);
    midi.ScanPorts();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"changed Keys (inactive)", "changed Synth (inactive)"}));
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "Closing input port: 'Keys'"));
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "Closing output port: 'Synth'"));
    EXPECT_TRUE(mPorts.mOpenInputs.empty());
    EXPECT_EQ(mPorts.mOpenOutputs, 0);
}

TEST_F(MIDIPortsTest, VirtualPorts)
{
    zt::test::ScopedLogCapture log("v.juce.PdrMIDI", Poco::Message::PRIO_DEBUG);
    v::PdrMIDI& midi = Start();
    midi.CreateInput("Zentrope");
    // The same name a second time is ignored: one endpoint and one added event come out of the two
    // calls.
    midi.CreateInput("Zentrope");
    midi.CreateOutput("Zentrope Out");
    // Virtual ports are open from the start and report no changed event, unlike system ports
    // opened by a scan.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"added Zentrope", "added Zentrope Out"}));
    ASSERT_EQ(midi.GetInputEndpoints().size(), 1u);
    EXPECT_EQ(midi.GetInputEndpoint(0)->mIdentifier, "VIRTUAL");
    EXPECT_TRUE(midi.GetInputEndpoint(0)->mVirtual);

    // The system lists each virtual port in the other direction: no endpoint for that.
    SetInputs({{"Zentrope Out", "s1"}, {"Keys", "k1"}});
    SetOutputs({{"Zentrope", "s2"}});
    midi.ScanPorts();
    // The system's entries carry identifiers of their own, s1 and s2, so they are recognised by
    // the names of the virtual ports.
    EXPECT_EQ(Drain(), (std::vector<std::string>{"added Keys", "changed Keys"}));
    EXPECT_EQ(midi.GetOutputEndpoints().size(), 1u);

    midi.DestroyInput("Keys"); // not virtual: nothing goes
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "DestroyInput: 'Keys'..."));
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "DestroyInput: 'Keys'... DONE!"));
    midi.DestroyInput("Zentrope");
    midi.DestroyOutput("Zentrope Out");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"removed Zentrope", "removed Zentrope Out"}));
    // What is left is Keys, which the call for virtual ports did not remove.
    EXPECT_EQ(midi.GetInputEndpoints().size(), 1u);
    EXPECT_EQ(mPorts.mOpenOutputs, 0);

    // A virtual port has no system identifier yet, so the fake refuses it by name. A failed
    // creation leaves neither an endpoint nor an event.
    mPorts.mRefused = {"Nope"};
    midi.CreateInput("Nope");
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "Failed to create virtual MIDI input: 'Nope'"));
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(midi.FindInputEndpoint("Nope"), nullptr);
}

TEST_F(MIDIPortsTest, SendsOnlyToOpenOutputs)
{
    v::PdrMIDI& midi = Start();
    midi.SendToAll(v::MIDIMessage(std::string("903C7F"))); // no outputs at all
    SetInputs({{"Keys", "k1"}});
    SetOutputs({{"A", "a"}, {"B", "b"}, {"Off", "off"}});
    midi.ScanPorts();
    MIDIEndpoint* off = midi.FindOutputEndpoint("Off");
    off->mActive.store(false);
    // This scan closes Off. Until then only its flag is down.
    midi.ScanPorts();
    // Four sends that must do nothing: to an input, to a closed output, to no endpoint, and of an
    // empty message to an open output.
    midi.Send(midi.FindInputEndpoint("Keys"), v::MIDIMessage(std::string("903C7F")));
    midi.Send(off, v::MIDIMessage(std::string("903C7F")));
    midi.Send(nullptr, v::MIDIMessage(std::string("903C7F")));
    midi.Send(midi.FindOutputEndpoint("A"), v::MIDIMessage());
    EXPECT_TRUE(mPorts.mSent.empty());

    midi.Send(midi.FindOutputEndpoint("A"), v::MIDIMessage(std::string("F0 01 F7")));
    v::MIDIRPNMessage rpn;
    rpn.mChannel = 1;
    rpn.mValue = 2;
    midi.SendToAll(rpn);
    using Bytes = std::vector<std::vector<uint8_t>>;
    // Status B1 is a control change on channel 1. Parameter 0 and value 2 split into high and low
    // parts of 0, 0 and 0, 2, followed by the closing 127 pair.
    const Bytes expected = {{0xB1, 101, 0}, {0xB1, 100, 0}, {0xB1, 6, 0}, {0xB1, 38, 2}, {0xB1, 101, 127}, {0xB1, 100, 127}};
    Bytes a = {{0xF0, 0x01, 0xF7}};
    a.insert(a.end(), expected.begin(), expected.end());
    EXPECT_EQ(mPorts.mSent["a"], a);
    EXPECT_EQ(mPorts.mSent["b"], expected);
    // Uses count because operator[] would create the entry it is looking for.
    EXPECT_EQ(mPorts.mSent.count("off"), 0u);
}

TEST_F(MIDIPortsTest, IncomingMessagesReachTheMainThread)
{
    SetInputs({{"Keys", "k1"}});
    zt::test::ScopedLogCapture log("v.juce.PdrMIDI", Poco::Message::PRIO_DEBUG);
    v::PdrMIDI& midi = Start();
    MIDIEndpoint* keys = midi.FindInputEndpoint("Keys");
    // Turns on RPN assembly for this endpoint; without it only plain messages come through.
    keys->mRPNEnabled.store(true);
    // Nobody listens: dropped unparsed, and the detector sees nothing either.
    mPorts.Deliver("k1", {0xB5, 101, 0});
    mPorts.Deliver("k1", {0xB5, 100, 0});
    Listen(keys);
    // Data entry without a number: the two controllers that select it arrived before anybody
    // listened and never reached the detector. The message is passed on, but no RPN follows.
    mPorts.Deliver("k1", {0xB5, 6, 2});
    // An undefined status byte is logged and goes no further, so it is absent from the list below.
    mPorts.Deliver("k1", {0xF4});
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "Received unknown/unimplemented message type"));
    mPorts.Deliver("k1", {0xB5, 101, 0});
    mPorts.Deliver("k1", {0xB5, 100, 0});
    mPorts.Deliver("k1", {0xB5, 6, 2});
    EXPECT_TRUE(mRecorder.mMessages.empty()); // deferred
    Drain();
    // The RPN event comes after the control change that completed it, and that control change is
    // still delivered as a message.
    EXPECT_EQ(mRecorder.mMessages, (std::vector<std::string>{"B50602", "B56500", "B56400", "B50602", "RPN"}));
    ASSERT_EQ(mRecorder.mRPN.size(), 1u);
    EXPECT_EQ(mRecorder.mRPN[0].mChannel, 5);
    EXPECT_EQ(mRecorder.mRPN[0].mParameter, 0);
    EXPECT_EQ(mRecorder.mRPN[0].mValue, 2);
    EXPECT_FALSE(mRecorder.mRPN[0].mNRPN);

    mRecorder.mMessages.clear();
    keys->mRPNEnabled.store(false);
    for (uint8_t cc : {101, 100, 6})
        mPorts.Deliver("k1", {0xB5, cc, 0});
    Drain();
    // The same kind of sequence with assembly off: three messages and no "RPN" entry.
    EXPECT_EQ(mRecorder.mMessages.size(), 3u);
}

// One thread delivers without pause while the main thread plugs and unplugs the device 200 times.
// How many messages get through depends on timing and is not checked; the point is that no
// delivery touches an endpoint that is going away.
TEST_F(MIDIPortsTest, DeliveryRacesWithPortsComingAndGoing)
{
    v::PdrMIDI& midi = Start();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop.load())
            mPorts.Deliver("k1", {0x90, 0x3C, 0x40});
    });
    for (int i = 0; i < 200; ++i) {
        // Even turns plug the device in and odd turns pull it out, so the last turn, 199, ends
        // with no device.
        SetInputs(i % 2 ? std::vector<v::MIDIDeviceInfo>{} : std::vector<v::MIDIDeviceInfo>{{"Keys", "k1"}});
        midi.ScanPorts();
        if (MIDIEndpoint* keys = midi.FindInputEndpoint("Keys"))
            Listen(keys);
        Drain();
    }
    stop.store(true);
    // Joined before the last Drain, so nothing can be queued after it and the thread does not
    // outlive the locals it refers to.
    sender.join();
    Drain();
    EXPECT_TRUE(mRecorder.mEvents.empty());
}

// Replaces the process-wide clock for one scope. The constructor's body runs after mClock is built
// and the destructor's before it is destroyed, so the source never points to a dead clock.
struct ManualClockGuard {
    ManualClockGuard() { v::SetClockSource(&mClock); }
    ~ManualClockGuard() { v::SetClockSource(nullptr); }
    v::ManualClock mClock;
};

// The sum of the counts in the drop lines of a log.
uint64_t LoggedDrops(const std::vector<std::string>& lines)
{
    // stoull reads the digits after the marker and stops at the first other character, so "dropped
    // 1 delivery" adds 1. Lines without the marker add nothing.
    const std::string marker = "dropped ";
    uint64_t sum = 0;
    for (const std::string& line : lines)
        if (const size_t at = line.find(marker); at != std::string::npos)
            sum += std::stoull(line.substr(at + marker.size()));
    return sum;
}

// Messages beyond the bound are counted and thrown away instead of queued. The first drop is
// logged at once, later ones are only counted, and the next line, a second or more later, reports
// what has gathered since.
TEST_F(MIDIPortsTest, AFloodLeavesAtMostTheBoundWaitingAndDropsAreCountedAndLoggedOnceASecond)
{
    ManualClockGuard clock;
    SetInputs({{"Keys", "k1"}});
    zt::test::ScopedLogCapture log("v.midi.MIDIEndpoint", Poco::Message::PRIO_DEBUG);
    v::PdrMIDI& midi = Start();
    MIDIEndpoint* keys = midi.FindInputEndpoint("Keys");
    keys->mRPNEnabled.store(true);
    Listen(keys);

    // A million control changes while the main thread takes none, an RPN among them.
    constexpr uint64_t kCount = 1000000;
    // These are deliveries 0 to 2, which is why the next loop starts at 3 and the total is exactly
    // kCount. Coming first, they find room in the queue and complete one RPN.
    for (uint8_t cc : {101, 100, 6})
        mPorts.Deliver("k1", {0xB0, cc, 1});
    for (uint64_t i = 3; i < kCount; ++i)
        mPorts.Deliver("k1", {0xB0, 7, static_cast<uint8_t>(i % 128)});
    EXPECT_EQ(keys->mMessageEvent.GetPendingCount(), v::DeliveryLimit::kMaxPending);
    // The RPN event has a pending count of its own and is not part of the 4096 messages.
    EXPECT_EQ(keys->mRPNEvent.GetPendingCount(), 1u);
    // 1000000 - 4096 = 995904.
    EXPECT_EQ(keys->GetDroppedCount(), kCount - v::DeliveryLimit::kMaxPending);
    // The clock stood still: one line for the whole run.
    ASSERT_EQ(log->Texts("v.midi.MIDIEndpoint").size(), 1u);
    EXPECT_EQ(log->Texts("v.midi.MIDIEndpoint")[0], "Receive queue full (4096 waiting): dropped 1 delivery from 'Keys'");

    Drain();
    // The extra entry is the word "RPN", which the recorder puts in the same list.
    EXPECT_EQ(mRecorder.mMessages.size(), v::DeliveryLimit::kMaxPending + 1);
    // Within the second nothing more is logged; after it, the next delivery logs what the last line left out.
    mPorts.Deliver("k1", {0xB0, 7, 0});
    EXPECT_EQ(log->Texts("v.midi.MIDIEndpoint").size(), 1u);
    clock.mClock.AdvanceMilliseconds(1000.0);
    // The queue has room again, so this delivery is kept; it only triggers the overdue line.
    mPorts.Deliver("k1", {0xB0, 7, 0});
    EXPECT_EQ(log->Texts("v.midi.MIDIEndpoint").size(), 2u);
    // The first line said 1 and the second carries the remaining 995903, together the endpoint's
    // total.
    EXPECT_EQ(LoggedDrops(log->Texts("v.midi.MIDIEndpoint")), keys->GetDroppedCount());
}

TEST_F(MIDIPortsTest, SysExLongerThanTheBoundIsDroppedInWords)
{
    SetInputs({{"Keys", "k1"}});
    zt::test::ScopedLogCapture log("v.juce.PdrMIDI", Poco::Message::PRIO_DEBUG);
    v::PdrMIDI& midi = Start();
    MIDIEndpoint* keys = midi.FindInputEndpoint("Keys");
    Listen(keys);
    // Makes a complete exclusive message of exactly size bytes, with both end bytes included in
    // the count.
    const auto sysEx = [](size_t size) {
        std::vector<uint8_t> bytes(size, 0x11);
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        return bytes;
    };
    // 4 << 20 is 4194304 bytes, far above the bound. The refusal comes before queueing, so none of
    // the 32 is ever pending.
    for (int i = 0; i < 32; ++i)
        mPorts.Deliver("k1", sysEx(4 << 20));
    mPorts.Deliver("k1", sysEx(v::PdrMIDI::kMaxSysExBytes + 1));
    EXPECT_EQ(keys->mMessageEvent.GetPendingCount(), 0u);
    // The bound is inclusive: exactly 65536 bytes pass, one more does not.
    mPorts.Deliver("k1", sysEx(v::PdrMIDI::kMaxSysExBytes));
    EXPECT_EQ(keys->mMessageEvent.GetPendingCount(), 1u);
    Drain();
    ASSERT_EQ(mRecorder.mMessages.size(), 1u);
    // Two hex digits per byte, so 131072 characters show that the message arrived uncut.
    EXPECT_EQ(mRecorder.mMessages[0].size(), v::PdrMIDI::kMaxSysExBytes * 2);

    const std::vector<std::string> lines = log->Texts("v.juce.PdrMIDI");
    // Each refused message gets its own line; these are not gathered by the second as full-queue
    // drops are.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Dropped a SysEx message of 4194304 bytes from 'Keys': longer than 65536 bytes"),
              32);
    EXPECT_TRUE(log->Contains("v.juce.PdrMIDI", "Dropped a SysEx message of 65537 bytes from 'Keys': longer than 65536 bytes"));
}

} // namespace
