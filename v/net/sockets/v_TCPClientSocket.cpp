#include "v/net/sockets/v_TCPClientSocket.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Timespan.h>

#include <netinet/in.h>

#include <exception>

namespace v {

Poco::Net::IPAddress ToIPv6Address(const Poco::Net::IPAddress& address)
{
    if (address.family() == Poco::Net::IPAddress::IPv6)
        return address;
    return Poco::Net::IPAddress("::FFFF:" + address.toString());
}

Poco::Net::SocketAddress ToIPv6Address(const Poco::Net::SocketAddress& address)
{
    if (address.family() == Poco::Net::IPAddress::IPv6)
        return address;
    return Poco::Net::SocketAddress(ToIPv6Address(address.host()), address.port());
}

TCPClientSocket::TCPClientSocket(Poco::Net::IPAddress::Family family)
    : mLogger(GetLogger("v.TCPClientSocket")), mBuffer(kBufferSize, false), mFamily(family), mLimit(mLogger)
{
    EventQueue* queue = GetNetworkEventQueue();
    mConnectEvent.SetEventQueue(queue);
    mDisconnectEvent.SetEventQueue(queue);
    mDataEvent.SetEventQueue(queue);
}

TCPClientSocket::~TCPClientSocket()
{
    Disconnect();
    JoinReceiveThread();
}

void TCPClientSocket::JoinReceiveThread()
{
    if (!mThread)
        return;
    if (Poco::Thread::current() == mThread.get())
        return;
    mThread->join();
    mThread.reset();
    mReceiveSocket.reset();
}

void TCPClientSocket::Connect(const Poco::Net::SocketAddress& address)
{
    Poco::Mutex::ScopedLock connectLock(mConnectMutex);
    Disconnect();
    if (mThread && Poco::Thread::current() == mThread.get()) {
        // The ending receive thread cannot wait for itself; the attempt fails like a refused one.
        mDisconnectEvent.Notify(this, VoidEventArg());
        return;
    }
    // The previous connection's thread must be gone before its FIFO and socket are reused.
    JoinReceiveThread();

    Poco::Mutex::ScopedLock lock(mSocketMutex);
    try {
        mSocket = std::make_unique<Poco::Net::StreamSocket>(mFamily);
        if (mFamily == Poco::Net::IPAddress::IPv6)
            mSocket->impl()->setOption(IPPROTO_IPV6, IPV6_V6ONLY, 0);
        Poco::Net::SocketAddress target = address;
        if (mFamily == Poco::Net::IPAddress::IPv6 && address.family() == Poco::Net::IPAddress::IPv4)
            target = ToIPv6Address(address);
        mSocket->connect(target, Poco::Timespan(1, 0));
        // Bytes of an unfinished frame from the last connection must not come before this one's.
        mBuffer.drain();
        mReceiveSocket = *mSocket;
        mConnectEvent.Notify(this, VoidEventArg());
        mThread = std::make_unique<Poco::Thread>("v.TCPClientSocket");
        mThread->start(*this);
    } catch (const Poco::Exception&) {
        mThread.reset();
        mReceiveSocket.reset();
        mSocket.reset();
        mDisconnectEvent.Notify(this, VoidEventArg());
    }
}

void TCPClientSocket::ConnectToHost(const std::string& host, int port)
{
    Poco::Net::SocketAddress address;
    try {
        if (port < 0 || port > 0xFFFF)
            throw Poco::InvalidArgumentException("port out of range");
        address = Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port));
    } catch (const Poco::Exception&) {
        mDisconnectEvent.Notify(this, VoidEventArg());
        return;
    }
    Connect(address);
}

void TCPClientSocket::Disconnect()
{
    Poco::Mutex::ScopedLock lock(mSocketMutex);
    if (!mSocket)
        return;
    try {
        mSocket->shutdown();
    } catch (const std::exception&) {
    }
    mSocket.reset();
    mDisconnectEvent.Notify(this, VoidEventArg());
}

void TCPClientSocket::Send(const void* data, int size)
{
    Poco::Mutex::ScopedLock lock(mSocketMutex);
    if (!mSocket || size <= 0 || !data)
        return;
    try {
        mSocket->sendBytes(data, size);
    } catch (const Poco::Exception&) {
        Disconnect();
    }
}

bool TCPClientSocket::IsConnected() const
{
    Poco::Mutex::ScopedLock lock(mSocketMutex);
    return mSocket != nullptr;
}

Poco::Net::SocketAddress TCPClientSocket::GetPeerAddress() const
{
    Poco::Mutex::ScopedLock lock(mSocketMutex);
    if (!mSocket)
        return {};
    try {
        return mSocket->peerAddress();
    } catch (const Poco::Exception&) {
        return {};
    }
}

void TCPClientSocket::run()
{
    // Set before the start and not touched by others until this thread has been joined.
    Poco::Net::StreamSocket& socket = *mReceiveSocket;
    try {
        for (;;) {
            // Reads nothing once the FIFO is full: 64 KiB nobody consumed end the connection.
            const int count = socket.receiveBytes(mBuffer);
            if (count <= 0)
                break;
            if (mDataEvent.IsEnabled())
                mLimit.Notify(mDataEvent, this, VoidEventArg());
        }
    } catch (const Poco::Exception&) {
    }
    Disconnect();
    // Nobody else holds this connection now, so the descriptor can go without racing a shutdown.
    try {
        socket.close();
    } catch (const std::exception&) {
    }
}

} // namespace v
