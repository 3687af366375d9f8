#include "v/net/http/v_HTTPClient.h"

#include "tests/support/WebFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <string>
#include <thread>

namespace httpclienttest {

using Failure = v::HTTPClient::Failure;
using Clock = std::chrono::steady_clock;

v::HTTPClient::Limits MakeLimits(int deadlineMs, uint64_t maxBytes, uint32_t minRate = 0, int windowMs = 1000)
{
    v::HTTPClient::Limits limits;
    limits.connectTimeoutMs = 30000;
    limits.deadlineMs = deadlineMs;
    limits.maxBytes = maxBytes;
    limits.minBytesPerSecond = minRate;
    limits.rateWindowMs = windowMs;
    return limits;
}

std::atomic<int> sSignals{0};

// Processor time of the calling thread.
double ThreadSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

extern "C" void CountSignal(int)
{
    sSignals.fetch_add(1);
}

} // namespace httpclienttest

using namespace httpclienttest;

TEST(HTTPClient, EveryWayAnAnswerFailsIsToldInWords)
{
    zt::test::WebFixture web("http");
    web.Put("/ok", "twelve bytes");
    web.Put("/large", std::string(11, 'x'));
    // Accepts and never answers within the test.
    web.Put("/silent", "late");
    web.SetDelay("/silent", 60);
    // 150 bytes a second of a long answer.
    web.Put("/drip", std::string(100000, 'd'));
    web.Put("/drip.drip", "150");
    const struct {
        std::string address;
        v::HTTPClient::Limits limits;
        Failure failure;
        int status;
        std::string description;
    } rows[] = {
        {web.Address() + "/ok", MakeLimits(0, 100), Failure::NONE, 200, ""},
        {web.Address() + "/missing", MakeLimits(0, 100), Failure::NONE, 404, "the server answered with status 404"},
        // Too large is not a status: the server said 200.
        {web.Address() + "/large", MakeLimits(0, 10), Failure::TOO_LARGE, 200, "the answer is larger than 10 bytes"},
        {web.Address() + "/silent", MakeLimits(1500, 100), Failure::DEADLINE, 0, "no complete answer within 1500 ms"},
        {web.Address() + "/drip", MakeLimits(0, 1000000, 1000, 1500), Failure::TOO_SLOW, 200,
         "the answer came slower than 1000 bytes per second"},
        // A slow answer without a rate to keep still has its deadline.
        {web.Address() + "/drip", MakeLimits(2000, 1000000), Failure::DEADLINE, 200,
         "no complete answer within 2000 ms"},
        {"ftp://127.0.0.1/x", MakeLimits(0, 100), Failure::REFUSED_ADDRESS, 0,
         "the address is not an http or https address"},
        // Port 9 of loopback refuses at once.
        {"http://127.0.0.1:9/x", MakeLimits(0, 100), Failure::NO_CONNECTION, 0, "the server could not be reached"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        v::HTTPClient client;
        const auto start = Clock::now();
        const v::HTTPClient::Answer answer = client.Get(row.address, row.limits);
        EXPECT_EQ(answer.failure, row.failure);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.Describe(), row.description);
        EXPECT_EQ(answer.IsOK(), row.failure == Failure::NONE && row.status == 200);
        if (answer.IsOK()) {
            EXPECT_EQ(answer.body, "twelve bytes");
        }
        if (row.failure != Failure::NONE) {
            EXPECT_TRUE(answer.body.empty());
        }
        // The limits end the request, not the server: it would hold on for a minute or more.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(HTTPClient, CancelEndsARequestThatWaitsAndRefusesLaterOnes)
{
    zt::test::WebFixture web("http");
    web.Put("/silent", "late");
    web.SetDelay("/silent", 60);
    v::HTTPClient client;
    v::HTTPClient::Answer answer;
    std::thread request([&] { answer = client.Get(web.Address() + "/silent", MakeLimits(0, 100)); });
    // Only once the server has the request is there something in flight to cancel.
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (web.Requests().empty() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.Cancel();
    request.join();
    EXPECT_EQ(answer.failure, Failure::CANCELLED);
    EXPECT_EQ(answer.Describe(), "the request was cancelled");
    EXPECT_EQ(client.Get(web.Address() + "/silent", MakeLimits(0, 100)).failure, Failure::CANCELLED);
    EXPECT_EQ(web.Requests().size(), 1u);
}

// A signal handler run on the requesting thread would break the transfer's wait, and the stream would
// spin on the broken wait for ever: the request must end by its own limits.
TEST(HTTPClient, SignalsDuringARequestLeaveItToItsLimits)
{
    zt::test::WebFixture web("http");
    web.Put("/silent", "late");
    web.SetDelay("/silent", 60);
    struct sigaction action {}, previous {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);

    v::HTTPClient client;
    v::HTTPClient::Answer answer;
    std::atomic<bool> done{false};
    double busySeconds = 0.0;
    std::thread request([&] {
        const double before = ThreadSeconds();
        answer = client.Get(web.Address() + "/silent", MakeLimits(3000, 100));
        busySeconds = ThreadSeconds() - before;
        done.store(true);
    });
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (web.Requests().empty() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 5; ++i) {
        pthread_kill(request.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A spinning request would never end on its own; it is cancelled so that the test ends.
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!done.load() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.Cancel();
    request.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(answer.failure, Failure::DEADLINE);
    // Three seconds of waiting, not of spinning on a broken wait.
    EXPECT_LT(busySeconds, 0.3);
    // Held back while the request ran, the signals reach the thread afterwards.
    EXPECT_GE(sSignals.load(), 1);
}
