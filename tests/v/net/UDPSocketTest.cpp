/*
 * Drives the UDP socket, and the OSC socket built on it, with real datagrams over loopback that
 * Python child processes send or receive. Except where a test needs a port already taken, sockets
 * bind port 0 and the test reads back the port the system picked. What arrives waits as a pending
 * delivery on an event until the queue is drained: WaitFor does this while it polls,
 * mQueue.Dispatch does it at once. Tests that check pending counts or an untouched queue therefore
 * sleep instead of calling WaitFor.
 */
#include "tests/v/net/NetTestSupport.h"

#include "v/net/osc/v_OSC.h"
#include "v/net/sockets/v_UDPSocket.h"

#include <Poco/Net/DatagramSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace nettest;

// Sends each argument (hex, or "x<count>" for that many bytes) as one datagram from one source port.
const char* kSender = R"(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', 0))
print(s.getsockname()[1])
for a in sys.argv[2:]:
    data = b'\xab' * int(a[1:]) if a.startswith('x') else bytes.fromhex(a)
    s.sendto(data, ('127.0.0.1', int(sys.argv[1])))
)";

// Prints the hex of each of the given number of datagrams it receives.
const char* kReceiver = R"(
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(('127.0.0.1', 0))
s.settimeout(5)
print(s.getsockname()[1])
for _ in range(int(sys.argv[1])):
    print(s.recv(65536).hex())
)";

// Handler target that keeps a shared pointer to each packet, so the data can still be examined
// after the delivery is over.
struct PacketLog {
    bool OnPacket(void*, Poco::SharedPtr<v::UDPReceivedPacket>& packet)
    {
        mPackets.push_back(packet);
        return true;
    }
    std::vector<Poco::SharedPtr<v::UDPReceivedPacket>> mPackets;
};

using PacketHandler = v::EventHandler<PacketLog, Poco::SharedPtr<v::UDPReceivedPacket>>;

// Finds the port the system chose for a socket bound to port 0. The bind must have succeeded,
// because GetSocket() is null after a failed one.
int PortOf(v::UDPSocket& socket)
{
    return socket.GetSocket()->address().port();
}

class UDPSocketTest : public NetTest {};

TEST_F(UDPSocketTest, DualStackSocketReceivesIPv4DatagramsWholeWithMappedSender)
{
    v::UDPSocket socket(0, Poco::Net::IPAddress::IPv6);
    ASSERT_NE(socket.GetSocket(), nullptr);
    PacketLog log;
    socket.mReceiveEvent.AddHandler(PacketHandler(&log, &PacketLog::OnPacket));

    // The empty datagram in front gives no packet; 65,507 bytes is the largest IPv4 payload.
    PythonPeer peer(kSender, {std::to_string(PortOf(socket)), "", "x65507", "68656c6c6f"});
    // The child prints its port before it sends, so this returns early and gives the source port
    // that the packets must report.
    const int senderPort = peer.ReadPort();
    ASSERT_TRUE(WaitFor([&] { return log.mPackets.size() >= 2; }));
    EXPECT_EQ(peer.Wait(), 0);
    // The condition is never true, so this simply drains the queue for another 100 ms. A surplus
    // packet, such as one for the empty datagram, would then show up in the exact count below.
    WaitFor([] { return false; }, 100);

    ASSERT_EQ(log.mPackets.size(), 2u);
    // An IPv4 packet holds at most 65,535 bytes; less 20 for the IP header and 8 for the UDP
    // header, that leaves 65,507. A smaller receive buffer would cut the datagram short.
    EXPECT_EQ(log.mPackets[0]->mData.size(), 65507u);
    // Index 65506 is the last byte. Without the cast, a signed char would read as -85 and not
    // equal 0xab, which is 171.
    EXPECT_EQ(static_cast<unsigned char>(log.mPackets[0]->mData[65506]), 0xab);
    EXPECT_EQ(std::string(log.mPackets[1]->mData.begin(), log.mPackets[1]->mData.size()), "hello");
    for (const auto& packet : log.mPackets)
        EXPECT_EQ(packet->mSender.toString(), "[::ffff:127.0.0.1]:" + std::to_string(senderPort));
}

