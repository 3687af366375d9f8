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

uint32_t ReadUInt32(const char* data)
{
    uint32_t raw;
    std::memcpy(&raw, data, 4);
    return Poco::ByteOrder::fromNetwork(raw);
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
        const uint32_t elementSize = ReadUInt32(data + offset);
        offset += 4;
        if (elementSize > size - offset)
            throw osc::MalformedBundleException("packet too short for bundle element");
        CheckOSCPacketSize(elementSize);
        if (IsBundle(data + offset, elementSize))
            CheckBundle(data + offset, elementSize, depth + 1);
        offset += elementSize;
    }
}

// Offset just past the string at offset. oscpack ends a string at the first four-byte group whose last
// byte is zero, whatever comes before it; OSC asks for zero bytes after the first NUL up to that group's
// end. Only with that padding do both readings agree on where the string ends, and so on where every later
// argument lies, so anything else is refused.
std::size_t SkipString(const char* data, std::size_t size, std::size_t offset, const char* unterminated)
{
    const void* nul = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
    if (!nul)
        throw osc::MalformedMessageException(unterminated);
    const std::size_t first = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    const std::size_t end = (first + 4) & ~std::size_t(3);
    if (end > size)
        throw osc::MalformedMessageException(unterminated);
    for (std::size_t i = first + 1; i < end; ++i)
        if (data[i] != 0)
            throw osc::MalformedMessageException("string padding is not zero");
    return end;
}

// The parser trusts what it reads (a blob size is never checked against the message, and a blob size
// read from the wrong place jumps gigabytes past it), so every position it will take is checked here
// first, the way it walks the message.
void CheckOSCMessage(const char* data, std::size_t size)
{
    CheckOSCPacketSize(size);
    std::size_t offset = SkipString(data, size, 0, "unterminated address pattern");
    if (offset == size)
        return; // no type tags: no arguments
    if (data[offset] != ',')
        throw osc::MalformedMessageException("type tags not present");
    const char* tag = data + offset + 1;
    offset = SkipString(data, size, offset, "type tags were not terminated before end of message");
    int arrayLevel = 0;
    for (; *tag; ++tag) {
        std::size_t need = 0;
        switch (*tag) {
        case 'T': case 'F': case 'N': case 'I':
            continue;
        case '[':
            ++arrayLevel;
            continue;
        case ']':
            if (--arrayLevel < 0)
                throw osc::MalformedMessageException("array end without a beginning");
            continue;
        case 'i': case 'f': case 'c': case 'r': case 'm':
            need = 4;
            break;
        case 'h': case 't': case 'd':
            need = 8;
            break;
        case 's': case 'S':
            offset = SkipString(data, size, offset, "unterminated string argument");
            continue;
        case 'b': {
            if (size - offset < 4)
                throw osc::MalformedMessageException("arguments exceed message size");
            const uint64_t padded = (uint64_t(ReadUInt32(data + offset)) + 3) & ~uint64_t(3);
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
    if (arrayLevel != 0)
        throw osc::MalformedMessageException("array was not terminated before end of message");
}

osc::ReceivedPacket CheckedPacket(const char* data, std::size_t size)
{
    CheckOSCMessage(data, size);
    return osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size));
}

} // namespace

void CheckOSCPacketSize(std::size_t size)
{
    if (size > kMaxPacketSize)
        throw osc::MalformedPacketException("invalid packet size");
    if (size == 0)
        throw osc::MalformedPacketException("zero length elements not permitted");
    if (size % 4 != 0)
        throw osc::MalformedPacketException("element size must be multiple of four");
}

void CheckOSCBundle(const char* data, std::size_t size)
{
    CheckBundle(data, size, 1);
}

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
    CheckOSCPacketSize(size);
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

void OSCSocket::Refuse(const char* where, const std::string& what)
{
    mRefused.fetch_add(1);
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
        if (IsBundle(data, size))
            ProcessPacket(data, size, packet->mSender);
        else
            // The message keeps the datagram's receive time.
            DeliverMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(packet)));
    } catch (const osc::Exception& e) {
        Refuse("v::OSCUDPSocket::OnReceiveEvent", e.what());
    } catch (const std::exception& e) {
        Refuse("v::OSCUDPSocket::OnReceiveEvent", e.what());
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
