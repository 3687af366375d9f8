/*
 * Checks a log channel that writes to a TCP listener, against a Python listener and against hosts
 * that cannot be reached. The first test follows two log lines through the logger to the peer,
 * then logs on after the peer has exited. The second builds channels that fail to connect and
 * checks that this shows in their state and not as an exception.
 */
#include "NetTestSupport.h"

#include "v/net/logging/v_NetworkChannel.h"

#include <Poco/AutoPtr.h>
#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace nettest;

class NetworkChannelTest : public NetTest {};

TEST_F(NetworkChannelTest, SendsEachLogLineToTheListener)
{
    PythonPeer listener(R"(
import socket
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen()
print(l.getsockname()[1])
c, _ = l.accept()
f = c.makefile('rb')
print(f.readline().decode().rstrip('\n'))
print(f.readline().decode().rstrip('\n'))
)");
    const int port = listener.ReadPort();
    // Port and listener are ready by now, because ReadPort returned; the connection is made in the
    // constructor, as the next check expects.
    auto* channel = new v::NetworkChannel("127.0.0.1", port);
    ASSERT_TRUE(channel->IsConnected());
    v::AddLogChannel(channel);
    Poco::Logger& logger = v::GetLogger("v.NetworkChannelTest");
    logger.information("first line");
    logger.warning("second line");
    const std::string first = listener.ReadLine(), second = listener.ReadLine();
    // The search starts at the closing bracket of the field before the priority letter, so
    // whatever precedes it in the line can vary.
    EXPECT_NE(first.find("][I][v.NetworkChannelTest] first line"), std::string::npos) << first;
    EXPECT_NE(second.find("][W][v.NetworkChannelTest] second line"), std::string::npos) << second;
    EXPECT_EQ(first.front(), '[');
    // The script exits after two lines, so waiting for it makes sure the peer is gone before more
    // is logged.
    EXPECT_EQ(listener.Wait(), 0);
    // The listener has gone: later lines are dropped without disturbing the other outputs.
    Capture().Clear();
    // Two lines, because a first send to a closed peer can still succeed and the failure may show
    // at the second.
    logger.information("after the listener");
    logger.information("after the listener, again");
    EXPECT_TRUE(Capture().Contains("after the listener, again"));
}

TEST_F(NetworkChannelTest, HostWhereNothingListensLeavesItUnconnected)
{
    // Binding to port 0 gets a free port from the system; once the probe is closed, a connect
    // there should be refused.
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    const int port = probe.address().port();
    probe.close();
    Poco::AutoPtr<v::NetworkChannel> channel(new v::NetworkChannel("127.0.0.1", port));
    EXPECT_FALSE(channel->IsConnected());
    channel->log(Poco::Message("test", "dropped", Poco::Message::PRIO_INFORMATION));
    // The .invalid domain is reserved and does not resolve, so this covers failure in the name
    // lookup instead of in the connect.
    Poco::AutoPtr<v::NetworkChannel> unresolved(new v::NetworkChannel("no-such-host.invalid", port));
    EXPECT_FALSE(unresolved->IsConnected());
}

} // namespace
