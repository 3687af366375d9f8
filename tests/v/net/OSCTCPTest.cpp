/*
 * Tests how OSC packets are cut out of a TCP stream and framed for sending, with length prefixes
 * in network or host order and with SLIP. Most framing tests need no connection: they write bytes
 * into a FIFO, call the endpoint's receive method directly and compare the delivered packets as
 * hex. The sending test captures the wire bytes with a Python reader and feeds them back into a
 * receiver. The server tests use real clients to cover leftovers between connections, a foreign
 * sender and an oversized frame.
 */
#include "NetTestSupport.h"

#include "v/net/osc/v_OSCTCP.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace nettest;

// Strings are padded with zeros to four bytes: 2f610000 is the address and 2c000000 the empty type
// tag string. That makes 8 bytes, hence the prefix 00000008 in the rows below.
const std::string kA = "2f6100002c000000"; // "/a", no arguments
const std::string kB = "2f6200002c000000";
// "/b" with a blob holding END and ESC bytes, as sent and as escaped on the wire.
const std::string kBlob = "2f6200002c62000000000004c0db4142";
// END c0 becomes dbdc and ESC db becomes dbdd, so the 16 bytes of kBlob take 18 here.
const std::string kBlobSlip = "2f6200002c62000000000004dbdcdbdd4142";

// Keeps the raw packet bytes of each message as hex, so that a comparison covers padding and
// arguments too. The lock lets handlers run on a socket thread while the test reads.
struct MessageLog {
    bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>& message)
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        mMessages.push_back(ToHex(std::string(message->mData.begin(), message->mData.size())));
        return true;
    }
    // Returns a copy, which the caller can compare without holding the lock.
    std::vector<std::string> Messages()
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        return mMessages;
    }
    Poco::FastMutex mMutex;
    std::vector<std::string> mMessages;
};

using MessageHandler = v::EventHandler<MessageLog, Poco::SharedPtr<v::OSCReceivedMessage>>;

class OSCStreamFramingTest : public NetTest {};

// Each row feeds its chunks one receive at a time and lists what is delivered after each.
struct FramingRow {
    const char* name;
    // A plain int, so that a row can also pass a value outside the named framings.
    int framing;
    std::vector<std::string> chunks;
    // Runs parallel to chunks and must have as many entries; an empty list means that this receive
    // completes no message.
    std::vector<std::vector<std::string>> delivered;
    // The start of the expected refusal reason. Empty means that the endpoint must not log a
    // refusal at all.
    std::string logged;
    // Bytes that must still be in the FIFO after the last chunk, such as a frame whose end has not
    // come.
    size_t leftInFifo;
};

// Gives every row a fresh endpoint, log and FIFO, so no half frame or refusal carries over from
// the row before. The endpoint listens on a free port, but the rows' bytes reach it through the
// direct call to OnReceiveEvent.
void RunRows(const std::vector<FramingRow>& rows)
{
    for (const FramingRow& row : rows) {
        SCOPED_TRACE(row.name);
        Capture().Clear();
        v::OSCTCPServerSocket endpoint(0, Poco::Net::IPAddress::IPv4, row.framing);
        MessageLog log;
        // Without a queue the handler runs inside OnReceiveEvent, so the log can be checked
        // straight after each chunk.
        endpoint.mMessageEvent.SetEventQueue(nullptr);
        endpoint.mMessageEvent.AddHandler(MessageHandler(&log, &MessageLog::OnMessage));
        Poco::FIFOBuffer fifo(v::TCPServerSocket::kBufferSize, false);
        const Poco::Net::SocketAddress sender("127.0.0.1", 9000);
        std::vector<std::string> expected;
        for (size_t i = 0; i < row.chunks.size(); ++i) {
            const std::string bytes = FromHex(row.chunks[i]);
            fifo.write(bytes.data(), bytes.size());
            endpoint.OnReceiveEvent(fifo, sender);
            // The log is not cleared between chunks, so the expectation grows with it.
            expected.insert(expected.end(), row.delivered[i].begin(), row.delivered[i].end());
            EXPECT_EQ(log.Messages(), expected) << "after receive " << i;
        }
        if (!row.logged.empty())
            EXPECT_TRUE(Capture().Contains("v::OSCTCPSocket::OnReceiveEvent: Exception: '" + row.logged));
        else
            EXPECT_FALSE(Capture().Contains("v::OSCTCPSocket::OnReceiveEvent"));
        EXPECT_EQ(fifo.used(), row.leftInFifo);
    }
}

