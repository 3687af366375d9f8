/*
 * Exercises the mapping over real UDP on loopback, with a Python child process as the remote OSC
 * sender. One test wires up a socket by hand, teaches the mapping a fader, then checks the
 * feedback bytes and the value driven afterwards. The other lets the mapping open, announce, close
 * and fail to open an OSC input of its own. Both wait for messages by dispatching a v::EventQueue
 * on the test thread, so the queue is installed before a socket exists and uninstalled after the
 * socket has gone.
 */
#include "mapping/ZTMapping.h"
#include "parameters/ZTParameterValue.h"
#include "tests/support/LogCapture.h"

#include "v/gui/views/v_GUIView.h"
#include "v/net/native/v_AvahiLibrary.h"
#include "v/net/osc/v_OSC.h"
#include "v/net/sockets/v_NetworkEvents.h"
#include "v/net/sockets/v_UDPSocket.h"

#include <gtest/gtest.h>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Process.h>
#include <Poco/Thread.h>

#include <cstring>

namespace {

// The sender's port is fixed so that feedback to it can be caught after it has gone.
constexpr int kSenderPort = 47123;

// The packet is 16 bytes: pad adds one to four zeros, taking "/fader" from 6 to 8 bytes and ",f"
// from 2 to 4, and a big-endian float follows. Waiting for the child to exit means the datagram
// has left and the sender port is free again on return. A failed ASSERT leaves only this helper,
// not the calling test.
void SendWithPython(int port, float value)
{
    const std::string script = "import socket,struct,sys\n"
                               "def pad(b): return b + b'\\0' * (4 - len(b) % 4)\n"
                               "m = pad(b'/fader') + pad(b',f') + struct.pack('>f', float(sys.argv[2]))\n"
                               "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                               "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                               "s.bind(('127.0.0.1', " + std::to_string(kSenderPort) + "))\n"
                               "s.sendto(m, ('127.0.0.1', int(sys.argv[1])))\n";
    Poco::Process::Args args{"-c", script, std::to_string(port), std::to_string(value)};
    ASSERT_EQ(Poco::Process::launch("python3", args).wait(), 0);
}

// Drains the queue until the condition holds; bounded, the datagram is on loopback.
template <class F>
bool DrainUntil(v::EventQueue& queue, F done)
{
    // At most 500 passes of 10 ms, so a lost datagram fails the test after about five seconds
    // instead of hanging it.
    for (int i = 0; i < 500 && !done(); ++i) {
        queue.Dispatch();
        Poco::Thread::sleep(10);
    }
    // Asked once more because the last pass may have been the one that fulfilled it.
    return done();
}

TEST(MappingLoopback, LearnsFromAnOSCSenderDrivesTheTargetAndSendsFeedbackOnLearnOff)
{
    v::EventQueue queue;
    v::SetNetworkEventQueue(&queue);
    {
        v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
        const int port = socket.GetSocket()->GetSocket()->address().port();
        // Targets outlive the manager, as documents outlive it in the application. Its X runs from -1
        // to 1: 0 reads as one half.
        ZTParameterFloat1 fader("Fader", "fader");
        ZTMapping mapping;
        mapping.SetMIDIProvider([] { return nullptr; });
        mapping.SetOSCSocket(&socket);
        socket.mMessageEvent.AddHandler(
            v::EventHandler<ZTMapping, Poco::SharedPtr<v::OSCReceivedMessage>>(&mapping, &ZTMapping::OnOSCMessage));
        v::GUIView view;
        // The cast to ZTMappable* comes before the integer conversion: the base part may lie at
        // another address than the parameter, and an integer can no longer be adjusted.
        view.mProperties["tag_map_target"] = static_cast<long>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(&fader)));
        view.mProperties["tag_map_function"] = Poco::Int8(1);

        mapping.SetLearn(true);
        v::GUIView* picked = &view;
        mapping.OnLearnViewPressed(nullptr, picked);
        SendWithPython(port, 0.75f);
        ASSERT_TRUE(DrainUntil(queue, [&] { return !mapping.GetOSCMappingsByInput().empty(); }));
        // The 0.75 that taught the mapping must not move the fader, which still reads (0 + 1) / 2
        // = 0.5.
        EXPECT_FLOAT_EQ(fader.GetMappableFunctionValue(1), 0.5f);

        // Bound before learn mode goes off, since that step sends the feedback and a datagram to
        // an unbound port would be lost. The timeout turns missing feedback into an exception.
        Poco::Net::DatagramSocket receiver(Poco::Net::SocketAddress("127.0.0.1", kSenderPort), true);
        receiver.setReceiveTimeout(Poco::Timespan(5, 0));
        mapping.SetLearn(false);
        char bytes[64] = {};
        const int size = receiver.receiveBytes(bytes, sizeof(bytes));
        // The next Python sender binds this same port.
        receiver.close();
        const char expected[] = "/fader\0\0,f\0\0\x3f\0\0\0"; // 0.5 as big-endian float32
        ASSERT_EQ(size, 16);
        EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);

        SendWithPython(port, 0.25f);
        EXPECT_TRUE(DrainUntil(queue, [&] { return fader.GetMappableFunctionValue(1) == 0.25f; }));
        // The mapping is destroyed before the socket, which would otherwise keep a handler
        // pointing at it.
        socket.mMessageEvent.RemoveHandler(
            v::EventHandler<ZTMapping, Poco::SharedPtr<v::OSCReceivedMessage>>(&mapping, &ZTMapping::OnOSCMessage));
    }
    v::SetNetworkEventQueue(nullptr);
}