// Waits until the receive thread has taken every datagram out of the socket, and a little longer for it
// to finish with the last one.
void WaitUntilRead(v::UDPSocket& socket)
{
    // The sender must have exited before this is called, otherwise an empty socket may just mean
    // that nothing has been sent yet. After five seconds the wait ends without reporting a
    // failure. The queue is left undrained, so callers can still check what was put on it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (socket.GetSocket()->available() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST_F(UDPSocketTest, DatagramsWithoutHandlerOrWithDisabledEventAreDropped)
{
    PacketLog log;
    // Both runs share one log, which must still be empty after the final dispatch.
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "no handler");
        v::UDPSocket socket(0, Poco::Net::IPAddress::IPv4);
        ASSERT_NE(socket.GetSocket(), nullptr);
        if (disabled) {
            socket.mReceiveEvent.AddHandler(PacketHandler(&log, &PacketLog::OnPacket));
            socket.mReceiveEvent.SetEnabled(false);
        }
        PythonPeer(kSender, {std::to_string(PortOf(socket)), "01020304"}).Wait();
        WaitUntilRead(socket);
        // Checked before any dispatch: the datagram has to be dropped on arrival, not queued and
        // then discarded at delivery.
        EXPECT_EQ(socket.mReceiveEvent.GetPendingCount(), 0u);
        EXPECT_TRUE(mQueue.IsEmpty());
    }
    mQueue.Dispatch();
    EXPECT_TRUE(log.mPackets.empty());
}

TEST_F(UDPSocketTest, PortHeldWithoutReuseGivesInertSocket)
{
    // The second argument turns address reuse off, so the port belongs to this socket alone while
    // it lives.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("0.0.0.0", 0), false);
    v::UDPSocket socket(holder.address().port(), Poco::Net::IPAddress::IPv6);
    // A failed bind does not throw from the constructor; it leaves an object whose inner socket is
    // null.
    EXPECT_EQ(socket.GetSocket(), nullptr);
    const char byte = 1;
    // Neither send has an expectation: the test passes if both return without throwing or
    // crashing. Names under .invalid are reserved and cannot resolve.
    socket.SendTo(Poco::Net::SocketAddress("127.0.0.1", holder.address().port()), &byte, 1);
    socket.SendToHost("no-such-host.invalid", 9, &byte, 1);
}

TEST_F(UDPSocketTest, DestroyingIsPromptAndDropsPendingDeliveries)
{
    PacketLog log;
    {
        v::UDPSocket socket(0, Poco::Net::IPAddress::IPv4);
        socket.mReceiveEvent.AddHandler(PacketHandler(&log, &PacketLog::OnPacket));
        PythonPeer(kSender, {std::to_string(PortOf(socket)), "01", "02", "03"}).Wait();
        // Sleeps instead of using WaitFor, which would deliver the packets; all three must still
        // be pending when the socket is destroyed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (socket.mReceiveEvent.GetPendingCount() < 3 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(socket.mReceiveEvent.GetPendingCount(), 3u);
    }
    // The socket is gone but its handler's target is alive, so a delivery that outlived the socket
    // would show up in the log.
    mQueue.Dispatch();
    EXPECT_TRUE(log.mPackets.empty());

    // An idle socket gets no datagram that could end its receive thread's wait, so the destructor
    // has to stop that thread by itself, in under a second.
    const auto start = std::chrono::steady_clock::now();
    { v::UDPSocket idle(0, Poco::Net::IPAddress::IPv6); }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// ---- OSC over UDP ----

struct UDPMessageLog {
    bool OnMessage(void* sender, Poco::SharedPtr<v::OSCReceivedMessage>& message)
    {
        mSenders.push_back(sender);
        mMessages.push_back(message);
        return true;
    }
    // Copies the address patterns into strings, so that they compare by content and not as char
    // pointers.
    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> result;
        for (const auto& message : mMessages)
            result.emplace_back(message->mMessage.AddressPattern());
        return result;
    }
    // Filled in step with mMessages: the same index in both belongs to one delivery.
    std::vector<void*> mSenders;
    std::vector<Poco::SharedPtr<v::OSCReceivedMessage>> mMessages;
};

using UDPMessageHandler = v::EventHandler<UDPMessageLog, Poco::SharedPtr<v::OSCReceivedMessage>>;