TEST_F(OSCStreamFramingTest, LengthPrefixedStreamsAreCutIntoPackets)
{
    using F = v::OSCStreamFraming;
    // The first row cuts a 12-byte frame after 7 bytes: the prefix says 8, three packet bytes are
    // there, and nothing is delivered until the other five arrive. A frame of size 6 is refused
    // but its length is still usable, so reading resumes at the next prefix. In the last row the
    // prefix announces 12 bytes and 8 follow, so all 4 + 8 = 12 stay in the FIFO.
    RunRows({
        {"split 6/6", F::LENGTH_PREFIX, {"000000082f6100", "002c000000"}, {{}, {kA}}, "", 0},
        {"prefix split", F::LENGTH_PREFIX, {"0000", "0008" + kA}, {{}, {kA}}, "", 0},
        {"host order", F::LENGTH_PREFIX_HOST_ORDER, {"08000000" + kA}, {{kA}}, "", 0},
        {"two frames", F::LENGTH_PREFIX, {"00000008" + kA + "00000008" + kB}, {{kA, kB}}, "", 0},
        {"size 6 skipped", F::LENGTH_PREFIX, {"000000062f6100002c00" "00000008" + kB}, {{kB}},
         "element size must be multiple of four", 0},
        // zero and "negative" sizes take what is buffered behind them too
        {"size 0", F::LENGTH_PREFIX, {"00000000" "00000008" + kA}, {{}}, "zero length elements not permitted", 0},
        {"size 2^31", F::LENGTH_PREFIX, {"80000000" "00000008" + kA}, {{}}, "invalid packet size", 0},
        {"incomplete stays", F::LENGTH_PREFIX, {"0000000c" + kA}, {{}}, "", 12},
    });
}

TEST_F(OSCStreamFramingTest, SlipStreamsAreCutIntoPackets)
{
    using F = v::OSCStreamFraming;
    // When a chunk ends in db, the escape is completed by the dc that opens the next chunk, so the
    // decoder has to carry its state across receives. Bytes before the first END count as a frame:
    // 2f61 is two bytes long and is refused for its size, and the packet after it still arrives.
    // In the last row the leading c0 is consumed and the 8 unfinished bytes remain.
    RunRows({
        {"one frame", F::SLIP, {"c0" + kA + "c0"}, {{kA}}, "", 0},
        {"escapes", F::SLIP, {"c0" + kBlobSlip + "c0"}, {{kBlob}}, "", 0},
        {"cut after ESC", F::SLIP, {"c02f6200002c62000000000004db", "dcdbdd4142c0"}, {{}, {kBlob}}, "", 0},
        {"cut mid frame", F::SLIP, {"c02f61", "00002c", "000000c0"}, {{}, {}, {kA}}, "", 0},
        {"stray ESC", F::SLIP, {"c02fdb6100002c000000c0"}, {{kA}}, "", 0},
        {"empty frames", F::SLIP, {"c0c0" + kA + "c0c0"}, {{kA}}, "", 0},
        {"bytes before the first END", F::SLIP, {"2f61c0" + kA + "c0"}, {{kA}},
         "element size must be multiple of four", 0},
        {"unknown framing is SLIP", 3, {"c0" + kA + "c0"}, {{kA}}, "", 0},
        {"unfinished frame stays", F::SLIP, {"c0" + kA}, {{}}, "", 8},
    });
}