// A machine without the avahi client library.
class NoAvahi : public v::AvahiLibraryOpener {
public:
    bool Open(const std::string&) override { return false; }
    void* FindSymbol(const std::string&) override { return nullptr; }
};

// A port nobody holds right now, chosen by the system.
int FreeUDPPort()
{
    // The probe closes on return, which leaves the port free to bind but not reserved.
    Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("0.0.0.0", 0), false);
    return probe.address().port();
}

TEST(MappingLoopback, OSCInputListensOnlyOnAPortItHoldsAndAnnouncesItWithoutAvahi)
{
    v::EventQueue queue;
    v::SetNetworkEventQueue(&queue);
    NoAvahi noAvahi;
    v::SetAvahiLibraryOpener(&noAvahi);
    {
        zt::test::ScopedLogCapture log(Poco::Message::PRIO_INFORMATION);
        ZTParameterFloat1 fader("Fader", "fader");
        ZTMapping mapping;
        mapping.SetMIDIProvider([] { return nullptr; });
        struct Counter {
            int count = 0;
            bool On(void*, v::VoidEventArg&)
            {
                ++count;
                return false;
            }
        } counter;
        mapping.mOSCInputEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));

        const int port = FreeUDPPort();
        mapping.SetOSCInput(true, port, true);
        ASSERT_TRUE(mapping.IsOSCInputOpen());
        ASSERT_NE(mapping.GetOSCSocket(), nullptr);
        EXPECT_EQ(mapping.GetOSCInputPort(), port);
        EXPECT_TRUE(log->Contains("zt.Mapping", "OSC input: listening on UDP port " + std::to_string(port)));
        EXPECT_TRUE(log->Contains("zt.Mapping", "OSC input: advertising UDP port " + std::to_string(port)));
        // The failed announcement does not close the input, which was found open above.
        EXPECT_TRUE(log->Contains("v", "FAILED!")) << "the advertiser says the library is missing";

        // What arrives on the port is learned.
        v::GUIView view;
        view.mProperties["tag_map_target"] = static_cast<long>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(&fader)));
        view.mProperties["tag_map_function"] = Poco::Int8(1);
        // No message handler is added by hand here: the input opened by SetOSCInput passes its
        // messages to the mapping itself.
        mapping.SetLearn(true);
        v::GUIView* picked = &view;
        mapping.OnLearnViewPressed(nullptr, picked);
        SendWithPython(port, 0.75f);
        EXPECT_TRUE(DrainUntil(queue, [&] { return !mapping.GetOSCMappingsByInput().empty(); }));
        mapping.SetLearn(false);

        // Switched off, the port is free again and no socket sends feedback.
        mapping.SetOSCInput(false, port, true);
        EXPECT_FALSE(mapping.IsOSCInputOpen());
        EXPECT_EQ(mapping.GetOSCSocket(), nullptr);
        // Binding without address reuse shows the port was released; the temporary closes at once,
        // so the holder below can take it.
        EXPECT_NO_THROW(Poco::Net::DatagramSocket(Poco::Net::SocketAddress("0.0.0.0", Poco::UInt16(port)), false));

        // A port held elsewhere leaves nothing listening and the log names it; so does a port no socket has.
        Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("0.0.0.0", Poco::UInt16(port)), false);
        // 70000 is above the 16-bit limit of 65535 and would become 4464 if narrowed, so the log
        // has to show the number as it was asked for.
        for (const int refused : {port, 0, 70000}) {
            SCOPED_TRACE(refused);
            mapping.SetOSCInput(true, refused, false);
            EXPECT_FALSE(mapping.IsOSCInputOpen());
            EXPECT_TRUE(mapping.IsOSCInputRefused());
            EXPECT_EQ(mapping.GetOSCSocket(), nullptr);
            EXPECT_TRUE(log->Contains("zt.Mapping", "OSC input: UDP port " + std::to_string(refused) +
                                                        " could not be opened"));
        }
        // Closing announces itself before the socket goes, then the new state as every call does.
        EXPECT_EQ(counter.count, 6);
        // The counter is declared after the mapping and dies before it, so its handler has to go
        // first.
        mapping.mOSCInputEvent.RemoveHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
    }
    v::SetAvahiLibraryOpener(nullptr);
    v::SetNetworkEventQueue(nullptr);
}

} // namespace
