#pragma once

#include "v/core/files/v_Util.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace v {

// Writes files on a thread of its own, so that no frame waits for the disk: each through a temporary file
// in the target's folder renamed over it (WriteFile). One request per target counts: a newer one replaces
// the one that still waits for it and has no result of its own. Requests are made and results taken on
// one thread.
class FileWriter {
public:
    // Runs on the writer's thread: the bytes written, made from the content handed in (compression).
    using Encode = std::function<std::string(const std::string&)>;
    // Runs on the writer's thread: the bytes to write, or none when the file is to go instead.
    using Produce = std::function<std::optional<std::string>()>;

    struct Result {
        uint64_t mTicket = 0;
        std::string mPath;
        // Written, or removed (a missing file counts as removed).
        bool mDone = false;
        // A producer gave no bytes: the file was removed instead.
        bool mRemoved = false;
        // Why not, when not, in the system's words ("No space left on device").
        std::string mError;
    };

    FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // Writes what waits before it ends.
    ~FileWriter();

    // The request's ticket, which its result carries.
    uint64_t Write(const std::string& path, std::string content, Encode encode = {});
    // The content is made on the writer's thread, from what the producer holds.
    uint64_t Write(const std::string& path, Produce produce, FileReaders readers = FileReaders::kAsBefore);
    uint64_t Remove(const std::string& path);
    // The results finished since the last call, in the order they finished.
    std::vector<Result> TakeResults();
    // Blocks until nothing waits or is being written.
    void Wait();
    // The request waits or is being written.
    bool IsPending(uint64_t ticket) const;

private:
    struct Request {
        uint64_t mTicket = 0;
        std::string mPath;
        bool mRemove = false;
        std::string mContent;
        Encode mEncode;
        Produce mProduce;
        FileReaders mReaders = FileReaders::kAsBefore;
    };

    uint64_t Submit(Request request);
    void Run();
    static Result Work(const Request& request);

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    std::deque<Request> mQueue;
    std::vector<Result> mResults;
    uint64_t mTickets = 0;
    // The ticket being written; 0 while none is.
    uint64_t mRunning = 0;
    bool mStop = false;
    std::thread mThread;
};

} // namespace v