// Seeded random messages and bundles with plausible tags and wild sizes; run under the sanitizers, this
// catches any read outside a packet by the parser or by a handler walking the arguments.
TEST_F(OSCStreamFramingTest, RandomPacketsAreParsedOrRefusedWithoutStrayReads)
{
    v::GetLogger("v").setLevel("warning"); // one log line per refused packet otherwise
    v::OSCTCPServerSocket endpoint(0, Poco::Net::IPAddress::IPv4, v::OSCStreamFraming::LENGTH_PREFIX);
    // Visits all arguments of a delivered message. Building a std::string runs to the terminating
    // zero, so a string without one inside its packet would make the read leave the packet, which
    // the sanitizer reports.
    struct Walker {
        bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>& message)
        {
            for (auto it = message->mMessage.ArgumentsBegin(); it != message->mMessage.ArgumentsEnd(); ++it)
                if (it->IsString())
                    mBytes += std::string(it->AsStringUnchecked()).size();
            ++mMessages;
            return true;
        }
        size_t mMessages = 0, mBytes = 0;
    } walker;
    endpoint.mMessageEvent.SetEventQueue(nullptr);
    endpoint.mMessageEvent.AddHandler(v::EventHandler<Walker, Poco::SharedPtr<v::OSCReceivedMessage>>(
        &walker, &Walker::OnMessage));
    // The fixed seed makes a failing packet come up again in the next run.
    std::mt19937 rng(1);
    const std::string tags = ",ifsbhtdSrmcTFNI[]x";
    auto word = [&] {
        // Half of the words are multiples of four from 0 to 28, which pass as sizes; the others
        // are arbitrary 32-bit values.
        const uint32_t value = rng() % 2 ? (rng() % 8) * 4 : static_cast<uint32_t>(rng());
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    Poco::FIFOBuffer fifo(v::TCPServerSocket::kBufferSize, false);
    for (int i = 0; i < 20000; ++i) {
        std::string packet;
        if (rng() % 2) {
            // The explicit length 5 keeps the two zeros after "/a"; without it the literal would
            // end there. Up to five random tags follow the comma.
            packet = std::string("/a\0\0,", 5);
            for (int n = rng() % 6; n > 0; --n)
                packet += tags[rng() % tags.size()];
            packet.push_back('\0');
        } else {
            // A bundle header: the name with its zero, then an eight-byte time tag. The words
            // added below stand where element sizes and contents belong.
            packet = std::string("#bundle\0", 8) + std::string(8, '\0');
        }
        for (int n = rng() % 4; n > 0; --n)
            packet += word();
        // Rounds up to a multiple of four, filling with zeros: 7 becomes 8, and 8 stays 8. The odd
        // sizes have rows of their own above.
        packet.resize((packet.size() + 3) & ~size_t(3), '\0');
        const auto size = static_cast<uint32_t>(packet.size());
        const std::string frame = std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} + packet;
        fifo.write(frame.data(), frame.size());
        endpoint.OnReceiveEvent(fifo, Poco::Net::SocketAddress());
        // Refused or not, a complete frame must leave the FIFO, or its rest would be taken for the
        // next prefix.
        ASSERT_EQ(fifo.used(), 0u);
    }
    // Loggers are shared by the whole process, and other tests look for refusals logged at this
    // priority.
    v::GetLogger("v").setLevel("information");
    // Guards against a run in which everything was refused and no argument was walked.
    EXPECT_GT(walker.mMessages, 0u);
}

// Prints the hex of everything one client sends before it closes.
const char* kStreamReader = R"(
import socket
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen()
print(l.getsockname()[1])
c, _ = l.accept()
data = b''
while True:
    chunk = c.recv(65536)
    if not chunk:
        break
    data += chunk
print(data.hex())
)";

TEST_F(OSCStreamFramingTest, SentFramesHaveTheWireFormatAndSlipRoundTrips)
{
    using F = v::OSCStreamFraming;
    // The host order row spells its prefixes with the low byte first, as on a little-endian host.
    // SLIP frames carry an END on both sides, so two of them meet as c0c0.
    const struct {
        int framing;
        std::string wire;
    } rows[] = {
        {F::LENGTH_PREFIX, "00000008" + kA + "00000010" + kBlob},
        {F::LENGTH_PREFIX_HOST_ORDER, "08000000" + kA + "10000000" + kBlob},
        {F::SLIP, "c0" + kA + "c0" "c0" + kBlobSlip + "c0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.framing);
        PythonPeer reader(kStreamReader);
        const int port = reader.ReadPort();
        {
            v::OSCTCPClientSocket client(Poco::Net::IPAddress::IPv4, row.framing);
            client.ConnectToHost("127.0.0.1", port);
            ASSERT_TRUE(client.GetSocket()->IsConnected());
            v::OSCOutputBuffer buffer(256);
            client.Send(buffer); // empty: nothing on the wire
            buffer.mStream << osc::BeginMessage("/a") << osc::EndMessage;
            client.Send(buffer);
            // Empties the buffer for reuse; otherwise the second send would carry "/a" again in
            // front of "/b".
            buffer.mStream.Clear();
            const char blob[] = {'\xc0', '\xdb', 'A', 'B'};
            buffer.mStream << osc::BeginMessage("/b") << osc::Blob(blob, 4) << osc::EndMessage;
            client.Send(buffer);
            // The reader prints its hex once the connection has ended, so the client must
            // disconnect before ReadLine below.
            client.Disconnect();
        }
        const std::string wire = reader.ReadLine();
        EXPECT_EQ(wire, row.wire);

        // What was sent is received back unchanged.
        v::OSCTCPServerSocket endpoint(0, Poco::Net::IPAddress::IPv4, row.framing);
        MessageLog log;
        endpoint.mMessageEvent.SetEventQueue(nullptr);
        endpoint.mMessageEvent.AddHandler(MessageHandler(&log, &MessageLog::OnMessage));
        Poco::FIFOBuffer fifo(v::TCPServerSocket::kBufferSize, false);
        const std::string bytes = FromHex(wire);
        fifo.write(bytes.data(), bytes.size());
        endpoint.OnReceiveEvent(fifo, Poco::Net::SocketAddress());
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{kA, kBlob}));
    }
}

