/*
 * Carries OSC packets over a TCP byte stream, marking their bounds with a four-byte size or with
 * SLIP delimiters. A transport's receive thread fills a FIFO and calls OnDataEvent directly;
 * OnReceiveEvent then cuts out complete frames and passes them through Deliver to ProcessPacket.
 * Sends run the other way, through SendFramed, under a mutex of their own. The client and server
 * endpoints differ in how they wire the transport's events, find the peer and drop a connection.
 * Each connect must reset the decoder before the first byte arrives.
 */
#include "v/net/osc/v_OSCTCP.h"

#include <Poco/ByteOrder.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

namespace v {

namespace {

constexpr unsigned char kEnd = 0xC0;
constexpr unsigned char kEsc = 0xDB;
constexpr unsigned char kEscEnd = 0xDC;
constexpr unsigned char kEscEsc = 0xDD;
constexpr const char* kReceiveContext = "v::OSCTCPSocket::OnReceiveEvent";

bool IsLengthPrefixed(int framing)
{
    return framing == OSCStreamFraming::LENGTH_PREFIX || framing == OSCStreamFraming::LENGTH_PREFIX_HOST_ORDER;
}

} // namespace

OSCTCPSocket::OSCTCPSocket(int framing) : mFraming(framing)
{
    mDisconnectEvent.SetEventQueue(GetNetworkEventQueue());
    // A decoded frame is never longer than its encoded bytes, which stay in the FIFO until END, so
    // this capacity is enough.
    if (!IsLengthPrefixed(framing))
        mSlipFrame.reserve(TCPClientSocket::kBufferSize);
}

// Runs directly on whichever thread ended the connection; the second Notify passes the news on
// through the network event queue.
bool OSCTCPSocket::OnDisconnectEvent(void*, VoidEventArg&)
{
    mDisconnectEvent.Notify(this, VoidEventArg());
    return true;
}

void OSCTCPSocket::ResetReceiver()
{
    // The scan offset counts bytes of the old connection's FIFO; kept, it would skip the start of
    // the new stream.
    mSlipFrame.clear();
    mSlipScanned = 0;
    mDiscarding = false;
}

template <class Transport>
void OSCTCPSocket::SendFramed(Transport& transport, const OSCOutputBuffer& buffer)
{
    const std::size_t size = buffer.mStream.Size();
    const char* data = buffer.mStream.Data();
    // An empty packet has no valid frame: the receiver refuses a zero prefix and ignores an empty
    // SLIP frame.
    if (size == 0)
        return;
    Poco::FastMutex::ScopedLock lock(mSendMutex);
    if (IsLengthPrefixed(mFraming)) {
        uint32_t prefix = static_cast<uint32_t>(size);
        if (mFraming == OSCStreamFraming::LENGTH_PREFIX)
            prefix = Poco::ByteOrder::toNetwork(prefix);
        transport.Send(&prefix, 4);
        transport.Send(data, static_cast<int>(size));
        return;
    }
    mSlipOut.clear();
    // Worst case is every byte escaped plus two ENDs. The packet 01 C0 DB becomes C0 01 DB DC DB
    // DD C0, 7 bytes of the 8 reserved.
    mSlipOut.reserve(2 * size + 2);
    mSlipOut.push_back(static_cast<char>(kEnd));
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == kEnd) {
            mSlipOut.push_back(static_cast<char>(kEsc));
            mSlipOut.push_back(static_cast<char>(kEscEnd));
        } else if (byte == kEsc) {
            mSlipOut.push_back(static_cast<char>(kEsc));
            mSlipOut.push_back(static_cast<char>(kEscEsc));
        } else {
            mSlipOut.push_back(data[i]);
        }
    }
    mSlipOut.push_back(static_cast<char>(kEnd));
    transport.Send(mSlipOut.data(), static_cast<int>(mSlipOut.size()));
}

void OSCTCPSocket::OnReceiveEvent(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& sender)
{
    // Bytes may still arrive after an oversized frame was refused. They are dropped until the next
    // connect clears the flag.
    if (mDiscarding) {
        fifo.drain();
        return;
    }
    if (IsLengthPrefixed(mFraming))
        ReceiveLengthPrefixed(fifo, sender);
    else
        ReceiveSLIP(fifo, sender);
}

// Exceptions from a bad packet stop here, so the caller still drains that frame and goes on to the
// next.
void OSCTCPSocket::Deliver(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender)
{
    try {
        ProcessPacket(data, size, sender);
    } catch (const osc::Exception& e) {
        Refuse(kReceiveContext, e.what());
    } catch (const std::exception& e) {
        Refuse(kReceiveContext, e.what());
    }
}

