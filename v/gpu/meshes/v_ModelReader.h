#pragma once

#include "v/gpu/meshes/v_Mesh.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace v {

// What reading a model file gave: its geometry, checked, or why it is refused.
struct ModelReading {
    enum Outcome {
        READ,
        REFUSED,
        // Cancelled before it ended: nothing to say about the file.
        CANCELLED,
    };
    Outcome mOutcome = REFUSED;
    MeshGeometry mGeometry;
    std::string mReason;
};

// Runs the reader program on one file and takes its answer: a process of its own, started with an argument
// vector and no descriptor of the caller's but its answer pipe, held to the limits of v_ModelStream.h and
// ended at the deadline, when cancel turns true, and when the calling thread's process ends. A crash, a
// hang or a flood of the reader refuses the file. Platform code (native/).
ModelReading RunModelReaderProcess(const std::string& program, const std::string& path,
                                   const std::atomic<bool>* cancel);
// The reader program beside the running executable.
std::string ModelReaderBesideExecutable();

// One model file to read, shared by the main thread, which asked for it, and the reader's worker.
class ModelReadJob {
public:
    using DoneFunction = std::function<void(ModelReadJob& job)>;

    ModelReadJob(std::string path, DoneFunction done);

    const std::string& GetPath() const { return mPath; }
    // Any thread.
    bool IsDone() const { return mDone.load(std::memory_order_acquire); }
    // Main thread: its done function is not called, and a reader still at work on it is ended.
    void Cancel() { mCancelled.store(true, std::memory_order_relaxed); }
    bool IsCancelled() const { return mCancelled.load(std::memory_order_relaxed); }
    // Once done.
    ModelReading& GetReading() { return mReading; }

private:
    friend class ModelReader;
    const std::string mPath;
    DoneFunction mDoneFunction;
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mDone{false};
    ModelReading mReading;
};

// Reads model files through the reader program, one after the other in the order they were asked for, on a
// thread of its own, so that the frame loop never waits for an importer; the main thread takes the results
// in Deliver. Refusals are logged with the file's path.
class ModelReader {
public:
    explicit ModelReader(std::string program = ModelReaderBesideExecutable());
    ModelReader(const ModelReader&) = delete;
    ModelReader& operator=(const ModelReader&) = delete;
    // Ends the reader in flight and waits for the worker; jobs not done are dropped.
    ~ModelReader();

    const std::string& GetProgram() const { return mProgram; }
    // The path is expanded ("~", environment variables) here.
    std::shared_ptr<ModelReadJob> Submit(const std::string& path, ModelReadJob::DoneFunction done);
    // Main thread: calls the done functions of the jobs finished since the last call, in the order they
    // finished, skipping cancelled ones.
    void Deliver();
    // Reads in the calling thread, waiting up to the reader's deadline: never on the frame loop.
    ModelReading Read(const std::string& path, const std::atomic<bool>* cancel = nullptr) const;

    // The reader of the process, made on first use with the program of SetProgram, or the one beside the
    // executable. Never destroyed: its worker's reader goes with the process.
    static ModelReader& GetInstance();
    // Before the first GetInstance (tests, whose executables stand elsewhere).
    static void SetProgram(const std::string& program);
    // Deliver on the process's reader, when it has been made.
    static void DeliverReadModels();

private:
    // Ends the reader in flight and the worker, which takes no more jobs.
    void Stop();
    void Run();

    const std::string mProgram;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::shared_ptr<ModelReadJob>> mQueue;
    std::vector<std::shared_ptr<ModelReadJob>> mFinished;
    std::shared_ptr<ModelReadJob> mRunning;
    bool mStop = false;
    std::thread mThread;
};

} // namespace v
