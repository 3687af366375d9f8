// Which OSC packets reach the message event, and which are refused, when every string must end where the
// parser ends it: the same packets as datagrams through the UDP handler and as frames of a TCP stream.
#include "tests/support/OSCBytes.h"
#include "tests/v/net/NetTestSupport.h"

#include "v/net/osc/v_OSC.h"
#include "v/net/osc/v_OSCTCP.h"

#include <Poco/Net/DatagramSocket.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace osc_check {

using namespace nettest;
using namespace zt_osc_bytes;

// A message's address and arguments as the parser gives them; strings and blobs as their bytes.
std::string Describe(const v::OSCReceivedMessage& message)
{
    std::string text = message.mMessage.AddressPattern();
    for (auto it = message.mMessage.ArgumentsBegin(); it != message.mMessage.ArgumentsEnd(); ++it) {
        text += std::string(" ") + it->TypeTag();
        if (it->IsString())
            text += "(" + std::string(it->AsStringUnchecked()) + ")";
        else if (it->IsInt32())
            text += "(" + std::to_string(it->AsInt32Unchecked()) + ")";
        else if (it->IsBlob()) {
            const void* data = nullptr;
            osc::osc_bundle_element_size_t size = 0;
            it->AsBlobUnchecked(data, size);
            text += "(" + ToHex(std::string(static_cast<const char*>(data), static_cast<size_t>(size))) + ")";
        }
    }
    return text;
}

struct Delivered {
    bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>& message)
    {
        mMessages.push_back(Describe(*message));
        return false;
    }
    std::vector<std::string> mMessages;
};

using DeliveredHandler = v::EventHandler<Delivered, Poco::SharedPtr<v::OSCReceivedMessage>>;

const std::string kJump = JumpingDatagram();

struct CheckRow {
    const char* name;
    std::string packet;
    std::vector<std::string> delivered;
    std::string refused; // the logged reason, empty when nothing is refused
};

const std::vector<CheckRow>& Rows()
{
    const std::string padding = "string padding is not zero";
    static const std::vector<CheckRow> rows = {
        {"zero padding", Str("/a") + Str(",s") + Str("hi"), {"/a s(hi)"}, ""},
        {"strings ending on a four-byte boundary", Str("/abc") + Str(",sb") + Str("abcd") + Word(2) + Word(0x01020000),
         {"/abc s(abcd) b(0102)"}, ""},
        {"empty blob at the very end of 12 bytes", Str("/") + Str(",b") + Word(0), {"/ b()"}, ""},
        {"non-zero address padding", std::string("/a\0X", 4) + Str(","), {}, padding},
        {"non-zero type tag padding", Str("/a") + std::string(",i\0X", 4) + Word(7), {}, padding},
        {"non-zero string argument padding", Str("/a") + Str(",s") + std::string("x\0Y\0", 4), {}, padding},
        {"the 32-byte datagram", kJump, {}, padding},
        // The parser would take its blob size from past the end.
        {"blob at the very end of 12 bytes", Str("/") + std::string(",b\0X", 4) + Word(0), {}, padding},
        {"blob longer than the message", Str("/") + Str(",b") + Word(4), {}, "arguments exceed message size"},
        {"nested bundles of good messages", Bundle({Str("/a") + Str(",i") + Word(1), Bundle({Str("/b") + Str(",")})}),
         {"/a i(1)", "/b"}, ""},
        // Elements before the bad one are delivered, the rest of the bundle goes.
        {"bad message in a nested bundle",
         Bundle({Str("/a") + Str(","), Bundle({Str("/b") + Str(","), kJump}), Str("/c")}), {"/a", "/b"}, padding},
    };
    return rows;
}

class OSCPacketCheck : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // Refusals are logged at information priority.
        v::GetLogger("v").setLevel("information");
        Capture().Clear();
    }
    // Whether the last refusal logged by the endpoint gave the reason.
    static bool Logged(const std::string& where, const std::string& reason)
    {
        return Capture().Mentions(where + ": Exception: '" + reason + "'");
    }
};

TEST_F(OSCPacketCheck, DatagramsWhoseStringsTheParserWouldReadOtherwiseAreRefused)
{
    // Inert (its port is held): nothing from the network gets in, the test hands the datagrams over itself.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("127.0.0.1", 0), false);
    v::OSCUDPSocket socket(holder.address().port(), Poco::Net::IPAddress::IPv4);
    ASSERT_EQ(socket.GetSocket()->GetSocket(), nullptr);
    Delivered delivered;
    socket.mMessageEvent.SetEventQueue(nullptr);
    socket.mMessageEvent.AddHandler(DeliveredHandler(&delivered, &Delivered::OnMessage));
    for (const CheckRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        delivered.mMessages.clear();
        Capture().Clear();
        const uint64_t refusedBefore = socket.GetRefusedCount();
        Poco::SharedPtr<v::UDPReceivedPacket> packet(new v::UDPReceivedPacket(
            row.packet.data(), row.packet.size(), Poco::Net::SocketAddress("127.0.0.1", 9000)));
        EXPECT_TRUE(socket.OnReceiveEvent(nullptr, packet));
        EXPECT_EQ(delivered.mMessages, row.delivered);
        EXPECT_EQ(socket.GetRefusedCount() - refusedBefore, row.refused.empty() ? 0u : 1u);
        if (!row.refused.empty()) {
            EXPECT_TRUE(Logged("v::OSCUDPSocket::OnReceiveEvent", row.refused));
        }
    }
}

TEST_F(OSCPacketCheck, StreamFramesAreCheckedAlikeAndTheStreamGoesOn)
{
    const std::string next = Str("/z") + Str(",");
    for (const int framing : {v::OSCStreamFraming::LENGTH_PREFIX, v::OSCStreamFraming::SLIP}) {
        v::OSCTCPServerSocket endpoint(0, Poco::Net::IPAddress::IPv4, framing);
        Delivered delivered;
        endpoint.mMessageEvent.SetEventQueue(nullptr);
        endpoint.mMessageEvent.AddHandler(DeliveredHandler(&delivered, &Delivered::OnMessage));
        for (const CheckRow& row : Rows()) {
            SCOPED_TRACE(std::string(row.name) + (framing == v::OSCStreamFraming::SLIP ? ", SLIP" : ", length prefix"));
            delivered.mMessages.clear();
            Capture().Clear();
            const uint64_t refusedBefore = endpoint.GetRefusedCount();
            std::string stream;
            for (const std::string& packet : {row.packet, next}) {
                if (framing == v::OSCStreamFraming::SLIP) {
                    // None of the rows holds an END or ESC byte.
                    ASSERT_EQ(packet.find_first_of("\xC0\xDB"), std::string::npos);
                    stream += "\xC0" + packet + "\xC0";
                } else {
                    stream += Word(static_cast<uint32_t>(packet.size())) + packet;
                }
            }
            Poco::FIFOBuffer fifo(v::TCPServerSocket::kBufferSize, false);
            fifo.write(stream.data(), stream.size());
            endpoint.OnReceiveEvent(fifo, Poco::Net::SocketAddress("127.0.0.1", 9000));
            std::vector<std::string> expected = row.delivered;
            expected.push_back("/z");
            EXPECT_EQ(delivered.mMessages, expected);
            EXPECT_EQ(endpoint.GetRefusedCount() - refusedBefore, row.refused.empty() ? 0u : 1u);
            if (!row.refused.empty()) {
                EXPECT_TRUE(Logged("v::OSCTCPSocket::OnReceiveEvent", row.refused));
            }
            EXPECT_EQ(fifo.used(), 0u);
        }
    }
}

} // namespace osc_check