void OSCTCPSocket::ReceiveLengthPrefixed(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& sender)
{
    // The prefix shares the FIFO with its packet: 65536 bytes of storage leave at most 65532 for
    // the packet.
    const std::size_t largest = fifo.size() - 4;
    for (;;) {
        const std::size_t available = fifo.used();
        if (available < 4)
            return;
        uint32_t prefix = 0;
        // Peeking keeps the prefix in the FIFO, so an incomplete frame is read again from its
        // start on the next call.
        fifo.peek(reinterpret_cast<char*>(&prefix), 4);
        if (mFraming == OSCStreamFraming::LENGTH_PREFIX)
            prefix = Poco::ByteOrder::fromNetwork(prefix);
        // Zero and sizes that would be negative as a signed count: whatever is buffered behind them
        // cannot be trusted to be aligned on frames, so it goes too.
        if (prefix == 0 || prefix > 0x7FFFFFFFu) {
            Refuse(kReceiveContext, prefix == 0 ? "zero length elements not permitted" : "invalid packet size");
            fifo.drain();
            return;
        }
        // Could never be completed in the FIFO: refused at once rather than after 64 KiB.
        if (prefix > largest) {
            Refuse(kReceiveContext, "frame of " + std::to_string(prefix) + " bytes exceeds the receive buffer");
            fifo.drain();
            mDiscarding = true;
            DropConnection();
            return;
        }
        // With 60 bytes buffered and a prefix of 100, 56 < 100 waits for more. The check for 4
        // bytes above keeps the subtraction from wrapping.
        if (available - 4 < prefix)
            return;
        fifo.drain(4);
        // drain moved the front; begin() puts the packet in one piece at the start of the storage.
        Deliver(fifo.begin(), prefix, sender);
        // The prefix is nonzero here, which matters because Poco's drain(0) empties the whole
        // FIFO.
        fifo.drain(prefix);
    }
}

void OSCTCPSocket::ReceiveSLIP(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& sender)
{
    for (;;) {
        const std::size_t available = fifo.used();
        if (available == 0)
            return;
        // Fetched anew on each pass, since the drain below moves the front.
        const auto* bytes = reinterpret_cast<const unsigned char*>(fifo.begin());
        // The scan goes on where the last call stopped instead of decoding the partial frame again.
        std::size_t i = mSlipScanned;
        bool ended = false;
        while (i < available) {
            const unsigned char byte = bytes[i];
            if (byte == kEnd) {
                ended = true;
                break;
            }
            if (byte == kEsc) {
                // The escape's second byte has not arrived, so ESC stays unscanned. After 41 DB
                // the offset is 1; once DC follows, the pair decodes to C0.
                if (i + 1 == available)
                    break;
                const unsigned char next = bytes[i + 1];
                if (next == kEscEnd) {
                    mSlipFrame.push_back(static_cast<char>(kEnd));
                    i += 2;
                } else if (next == kEscEsc) {
                    mSlipFrame.push_back(static_cast<char>(kEsc));
                    i += 2;
                } else {
                    // A stray ESC is dropped; the byte after it is read as it stands.
                    i += 1;
                }
                continue;
            }
            mSlipFrame.push_back(static_cast<char>(byte));
            ++i;
        }
        if (!ended) {
            mSlipScanned = i;
            return;
        }
        // One frame's closing END and the next one's opening END enclose nothing, so empty frames
        // are skipped silently.
        if (!mSlipFrame.empty())
            Deliver(mSlipFrame.data(), mSlipFrame.size(), sender);
        mSlipFrame.clear();
        mSlipScanned = 0;
        // Removes the encoded bytes and their END; the offset was reset because it counts from the
        // FIFO's front.
        fifo.drain(i + 1);
    }
}

OSCTCPClientSocket::OSCTCPClientSocket(Poco::Net::IPAddress::Family family, int framing)
    : OSCTCPSocket(framing), mClient(std::make_unique<TCPClientSocket>(family))
{
    mConnectEvent.SetEventQueue(GetNetworkEventQueue());
    // Without a queue the handlers run directly on the notifying thread, so the FIFO is emptied
    // between two receives.
    mClient->mDataEvent.SetEventQueue(nullptr);
    mClient->mDataEvent.AddHandler(EventHandler<OSCTCPClientSocket, VoidEventArg>(this, &OSCTCPClientSocket::OnDataEvent));
    mClient->mConnectEvent.SetEventQueue(nullptr);
    mClient->mConnectEvent.AddHandler(
        EventHandler<OSCTCPClientSocket, VoidEventArg>(this, &OSCTCPClientSocket::OnConnectEvent));
    mClient->mDisconnectEvent.SetEventQueue(nullptr);
    mClient->mDisconnectEvent.AddHandler(
        EventHandler<OSCTCPSocket, VoidEventArg>(this, &OSCTCPSocket::OnDisconnectEvent));
}

