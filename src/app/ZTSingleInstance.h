#pragma once

#include <Poco/Logger.h>
#include <Poco/Net/DatagramSocket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One running instance a machine: a second start hands its path to it as one datagram to 127.0.0.1 on
// the port of the product name. A thread of the running instance takes the datagrams as they come, from
// the moment the port is bound, and answers each at once; the main loop takes the paths that wait, one a
// turn, once it runs.
class ZTSingleInstance {
public:
    // What one datagram may carry. A longer path is refused whole: cut, it would name another file.
    static constexpr size_t kMaxPathBytes = 255;
    // Paths that wait for the main loop; one more is refused in words, and counted.
    static constexpr size_t kMaxWaitingPaths = 64;
    // The answer to a path that waits for the main loop; any other answer is a refusal in words.
    static constexpr const char* kTaken = "taken";
    // How long a second start waits for the answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};

    static uint16_t GetPort(const std::string& productName);

    // Binds 127.0.0.1 on the port (0: a free one) and starts taking datagrams; null, logged, when it
    // cannot be bound.
    static std::unique_ptr<ZTSingleInstance> Bind(uint16_t port);
    ~ZTSingleInstance();
    uint16_t GetBoundPort() const;

    // The path that waits longest, or nothing. Datagrams that are empty, from elsewhere, longer than
    // kMaxPathBytes or beyond kMaxWaitingPaths never wait (the last two are logged).
    std::optional<std::string> Receive();

    // The second start's side: sends the path to the port and waits for the answer. Empty when the
    // running instance took the path; otherwise why not, in words: the path is refused without sending
    // when it is too long, the running instance refused it, or nothing answered within the time-out.
    // Send failures raise Poco's exceptions.
    static std::string Forward(const std::string& path, uint16_t port,
                               std::chrono::milliseconds timeout = kAnswerTimeout);

private:
    explicit ZTSingleInstance(Poco::Net::DatagramSocket socket);
    void Listen();
    // Checks one datagram and queues its path; the answer for the sender.
    std::string Take(size_t size);

    Poco::Net::DatagramSocket mSocket;
    std::vector<char> mBuffer;
    Poco::Logger& mLogger;
    std::mutex mMutex;
    std::deque<std::string> mWaiting;
    uint64_t mRefused = 0;
    std::atomic<bool> mStop{false};
    std::thread mListener;
};
