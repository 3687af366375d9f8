#pragma once

#include "v/core/events/v_Event.h"
#include "v/net/sockets/v_NetworkEvents.h"
#include "v/net/sockets/v_UDPSocket.h"

#include <Poco/Buffer.h>
#include <Poco/Logger.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timestamp.h>

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace v {

// oscpack's size checks of any packet or bundle element; throws osc::MalformedPacketException.
void CheckOSCPacketSize(std::size_t size);
// Checks a bundle's header, the sizes of its elements and the depth of the bundles inside it, as oscpack
// walks them without checking; the messages are checked when they are parsed. Throws osc::Exception.
void CheckOSCBundle(const char* data, std::size_t size);

// One received OSC message. mMessage points into mData, so the object is never copied or moved: it is
// built once and shared by pointer. Construction checks and parses, throwing osc::Exception on bad bytes.
class OSCReceivedMessage {
public:
    OSCReceivedMessage(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender);
    explicit OSCReceivedMessage(const Poco::SharedPtr<UDPReceivedPacket>& packet);
    OSCReceivedMessage(const OSCReceivedMessage&) = delete;
    OSCReceivedMessage& operator=(const OSCReceivedMessage&) = delete;

    Poco::Buffer<char> mData;
    Poco::Net::SocketAddress mSender;
    Poco::Timestamp mTime;
    osc::ReceivedMessage mMessage;
};

// Owned bytes with an oscpack stream over them; each writer owns its buffer.
class OSCOutputBuffer {
public:
    explicit OSCOutputBuffer(std::size_t capacity);
    OSCOutputBuffer(const OSCOutputBuffer&) = delete;
    OSCOutputBuffer& operator=(const OSCOutputBuffer&) = delete;

    Poco::Buffer<char> mData;
    osc::OutboundPacketStream mStream;
};

// Common base of the OSC endpoints: the message event (deferred to the main thread) and bundle walking.
class OSCSocket {
public:
    // Bundles nested deeper than this are refused.
    static constexpr int kMaxBundleDepth = 32;

    OSCSocket();
    OSCSocket(const OSCSocket&) = delete;
    OSCSocket& operator=(const OSCSocket&) = delete;

    // Delivers every message of the bundle at once, depth first, in element order; a bad element
    // ends the walk with an osc::Exception after the earlier ones were delivered.
    virtual void ProcessBundle(const osc::ReceivedBundle& bundle, const Poco::Net::SocketAddress& sender);

    uint64_t GetDroppedCount() const { return mLimit.GetDroppedCount(); }
    // Packets and frames refused as malformed; each is logged and dropped.
    uint64_t GetRefusedCount() const { return mRefused.load(); }

    Event<Poco::SharedPtr<OSCReceivedMessage>> mMessageEvent;

protected:
    ~OSCSocket() = default;

    // Checks one packet and delivers it as a message or a bundle; throws osc::Exception.
    void ProcessPacket(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender);
    void DeliverMessage(Poco::SharedPtr<OSCReceivedMessage> message);
    // Counts a refused packet and logs why, on logger "v" at information level.
    void Refuse(const char* where, const std::string& what);

private:
    int mBundleDepth = 0; // receive thread only
    DeliveryLimit mLimit;
    std::atomic<uint64_t> mRefused{0};
};

// OSC over UDP: one packet per datagram, parsed on the socket's receive thread.
class OSCUDPSocket final : public OSCSocket {
public:
    OSCUDPSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family);
    ~OSCUDPSocket();

    bool OnReceiveEvent(void* sender, Poco::SharedPtr<UDPReceivedPacket>& packet);

    void SendTo(const Poco::Net::SocketAddress& address, const OSCOutputBuffer& buffer);
    void SendToHost(const std::string& host, int port, const OSCOutputBuffer& buffer);

    UDPSocket* GetSocket() const { return mSocket.get(); }

private:
    std::unique_ptr<UDPSocket> mSocket;
};

} // namespace v
