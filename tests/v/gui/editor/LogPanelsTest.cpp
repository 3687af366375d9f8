// The OSC, MIDI and gamepad log panels: the lines they write for real traffic (OSC over loopback, MIDI
// and gamepads through their test sources), switching, and outside text that must stay one plain line.
#include "tests/support/FakeMIDIPorts.h"
#include "tests/v/app/GamePadTestSupport.h"
#include "tests/v/gui/editor/TextAreaTestSupport.h"
#include "tests/v/net/NetTestSupport.h"

#include "v/app/input/v_GamePadEventAdapter.h"
#include "v/gui/logs/v_GUIGamePadLogView.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/logs/v_GUIMIDILogView.h"
#include "v/gui/logs/v_GUIOSCLogView.h"
#include "v/net/osc/v_OSC.h"

#include <Poco/Net/DatagramSocket.h>

#include <cstring>

namespace {

using Lines = std::vector<std::string>;
using v::test::Records;

// The log's lines, taken: the next call sees only newer ones.
struct LineReader {
    explicit LineReader(v::GUILogView* log) : mLog(log) { mLog->SetWordWrap(false); }
    Lines Take()
    {
        // A log whose text is a lone line break counts as empty and gives no lines. The lines are
        // copied out before Clear, so each Take reports just what was written since the one
        // before.
        Lines lines = mLog->GetText() == "\n" ? Lines{} : Records(*mLog);
        mLog->Clear();
        return lines;
    }
    v::GUILogView* mLog;
};

// ---- OSC ----

class OSCLogPanel : public nettest::NetTest {
protected:
    // The test sockets are opened on port 0, which lets the system pick a free port, so the real
    // number has to be read back from the bound socket.
    static int PortOf(const v::OSCUDPSocket& socket) { return socket.GetSocket()->GetSocket()->address().port(); }

