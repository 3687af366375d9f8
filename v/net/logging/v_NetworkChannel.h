#pragma once

#include "v/net/sockets/v_TCPClientSocket.h"

#include <Poco/Channel.h>

#include <string>

namespace v {

// Log output that sends each formatted line and a line feed over TCP. Connected once, at construction;
// while not connected lines are dropped, and a lost connection is not made again. Attach with AddLogChannel.
class NetworkChannel : public Poco::Channel {
public:
    NetworkChannel(const std::string& host, int port);

    void log(const Poco::Message& message) override;

    bool IsConnected() const { return mConnection.IsConnected(); }

protected:
    ~NetworkChannel() override = default;

private:
    bool OnDataEvent(void* sender, VoidEventArg& arg);

    TCPClientSocket mConnection;
};

} // namespace v
