#pragma once

#include "v/net/osc/v_OSC.h"
#include "v/net/sockets/v_TCPClientSocket.h"
#include "v/net/sockets/v_TCPServerSocket.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Mutex.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace v {

// How OSC packets are cut out of a byte stream; fixed per endpoint, the same both ways.
struct OSCStreamFraming {
    enum Type {
        LENGTH_PREFIX = 0,            // 32-bit size, big-endian, then the packet
        SLIP = 1,                     // END, packet with END and ESC escaped, END
        LENGTH_PREFIX_HOST_ORDER = 2, // 32-bit size in host order, then the packet
    };
};

// Base of the OSC stream endpoints. Frames are cut out of the transport's FIFO on its receive thread;
// messages, connects and disconnects reach users on the main thread through deferred events.
class OSCTCPSocket : public OSCSocket {
public:
    explicit OSCTCPSocket(int framing);

    // Takes every complete frame from the front of the FIFO; an incomplete one stays for the next call.
    void OnReceiveEvent(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& sender);
    bool OnDisconnectEvent(void* sender, VoidEventArg& arg);

    Event<VoidEventArg> mDisconnectEvent;

protected:
    ~OSCTCPSocket() = default;

    // Frames the stream's bytes and hands them to the transport's send; safe from any thread.
    template <class Transport>
    void SendFramed(Transport& transport, const OSCOutputBuffer& buffer);
    // A new connection starts with an empty FIFO and no half-decoded frame.
    void ResetReceiver();
    // Ends the current connection after a frame that can never fit the FIFO.
    virtual void DropConnection() = 0;

private:
    void ReceiveLengthPrefixed(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& sender);
    void ReceiveSLIP(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& sender);
    void Deliver(const char* data, std::size_t size, const Poco::Net::SocketAddress& sender);

    int mFraming;
    // Receive thread only: the SLIP frame decoded so far, how many FIFO bytes it came from, and whether
    // the rest of this connection is being thrown away.
    std::vector<char> mSlipFrame;
    std::size_t mSlipScanned = 0;
    bool mDiscarding = false;
    // Keeps one frame's two sends together and guards the reused SLIP encoding buffer.
    Poco::FastMutex mSendMutex;
    std::vector<char> mSlipOut;
};

class OSCTCPClientSocket final : public OSCTCPSocket {
public:
    OSCTCPClientSocket(Poco::Net::IPAddress::Family family, int framing);
    ~OSCTCPClientSocket();

    void ConnectToHost(const std::string& host, int port);
    void Connect(const Poco::Net::SocketAddress& address);
    void Disconnect();
    void Send(const OSCOutputBuffer& buffer);

    bool OnDataEvent(void* sender, VoidEventArg& arg);
    bool OnConnectEvent(void* sender, VoidEventArg& arg);

    TCPClientSocket* GetSocket() const { return mClient.get(); }

    Event<VoidEventArg> mConnectEvent;

private:
    void DropConnection() override;

    std::unique_ptr<TCPClientSocket> mClient;
    Poco::Net::SocketAddress mPeer;
};

class OSCTCPServerSocket final : public OSCTCPSocket {
public:
    OSCTCPServerSocket(Poco::UInt16 port, Poco::Net::IPAddress::Family family, int framing);
    ~OSCTCPServerSocket();

    void Send(const OSCOutputBuffer& buffer);

    bool OnDataEvent(void* sender, VoidEventArg& arg);
    bool OnConnectEvent(void* sender, Poco::Net::SocketAddress& address);

    TCPServerSocket* GetSocket() const { return mServer.get(); }

    Event<Poco::Net::SocketAddress> mConnectEvent;

private:
    void DropConnection() override;

    std::unique_ptr<TCPServerSocket> mServer;
};

} // namespace v
