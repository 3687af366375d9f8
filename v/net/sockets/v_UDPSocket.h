#pragma once

#include "v/core/events/v_Event.h"
#include "v/net/sockets/v_NetworkEvents.h"

#include <Poco/Buffer.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace v {

// One received datagram; immutable, shared by reference count between the queue and the handlers.
class UDPReceivedPacket {
public:
    UDPReceivedPacket(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender);

    Poco::Buffer<char> mData;
    Poco::Net::SocketAddress mSender;
    Poco::Timestamp mTime;
};

// Datagram endpoint with its own receive thread. Sends may come from any thread; mReceiveEvent is
// deferred to the main thread unless its user makes it direct (then it fires on the receive thread).
// Never throws: a socket that cannot be opened or bound is inert and GetSocket returns null.
class UDPSocket : public Poco::Runnable {
public:
    explicit UDPSocket(const Poco::Net::SocketAddress& address);
    UDPSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family);
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;
    // Joins the receive thread: never from a handler running on it.
    ~UDPSocket() override;

    void SendTo(const Poco::Net::SocketAddress& address, const void* data, int size);
    void SendToHost(const std::string& host, int port, const void* data, int size);

    // Only for reading the bound address.
    Poco::Net::MulticastSocket* GetSocket() const { return mSocket.get(); }
    uint64_t GetDroppedCount() const { return mLimit.GetDroppedCount(); }

    void run() override;

    Event<Poco::SharedPtr<UDPReceivedPacket>> mReceiveEvent;

private:
    void Open(const Poco::Net::SocketAddress& address);

    Poco::Logger& mLogger;
    Poco::Mutex mSocketMutex;
    std::unique_ptr<Poco::Thread> mThread;
    std::unique_ptr<Poco::Net::MulticastSocket> mSocket;
    Poco::Net::IPAddress::Family mFamily;
    std::atomic<bool> mStopping{false};
    DeliveryLimit mLimit;
};

} // namespace v
