#pragma once

#include "v/core/events/v_Event.h"
#include "v/net/sockets/v_NetworkEvents.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <memory>

namespace v {

// Listening stream endpoint serving one client at a time: one thread accepts, receives into a fixed
// 64 KiB FIFO and fires the events; later clients wait in the backlog. Nothing throws to the caller:
// a port that cannot be bound leaves an inert object (GetServerSocket null).
class TCPServerSocket : public Poco::Runnable {
public:
    static constexpr std::size_t kBufferSize = 65536;

    // With start false the thread waits for Start, so that an owner can make the events direct and add
    // its handlers before the first client is served; clients wait in the backlog meanwhile.
    TCPServerSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family, bool start = true);
    TCPServerSocket(const TCPServerSocket&) = delete;
    TCPServerSocket& operator=(const TCPServerSocket&) = delete;
    // Joins the server's thread: never from a handler running on it.
    ~TCPServerSocket() override;

    void Start();

    // To the client connected now; nothing between clients.
    void Send(const void* data, int size);

    Poco::FIFOBuffer& GetBuffer() { return mBuffer; }
    // The current client, null between clients. Safe in direct handlers on the server's thread only.
    Poco::Net::StreamSocket* GetClientSocket() { return mClient.get(); }
    // Only for reading the bound address.
    Poco::Net::ServerSocket* GetServerSocket() const { return mServer.get(); }

    void run() override;

    Event<Poco::Net::SocketAddress> mConnectEvent;
    Event<VoidEventArg> mDisconnectEvent;
    Event<VoidEventArg> mDataEvent;

private:
    void ServeClient(const Poco::Net::SocketAddress& clientAddress);

    Poco::Logger& mLogger;
    Poco::Mutex mSocketMutex;
    std::unique_ptr<Poco::Thread> mThread;
    std::unique_ptr<Poco::Net::ServerSocket> mServer;
    // Replaced and freed only under mSocketMutex, so a Send never sees a dying connection.
    std::unique_ptr<Poco::Net::StreamSocket> mClient;
    Poco::FIFOBuffer mBuffer;
    Poco::Net::IPAddress::Family mFamily;
    std::atomic<bool> mStopping{false};
    DeliveryLimit mLimit;
};

} // namespace v