// Member order alone would destroy mPeer before mClient, while the receive thread could still be
// using it.
OSCTCPClientSocket::~OSCTCPClientSocket()
{
    // Joins the receive thread while this endpoint's handlers are still valid.
    mClient.reset();
}

// A bad port, failed lookup or refused connection is reported through mDisconnectEvent, not by an
// exception.
void OSCTCPClientSocket::ConnectToHost(const std::string& host, int port)
{
    mClient->ConnectToHost(host, port);
}

void OSCTCPClientSocket::Connect(const Poco::Net::SocketAddress& address)
{
    mClient->Connect(address);
}

void OSCTCPClientSocket::Disconnect()
{
    mClient->Disconnect();
}

void OSCTCPClientSocket::Send(const OSCOutputBuffer& buffer)
{
    SendFramed(*mClient, buffer);
}

bool OSCTCPClientSocket::OnDataEvent(void*, VoidEventArg&)
{
    OnReceiveEvent(mClient->GetBuffer(), mPeer);
    return true;
}

bool OSCTCPClientSocket::OnConnectEvent(void*, VoidEventArg&)
{
    // Runs before the new connection's receive thread starts. The peer is kept here so that the receive
    // thread never waits for the socket lock, which a send to a peer that does not read may hold.
    ResetReceiver();
    // Connect already holds the socket mutex on this thread; Poco::Mutex is recursive, so the
    // lookup does not deadlock.
    mPeer = mClient->GetPeerAddress();
    mConnectEvent.Notify(this, VoidEventArg());
    return true;
}

// Called on the receive thread: Disconnect only shuts the socket down without joining, and the
// receive loop then ends by itself.
void OSCTCPClientSocket::DropConnection()
{
    mClient->Disconnect();
}

OSCTCPServerSocket::OSCTCPServerSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family, int framing)
    : OSCTCPSocket(framing)
{
    mConnectEvent.SetEventQueue(GetNetworkEventQueue());
    // Created unstarted, so that no client is served before the handlers below are in place; Start
    // comes last for that reason.
    mServer = std::make_unique<TCPServerSocket>(port, family, false);
    mServer->mDataEvent.SetEventQueue(nullptr);
    mServer->mDataEvent.AddHandler(EventHandler<OSCTCPServerSocket, VoidEventArg>(this, &OSCTCPServerSocket::OnDataEvent));
    mServer->mConnectEvent.SetEventQueue(nullptr);
    mServer->mConnectEvent.AddHandler(
        EventHandler<OSCTCPServerSocket, Poco::Net::SocketAddress>(this, &OSCTCPServerSocket::OnConnectEvent));
    mServer->mDisconnectEvent.SetEventQueue(nullptr);
    mServer->mDisconnectEvent.AddHandler(
        EventHandler<OSCTCPSocket, VoidEventArg>(this, &OSCTCPSocket::OnDisconnectEvent));
    mServer->Start();
}

OSCTCPServerSocket::~OSCTCPServerSocket()
{
    // Joins the server thread before any member is destroyed, so a running handler finishes on a
    // whole object.
    mServer.reset();
}

void OSCTCPServerSocket::Send(const OSCOutputBuffer& buffer)
{
    SendFramed(*mServer, buffer);
}

bool OSCTCPServerSocket::OnDataEvent(void*, VoidEventArg&)
{
    Poco::Net::StreamSocket* client = mServer->GetClientSocket();
    // Stays a default address if the lookup fails; the received bytes are processed all the same.
    Poco::Net::SocketAddress peer;
    if (client) {
        try {
            peer = client->peerAddress();
        } catch (const Poco::Exception&) {
        }
    }
    OnReceiveEvent(mServer->GetBuffer(), peer);
    return true;
}

bool OSCTCPServerSocket::OnConnectEvent(void*, Poco::Net::SocketAddress& address)
{
    ResetReceiver();
    mConnectEvent.Notify(this, address);
    return true;
}

void OSCTCPServerSocket::DropConnection()
{
    // On the server's thread, inside the data handler: the connection cannot change under us.
    if (Poco::Net::StreamSocket* client = mServer->GetClientSocket()) {
        try {
            // Shutdown only ends the receive loop; the server's run then closes and frees the
            // socket, notifies the disconnect and accepts the next client.
            client->shutdown();
        } catch (const std::exception&) {
        }
    }
}

} // namespace v
