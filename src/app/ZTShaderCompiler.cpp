#include "app/ZTShaderCompiler.h"

#include "v/core/text/v_Text.h"

#include <algorithm>

ZTShaderCompiler::ZTShaderCompiler(std::unique_ptr<v::ShaderCompileContext> context)
    : mContext(std::move(context))
{
    if (mContext->IsThreaded())
        mThread = std::thread([this] { Run(); });
}

ZTShaderCompiler::~ZTShaderCompiler()
{
    if (mThread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    // What was built and not taken goes with a context of its share group current.
    mContext->Attach();
    mQueue.clear();
    mResults.clear();
    mContext->Detach();
}

uint64_t ZTShaderCompiler::Submit(Job job)
{
    std::unique_lock<std::mutex> lock(mMutex);
    const uint64_t ticket = ++mTickets;
    // Latest wins: the pass's waiting job is replaced where it stands.
    auto waiting = std::find_if(mQueue.begin(), mQueue.end(), [&](const Queued& q) { return q.mJob.mKey == job.mKey; });
    if (waiting != mQueue.end())
        *waiting = Queued{std::move(job), ticket};
    else
        mQueue.push_back(Queued{std::move(job), ticket});
    if (mThread.joinable()) {
        lock.unlock();
        mWake.notify_one();
        return ticket;
    }
    Queued queued = std::move(mQueue.front());
    mQueue.pop_front();
    lock.unlock();
    std::unique_ptr<Result> result = Work(queued);
    lock.lock();
    mResults.push_back(std::move(*result));
    return ticket;
}

std::vector<ZTShaderCompiler::Result> ZTShaderCompiler::TakeResults()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Result> results;
    results.swap(mResults);
    return results;
}

bool ZTShaderCompiler::IsBusy() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mRunning || !mQueue.empty() || !mResults.empty();
}

bool ZTShaderCompiler::Superseded(uintptr_t key) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return std::any_of(mQueue.begin(), mQueue.end(), [key](const Queued& q) { return q.mJob.mKey == key; });
}

void ZTShaderCompiler::Run()
{
    mContext->Attach();
    std::unique_lock<std::mutex> lock(mMutex);
    while (true) {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
            break;
        Queued queued = std::move(mQueue.front());
        mQueue.pop_front();
        mRunning = true;
        lock.unlock();
        std::unique_ptr<Result> result = Work(queued);
        lock.lock();
        mRunning = false;
        if (result)
            mResults.push_back(std::move(*result));
    }
    lock.unlock();
    mContext->Detach();
}

std::unique_ptr<ZTShaderCompiler::Result> ZTShaderCompiler::Work(const Queued& queued)
{
    const Job& job = queued.mJob;
    auto result = std::make_unique<Result>();
    result->mKey = job.mKey;
    result->mTicket = queued.mTicket;
    bool anyCompiled = false;
    for (size_t slot = 0; slot < STAGES; ++slot) {
        const Stage& stage = job.mStages[slot];
        if (!stage.mTried)
            continue;
        if (Superseded(job.mKey))
            return nullptr;
        std::string& log = result->mLogs[slot];
        if (job.mValidate) {
            const int number = sc::SPIRVCross::StageFromShaderStageType(v::ShaderStage::TypeOfSlot(static_cast<int64_t>(slot)));
            if (!mValidator.Validate(number, v::UTF8ToLatin1(stage.mText), log))
                continue;
            if (Superseded(job.mKey))
                return nullptr;
        }
        result->mCompiled[slot] = mContext->CompileShader(static_cast<int>(slot), stage.mText, log);
        anyCompiled = anyCompiled || (result->mCompiled[slot] && stage.mDrawn);
    }
    if (!anyCompiled)
        return result;

    // The program as it would draw: new texts that compiled, the current ones elsewhere.
    std::string sources[STAGES];
    for (size_t slot = 0; slot < STAGES; ++slot) {
        const Stage& stage = job.mStages[slot];
        if (!stage.mDrawn)
            continue;
        if (result->mCompiled[slot]) {
            sources[slot] = stage.mText;
            continue;
        }
        // A current text that does not compile leaves nothing to link against: the new texts are taken
        // as they compiled.
        std::string ignored;
        if (!mContext->CompileShader(static_cast<int>(slot), stage.mCurrent, ignored))
            return result;
        sources[slot] = stage.mCurrent;
    }
    if (Superseded(job.mKey))
        return nullptr;
    result->mLinkChecked = true;
    result->mBuild = mContext->LinkProgram(sources, result->mLinkLog);
    result->mLinked = result->mBuild != nullptr;
    return result;
}
