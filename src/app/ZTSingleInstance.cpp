#include "app/ZTSingleInstance.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <array>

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
    mListener = std::thread([this] { Listen(); });
}

ZTSingleInstance::~ZTSingleInstance()
{
    mStop = true;
    mListener.join();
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

void ZTSingleInstance::Listen()
{
    while (!mStop) {
        try {
            // A short wait: the destructor waits for this loop to see the stop.
            if (!mSocket.poll(Poco::Timespan(100 * 1000), Poco::Net::Socket::SELECT_READ))
                continue;
            Poco::Net::SocketAddress sender;
            // With MSG_TRUNC the answer is the datagram's own length, also when it did not fit.
            const int length = mSocket.receiveFrom(mBuffer.data(), static_cast<int>(mBuffer.size()), sender, MSG_TRUNC);
            if (length < 0 || !sender.host().isLoopback())
                continue;
            const std::string answer = Take(static_cast<size_t>(length));
            mSocket.sendTo(answer.data(), static_cast<int>(answer.size()), sender);
        } catch (const Poco::Exception& e) {
            mLogger.debug("Single-instance socket: " + e.displayText());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

std::string ZTSingleInstance::Take(size_t size)
{
    if (size == 0)
        return "An empty path names no file.";
    if (size > kMaxPathBytes) {
        mLogger.warning(Poco::format("Refused a forwarded path of %z bytes: at most %z are taken, and a path is never "
                                     "cut ('%s...')",
                                     size, kMaxPathBytes,
                                     v::EscapeControlChars(std::string(mBuffer.data(), kMaxPathBytes))));
        return Poco::format("The path is %z bytes long, and the running instance takes a path of at most %z bytes.",
                            size, kMaxPathBytes);
    }
    std::string path(mBuffer.data(), size);
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mWaiting.size() >= kMaxWaitingPaths) {
        ++mRefused;
        mLogger.warning(Poco::format("Refused the forwarded path '%s': %z paths wait for the program already (%Lu "
                                     "refused so far)",
                                     v::EscapeControlChars(path), mWaiting.size(),
                                     static_cast<Poco::UInt64>(mRefused)));
        return Poco::format("The running instance has %z paths waiting already and did not take this one.",
                            mWaiting.size());
    }
    mLogger.debug(Poco::format("Forwarded path: '%s'", v::EscapeControlChars(path)));
    mWaiting.push_back(std::move(path));
    return kTaken;
}

std::optional<std::string> ZTSingleInstance::Receive()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mWaiting.empty())
        return std::nullopt;
    std::string path = std::move(mWaiting.front());
    mWaiting.pop_front();
    return path;
}

std::string ZTSingleInstance::Forward(const std::string& path, uint16_t port, std::chrono::milliseconds timeout)
{
    if (path.size() > kMaxPathBytes)
        return Poco::format("The path is %z bytes long, and the running instance takes a path of at most %z "
                            "bytes: it is not handed over.",
                            path.size(), kMaxPathBytes);
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Net::SocketAddress instance("127.0.0.1", port);
    socket.sendTo(path.data(), static_cast<int>(path.size()), instance);
    std::array<char, 512> answer{};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        if (!socket.poll(Poco::Timespan(left.count()), Poco::Net::Socket::SELECT_READ))
            continue;
        Poco::Net::SocketAddress sender;
        const int length = socket.receiveFrom(answer.data(), static_cast<int>(answer.size()), sender);
        if (length < 0 || sender != instance)
            continue;
        const std::string text(answer.data(), static_cast<size_t>(length));
        return text == kTaken ? std::string() : text;
    }
    return Poco::format("Nothing answered on port %hu within %Ld ms, so no running instance opens '%s'.", port,
                        static_cast<Poco::Int64>(timeout.count()), v::EscapeControlChars(path));
}