// The first GetSocket() gives the UDP socket inside the OSC one, the second the Poco socket inside
// that, which is null if the bind failed.
int PortOf(v::OSCUDPSocket& socket)
{
    return socket.GetSocket()->GetSocket()->address().port();
}

class OSCUDPSocketTest : public NetTest {};

TEST_F(OSCUDPSocketTest, DatagramsParseIntoMessagesOrAreLoggedAndDropped)
{
    Capture().Clear();
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv6);
    ASSERT_NE(socket.GetSocket()->GetSocket(), nullptr);
    UDPMessageLog log;
    socket.mMessageEvent.AddHandler(UDPMessageHandler(&log, &UDPMessageLog::OnMessage));

    // Each message is 16 hex digits, so 8 bytes, which is where the size field 00000008 in the
    // bundles below comes from.
    const std::string a = "2f6100002c000000", b = "2f6200002c000000", c = "2f6300002c000000";
    const std::string futureTag = "ffffffff00000000";
    // A bundle holding one message inside the given number of bundles.
    auto nested = [&](int depth) {
        // The innermost bundle takes 8 bytes of header, 8 of time tag, 4 of size and 8 of message:
        // 28 bytes, or 0x1c, the size given for the nested bundle in the table.
        std::string bundle = "2362756e646c6500" + futureTag + "00000008" + a;
        // Room for the 16 hex digits of a 64-bit size and the terminator, although these sizes fit
        // in the 8 digits the format pads to.
        char size[17];
        // Starts at 1 because the innermost bundle already counts as one level. Two hex digits
        // make a byte, so for depth 2 the 56 digits so far become size 0000001c.
        for (int i = 1; i < depth; ++i) {
            std::snprintf(size, sizeof size, "%08zx", bundle.size() / 2);
            bundle = "2362756e646c6500" + futureTag + size + bundle;
        }
        return bundle;
    };
    // Empty addresses mean that the datagram must be refused with the text in logged; otherwise
    // logged is not looked at. In the row with size fffffffc, the signed value is -4, which
    // cancels the 4 bytes of the size field itself, so a walk that adds both would stay where it
    // is.
    struct Row {
        std::string datagram;
        std::vector<std::string> addresses;
        std::string logged;
    } rows[] = {
        {a, {"/a"}, ""},
        {"2f6100002c00", {}, "element size must be multiple of four"},
        // two messages and a nested bundle, with a time tag far in the future: all at once, in order
        {"2362756e646c6500" + futureTag + "00000008" + a + "00000008" + b + "0000001c2362756e646c6500" + futureTag +
             "00000008" + c,
         {"/a", "/b", "/c"}, ""},
        {nested(v::OSCSocket::kMaxBundleDepth), {"/a"}, ""},
        {nested(v::OSCSocket::kMaxBundleDepth + 1), {}, "bundles nested too deep"},
        // a negative element size must not make the bundle walk spin
        {"2362756e646c6500" + futureTag + "fffffffc00000000", {}, "v::OSCUDPSocket::OnReceiveEvent: Exception:"},
        // messages whose type tags promise more than they hold: an int, a blob of 3.4 GB
        {"2f6100002c690000", {}, "arguments exceed message size"},
        {"2f6100002c620000ccacaf72", {}, "arguments exceed message size"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.datagram);
        // Assigning keeps the object's address, so the handler registered above still points to a
        // valid log, now empty.
        log = UDPMessageLog();
        // Two rows expect the same text, so without clearing, the second could pass on the line
        // logged for the first.
        Capture().Clear();
        PythonPeer peer(kSender, {std::to_string(PortOf(socket)), row.datagram});
        const int senderPort = peer.ReadPort();
        if (row.addresses.empty())
            ASSERT_TRUE(WaitFor([&] { return Capture().Mentions(row.logged); }));
        else
            ASSERT_TRUE(WaitFor([&] { return log.mMessages.size() >= row.addresses.size(); }));
        EXPECT_EQ(log.Addresses(), row.addresses);
        for (size_t i = 0; i < log.mMessages.size(); ++i) {
            // Handlers must see the OSC socket as the sender, not the UDP socket it holds.
            EXPECT_EQ(log.mSenders[i], &socket);
            EXPECT_EQ(log.mMessages[i]->mSender.toString(), "[::ffff:127.0.0.1]:" + std::to_string(senderPort));
        }
        peer.Wait();
    }
}