class OSCTCPServerSocketTest : public NetTest {};

// The first client leaves a frame unfinished and the second sends a whole one. If the six bytes of
// the length-prefixed half stayed, the 16 announced bytes would swallow the second frame and
// nothing would arrive. With SLIP the next END would close the two-byte rest as a frame and log a
// refusal, which the last check rules out.
TEST_F(OSCTCPServerSocketTest, HalfFrameOfAnEndedClientDoesNotReachTheNext)
{
    using F = v::OSCStreamFraming;
    const struct {
        int framing;
        std::string half, whole;
    } rows[] = {
        {F::LENGTH_PREFIX, "000000102f61", "00000008" + kB},
        {F::SLIP, "c02f61", "c0" + kB + "c0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.framing);
        Capture().Clear();
        v::OSCTCPServerSocket server(0, Poco::Net::IPAddress::IPv6, row.framing);
        MessageLog log;
        server.mMessageEvent.AddHandler(MessageHandler(&log, &MessageLog::OnMessage));
        // Waits for the script to end, so both clients are through before the queue is drained.
        // The handler has no queue of its own set, so its events wait until WaitFor dispatches
        // them.
        PythonPeer(R"(
import socket, sys, time
port = int(sys.argv[1])
a = socket.create_connection(('127.0.0.1', port))
a.sendall(bytes.fromhex(sys.argv[2]))
a.close()
b = socket.create_connection(('127.0.0.1', port))
b.sendall(bytes.fromhex(sys.argv[3]))
time.sleep(0.2)
b.close()
)",
                   {std::to_string(server.GetSocket()->GetServerSocket()->address().port()), row.half, row.whole})
            .Wait();
        ASSERT_TRUE(WaitFor([&] { return !log.Messages().empty(); }));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kB});
        EXPECT_FALSE(Capture().Contains("v::OSCTCPSocket::OnReceiveEvent"));
    }
}

// The other tests compare the endpoint with bytes written here or sent by its own client; this one
// takes them from the oscsend program, which must be installed. The integer message is 2f610000,
// 2c690000 and 00000001.
TEST_F(OSCTCPServerSocketTest, LengthPrefixMatchesAnIndependentSender)
{
    v::OSCTCPServerSocket server(0, Poco::Net::IPAddress::IPv4, v::OSCStreamFraming::LENGTH_PREFIX);
    MessageLog log;
    server.mMessageEvent.AddHandler(MessageHandler(&log, &MessageLog::OnMessage));
    const std::string url = "osc.tcp://127.0.0.1:" + std::to_string(server.GetSocket()->GetServerSocket()->address().port());
    ASSERT_EQ(Poco::Process::launch("oscsend", {url, "/a", "i", "1"}).wait(), 0);
    ASSERT_TRUE(WaitFor([&] { return !log.Messages().empty(); }));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"2f6100002c69000000000001"});
}

TEST_F(OSCTCPServerSocketTest, FrameLargerThanTheBufferEndsTheConnection)
{
    Capture().Clear();
    v::OSCTCPServerSocket server(0, Poco::Net::IPAddress::IPv4, v::OSCStreamFraming::LENGTH_PREFIX);
    // Needs no lock: the event goes through the fixture's queue, so the count changes on the test
    // thread inside WaitFor.
    struct Counter {
        bool OnEvent(void*, v::VoidEventArg&)
        {
            ++mCount;
            return true;
        }
        int mCount = 0;
    } disconnects;
    server.mDisconnectEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&disconnects, &Counter::OnEvent));
    // The prefix 00010000 announces 65536 bytes but just eight follow, so the server has to decide
    // from the prefix alone. Closing with unread data can reach the client as a reset, so the
    // script accepts that as an end too.
    PythonPeer client(R"(
import socket, sys
c = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
c.sendall(bytes.fromhex('00010000') + b'\0' * 8)
try:
    while c.recv(4096):
        pass
except ConnectionResetError:
    pass
print('closed')
)",
                      {std::to_string(server.GetSocket()->GetServerSocket()->address().port())});
    EXPECT_EQ(client.ReadLine(), "closed");
    ASSERT_TRUE(WaitFor([&] { return disconnects.mCount == 1; }));
    EXPECT_TRUE(Capture().Contains("frame of 65536 bytes exceeds the receive buffer"));
}

} // namespace
