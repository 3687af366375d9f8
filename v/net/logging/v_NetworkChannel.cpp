#include "v/net/logging/v_NetworkChannel.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Message.h>

#include <exception>

namespace v {

NetworkChannel::NetworkChannel(const std::string& host, int port) : mConnection(Poco::Net::IPAddress::IPv4)
{
    // Nothing of the connection's goes through the application's queue: the channel may outlive it.
    mConnection.mConnectEvent.SetEventQueue(nullptr);
    mConnection.mDisconnectEvent.SetEventQueue(nullptr);
    mConnection.mDataEvent.SetEventQueue(nullptr);
    // What the peer sends is thrown away, so that it never fills the buffer and ends the connection.
    mConnection.mDataEvent.AddHandler(EventHandler<NetworkChannel, VoidEventArg>(this, &NetworkChannel::OnDataEvent));
    try {
        mConnection.ConnectToHost(host, port);
    } catch (const std::exception& e) {
        Poco::Logger& logger = GetLogger("v");
        if (logger.information())
            logger.information(e.what());
    }
}

void NetworkChannel::log(const Poco::Message& message)
{
    if (!mConnection.IsConnected())
        return;
    const std::string line = message.getText() + '\n';
    mConnection.Send(line.data(), static_cast<int>(line.size()));
}

bool NetworkChannel::OnDataEvent(void*, VoidEventArg&)
{
    mConnection.GetBuffer().drain();
    return true;
}

} // namespace v