TEST_F(OSCUDPSocketTest, MessagesFromAnIndependentSenderKeepTheirArguments)
{
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    UDPMessageLog log;
    socket.mMessageEvent.AddHandler(UDPMessageHandler(&log, &UDPMessageLog::OnMessage));
    const std::string url = "osc.udp://127.0.0.1:" + std::to_string(PortOf(socket));
    // Needs the oscsend program on the path. If it is absent or fails, the exit code stops the
    // test here instead of after a timeout.
    ASSERT_EQ(Poco::Process::launch("oscsend", {url, "/fader/1", "ifs", "7", "0.5", "hi"}).wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return !log.mMessages.empty(); }));

    const osc::ReceivedMessage& message = log.mMessages[0]->mMessage;
    EXPECT_STREQ(message.AddressPattern(), "/fader/1");
    osc::int32 i = 0;
    float f = 0;
    const char* s = nullptr;
    // Extraction throws if an argument has another type, and EndMessage throws if any are left
    // over, so this also checks the number and types. The text s points into the message, which
    // the log keeps alive.
    message.ArgumentStream() >> i >> f >> s >> osc::EndMessage;
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 0.5f);
    EXPECT_STREQ(s, "hi");
}

TEST_F(OSCUDPSocketTest, WithoutHandlerMalformedDatagramsAreNotParsed)
{
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    Capture().Clear();
    PythonPeer(kSender, {std::to_string(PortOf(socket)), "2f6100002c00"}).Wait();
    // The same datagram logs a parse error in the table test, where a handler is present. The
    // absence of a line cannot be waited for, hence the fixed 200 ms.
    WaitFor([] { return false; }, 200);
    EXPECT_FALSE(Capture().Mentions("v::OSCUDPSocket::OnReceiveEvent"));
}

TEST_F(OSCUDPSocketTest, UndrainedMessagesStayWithinTheCapAndDestroyDropsThem)
{
    Capture().Clear();
    UDPMessageLog log;
    {
        v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
        socket.mMessageEvent.AddHandler(UDPMessageHandler(&log, &UDPMessageLog::OnMessage));
        // 100,000 datagrams, paced a little so that the kernel's buffer does not drop most of them.
        PythonPeer(R"(
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
m = bytes.fromhex('2f6100002c000000')
for i in range(100000):
    s.sendto(m, ('127.0.0.1', int(sys.argv[1])))
    if i % 200 == 0:
        time.sleep(0.0005)
)",
                   {std::to_string(PortOf(socket))})
            .Wait();
        // Nothing dispatches the queue here, so messages pile up until the cap is reached and
        // later ones are counted as dropped. Losses in the kernel do no harm as long as more than
        // the cap gets through.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (socket.GetDroppedCount() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(socket.GetDroppedCount(), 0u);
        EXPECT_LE(socket.mMessageEvent.GetPendingCount(), v::DeliveryLimit::kMaxPending);
        EXPECT_TRUE(Capture().Mentions("Receive queue full (4096 waiting): dropped "));
    }
    mQueue.Dispatch();
    EXPECT_TRUE(log.mMessages.empty());
}

TEST_F(OSCUDPSocketTest, SendToWritesTheStreamAsOneDatagramAndAnEmptyStreamAsAnEmptyOne)
{
    v::OSCUDPSocket socket(0, Poco::Net::IPAddress::IPv4);
    PythonPeer peer(kReceiver, {"2"});
    const int port = peer.ReadPort();
    v::OSCOutputBuffer buffer(1024);
    buffer.mStream << osc::BeginMessage("/a") << osc::int32(1) << osc::EndMessage;
    socket.SendTo(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)), buffer);
    // The buffer is emptied and used again right after the first send, so that send must not
    // depend on its contents once it has returned.
    buffer.mStream.Clear();
    socket.SendToHost("127.0.0.1", port, buffer);
    EXPECT_EQ(peer.ReadLine(), "2f6100002c69000000000001");
    EXPECT_EQ(peer.ReadLine(), "");
    // A blank line alone would be weak proof of an empty datagram. If the second one never came,
    // the receiver's five-second timeout would raise an exception and its exit code would not be
    // 0.
    EXPECT_EQ(peer.Wait(), 0);
}

} // namespace
