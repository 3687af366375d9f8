#include "app/ZTSingleInstance.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <sys/socket.h>

namespace {

Poco::Logger& Log()
{
    return v::GetLogger("zt.ZTSingleInstance");
}

} // namespace

uint16_t ZTSingleInstance::GetPort(const std::string& productName)
{
    return static_cast<uint16_t>(v::HashDJB2(productName.c_str()) % 55500u + 10035u);
}

ZTSingleInstance::ZTSingleInstance(Poco::Net::DatagramSocket socket)
    : mSocket(std::move(socket)), mBuffer(kMaxPathBytes + 1), mLogger(Log())
{
}

// Only datagrams from this machine may open files.
std::unique_ptr<ZTSingleInstance> ZTSingleInstance::Bind(uint16_t port)
{
    try {
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress::IPv4);
        socket.setReuseAddress(true);
        socket.setReusePort(true);
        socket.bind(Poco::Net::SocketAddress("127.0.0.1", port), true, true);
        socket.setBlocking(false);
        return std::unique_ptr<ZTSingleInstance>(new ZTSingleInstance(std::move(socket)));
    } catch (const Poco::Exception& e) {
        Log().error(Poco::format("Cannot bind the single-instance port %hu: %s", port, e.displayText()));
        return nullptr;
    }
}

uint16_t ZTSingleInstance::GetBoundPort() const
{
    return mSocket.address().port();
}

std::optional<std::string> ZTSingleInstance::Receive()
{
    if (!mSocket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ))
        return std::nullopt;
    Poco::Net::SocketAddress sender;
    int length = 0;
    try {
        // With MSG_TRUNC the answer is the datagram's own length, also when it did not fit.
        length = mSocket.receiveFrom(mBuffer.data(), static_cast<int>(mBuffer.size()), sender, MSG_TRUNC);
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
    if (length <= 0 || !sender.host().isLoopback())
        return std::nullopt;
    const size_t size = static_cast<size_t>(length);
    if (size > kMaxPathBytes) {
        mLogger.warning(Poco::format("Refused a forwarded path of %z bytes: at most %z are taken, and a path is never "
                                     "cut ('%s...')",
                                     size, kMaxPathBytes,
                                     v::EscapeControlChars(std::string(mBuffer.data(), kMaxPathBytes))));
        return std::nullopt;
    }
    std::string path(mBuffer.data(), size);
    mLogger.debug(Poco::format("Forwarded path: '%s'", v::EscapeControlChars(path)));
    return path;
}

std::string ZTSingleInstance::Forward(const std::string& path, uint16_t port)
{
    if (path.size() > kMaxPathBytes)
        return Poco::format("The path is %z bytes long, and the running instance takes a path of at most %z "
                            "bytes: it is not handed over.",
                            path.size(), kMaxPathBytes);
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress::IPv4);
    socket.sendTo(path.data(), static_cast<int>(path.size()), Poco::Net::SocketAddress("127.0.0.1", port));
    return {};
}
