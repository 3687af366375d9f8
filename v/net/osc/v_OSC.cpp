#include "v/net/osc/v_OSC.h"

#include "v/core/logging/v_Log.h"

#include <Poco/ByteOrder.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cstdint>
#include <cstring>
#include <exception>

namespace v {

namespace {

constexpr std::size_t kMaxPacketSize = 0x7FFFFFFC;
constexpr std::size_t kBundleHeaderSize = 16; // "#bundle\0" and the time tag

void CheckPacketSize(std::size_t size)
{
    if (size > kMaxPacketSize)
        throw osc::MalformedPacketException("invalid packet size");
    if (size == 0)
        throw osc::MalformedPacketException("zero length elements not permitted");
    if (size % 4 != 0)
        throw osc::MalformedPacketException("element size must be multiple of four");
}

bool IsBundle(const char* data, std::size_t size)
{
    return size > 0 && data[0] == '#';
}

// The parser walks element sizes without checking their sign (a negative size never advances), so every
// size of a bundle and of the bundles inside it is checked here first, and so is the nesting depth.
void CheckBundle(const char* data, std::size_t size, int depth)
{
    if (depth > OSCSocket::kMaxBundleDepth)
        throw osc::MalformedBundleException("bundles nested too deep");
    if (size < kBundleHeaderSize || std::memcmp(data, "#bundle", 8) != 0)
        throw osc::MalformedBundleException("bad bundle header");
    std::size_t offset = kBundleHeaderSize;
    while (offset < size) {
        if (size - offset < 4)
            throw osc::MalformedBundleException("packet too short for elementSize");
        uint32_t raw;
        std::memcpy(&raw, data + offset, 4);
        const uint32_t elementSize = Poco::ByteOrder::fromNetwork(raw);
        offset += 4;
        if (elementSize > size - offset)
            throw osc::MalformedBundleException("packet too short for bundle element");
        CheckPacketSize(elementSize);
        if (IsBundle(data + offset, elementSize))
            CheckBundle(data + offset, elementSize, depth + 1);
        offset += elementSize;
    }
}

// Offset just past the NUL-terminated string at offset, padded to four bytes.
std::size_t SkipPaddedString(const char* data, std::size_t size, std::size_t offset, const char* error)
{
    const void* nul = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
    if (!nul)
        throw osc::MalformedMessageException(error);
    const std::size_t end = ((static_cast<const char*>(nul) - data) + 4) & ~std::size_t(3);
    if (end > size)
        throw osc::MalformedMessageException(error);
    return end;
}

// The parser trusts argument sizes (a huge blob size wraps its pointer and reads anywhere), so every
// argument is checked against the message's size first.
void CheckMessage(const char* data, std::size_t size)
{
    std::size_t offset = SkipPaddedString(data, size, 0, "unterminated address pattern");
    if (offset == size)
        return; // no type tags: no arguments
    if (data[offset] != ',')
        throw osc::MalformedMessageException("type tags must start with ','");
    const char* tag = data + offset + 1;
    offset = SkipPaddedString(data, size, offset, "unterminated type tags");
    for (; *tag; ++tag) {
        std::size_t need = 0;
        switch (*tag) {
        case 'T': case 'F': case 'N': case 'I': case '[': case ']':
            continue;
        case 'i': case 'f': case 'c': case 'r': case 'm':
            need = 4;
            break;
        case 'h': case 't': case 'd':
            need = 8;
            break;
        case 's': case 'S':
            offset = SkipPaddedString(data, size, offset, "unterminated string argument");
            continue;
        case 'b': {
            if (size - offset < 4)
                throw osc::MalformedMessageException("arguments exceed message size");
            uint32_t raw;
            std::memcpy(&raw, data + offset, 4);
            const uint64_t padded = (uint64_t(Poco::ByteOrder::fromNetwork(raw)) + 3) & ~uint64_t(3);
            if (padded > size - offset - 4)
                throw osc::MalformedMessageException("arguments exceed message size");
            offset += 4 + static_cast<std::size_t>(padded);
            continue;
        }
        default:
            throw osc::MalformedMessageException("unknown type tag");
        }
        if (need > size - offset)
            throw osc::MalformedMessageException("arguments exceed message size");
        offset += need;
    }
}

osc::ReceivedPacket CheckedPacket(const char* data, std::size_t size)
{
    CheckPacketSize(size);
    CheckMessage(data, size);
    return osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size));
}

} // namespace

