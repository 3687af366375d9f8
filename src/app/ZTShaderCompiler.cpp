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
    const Clock::time_point now = Clock::now();
    Pace& pace = mPace[job.mKey];
    if (pace.mLastSubmit != Clock::time_point())
        pace.mInterval = now - pace.mLastSubmit;
    pace.mLastSubmit = now;
    // Latest wins: the pass's waiting job is replaced where it stands.
    auto waiting = std::find_if(mQueue.begin(), mQueue.end(), [&](const Queued& q) { return q.mJob.mKey == job.mKey; });
    if (waiting != mQueue.end())
        *waiting = Queued{std::move(job), ticket, now};
    else
        mQueue.push_back(Queued{std::move(job), ticket, now});
    if (mThread.joinable()) {
        lock.unlock();
        mWake.notify_one();
        return ticket;
    }
    Queued queued = std::move(mQueue.front());
    mQueue.pop_front();
    lock.unlock();
    Clock::duration driverTime{};
    std::unique_ptr<Result> result = Work(queued, driverTime);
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
    // A worker told to stop leaves the rest of its job: an opened project may hold many long texts.
    return mStop || std::any_of(mQueue.begin(), mQueue.end(), [key](const Queued& q) { return q.mJob.mKey == key; });
}

ZTShaderCompiler::Clock::time_point ZTShaderCompiler::StartTime(const Queued& queued) const
{
    // Texts further apart than keys are typed are taken at once: waiting for a next one that may not come
    // would only delay them.
    constexpr Clock::duration kTypingInterval = std::chrono::milliseconds(400);
    const auto pace = mPace.find(queued.mJob.mKey);
    if (pace == mPace.end() || pace->second.mInterval > kTypingInterval ||
        pace->second.mDriverTime <= pace->second.mInterval)
        return queued.mSubmitted;
    // The next text is due about one interval later; a little more covers an uneven hand.
    return queued.mSubmitted + pace->second.mInterval * 3 / 2;
}

void ZTShaderCompiler::Run()
{
    mContext->Attach();
    std::unique_lock<std::mutex> lock(mMutex);
    while (true) {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mStop)
            break;
        // The first job whose wait is over; otherwise sleep until the earliest is, or a job comes.
        const Clock::time_point now = Clock::now();
        Clock::time_point earliest = Clock::time_point::max();
        auto ready = mQueue.end();
        for (auto queued = mQueue.begin(); queued != mQueue.end(); ++queued) {
            const Clock::time_point start = StartTime(*queued);
            if (start <= now) {
                ready = queued;
                break;
            }
            earliest = std::min(earliest, start);
        }
        if (ready == mQueue.end()) {
            mWake.wait_until(lock, earliest);
            continue;
        }
        Queued queued = std::move(*ready);
        mQueue.erase(ready);
        mRunning = true;
        lock.unlock();
        Clock::duration driverTime{};
        std::unique_ptr<Result> result = Work(queued, driverTime);
        lock.lock();
        mRunning = false;
        if (driverTime > Clock::duration::zero())
            mPace[queued.mJob.mKey].mDriverTime = driverTime;
        if (result)
            mResults.push_back(std::move(*result));
    }
    lock.unlock();
    mContext->Detach();
}

std::unique_ptr<ZTShaderCompiler::Result> ZTShaderCompiler::Work(const Queued& queued, Clock::duration& driverTime)
{
    // The driver's time, whether or not a newer job stops the work after it.
    struct Timed {
        Clock::duration& total;
        Clock::time_point start = Clock::now();
        ~Timed() { total += Clock::now() - start; }
    };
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
        {
            const Timed timed{driverTime};
            result->mCompiled[slot] = mContext->CompileShader(static_cast<int>(slot), stage.mText, log);
        }
        anyCompiled = anyCompiled || (result->mCompiled[slot] && stage.mDrawn);
    }
    if (!anyCompiled || !mContext->LinksPrograms())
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
        // A current text that does not compile, or none (a pass that has not drawn yet), leaves nothing to
        // link against: the new texts are taken as they compiled.
        if (stage.mCurrent.empty())
            return result;
        std::string ignored;
        const Timed timed{driverTime};
        if (!mContext->CompileShader(static_cast<int>(slot), stage.mCurrent, ignored))
            return result;
        sources[slot] = stage.mCurrent;
    }
    if (Superseded(job.mKey))
        return nullptr;
    result->mLinkChecked = true;
    const Timed timed{driverTime};
    result->mBuild = mContext->LinkProgram(sources, result->mLinkLog);
    result->mLinked = result->mBuild != nullptr;
    return result;
}
