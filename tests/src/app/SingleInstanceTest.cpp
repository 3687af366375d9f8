#include "app/ZTSingleInstance.h"

#include "tests/support/LogCapture.h"

#include <Poco/Format.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the receiver made of the datagrams sent before a closing "/end", taken a turn at a time.
std::vector<std::string> ReceiveUntilEnd(ZTSingleInstance& instance)
{
    std::vector<std::string> paths;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<std::string> path = instance.Receive();
        if (path == "/end")
            return paths;
        if (path)
            paths.push_back(*path);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "no /end within 30 s";
    return paths;
}

} // namespace

TEST(SingleInstance, ADatagramThatDoesNotFitIsRefusedAndBytesAreLoggedEscaped)
{
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(0);
    ASSERT_TRUE(instance);
    const Poco::Net::SocketAddress address("127.0.0.1", instance->GetBoundPort());
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    const std::string longest = "/" + std::string(254, 'a');
    const std::string refused = "Refused a forwarded path of %s bytes: at most 255 are taken, and a path is never cut ('";
    const struct {
        std::string bytes;
        std::optional<std::string> path; // nothing: not taken
        std::string logged;              // empty: nothing
    } rows[] = {
        {"/home/u/a.frag", "/home/u/a.frag", "Forwarded path: '/home/u/a.frag'"},
        {longest, longest, "Forwarded path: '" + longest + "'"},
        // Cut, it would name another file.
        {longest + "b", std::nullopt, Poco::format(refused, std::string("256")) + longest + "...')"},
        {std::string(4000, 'x'), std::nullopt,
         Poco::format(refused, std::string("4000")) + std::string(255, 'x') + "...')"},
        // A line break must not start a line that looks like an entry of the log.
        {"/a\n[00:00:00.000][F][zt.Zentrope] forged.frag", "/a\n[00:00:00.000][F][zt.Zentrope] forged.frag",
         "Forwarded path: '/a\\n[00:00:00.000][F][zt.Zentrope] forged.frag'"},
        {"/b\x1b[2J\r\t\\.frag", "/b\x1b[2J\r\t\\.frag", "Forwarded path: '/b\\033[2J\\r\\t\\\\.frag'"},
        {"", std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes.substr(0, 40));
        zt::test::ScopedLogCapture log("zt.ZTSingleInstance", Poco::Message::PRIO_DEBUG);
        sender.sendTo(row.bytes.data(), static_cast<int>(row.bytes.size()), address);
        sender.sendTo("/end", 4, address);
        const std::vector<std::string> paths = ReceiveUntilEnd(*instance);
        EXPECT_EQ(paths, row.path ? std::vector<std::string>{*row.path} : std::vector<std::string>{});
        std::vector<std::string> logged = log->Texts("zt.ZTSingleInstance");
        ASSERT_FALSE(logged.empty());
        logged.pop_back(); // the "/end"
        EXPECT_EQ(logged, row.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.logged});
    }
}

TEST(SingleInstance, ASecondStartRefusesAPathTheReceiverWouldNotTake)
{
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(0);
    ASSERT_TRUE(instance);
    const uint16_t port = instance->GetBoundPort();
    const std::string longest = "/" + std::string(254, 'a');
    EXPECT_EQ(ZTSingleInstance::Forward(longest, port), "");
    EXPECT_EQ(ZTSingleInstance::Forward(longest + "b", port),
              "The path is 256 bytes long, and the running instance takes a path of at most 255 bytes: it is not "
              "handed over.");
    ASSERT_EQ(ZTSingleInstance::Forward("/end", port), "");
    EXPECT_EQ(ReceiveUntilEnd(*instance), std::vector<std::string>{longest});
}

TEST(SingleInstance, PathsWaitForTheMainLoopUpToTheBoundAndTheSenderIsAnswered)
{
    std::unique_ptr<ZTSingleInstance> instance = ZTSingleInstance::Bind(0);
    ASSERT_TRUE(instance);
    const uint16_t port = instance->GetBoundPort();
    // Nobody takes a path meanwhile, as while the program is starting: each second start is answered at once.
    zt::test::ScopedLogCapture log("zt.ZTSingleInstance", Poco::Message::PRIO_WARNING);
    for (size_t i = 0; i < ZTSingleInstance::kMaxWaitingPaths; ++i)
        ASSERT_EQ(ZTSingleInstance::Forward("/waits/" + std::to_string(i), port), "") << i;
    EXPECT_EQ(ZTSingleInstance::Forward("/one/more", port),
              "The running instance has 64 paths waiting already and did not take this one.");
    EXPECT_EQ(log->Texts("zt.ZTSingleInstance"),
              std::vector<std::string>{"Refused the forwarded path '/one/more': 64 paths wait for the program "
                                       "already (1 refused so far)"});
    for (size_t i = 0; i < ZTSingleInstance::kMaxWaitingPaths; ++i)
        ASSERT_EQ(instance->Receive(), "/waits/" + std::to_string(i));
    EXPECT_EQ(instance->Receive(), std::nullopt);
}

TEST(SingleInstance, ASecondStartSaysSoWhenNothingAnswers)
{
    uint16_t port = 0;
    {
        std::unique_ptr<ZTSingleInstance> gone = ZTSingleInstance::Bind(0);
        ASSERT_TRUE(gone);
        port = gone->GetBoundPort();
    }
    EXPECT_EQ(ZTSingleInstance::Forward("/a\n.frag", port, std::chrono::milliseconds(300)),
              Poco::format("Nothing answered on port %hu within 300 ms, so no running instance opens '/a\\n.frag'.",
                           port));
}
