#pragma once

#include <Poco/Logger.h>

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

// One running instance a user: the lock and the socket live in a folder of the user's own, and a second
// start hands its path to the running instance as one message over that socket. Only a start of the same
// user is taken: a folder others could reach, or a sender of another user, is refused in words. A thread
// of the running instance takes the messages as they come, from the moment the socket listens, and answers
// each at once; the main loop takes the paths that wait, one a turn, once it runs.
class ZTSingleInstance {
public:
    // What one message may carry. A longer path is refused whole: cut, it would name another file.
    static constexpr size_t kMaxPathBytes = 255;
    // Paths that wait for the main loop; one more is refused in words, and counted.
    static constexpr size_t kMaxWaitingPaths = 64;
    // The answer to a path that waits for the main loop; any other answer is a refusal in words.
    static constexpr const char* kTaken = "taken";
    // How long a second start waits for the answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};

    // The user's own folder for the lock and the socket: the runtime folder when only the user may use
    // it, otherwise one made for the user in the temporary folder. Empty, with the reason in words, when
    // neither is the user's alone.
    static std::string GetFolder(std::string& reason);
    // Where the lock and the socket of the product name are in the folder.
    static std::string GetLockPath(const std::string& folder, const std::string& productName);
    static std::string GetSocketPath(const std::string& folder, const std::string& productName);

    enum class Lock { kTaken, kHeld, kUnavailable };
    // Takes the lock without waiting and holds it for the life of the process; the system lets it go
    // however the process ends. kUnavailable, with the reason, when the lock file is not the user's own or
    // cannot be made.
    static Lock TakeLock(const std::string& path, std::string& reason);

    // Listens at the path, replacing a socket a killed run left (the caller holds the lock); null, logged,
    // when it cannot.
    static std::unique_ptr<ZTSingleInstance> Bind(const std::string& socketPath);
    ~ZTSingleInstance();
    const std::string& GetSocketPath() const { return mSocketPath; }

    // The path that waits longest, or nothing. Messages that are empty, from another user, longer than
    // kMaxPathBytes or beyond kMaxWaitingPaths never wait (all but the first are logged).
    std::optional<std::string> Receive();

    // The second start's side: sends the path to the socket and waits for the answer. Empty when the
    // running instance took the path; otherwise why not, in words: the path is refused without sending
    // when it is too long, the socket belongs to another user, the running instance refused it, or
    // nothing answered within the time-out.
    static std::string Forward(const std::string& path, const std::string& socketPath,
                               std::chrono::milliseconds timeout = kAnswerTimeout);

private:
    ZTSingleInstance(int socket, std::string socketPath);
    void Listen();
    // Checks the sender and its message and answers it.
    void Serve(int connection);
    // Checks one message and queues its path; the answer for the sender.
    std::string Take(size_t size);

    const int mSocket;
    const std::string mSocketPath;
    std::vector<char> mBuffer;
    Poco::Logger& mLogger;
    std::mutex mMutex;
    std::deque<std::string> mWaiting;
    uint64_t mRefused = 0;
    std::atomic<bool> mStop{false};
    std::thread mListener;
};