OSCReceivedMessage::OSCReceivedMessage(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender)
    : mData(data, size), mSender(sender), mMessage(CheckedPacket(mData.begin(), mData.size()))
{
}

OSCReceivedMessage::OSCReceivedMessage(const Poco::SharedPtr<UDPReceivedPacket>& packet)
    : mData(packet.get() ? packet->mData.begin() : nullptr, packet.get() ? packet->mData.size() : 0),
      mSender(packet.get() ? packet->mSender : Poco::Net::SocketAddress()),
      mTime(packet.get() ? packet->mTime : Poco::Timestamp()),
      mMessage(packet.get() ? CheckedPacket(mData.begin(), mData.size())
                            : throw Poco::NullPointerException("OSCReceivedMessage: no packet"))
{
}

OSCOutputBuffer::OSCOutputBuffer(std::size_t capacity) : mData(capacity), mStream(mData.begin(), capacity) {}

OSCSocket::OSCSocket() : mLimit(GetLogger("v.OSCSocket"))
{
    mMessageEvent.SetEventQueue(GetNetworkEventQueue());
}

void OSCSocket::ProcessBundle(const osc::ReceivedBundle& bundle, const Poco::Net::SocketAddress& sender)
{
    struct DepthGuard {
        explicit DepthGuard(int& depth) : mDepth(++depth) {}
        ~DepthGuard() { --mDepth; }
        int& mDepth;
    } guard(mBundleDepth);
    if (mBundleDepth > kMaxBundleDepth)
        throw osc::MalformedBundleException("bundles nested too deep");

    for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
        if (it->IsBundle()) {
            ProcessBundle(osc::ReceivedBundle(*it), sender);
            continue;
        }
        const auto size = static_cast<std::size_t>(it->Size());
        DeliverMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(it->Contents(), size, sender)));
    }
}

void OSCSocket::ProcessPacket(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender)
{
    CheckPacketSize(size);
    if (IsBundle(data, size)) {
        CheckBundle(data, size, 1);
        ProcessBundle(osc::ReceivedBundle(osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size))),
                      sender);
        return;
    }
    DeliverMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(data, size, sender)));
}

void OSCSocket::DeliverMessage(Poco::SharedPtr<OSCReceivedMessage> message)
{
    mLimit.Notify(mMessageEvent, this, std::move(message));
}

void OSCSocket::LogException(const char* where, const std::string& what)
{
    Poco::Logger& logger = GetLogger("v");
    if (logger.information())
        logger.information(Poco::format("%s: Exception: '%s'", std::string(where), what));
}

OSCUDPSocket::OSCUDPSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family)
    : mSocket(std::make_unique<UDPSocket>(port, family))
{
    // Parsed on the receive thread; only the messages go through the queue.
    mSocket->mReceiveEvent.SetEventQueue(nullptr);
    mSocket->mReceiveEvent.AddHandler(EventHandler<OSCUDPSocket, Poco::SharedPtr<UDPReceivedPacket>>(
        this, &OSCUDPSocket::OnReceiveEvent));
}

OSCUDPSocket::~OSCUDPSocket()
{
    // Stops the receive thread before the message event goes.
    mSocket.reset();
}

bool OSCUDPSocket::OnReceiveEvent(void*, Poco::SharedPtr<UDPReceivedPacket>& packet)
{
    // Nobody listening: not even parsed.
    if (mMessageEvent.GetHandlerCount() == 0)
        return true;
    try {
        if (!packet)
            throw Poco::NullPointerException("no packet");
        const char* data = packet->mData.begin();
        const std::size_t size = packet->mData.size();
        CheckPacketSize(size);
        if (IsBundle(data, size))
            ProcessPacket(data, size, packet->mSender);
        else
            // The message keeps the datagram's receive time.
            DeliverMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(packet)));
    } catch (const osc::Exception& e) {
        LogException("v::OSCUDPSocket::OnReceiveEvent", e.what());
    } catch (const std::exception& e) {
        LogException("v::OSCUDPSocket::OnReceiveEvent", e.what());
    }
    return true;
}

void OSCUDPSocket::SendTo(const Poco::Net::SocketAddress& address, const OSCOutputBuffer& buffer)
{
    mSocket->SendTo(address, buffer.mStream.Data(), static_cast<int>(buffer.mStream.Size()));
}

void OSCUDPSocket::SendToHost(const std::string& host, int port, const OSCOutputBuffer& buffer)
{
    mSocket->SendToHost(host, port, buffer.mStream.Data(), static_cast<int>(buffer.mStream.Size()));
}

} // namespace v