    // Sends one message, built by the function, from mSender to the port.
    template <class Build>
    void Send(int port, Build build)
    {
        v::OSCOutputBuffer buffer(1024);
        build(buffer.mStream);
        mSender.sendTo(buffer.mStream.Data(), static_cast<int>(buffer.mStream.Size()),
                       Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
    }

    // Each poll empties the log through Take, so the lines gathered so far are kept in the
    // caller's list. The list is only added to: clear it before a second wait, or the old lines
    // count towards the number wanted. It may end up with more lines than count.
    bool WaitForLines(LineReader& reader, size_t count, Lines& lines)
    {
        return WaitFor([&] {
            for (const std::string& line : reader.Take())
                lines.push_back(line);
            return lines.size() >= count;
        });
    }

    std::string SenderText() const { return "127.0.0.1:" + std::to_string(mSender.address().port()); }

    Poco::Net::DatagramSocket mSender{Poco::Net::SocketAddress("127.0.0.1", 0)};
};

TEST_F(OSCLogPanel, ReceivedMessagesShowEveryArgumentKind)
{
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    v::GUIOSCLogView panel(false);
    LineReader reader(panel.GetLogView());
    panel.AddSocket(nullptr);
    panel.AddSocket(&socket);
    panel.SetEnabled(true);
    panel.SetEnabled(true);
    const std::string local = "0.0.0.0:" + std::to_string(PortOf(socket));
    EXPECT_EQ(reader.Take(), (Lines{"CONNECT    | ENDPOINT(" + local + ")"})) << "switching on twice connects once";
    EXPECT_EQ(socket.mMessageEvent.GetHandlerCount(), 1u);

    const int port = PortOf(socket);
    Send(port, [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/a/b") << osc::EndMessage; });
    Send(port, [](osc::OutboundPacketStream& s) {
        // The cast is needed because 0xFF does not fit a signed char and braces refuse the
        // narrowing. The blob is logged as hex digits, so its line break byte 0x0A shows up as the
        // text 0A.
        const char blob[] = {0x0A, static_cast<char>(0xFF)};
        s << osc::BeginMessage("/m") << osc::int32(-5) << 0.5f << "x" << true << osc::Blob(blob, 2) << osc::EndMessage;
    });
    Send(port, [](osc::OutboundPacketStream& s) {
        // Characters are logged as signed numbers, 'A' as 65 and the byte 0xFF as -1. The MIDI and
        // colour words are written in hex from the highest byte down, 0x00903C7F as 00 90 3C 7F.
        // The array marks leave nothing in the line, just the two integers between them.
        s << osc::BeginMessage("/k") << 'A' << static_cast<char>(0xFF) << 1e6f << 100000.0f << "" << osc::Blob("", 0)
          << osc::MidiMessage(0x00903C7F) << osc::RgbaColor(0xFF8000FF) << osc::BeginArray << osc::int32(1)
          << osc::int32(2) << osc::EndArray << osc::int64(-7) << 2.5 << osc::Symbol("sym") << false << osc::OscNil
          << osc::Infinitum << osc::TimeTag(42) << osc::EndMessage;
    });
    // Outside text: ESC, a line break and a bad byte in the address and a string.
    Send(port, [](osc::OutboundPacketStream& s) {
        // Each ESC, line break or broken byte becomes one U+FFFD and the text round it stays. 0xC3
        // opens a two-byte UTF-8 character that never gets its second byte, so the string argument
        // shows four replacements in all.
        s << osc::BeginMessage("/e\033c00FF00FF") << "one\ntwo\033s+9\033 \xC3" << osc::EndMessage;
    });
    Lines lines;
    ASSERT_TRUE(WaitForLines(reader, 4, lines));
    const std::string prefix = "RECEIVE    | ENDPOINT(" + SenderText() + ") ";
    EXPECT_EQ(lines, (Lines{
                         prefix + "ADDRESS(/a/b)",
                         prefix + "ADDRESS(/m) INT32(-5) FLOAT(0.5) STRING(x) BOOL(TRUE) BLOB(0AFF)",
                         prefix + "ADDRESS(/k) CHAR(65) CHAR(-1) FLOAT(1e+6) FLOAT(100000) STRING() BLOB() "
                                  "MIDI(00 90 3C 7F) RGBA(FF8000FF) INT32(1) INT32(2) INT64(-7) DOUBLE(2.5) "
                                  "SYMBOL(sym) BOOL(FALSE) NIL INFINITUM TIMETAG(42)",
                         prefix + "ADDRESS(/e\uFFFDc00FF00FF) STRING(one\uFFFDtwo\uFFFDs+9\uFFFD \uFFFD)",
                     }));

    // A handler after the panel's sees when the message has been delivered.
    struct Seen {
        bool On(void*, Poco::SharedPtr<v::OSCReceivedMessage>&)
        {
            ++mCount;
            return false;
        }
        int mCount = 0;
    } seen;
    socket.mMessageEvent.AddHandler(v::EventHandler<Seen, Poco::SharedPtr<v::OSCReceivedMessage>>(&seen, &Seen::On));
    panel.SetLogFlag(2, false);
    Send(port, [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/hidden") << osc::EndMessage; });
    // Waiting for the test's own handler shows that /hidden has passed through the event while bit
    // 2 was still off. Setting the bit again too early could let the message be logged after all.
    ASSERT_TRUE(WaitFor([&] { return seen.mCount == 1; }));
    panel.SetLogFlag(2, true);
    Send(port, [](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/shown") << osc::EndMessage; });
    // The four lines from before would already satisfy a wait for one.
    lines.clear();
    ASSERT_TRUE(WaitForLines(reader, 1, lines));
    EXPECT_EQ(lines, (Lines{prefix + "ADDRESS(/shown)"})) << "bit 2 off drops received messages";

    panel.SetEnabled(false);
    panel.SetEnabled(false);
    EXPECT_EQ(reader.Take(), (Lines{"DISCONNECT | ENDPOINT(" + local + ")"}));
    EXPECT_EQ(socket.mMessageEvent.GetHandlerCount(), 1u) << "only the test's own handler stays";
}

// An edit while logging is on takes the panel off its sockets and attaches it to the new list, so
// a socket that stays also gets a DISCONNECT and a CONNECT line. The test checks that this leaves
// one handler on a listed socket and none on a removed one.
TEST_F(OSCLogPanel, SocketEditsWhileOnReconnectTheWholeList)
{
    v::OSCUDPSocket first(0, Poco::Net::IPAddress::IPv4);
    v::OSCUDPSocket second(0, Poco::Net::IPAddress::IPv4);
    v::GUIOSCLogView panel(false);
    LineReader reader(panel.GetLogView());
    int changes = 0;
    struct Counter {
        bool On(void*, bool&)
        {
            ++*mCount;
            return false;
        }
        int* mCount;
    } counter{&changes};
    panel.mEnabledChangedEvent.AddHandler(v::EventHandler<Counter, bool>(&counter, &Counter::On));
    panel.AddSocket(&first);
    EXPECT_EQ(changes, 0) << "an edit while off leaves logging off";
    panel.SetEnabled(true);
    reader.Take();
    panel.AddSocket(&second);
    const std::string a = "0.0.0.0:" + std::to_string(PortOf(first));
    const std::string b = "0.0.0.0:" + std::to_string(PortOf(second));
    EXPECT_EQ(reader.Take(), (Lines{"DISCONNECT | ENDPOINT(" + a + ")", "CONNECT    | ENDPOINT(" + a + ")",
                                    "CONNECT    | ENDPOINT(" + b + ")"}));
    panel.RemoveSocket(&first);
    EXPECT_EQ(first.mMessageEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(second.mMessageEvent.GetHandlerCount(), 1u);
    panel.RemoveAllSockets();
    EXPECT_EQ(second.mMessageEvent.GetHandlerCount(), 0u);
    EXPECT_TRUE(panel.IsEnabled());
}

// Calls LogPacket directly, with no socket in between. Its last argument picks the direction:
// false writes SEND lines and true RECEIVE lines.
TEST_F(OSCLogPanel, PacketsAreCheckedFilteredAndSplit)
{
    v::GUIOSCLogView panel(false);
    LineReader reader(panel.GetLogView());
    const Poco::Net::SocketAddress endpoint("127.0.0.1", 9000);
    auto packet = [](const char* address) {
        auto buffer = std::make_unique<v::OSCOutputBuffer>(256);
        buffer->mStream << osc::BeginMessage(address) << 0.5f << osc::EndMessage;
        return buffer;
    };
    panel.LogPacket(endpoint, *packet("/x"), false);
    EXPECT_TRUE(reader.Take().empty()) << "nothing while off";

    panel.SetEnabled(true);
    // The filter matches anywhere in the address: /a/x/b contains /x and is logged, /a/b does not
    // and is dropped.
    panel.SetAddressFilter("/x");
    panel.LogPacket(endpoint, *packet("/a/x/b"), false);
    panel.LogPacket(endpoint, *packet("/a/b"), false);
    EXPECT_EQ(reader.Take(), (Lines{"SEND       | ENDPOINT(127.0.0.1:9000) ADDRESS(/a/x/b) FLOAT(0.5)"}));

    panel.SetAddressFilter("");
    v::OSCOutputBuffer bundle(256);
    bundle.mStream << osc::BeginBundle() << osc::BeginMessage("/one") << osc::EndMessage << osc::BeginMessage("/two")
                   << osc::int32(2) << osc::EndMessage << osc::EndBundle;
    panel.LogPacket(endpoint, bundle, true);
    EXPECT_EQ(reader.Take(), (Lines{"RECEIVE    | ENDPOINT(127.0.0.1:9000) ADDRESS(/one)",
                                    "RECEIVE    | ENDPOINT(127.0.0.1:9000) ADDRESS(/two) INT32(2)"}));

    // Nothing is written into this buffer, so it is a packet of length zero, which the OSC parser
    // refuses by throwing.
    const v::OSCOutputBuffer raw(8);
    // Bit 3 rules sent messages. It is tested before the packet is parsed, so the bad packet
    // throws only once the bit is on again.
    panel.SetLogFlag(3, false);
    EXPECT_NO_THROW(panel.LogPacket(endpoint, raw, false)) << "a direction that is off checks nothing";
    panel.SetLogFlag(3, true);
    try {
        panel.LogPacket(endpoint, raw, false);
        ADD_FAILURE() << "an empty packet must be refused";
    } catch (const osc::MalformedPacketException& e) {
        EXPECT_STREQ(e.what(), "zero length elements not permitted");
    }
    EXPECT_TRUE(reader.Take().empty());
}

TEST_F(OSCLogPanel, OverlongLinesAreCutAtACharacterBoundary)
{
    v::GUIOSCLogView panel(false);
    LineReader reader(panel.GetLogView());
    panel.SetEnabled(true);
    const Poco::Net::SocketAddress endpoint("127.0.0.1", 9000);
    const std::string prefix = "RECEIVE    | ENDPOINT(127.0.0.1:9000) ADDRESS(/";
    std::string accents;
    for (int i = 0; i < 3000; ++i)
        accents += "\u00e9";
    // A cut after the maximum would fall inside a two-byte character: the whole character goes.
    v::OSCOutputBuffer address(8192);
    address.mStream << osc::BeginMessage(("/" + accents).c_str()) << osc::EndMessage;
    panel.LogPacket(endpoint, address, true);
    // The maximum counts bytes, without the three dots, and whole division drops an odd byte. The
    // prefix is 47 bytes long; with a maximum of, say, 1000 there would be 953 bytes left, which
    // hold 476 characters of two bytes, and the line would end at 999 bytes before the dots.
    const size_t kept = (v::GUIOSCLogView::kMaxLineLength - prefix.size()) / 2;
    EXPECT_EQ(reader.Take(), (Lines{prefix + accents.substr(0, 2 * kept) + "..."}));

    // Thousands of arguments stop at the maximum.
    v::OSCOutputBuffer many(8192);
    many.mStream << osc::BeginMessage("/many");
    // A true takes one type tag byte in the packet and no data, so 2000 of them fit in the buffer,
    // yet each gives 11 characters of line, about 22000 in all.
    for (int i = 0; i < 2000; ++i)
        many.mStream << true;
    many.mStream << osc::EndMessage;
    panel.LogPacket(endpoint, many, true);
    const Lines lines = reader.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("RECEIVE    | ENDPOINT(127.0.0.1:9000) ADDRESS(/many) BOOL(TRUE) BOOL(TRUE) ", 0), 0u);
    EXPECT_LE(lines[0].size(), v::GUIOSCLogView::kMaxLineLength + 3);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "...");
}

// The constructor's argument decides if the panel may open a socket of its own. The port can be
// changed while logging is on, and the panel then opens or closes the socket at once.
TEST_F(OSCLogPanel, OwnPortOpensClosesAndIsAdvertisedOnlyWhenBound)
{
    v::GUIOSCLogView notPermitted(false);
    notPermitted.SetPort(1234);
    notPermitted.SetEnabled(true);
    EXPECT_EQ(notPermitted.GetOwnSocket(), nullptr);

    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("0.0.0.0", 0), false);
    const int port = probe.address().port();
    probe.close();

    v::GUIOSCLogView panel(true);
    LineReader reader(panel.GetLogView());
    panel.SetPort(0);
    panel.SetEnabled(true);
    EXPECT_EQ(panel.GetOwnSocket(), nullptr) << "port 0 opens nothing";
    panel.SetPort(port);
    // The panel's own socket listens on the IPv6 wildcard, hence the brackets, unlike the IPv4
    // sockets the other tests add.
    const std::string own = "[::]:" + std::to_string(port);
    EXPECT_EQ(reader.Take(), (Lines{"CONNECT    | ENDPOINT(" + own + ")"}));
    panel.SetPort(0);
    EXPECT_EQ(reader.Take(), (Lines{"DISCONNECT | ENDPOINT(" + own + ")"}));

    // A port held without reuse cannot be bound: no line, and nothing advertised.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("0.0.0.0", 0), false);
    // Advertising is asked for before the port is set, so the missing advertiser below is down to
    // the failed bind.
    panel.SetAdvertise(true);
    panel.SetPort(holder.address().port());
    // The outer socket object exists even though the bind failed; the null inner socket is what
    // tells that it is not open. Code that uses GetOwnSocket has to check both levels.
    ASSERT_NE(panel.GetOwnSocket(), nullptr);
    EXPECT_EQ(panel.GetOwnSocket()->GetSocket()->GetSocket(), nullptr);
    EXPECT_EQ(panel.GetAdvertiser(), nullptr);
    EXPECT_TRUE(reader.Take().empty());
    panel.SetEnabled(false);
    EXPECT_EQ(panel.GetOwnSocket(), nullptr);
}

// ---- MIDI ----

class MIDILogPanel : public ::testing::Test {
protected:
    // MIDI events go into a queue that the test empties by hand with Dispatch, so it decides when
    // the panel hears of them.
    void SetUp() override { v::MIDI::SetEventQueue(&mQueue); }
    void TearDown() override
    {
        // The MIDI object goes first, and what it left in the queue is dispatched after that. The
        // queue is unset last, before the fixture that owns it is destroyed.
        mMIDI.reset();
        mQueue.Dispatch();
        v::MIDI::SetEventQueue(nullptr);
    }
    // Fill mPorts before calling this if the ports are to be there from the start. Later changes
    // are seen after ScanPorts and another Dispatch.
    void Start()
    {
        mMIDI = std::make_unique<v::PdrMIDI>(std::make_unique<zt::test::FakeBackend>(mPorts), false);
        mQueue.Dispatch();
    }

    zt::test::FakePorts mPorts;
    v::EventQueue mQueue;
    std::unique_ptr<v::PdrMIDI> mMIDI;
};

TEST_F(MIDILogPanel, MessageLinesInEveryNotation)
{
    v::GUIMIDILogView panel(false);
    LineReader reader(panel.GetLogView());
    using T = v::MIDIMessage::Type;
    // Channels are stored from 0 and shown from 1, so channel 0 reads CHANNEL(1) and the pitch
    // bend on 4 reads CHANNEL(5).
    const v::MIDIMessage noteOn(0, T::NOTE_ON, 60, 100);
    panel.LogMessage("Keys", noteOn, true);
    EXPECT_TRUE(reader.Take().empty()) << "nothing before logging is on";
    panel.SetEnabled(true);

    const std::string keys = "RECEIVE    | ENDPOINT(Keys) ";
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    panel.LogMessage("Keys", noteOn, true);
    panel.mHexValues = true;
    panel.LogMessage("Keys", noteOn, true);
    panel.mHexValues = false;
    // The octave is the note number divided by 12, less 1: 60 gives C4, 0 gives C-1, and 127 gives
    // 10 with 7 left over, so G9. DATA2 is no note and stays a number.
    panel.mNoteNames = true;
    panel.LogMessage("Keys", noteOn, true);
    panel.LogMessage("Keys", v::MIDIMessage(0, T::NOTE_OFF, 0, 0), true);
    panel.LogMessage("Keys", v::MIDIMessage(0, T::NOTE_OFF, 127, 0), true);
    panel.mNoteNames = false;
    panel.LogMessage("Keys", v::MIDIMessage(0, T::CLOCK, 0, 0), true);
    panel.LogMessage("Keys", v::MIDIMessage(sysex, sizeof(sysex)), true);
    // Pitch bend is one 14-bit value with 8192 in the middle, so it is logged as a single DATA and
    // not as two.
    panel.LogMessage("Keys", v::MIDIMessage(4, T::PITCHBEND, 8192, 0), true);
    panel.LogMessage("", v::MIDIMessage(0, T::CONTROLCHANGE, 7, 5), false);
    panel.LogMessage("Keys", v::MIDIMessage(0, T::UNKNOWN, 3, 4), true);
    panel.LogMessage("K\033c00FF00FF\033\n", v::MIDIMessage(0, T::START, 0, 0), true);
    // A parameter message has its own handler, called here directly with a null sender, which the
    // line shows as an empty endpoint. Setting mNRPN turns the type name into NRPN. The expected
    // line ends with a space.
    v::MIDIRPNMessage rpn;
    rpn.mChannel = 2;
    rpn.mParameter = 1025;
    rpn.mValue = 64;
    rpn.mNRPN = true;
    panel.OnRPNMessage(nullptr, rpn);
    EXPECT_EQ(reader.Take(), (Lines{
                                 keys + "TYPE(NOTE_ON) CHANNEL(1) DATA1(60) DATA2(100)",
                                 keys + "TYPE(NOTE_ON) CHANNEL(1) DATA1(0x3C) DATA2(0x64)",
                                 keys + "TYPE(NOTE_ON) CHANNEL(1) DATA1(C4) DATA2(100)",
                                 keys + "TYPE(NOTE_OFF) CHANNEL(1) DATA1(C-1) DATA2(0)",
                                 keys + "TYPE(NOTE_OFF) CHANNEL(1) DATA1(G9) DATA2(0)",
                                 keys + "TYPE(CLOCK)",
                                 keys + "TYPE(SYSTEMEXCLUSIVE) DATA(F07E7F0601F7)",
                                 keys + "TYPE(PITCHBEND) CHANNEL(5) DATA(8192)",
                                 "SEND       | ENDPOINT() TYPE(CONTROLCHANGE) CHANNEL(1) DATA1(7) DATA2(5)",
                                 keys + "TYPE(UNKNOWN)",
                                 "RECEIVE    | ENDPOINT(K\uFFFDc00FF00FF\uFFFD\uFFFD) TYPE(START)",
                                 "RECEIVE    | ENDPOINT() TYPE(NRPN) CHANNEL(3) PARAMETER(1025) VALUE(64) ",
                             }));
}

TEST_F(MIDILogPanel, ALongSysExLineIsCutAsTheOSCLogCutsItsLines)
{
    v::GUIMIDILogView panel(false);
    LineReader reader(panel.GetLogView());
    panel.SetEnabled(true);
    std::vector<uint8_t> sysex(v::PdrMIDI::kMaxSysExBytes, 0xAB);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    panel.LogMessage("Keys", v::MIDIMessage(sysex.data(), sysex.size()), true);
    const Lines lines = reader.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("RECEIVE    | ENDPOINT(Keys) TYPE(SYSTEMEXCLUSIVE) DATA(F0ABABAB", 0), 0u) << lines[0];
    // The line is plain ASCII, so no character straddles the cut and it falls exactly at the
    // maximum, with the three dots on top.
    ASSERT_EQ(lines[0].size(), v::GUILogView::kMaxLineLength + 3);
    EXPECT_EQ(lines[0].substr(v::GUILogView::kMaxLineLength), "...");
}

TEST_F(MIDILogPanel, HiddenChannelsAndTypesAreDropped)
{
    v::GUIMIDILogView panel(false);
    LineReader reader(panel.GetLogView());
    panel.SetEnabled(true);
    panel.SetShowChannel(0, false);
    // The MIDI channels are 0 to 15, and 16 is one past them. With 0 and 16 hidden, clock, start
    // and stop go, while quarter frame, song position and song select stay, though each message in
    // the table is built with channel 0.
    panel.SetShowChannel(16, false);
    using T = v::MIDIMessage::Type;
    const struct {
        T type;
        bool shown;
    } cases[] = {
        {T::NOTE_ON, false}, {T::CONTROLCHANGE, false}, {T::CLOCK, false}, {T::START, false}, {T::STOP, false},
        {T::QUARTERFRAME, true}, {T::SONGPOSITION, true}, {T::SONGSELECT, true},
    };
    for (const auto& c : cases) {
        panel.LogMessage("Keys", v::MIDIMessage(0, c.type, 1, 1), true);
        EXPECT_EQ(reader.Take().size(), c.shown ? 1u : 0u) << v::MIDIMessage::GetTypeName(c.type);
    }
    const uint8_t sysex[] = {0xF0, 0x01, 0xF7};
    panel.LogMessage("Keys", v::MIDIMessage(sysex, sizeof(sysex)), true);
    EXPECT_EQ(reader.Take().size(), 1u) << "system exclusive has no channel";
    panel.LogMessage("Keys", v::MIDIMessage(1, T::NOTE_ON, 1, 1), true);
    EXPECT_EQ(reader.Take().size(), 1u) << "channel 2 is still shown";
    // 0x90 is the status byte of note on without its channel bits. The type filter works on top of
    // the channel filter: the same message was logged just before.
    panel.SetShowMessageType(0x90, false);
    panel.LogMessage("Keys", v::MIDIMessage(1, T::NOTE_ON, 1, 1), true);
    EXPECT_TRUE(reader.Take().empty());
}

TEST_F(MIDILogPanel, FollowsInputEndpointsAndLetsGoOfDepartingOnes)
{
    mPorts.mInputs = {{"Keys", "k1"}, {"Pads", "p1"}};
    mPorts.mOutputs = {{"Synth", "s1"}};
    Start();
    {
        // The inner scope destroys the panel while mMIDI and its endpoints still exist, so the
        // handler counts can be read afterwards.
        v::GUIMIDILogView panel(true, mMIDI.get());
        LineReader reader(panel.GetLogView());
        panel.SetEnabled(true);
        panel.SetEnabled(true);
        EXPECT_EQ(reader.Take(), (Lines{"CONNECT    | ENDPOINT(Keys)", "CONNECT    | ENDPOINT(Pads)"}));

        ASSERT_TRUE(mPorts.Deliver("k1", {0x90, 60, 100}));
        mQueue.Dispatch();
        ASSERT_EQ(reader.Take(), (Lines{"RECEIVE    | ENDPOINT(Keys) TYPE(NOTE_ON) CHANNEL(1) DATA1(60) DATA2(100)"}));

        // Announced again while attached: no second line.
        v::MIDIEndpoint* keys = mMIDI->FindInputEndpoint("Keys");
        panel.OnEndpointAdded(nullptr, keys);
        // The panel follows inputs alone, so an output endpoint gives no line either.
        v::MIDIEndpoint* synth = mMIDI->FindOutputEndpoint("Synth");
        panel.OnEndpointAdded(nullptr, synth);
        EXPECT_TRUE(reader.Take().empty());

        // Unplugged: the endpoint goes after its removal event, with no handler of the panel on it.
        mPorts.mInputs = {{"Pads", "p1"}, {"Drums", "d1"}};
        mMIDI->ScanPorts();
        mQueue.Dispatch();
        EXPECT_EQ(reader.Take(), (Lines{"DISCONNECT | ENDPOINT(Keys)", "CONNECT    | ENDPOINT(Drums)"}));
        // A line written in these extra rounds would stay in the log and fail the check for an
        // empty log after switching off.
        for (int i = 0; i < 3; ++i) {
            mMIDI->ScanPorts();
            mQueue.Dispatch();
        }

        panel.SetLogFlag(1, false);
        // With bit 1 off the panel disconnects without a word, yet it still takes its handlers off
        // the endpoints.
        panel.SetEnabled(false);
        EXPECT_TRUE(reader.Take().empty()) << "DISCONNECT lines follow bit 1";
        for (v::MIDIEndpoint* endpoint : mMIDI->GetInputEndpoints())
            EXPECT_EQ(endpoint->mMessageEvent.GetHandlerCount(), 0u);
        panel.SetLogFlag(1, true);
        // Logging is on again when the scope ends, so it is the destructor that has to detach the
        // panel.
        panel.SetEnabled(true);
        reader.Take();
    }
    for (v::MIDIEndpoint* endpoint : mMIDI->GetInputEndpoints())
        EXPECT_EQ(endpoint->mRPNEvent.GetHandlerCount(), 0u) << "a destroyed panel leaves no handler";
    EXPECT_EQ(mMIDI->mEndpointAdded.GetHandlerCount(), 0u);
}

// ---- Gamepads ----

struct Pads {
    // The pad manager is reached through a global instance, set here and unset in the destructor
    // before mManager is destroyed. The source is made outside and must outlive this object.
    explicit Pads(zt::test::FakeGamePadSource& source) : mManager(source) { v::GamePads::SetInstance(&mManager); }
    ~Pads() { v::GamePads::SetInstance(nullptr); }
    v::PdrGamePads mManager;
};

void Poll(Pads& pads, v::GUIGamePadLogView& panel)
{
    // The manager takes in the source's new state first, and the panel's adapters are updated from
    // it after that. A slot can have no adapter, as after logging is switched off, and is skipped.
    pads.mManager.Update();
    for (size_t slot = 0; slot < 4; ++slot)
        if (v::GamePadRawEventAdapter* adapter = panel.GetAdapter(slot))
            adapter->Update();
}

TEST(GamePadLogPanel, ConnectionsAndInputs)
{
    zt::test::FakeGamePadSource source;
    source[0].present = true;
    source[1].present = true;
    // The second pad has no known mapping: it gets a warning with its GUID and reports raw buttons
    // by number. Its name carries two ESC characters and a line break, which must not reach the
    // log as they are.
    source[1].gamepad = false;
    source[1].name = "Odd\033c00FF00FF\033\nStick";
    source[1].guid = "0300abcd";
    Pads pads(source);
    pads.mManager.Update();
    v::GUIGamePadLogView panel;
    LineReader reader(panel.GetLogView());
    panel.SetInputTypeEnabled(0, false);
    panel.SetInputTypeEnabled(1, false);
    panel.SetEnabled(true);
    EXPECT_TRUE(reader.Take().empty()) << "no line at once";
    Poll(pads, panel);
    // The fake's triggers rest at -1: inputs that are not 0 follow their pad's connection.
    EXPECT_EQ(reader.Take(), (Lines{"CONNECT    | ENDPOINT(Test Pad)",
                                    "INPUT      | ENDPOINT(Test Pad) TYPE(TRIGGER_LEFT) VALUE(-1)",
                                    "INPUT      | ENDPOINT(Test Pad) TYPE(TRIGGER_RIGHT) VALUE(-1)",
                                    "CONNECT    | ENDPOINT(Odd\uFFFDc00FF00FF\uFFFD\uFFFDStick) WARNING(No controller "
                                    "mapping found for GUID '0300abcd')"}));

    source[0].buttons[0] = 1; // A
    source[0].axes[0] = -1.0f;
    source[1].rawButtons = {0, 0, 0, 1};
    // Button and axis change in one poll, and the axis line comes first. The second Poll finds
    // nothing changed and adds no line.
    Poll(pads, panel);
    Poll(pads, panel);
    EXPECT_EQ(reader.Take(), (Lines{"INPUT      | ENDPOINT(Test Pad) TYPE(STICK_LEFT_X) VALUE(-1)",
                                    "INPUT      | ENDPOINT(Test Pad) TYPE(BUTTON_A) VALUE(1)"}))
        << "raw kinds off: no BUTTON n lines";

    panel.SetInputTypeEnabled(0, true);
    // BUTTON_A is hidden by itself: its release goes unlogged while the stick on the same pad is
    // still shown.
    panel.SetInputEnabled(v::GamePadInput::BUTTON_A, false);
    source[0].buttons[0] = 0;
    source[0].axes[0] = 0.5f;
    // Raw button 3 was pressed while its type was hidden and is released now. The line with value
    // 0 shows that the press was tracked although it was not logged.
    source[1].rawButtons = {0, 0, 0, 0};
    Poll(pads, panel);
    EXPECT_EQ(reader.Take(), (Lines{"INPUT      | ENDPOINT(Test Pad) TYPE(STICK_LEFT_X) VALUE(0.5)",
                                    "INPUT      | ENDPOINT(Odd\uFFFDc00FF00FF\uFFFD\uFFFDStick) TYPE(BUTTON 3) VALUE(0)"}));

    panel.SetLogFlag(2, false);
    source[0].axes[0] = 1.0f;
    Poll(pads, panel);
    EXPECT_TRUE(reader.Take().empty()) << "bit 2 off: no input lines";

    panel.SetLogFlag(1, false);
    source[1].present = false;
    Poll(pads, panel);
    EXPECT_TRUE(reader.Take().empty()) << "unplugging follows bit 1";
    // One pad is left to disconnect, as the second was unplugged above. Unlike the MIDI panel,
    // this one writes its DISCONNECT line on switching off even with bit 1 off.
    panel.SetEnabled(false);
    panel.SetEnabled(false);
    EXPECT_EQ(reader.Take(), (Lines{"DISCONNECT | ENDPOINT(Test Pad)"})) << "switching off ignores bit 1";
    EXPECT_EQ(panel.GetAdapter(0), nullptr);
}

TEST(GamePadLogPanel, HighlighterColoursWholeWords)
{
    v::SyntaxHighlightingGamePadLog highlighter;
    // Highlight changes this string in place. INPUTS begins with the known word INPUT but stays
    // bare, as a match has to be a whole word. The two brackets are coloured one by one.
    std::string line = "INPUT      | TYPE(BUTTON_A) INPUTS";
    highlighter.Highlight(line);
    const std::string green = v::SyntaxHighlighting::ColorMarkup("78C76AFF");
    const std::string pink = v::SyntaxHighlighting::ColorMarkup("EE61C9FF");
    const std::string blue = v::SyntaxHighlighting::ColorMarkup("66D9EFFF");
    const std::string dim = v::SyntaxHighlighting::ColorMarkup("FFFFFF88");
    const std::string& reset = v::SyntaxHighlighting::kColorReset;
    EXPECT_EQ(line, green + "INPUT" + reset + "      | " + blue + "TYPE" + reset + dim + "(" + reset + pink + "BUTTON_A" +
                        reset + dim + ")" + reset + " INPUTS");
}

} // namespace
