#pragma once

#include "v/core/events/v_Event.h"
#include "v/net/sockets/v_NetworkEvents.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <memory>
#include <optional>
#include <string>

namespace v {

// IPv6 addresses unchanged; IPv4 ones in their IPv4-mapped IPv6 form (port kept).
Poco::Net::IPAddress ToIPv6Address(const Poco::Net::IPAddress& address);
Poco::Net::SocketAddress ToIPv6Address(const Poco::Net::SocketAddress& address);

// Outgoing stream connection with a receive thread that appends to a fixed 64 KiB FIFO. Nothing here
// drains the FIFO: its consumer is a direct mDataEvent handler, which runs on the receive thread between
// two receives. Connect, Disconnect and Send may come from any thread; nothing throws to the caller.
class TCPClientSocket : public Poco::Runnable {
public:
    static constexpr std::size_t kBufferSize = 65536;

    explicit TCPClientSocket(Poco::Net::IPAddress::Family family);
    TCPClientSocket(const TCPClientSocket&) = delete;
    TCPClientSocket& operator=(const TCPClientSocket&) = delete;
    // Disconnects and joins the receive thread: never from a handler running on it.
    ~TCPClientSocket() override;

    void Connect(const Poco::Net::SocketAddress& address);
    void ConnectToHost(const std::string& host, int port);
    void Disconnect();
    void Send(const void* data, int size);

    bool IsConnected() const;
    // An empty address when not connected.
    Poco::Net::SocketAddress GetPeerAddress() const;
    Poco::FIFOBuffer& GetBuffer() { return mBuffer; }

    void run() override;

    Event<VoidEventArg> mConnectEvent;
    Event<VoidEventArg> mDisconnectEvent;
    Event<VoidEventArg> mDataEvent;

private:
    void JoinReceiveThread();

    Poco::Logger& mLogger;
    Poco::Mutex mConnectMutex;
    mutable Poco::Mutex mSocketMutex;
    std::unique_ptr<Poco::Thread> mThread;
    std::unique_ptr<Poco::Net::StreamSocket> mSocket;
    // The receive thread's own reference to its connection: Disconnect only shuts the connection down
    // and lets go of mSocket, and the descriptor is closed when the thread lets go as well.
    std::optional<Poco::Net::StreamSocket> mReceiveSocket;
    Poco::FIFOBuffer mBuffer;
    Poco::Net::IPAddress::Family mFamily;
    DeliveryLimit mLimit;
};

} // namespace v
