#include "v/gpu/meshes/v_ModelReader.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <utility>

namespace v {

namespace {

Poco::Logger& Logger()
{
    return GetLogger("v.ModelReader");
}

// Set before the first GetInstance, possibly by static initialisers of tests.
std::string& Program()
{
    static std::string program;
    return program;
}

std::atomic<ModelReader*> gInstance{nullptr};

} // namespace

ModelReadJob::ModelReadJob(std::string path, DoneFunction done)
    : mPath(std::move(path))
    , mDoneFunction(std::move(done))
{
}

ModelReader::ModelReader(std::string program)
    : mProgram(std::move(program))
    , mThread(&ModelReader::Run, this)
{
}

ModelReader::~ModelReader()
{
    Stop();
    mThread.join();
}

void ModelReader::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
        if (mRunning)
            mRunning->Cancel();
    }
    mWake.notify_all();
}

std::shared_ptr<ModelReadJob> ModelReader::Submit(const std::string& path, ModelReadJob::DoneFunction done)
{
    auto job = std::make_shared<ModelReadJob>(Poco::Path::expand(path), std::move(done));
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(job);
    }
    mWake.notify_one();
    return job;
}

void ModelReader::Deliver()
{
    std::vector<std::shared_ptr<ModelReadJob>> finished;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        finished.swap(mFinished);
    }
    // A done function may cancel a job later in the list, or ask for another read.
    for (const std::shared_ptr<ModelReadJob>& job : finished)
        if (!job->IsCancelled() && job->mDoneFunction)
            job->mDoneFunction(*job);
}

ModelReading ModelReader::Read(const std::string& path, const std::atomic<bool>* cancel) const
{
    ModelReading reading = RunModelReaderProcess(mProgram, path, cancel);
    // The path may come from a project and the reason quotes the file: neither may forge a log line.
    if (reading.mOutcome == ModelReading::REFUSED)
        Logger().error(Poco::format("'%s' cannot be read: %s", EscapeControlChars(path),
                                    EscapeControlChars(reading.mReason)));
    return reading;
}

void ModelReader::Run()
{
    for (;;) {
        std::shared_ptr<ModelReadJob> job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mRunning.reset();
            mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
            if (mStop)
                return;
            job = std::move(mQueue.front());
            mQueue.pop_front();
            mRunning = job;
        }
        if (!job->IsCancelled())
            job->mReading = Read(job->GetPath(), &job->mCancelled);
        job->mDone.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> lock(mMutex);
        if (!job->IsCancelled())
            mFinished.push_back(job);
    }
}

ModelReader& ModelReader::GetInstance()
{
    static ModelReader* sInstance = [] {
        auto* reader = new ModelReader(Program().empty() ? ModelReaderBesideExecutable() : Program());
        gInstance.store(reader);
        // An ending process ends the reader in flight and logs nothing more of it: the loggers go with the
        // other static objects.
        std::atexit([] { gInstance.load()->Stop(); });
        return reader;
    }();
    return *sInstance;
}

void ModelReader::SetProgram(const std::string& program)
{
    Program() = program;
}

void ModelReader::DeliverReadModels()
{
    if (ModelReader* reader = gInstance.load())
        reader->Deliver();
}

} // namespace v
