/*
 * Exercises the TCP client and server sockets over the loopback interface: connecting,
 * disconnecting, full buffers, sending to a lost peer and prompt shutdown. A recorder collects the
 * reported events in order, and the tests compare that order with the expected one. Events either
 * pass through the fixture's queue, where the test must drain them, or run directly on the thread
 * that fires them once the event's queue is set to null. Objects that direct handlers report to
 * must outlive the socket's thread.
 */
#include "tests/v/net/NetTestSupport.h"

#include "v/net/sockets/v_TCPClientSocket.h"
#include "v/net/sockets/v_TCPServerSocket.h"

#include <Poco/Event.h>
#include <Poco/Net/ServerSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace nettest;

// A port where nothing listens.
Poco::UInt16 ClosedPort()
{
    // The system picks a free port, and closing the probe leaves it without a listener.
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::UInt16 port = probe.address().port();
    probe.close();
    return port;
}

// Records what a socket reports, in order, from whatever thread fires.
struct Recorder {
    bool OnConnect(void*, v::VoidEventArg&) { return Add("connect"); }
    bool OnClientConnect(void*, Poco::Net::SocketAddress& address) { return Add("connect " + address.toString()); }
    bool OnDisconnect(void*, v::VoidEventArg&) { return Add("disconnect"); }
    bool OnData(void*, v::VoidEventArg&) { return Add("data"); }
    // Direct handlers call this from socket threads, hence the lock.
    bool Add(const std::string& entry)
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        mEntries.push_back(entry);
        return false;
    }
    std::vector<std::string> Entries()
    {
        Poco::FastMutex::ScopedLock lock(mMutex);
        return mEntries;
    }
    // Works on the copy from Entries and takes no lock itself; a FastMutex is not recursive, so
    // locking here as well would deadlock.
    size_t Count(const std::string& entry)
    {
        size_t count = 0;
        for (const auto& e : Entries())
            count += e == entry;
        return count;
    }
    Poco::FastMutex mMutex;
    std::vector<std::string> mEntries;
};

using VoidHandler = v::EventHandler<Recorder, v::VoidEventArg>;

// To be called before Connect, or the first events are missed. The recorder has to live longer
// than the client.
void Watch(v::TCPClientSocket& client, Recorder& recorder)
{
    client.mConnectEvent.AddHandler(VoidHandler(&recorder, &Recorder::OnConnect));
    client.mDisconnectEvent.AddHandler(VoidHandler(&recorder, &Recorder::OnDisconnect));
}

class TCPClientSocketTest : public NetTest {};

TEST_F(TCPClientSocketTest, ClosedPortGivesOneDisconnectAndNothingAfter)
{
    Recorder recorder;
    v::TCPClientSocket client(Poco::Net::IPAddress::IPv6);
    Watch(client, recorder);
    // A refused connect reports a disconnect without a connect before it.
    client.Connect(Poco::Net::SocketAddress("127.0.0.1", ClosedPort()));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetPeerAddress(), Poco::Net::SocketAddress());
    // There is no connection at this point, so this must add no event; the second "disconnect"
    // comes from the failed name lookup below.
    client.Disconnect();
    client.ConnectToHost("no-such-host.invalid", 1);
    // One dispatch without waiting is enough, since both failures must have been posted by the
    // time the calls return.
    mQueue.Dispatch();
    EXPECT_EQ(recorder.Entries(), (std::vector<std::string>{"disconnect", "disconnect"}));
}

TEST_F(TCPClientSocketTest, UnconsumedBytesEndTheConnectionAtTheBufferSize)
{
    // Sends more bytes than the receive buffer holds, while the test attaches no data handler to
    // take them out. The script prints "closed" when its recv sees the client's end of the
    // connection.
    PythonPeer server(R"(
import socket
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen()
print(l.getsockname()[1])
c, _ = l.accept()
c.sendall(b'x' * 70000)
while c.recv(4096):
    pass
print('closed')
)");
    const int port = server.ReadPort();
    Recorder recorder;
    v::TCPClientSocket client(Poco::Net::IPAddress::IPv6);
    Watch(client, recorder);
    client.Connect(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
    // An IPv6 client reaches an IPv4 literal through its mapped form.
    EXPECT_EQ(client.GetPeerAddress().toString(), "[::ffff:127.0.0.1]:" + std::to_string(port));

    ASSERT_TRUE(WaitFor([&] { return recorder.Count("disconnect") == 1; }));
    EXPECT_EQ(server.ReadLine(), "closed");
    // The received bytes stay readable after the disconnect, and the buffer is exactly full.
    EXPECT_EQ(client.GetBuffer().used(), v::TCPClientSocket::kBufferSize);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(recorder.Entries(), (std::vector<std::string>{"connect", "disconnect"}));
}

TEST_F(TCPClientSocketTest, ConnectWhileConnectedEndsTheOldConnectionFirst)
{
    // Serves two connections in turn: the second accept comes after the first connection has
    // ended, so each "closed" belongs to one known connection.
    PythonPeer server(R"(
import socket
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen()
print(l.getsockname()[1])
for _ in range(2):
    c, _ = l.accept()
    while c.recv(4096):
        pass
    print('closed')
)");
    const auto address = Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(server.ReadPort()));
    Recorder recorder;
    {
        v::TCPClientSocket client(Poco::Net::IPAddress::IPv4);
        // The last disconnect is fired while the client is being destroyed; without a queue it is
        // recorded at once, in order with the others.
        client.mConnectEvent.SetEventQueue(nullptr);
        client.mDisconnectEvent.SetEventQueue(nullptr);
        Watch(client, recorder);
        client.Connect(address);
        // Must close the first connection before opening the next, which gives "disconnect"
        // between the two "connect" entries. The first "closed" arrives while the client is
        // connected again.
        client.Connect(address);
        EXPECT_TRUE(client.IsConnected());
        EXPECT_EQ(server.ReadLine(), "closed");
    }
    // The second "closed" comes from the destructor at the end of the block, with no call to
    // Disconnect.
    EXPECT_EQ(server.ReadLine(), "closed");
    EXPECT_EQ(recorder.Entries(), (std::vector<std::string>{"connect", "disconnect", "connect", "disconnect"}));
}

