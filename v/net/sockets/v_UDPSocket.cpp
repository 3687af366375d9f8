#include "v/net/sockets/v_UDPSocket.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Net/NetException.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <exception>
#include <vector>

namespace v {

namespace {
// Any UDP payload fits whole.
constexpr int kReceiveBufferSize = 65536;
} // namespace

UDPReceivedPacket::UDPReceivedPacket(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender)
    : mData(data, size), mSender(sender)
{
}

UDPSocket::UDPSocket(const Poco::Net::SocketAddress& address)
    : mLogger(GetLogger("v.UDPSocket")), mFamily(address.family()), mLimit(mLogger)
{
    Open(address);
}

UDPSocket::UDPSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family)
    : mLogger(GetLogger("v.UDPSocket")), mFamily(family), mLimit(mLogger)
{
    Open(Poco::Net::SocketAddress(Poco::Net::IPAddress::wildcard(family), port));
}

void UDPSocket::Open(const Poco::Net::SocketAddress& address)
{
    mReceiveEvent.SetEventQueue(GetNetworkEventQueue());
    try {
        mSocket = std::make_unique<Poco::Net::MulticastSocket>(address.family());
        if (address.family() == Poco::Net::IPAddress::IPv6)
            mSocket->impl()->setOption(IPPROTO_IPV6, IPV6_V6ONLY, 0);
        mSocket->setBroadcast(true);
        // Port reuse on, address reuse off: a port held by a socket without reuse stays refused.
        mSocket->bind(address, false, true);
        mThread = std::make_unique<Poco::Thread>("v.UDPSocket");
        mThread->start(*this);
    } catch (const Poco::Exception&) {
        mThread.reset();
        mSocket.reset();
    }
}

UDPSocket::~UDPSocket()
{
    if (mSocket) {
        // Stop flag first: the shutdown makes every later receive return at once with nothing.
        mStopping.store(true);
        try {
            mSocket->impl()->shutdown();
        } catch (const std::exception&) {
            // An unconnected datagram socket reports "not connected"; the blocked receive is woken all the same.
        }
    }
    if (mThread) {
        mThread->join();
        mThread.reset();
    }
    if (mSocket) {
        try {
            mSocket->close();
        } catch (const std::exception&) {
        }
        mSocket.reset();
    }
}

void UDPSocket::SendTo(const Poco::Net::SocketAddress& address, const void* data, int size)
{
    Poco::Mutex::ScopedLock lock(mSocketMutex);
    if (!mSocket || size < 0 || (size > 0 && !data))
        return;
    try {
        mSocket->sendTo(data, size, address);
    } catch (const Poco::Exception&) {
        // A lost datagram is not reported.
    }
}

void UDPSocket::SendToHost(const std::string& host, int port, const void* data, int size)
{
    if (port < 0 || port > 0xFFFF)
        return;
    Poco::Net::SocketAddress address;
    try {
        address = Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port));
    } catch (const Poco::Exception&) {
        return;
    }
    SendTo(address, data, size);
}

void UDPSocket::run()
{
    if (!mSocket)
        return;
    // One buffer for the thread's life, never one per datagram.
    std::vector<char> buffer(kReceiveBufferSize);
    Poco::Net::MulticastSocket& socket = *mSocket;
    while (!mStopping.load()) {
        try {
            Poco::Net::SocketAddress sender;
            const int count = socket.receiveFrom(buffer.data(), kReceiveBufferSize, sender);
            if (mStopping.load() || count < 0)
                break;
            if (count == 0 || mReceiveEvent.GetHandlerCount() == 0)
                continue;
            Poco::SharedPtr<UDPReceivedPacket> packet(
                new UDPReceivedPacket(buffer.data(), static_cast<std::size_t>(count), sender));
            mLimit.Notify(mReceiveEvent, this, packet);
        } catch (const Poco::Net::ConnectionResetException&) {
            // An earlier datagram reported as refused; the socket is still good.
        } catch (const Poco::Exception&) {
            break;
        }
    }
}

} // namespace v
