#include "v/net/sockets/v_TCPServerSocket.h"

#include "v/core/logging/v_Log.h"

#include <exception>

namespace v {

namespace {
constexpr int kBacklog = 64;
} // namespace

TCPServerSocket::TCPServerSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family, bool start)
    : mLogger(GetLogger("v.TCPServerSocket")), mBuffer(kBufferSize, false), mFamily(family), mLimit(mLogger)
{
    EventQueue* queue = GetNetworkEventQueue();
    mConnectEvent.SetEventQueue(queue);
    mDisconnectEvent.SetEventQueue(queue);
    mDataEvent.SetEventQueue(queue);
    try {
        if (family == Poco::Net::IPAddress::IPv4) {
            mServer = std::make_unique<Poco::Net::ServerSocket>();
            // Address reuse without port reuse: a second server on a busy port fails instead of sharing it.
            mServer->bind(Poco::Net::SocketAddress(Poco::Net::IPAddress::wildcard(family), port), true, false);
        } else if (family == Poco::Net::IPAddress::IPv6) {
            mServer = std::make_unique<Poco::Net::ServerSocket>();
            mServer->bind6(Poco::Net::SocketAddress(Poco::Net::IPAddress::wildcard(family), port), true, false, false);
        } else {
            return;
        }
        // Listening before the thread starts: a client that connects right after construction is not refused.
        mServer->listen(kBacklog);
    } catch (const Poco::Exception&) {
        mServer.reset();
    }
    if (start)
        Start();
}

void TCPServerSocket::Start()
{
    if (!mServer || mThread)
        return;
    try {
        mThread = std::make_unique<Poco::Thread>("v.TCPServerSocket");
        mThread->start(*this);
    } catch (const Poco::Exception&) {
        mThread.reset();
    }
}

TCPServerSocket::~TCPServerSocket()
{
    {
        Poco::Mutex::ScopedLock lock(mSocketMutex);
        mStopping.store(true);
        // Wake the thread wherever it waits; the sockets stay valid until it has ended.
        if (mServer) {
            try {
                mServer->impl()->shutdown();
            } catch (const std::exception&) {
            }
        }
        if (mClient) {
            try {
                mClient->shutdownReceive();
            } catch (const std::exception&) {
            }
        }
    }
    if (mThread) {
        mThread->join();
        mThread.reset();
    }
    if (mServer) {
        try {
            mServer->close();
        } catch (const std::exception&) {
        }
        mServer.reset();
    }
}

void TCPServerSocket::Send(const void* data, int size)
{
    Poco::Mutex::ScopedLock lock(mSocketMutex);
    if (!mClient || size <= 0 || !data)
        return;
    try {
        mClient->sendBytes(data, size);
    } catch (const Poco::Exception&) {
    }
}

void TCPServerSocket::run()
{
    while (!mStopping.load()) {
        Poco::Net::SocketAddress clientAddress;
        Poco::Net::StreamSocket accepted;
        try {
            accepted = mServer->acceptConnection(clientAddress);
        } catch (const Poco::Exception&) {
            return;
        }
        {
            Poco::Mutex::ScopedLock lock(mSocketMutex);
            if (mStopping.load())
                return;
            mClient = std::make_unique<Poco::Net::StreamSocket>(accepted);
        }
        ServeClient(clientAddress);
        {
            Poco::Mutex::ScopedLock lock(mSocketMutex);
            try {
                mClient->close();
            } catch (const std::exception&) {
            }
            mClient.reset();
        }
        mDisconnectEvent.Notify(this, VoidEventArg());
    }
}

void TCPServerSocket::ServeClient(const Poco::Net::SocketAddress& clientAddress)
{
    // What an earlier client left unconsumed must not come before this one's bytes.
    mBuffer.drain();
    mConnectEvent.Notify(this, clientAddress);
    try {
        for (;;) {
            // Reads nothing once the FIFO is full: 64 KiB nobody consumed end the connection.
            const int count = mClient->receiveBytes(mBuffer);
            if (count <= 0)
                break;
            if (mDataEvent.IsEnabled())
                mLimit.Notify(mDataEvent, this, VoidEventArg());
        }
    } catch (const Poco::Exception&) {
    }
}

} // namespace v