TEST_F(TCPClientSocketTest, SendingToAPeerThatHasGoneDisconnectsWithoutKillingTheProcess)
{
    PythonPeer server(R"(
import socket
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen()
print(l.getsockname()[1])
c, _ = l.accept()
c.sendall(b'x')
c.close()
print('closed')
)");
    const int port = server.ReadPort();
    // The receive thread is held in its data handler, so only the sends can find out that the peer has gone.
    struct Gate {
        bool OnData(void*, v::VoidEventArg&)
        {
            mOpen.wait();
            return true;
        }
        // Manual reset keeps the gate open once it is set, so further data events pass through as
        // well.
        Poco::Event mOpen{Poco::Event::EVENT_MANUALRESET};
    } gate;
    Recorder recorder;
    // Declared after what its receive thread reports to, so that thread ends first.
    v::TCPClientSocket client(Poco::Net::IPAddress::IPv4);
    client.mDataEvent.SetEventQueue(nullptr);
    client.mDataEvent.AddHandler(v::EventHandler<Gate, v::VoidEventArg>(&gate, &Gate::OnData));
    client.mDisconnectEvent.SetEventQueue(nullptr);
    Watch(client, recorder);
    client.Connect(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
    // The script prints this after closing its socket, so the peer is gone before the first send.
    EXPECT_EQ(server.ReadLine(), "closed");
    // The first send is answered with a reset; the next one fails with a broken pipe, which must not
    // raise SIGPIPE.
    const std::string chunk(1024, 'x');
    // The reset needs time to arrive, so the sends are spaced by 10 ms. The loop stops at the
    // first send that ends the connection and gives up after 100.
    for (int i = 0; i < 100 && client.IsConnected(); ++i) {
        client.Send(chunk.data(), static_cast<int>(chunk.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(client.IsConnected());
    // The client's destructor has to end the receive thread, which would stay blocked in the
    // handler if the gate were still closed.
    gate.mOpen.set();
    // The failed send and the receive thread can both notice the end, yet it must be reported
    // once.
    EXPECT_EQ(recorder.Count("disconnect"), 1u);
}

class TCPServerSocketTest : public NetTest {};

// Two clients: the second is accepted only after the first has gone.
const char* kTwoClients = R"(
import socket, sys, time
port = int(sys.argv[1])
a = socket.socket()
a.bind(('127.0.0.1', 0))
print(a.getsockname()[1])
a.connect(('127.0.0.1', port))
a.sendall(b'a')
b = socket.socket()
b.bind(('127.0.0.1', 0))
print(b.getsockname()[1])
b.connect(('127.0.0.1', port))
b.sendall(b'b')
time.sleep(0.3)
a.close()
time.sleep(0.3)
b.close()
)";

// The FIFO's consumer: a direct handler on the server's thread.
struct Consumer {
    bool OnData(void*, v::VoidEventArg&)
    {
        // Runs on the server's receiving thread, so the FIFO is read between receives and not
        // during one.
        Poco::FIFOBuffer& fifo = mServer->GetBuffer();
        mRecorder->Add("data " + std::string(fifo.begin(), fifo.used()));
        // Empties the FIFO. Bytes left here would show up again in the next "data" entry and would
        // count towards a full buffer.
        fifo.drain();
        return true;
    }
    v::TCPServerSocket* mServer;
    Recorder* mRecorder;
};

// The second client connects and sends while the first is still open; its connection waits in the
// listen backlog. Its entries must nevertheless come after the first client's disconnect. The
// server is an IPv6 one, so the IPv4 clients appear as ::ffff:127.0.0.1.
TEST_F(TCPServerSocketTest, ClientsAreServedOneAtATimeWithMappedAddresses)
{
    Recorder recorder;
    auto server = std::make_unique<v::TCPServerSocket>(0, Poco::Net::IPAddress::IPv6);
    ASSERT_NE(server->GetServerSocket(), nullptr);
    Consumer consumer{server.get(), &recorder};
    server->mConnectEvent.SetEventQueue(nullptr);
    server->mDisconnectEvent.SetEventQueue(nullptr);
    server->mDataEvent.SetEventQueue(nullptr);
    server->mConnectEvent.AddHandler(
        v::EventHandler<Recorder, Poco::Net::SocketAddress>(&recorder, &Recorder::OnClientConnect));
    server->mDisconnectEvent.AddHandler(VoidHandler(&recorder, &Recorder::OnDisconnect));
    server->mDataEvent.AddHandler(v::EventHandler<Consumer, v::VoidEventArg>(&consumer, &Consumer::OnData));

    PythonPeer clients(kTwoClients, {std::to_string(server->GetServerSocket()->address().port())});
    // The script binds its sockets before connecting, so it can print the ports that the server
    // will report as client addresses.
    const std::string first = clients.ReadLine(), second = clients.ReadLine();
    ASSERT_EQ(clients.Wait(), 0);
    // All three events are direct, so WaitFor merely polls here until the server's thread has
    // recorded the second disconnect.
    ASSERT_TRUE(WaitFor([&] { return recorder.Count("disconnect") == 2; }));
    EXPECT_EQ(recorder.Entries(),
              (std::vector<std::string>{"connect [::ffff:127.0.0.1]:" + first, "data a", "disconnect",
                                        "connect [::ffff:127.0.0.1]:" + second, "data b", "disconnect"}));
    // Between clients there is nobody to send to.
    server->Send("x", 1);
    const auto start = std::chrono::steady_clock::now();
    // The thread is waiting for a client at this point, and destruction has to interrupt that
    // wait.
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(TCPServerSocketTest, UnconsumedBytesEndTheClientAndTheNextIsServed)
{
    // Declared first: the server's thread reports to it until the server is gone.
    Recorder recorder;
    v::TCPServerSocket server(0, Poco::Net::IPAddress::IPv4);
    // Direct, so that connects and disconnects are recorded in the order they happen.
    server.mConnectEvent.SetEventQueue(nullptr);
    server.mDisconnectEvent.SetEventQueue(nullptr);
    server.mConnectEvent.AddHandler(
        v::EventHandler<Recorder, Poco::Net::SocketAddress>(&recorder, &Recorder::OnClientConnect));
    server.mDisconnectEvent.AddHandler(VoidHandler(&recorder, &Recorder::OnDisconnect));
    // The first client sends more than the buffer holds and nothing consumes it, so the server
    // must drop it. The second stays connected with one byte sent; the 30 seconds are cut short
    // when the peer object kills the script.
    PythonPeer clients(R"(
import socket, sys, time
port = int(sys.argv[1])
a = socket.create_connection(('127.0.0.1', port))
a.sendall(b'x' * 70000)
try:
    while a.recv(4096):
        pass
except ConnectionResetError:
    pass
print('first ended')
b = socket.create_connection(('127.0.0.1', port))
b.sendall(b'z')
time.sleep(30)
)",
                       {std::to_string(server.GetServerSocket()->address().port())});
    EXPECT_EQ(clients.ReadLine(), "first ended");
    // The three entries are the first connect, its disconnect and the second connect.
    ASSERT_TRUE(WaitFor([&] { return recorder.Entries().size() == 3; }));
    EXPECT_EQ(recorder.Entries()[1], "disconnect");
    // The new client starts with an empty buffer.
    ASSERT_TRUE(WaitFor([&] { return server.GetBuffer().used() == 1; }));
}

TEST_F(TCPServerSocketTest, DestroyingWithAnIdleClientIsPrompt)
{
    Recorder recorder;
    auto server = std::make_unique<v::TCPServerSocket>(0, Poco::Net::IPAddress::IPv6);
    server->mConnectEvent.AddHandler(
        v::EventHandler<Recorder, Poco::Net::SocketAddress>(&recorder, &Recorder::OnClientConnect));
    PythonPeer client(R"(
import socket, sys, time
c = socket.create_connection(('127.0.0.1', int(sys.argv[1])))
print('connected')
time.sleep(30)
)",
                      {std::to_string(server->GetServerSocket()->address().port())});
    EXPECT_EQ(client.ReadLine(), "connected");
    // The script's line shows that the connection was made, not that the server has accepted it.
    // Waiting for the connect event makes sure that a client is being served when the server is
    // destroyed.
    ASSERT_TRUE(WaitFor([&] { return recorder.Entries().size() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    // The client stays silent for 30 seconds, so the destructor must end the pending receive
    // itself to stay within the second allowed.
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(TCPServerSocketTest, PortInUseGivesInertServer)
{
    v::TCPServerSocket first(0, Poco::Net::IPAddress::IPv4);
    ASSERT_NE(first.GetServerSocket(), nullptr);
    // The port is still held by the first server, so binding fails. This shows as a null server
    // socket and not as an exception.
    v::TCPServerSocket second(first.GetServerSocket()->address().port(), Poco::Net::IPAddress::IPv4);
    EXPECT_EQ(second.GetServerSocket(), nullptr);
    // Sending through the inert server must simply return.
    second.Send("x", 1);
}

} // namespace
