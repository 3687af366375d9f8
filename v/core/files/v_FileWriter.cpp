/*
 * Runs file writes and removals on one worker thread, fed by a queue. Submit numbers a request and
 * queues it, Run takes requests from the front and has Work carry them out without the lock, and
 * the results gather until TakeResults empties them. mMutex guards the queue, the results, the
 * tickets and the stop flag, which the calling side shares with the worker.
 */
#include "v/core/files/v_FileWriter.h"

#include "v/core/files/v_Util.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace v {

FileWriter::FileWriter() : mThread([this] { Run(); }) {}

FileWriter::~FileWriter()
{
    {
        // Set under the lock, or the worker could test mStop, miss the notification and sleep on,
        // leaving join() waiting forever.
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

uint64_t FileWriter::Write(const std::string& path, std::string content, Encode encode)
{
    return Submit(Request{0, path, false, std::move(content), std::move(encode), {}});
}

uint64_t FileWriter::Write(const std::string& path, Produce produce, FileReaders readers)
{
    return Submit(Request{0, path, false, {}, {}, std::move(produce), readers});
}

uint64_t FileWriter::Remove(const std::string& path)
{
    return Submit(Request{0, path, true, {}, {}, {}});
}

uint64_t FileWriter::Submit(Request request)
{
    std::unique_lock<std::mutex> lock(mMutex);
    request.mTicket = ++mTickets;
    const uint64_t ticket = request.mTicket;
    // A replaced request keeps its place in the queue but takes the new ticket. A request being
    // written has already left the queue, so a newer one for its path waits behind it.
    auto waiting = std::find_if(mQueue.begin(), mQueue.end(),
                                [&](const Request& queued) { return queued.mPath == request.mPath; });
    if (waiting != mQueue.end())
        *waiting = std::move(request);
    else
        mQueue.push_back(std::move(request));
    lock.unlock();
    mWake.notify_one();
    return ticket;
}

std::vector<FileWriter::Result> FileWriter::TakeResults()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Result> results;
    results.swap(mResults);
    return results;
}

void FileWriter::Wait()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mIdle.wait(lock, [this] { return mQueue.empty() && mRunning == 0; });
}

bool FileWriter::IsPending(uint64_t ticket) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mRunning == ticket || std::any_of(mQueue.begin(), mQueue.end(),
                                             [ticket](const Request& queued) { return queued.mTicket == ticket; });
}

void FileWriter::Run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        // What waits is written even when the writer is told to stop: it may be the only copy of an edit.
        if (mQueue.empty())
            return;
        Request request = std::move(mQueue.front());
        mQueue.pop_front();
        mRunning = request.mTicket;
        lock.unlock();
        Result result = Work(request);
        // Frees the content and what the callables hold before the lock is taken again and before
        // the result can be seen.
        request = Request();
        lock.lock();
        // The result is stored and mRunning cleared under one lock, so when Wait returns the
        // result is there to take.
        mResults.push_back(std::move(result));
        mRunning = 0;
        if (mQueue.empty())
            mIdle.notify_all();
    }
}

FileWriter::Result FileWriter::Work(const Request& request)
{
    Result result{request.mTicket, request.mPath, false, false, {}};
    try {
        std::optional<std::string> produced;
        if (request.mProduce) {
            produced = request.mProduce();
            // An empty string is still written, as an empty file; no value at all means removal.
            result.mRemoved = !produced;
        }
        if (request.mRemove || result.mRemoved) {
            if (::unlink(request.mPath.c_str()) != 0 && errno != ENOENT) {
                const int error = errno;
                throw Poco::FileException(request.mPath, std::strerror(error), error);
            }
        } else if (produced) {
            WriteFile(*produced, request.mPath, request.mReaders);
        } else if (request.mEncode) {
            WriteFile(request.mEncode(request.mContent), request.mPath);
        } else {
            WriteFile(request.mContent, request.mPath);
        }
        result.mDone = true;
    } catch (const std::exception& e) {
        // Exceptions end here as the result's text: one leaving the thread's function would
        // terminate the program.
        result.mError = FailureReason(e);
    }
    return result;
}

} // namespace v
