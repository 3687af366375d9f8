#include "app/ZTShaderCompiler.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

ZTShaderCompiler::ZTShaderCompiler(std::unique_ptr<v::ShaderCompileContext> context, MakeContext moreContexts)
    : mMoreContexts(std::move(moreContexts))
{
    StartWorker(std::move(context));
}

ZTShaderCompiler::~ZTShaderCompiler()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    // A worker in a test draw is not waited for: the draw may not end for minutes.
    bool drawing = false;
    {
        const std::lock_guard<std::mutex> lock(mWorker->mMutex);
        drawing = mWorker->mWatched && mWorker->mThread.joinable();
        mWorker->mAbandoned = drawing;
    }
    if (drawing) {
        mAbandoned.push_back(std::move(mWorker));
        // What was built and not taken goes with whatever context this thread has: the device's, which shares
        // the worker's objects, when one is current.
        mResults.clear();
    } else {
        if (mWorker->mThread.joinable())
            mWorker->mThread.join();
        // What was built and not taken goes with a context of its share group current.
        mWorker->mContext->Attach();
        mQueue.clear();
        mResults.clear();
        mWorker->mContext->Detach();
    }
    for (const std::shared_ptr<Worker>& worker : mAbandoned) {
        if (worker->mEnded.load()) {
            worker->mThread.join();
            continue;
        }
        // Its context is in use by a draw that nobody can stop, and may be destroyed only on this thread: it
        // is left to the ending process.
        static auto* sLeftInDraws = new std::vector<v::ShaderCompileContext*>();
        sLeftInDraws->push_back(worker->mContext.release());
        worker->mThread.detach();
    }
}

void ZTShaderCompiler::StartWorker(std::unique_ptr<v::ShaderCompileContext> context)
{
    mWorker = std::make_shared<Worker>();
    mWorker->mContext = std::move(context);
    if (mWorker->mContext->IsThreaded())
        mWorker->mThread = std::thread([this, worker = mWorker] { Run(worker); });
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
    if (mWorker->mThread.joinable()) {
        lock.unlock();
        mWake.notify_one();
        return ticket;
    }
    Queued queued = std::move(mQueue.front());
    mQueue.pop_front();
    lock.unlock();
    Clock::duration driverTime{};
    std::unique_ptr<Result> result = Work(*mWorker, queued, driverTime);
    lock.lock();
    mResults.push_back(std::move(*result));
    return ticket;
}

std::vector<ZTShaderCompiler::Result> ZTShaderCompiler::TakeResults()
{
    CheckWorkers();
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

size_t ZTShaderCompiler::AbandonedWorkers()
{
    CheckWorkers();
    return mAbandoned.size();
}

void ZTShaderCompiler::CheckWorkers()
{
    std::erase_if(mAbandoned, [](const std::shared_ptr<Worker>& worker) {
        if (!worker->mEnded.load())
            return false;
        worker->mThread.join();
        return true;
    });
    if (!mMoreContexts || !mWorker->mThread.joinable())
        return;
    std::string overdue;
    {
        const std::lock_guard<std::mutex> lock(mWorker->mMutex);
        if (!mWorker->mWatched || Clock::now() < mWorker->mDeadline)
            return;
        mWorker->mAbandoned = true;
        overdue = mWorker->mOverdue;
    }
    v::GetLogger("zt.ShaderCompiler")
        .warning(Poco::format("%s; the worker is left to end its draw, and a new one takes the compiles", overdue));
    mAbandoned.push_back(std::move(mWorker));
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
        if (mDrawing) {
            mDrawing->mTooSlow = true;
            mDrawing->mDrawLog = std::move(overdue);
            mResults.push_back(std::move(*mDrawing));
            mDrawing.reset();
        }
    }
    StartWorker(mMoreContexts());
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

void ZTShaderCompiler::Run(const std::shared_ptr<Worker>& worker)
{
    v::ShaderCompileContext* context = worker->mContext.get();
    context->Attach();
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
        std::unique_ptr<Result> result = Work(*worker, queued, driverTime);
        if (!result) {
            const std::lock_guard<std::mutex> watch(worker->mMutex);
            if (worker->mAbandoned)
                break;
        }
        lock.lock();
        mRunning = false;
        if (driverTime > Clock::duration::zero())
            mPace[queued.mJob.mKey].mDriverTime = driverTime;
        if (result)
            mResults.push_back(std::move(*result));
    }
    if (lock.owns_lock())
        lock.unlock();
    // A worker given up on may outlive the compiler: it touches only what it shares with it.
    context->Detach();
    worker->mEnded.store(true);
}

std::unique_ptr<ZTShaderCompiler::Result> ZTShaderCompiler::Work(Worker& worker, const Queued& queued, Clock::duration& driverTime)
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
            result->mCompiled[slot] = worker.mContext->CompileShader(static_cast<int>(slot), stage.mText, log);
        }
        anyCompiled = anyCompiled || (result->mCompiled[slot] && stage.mDrawn);
    }
    if (!anyCompiled || !worker.mContext->LinksPrograms())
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
        if (!worker.mContext->CompileShader(static_cast<int>(slot), stage.mCurrent, ignored))
            return result;
        sources[slot] = stage.mCurrent;
    }
    if (Superseded(job.mKey))
        return nullptr;
    result->mLinkChecked = true;
    {
        const Timed timed{driverTime};
        result->mBuild = worker.mContext->LinkProgram(sources, result->mLinkLog);
    }
    result->mLinked = result->mBuild != nullptr;
    if (result->mLinked && job.mTargetWidth > 0 && job.mTargetHeight > 0 && !TestDraw(worker, queued, *result))
        return nullptr;
    return result;
}

namespace {

std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

} // namespace

int32_t ZTShaderCompiler::TileSide(int32_t width, int32_t height)
{
    const double side = std::ceil(std::sqrt(double(width) * double(height) / kTilesPerFrame));
    return static_cast<int32_t>(std::clamp(side, 1.0, double(std::max(width, height))));
}

bool ZTShaderCompiler::TestDraw(Worker& worker, const Queued& queued, Result& result)
{
    const Job& job = queued.mJob;
    // Not read through the worker: a worker given up on may lose its context to the ending compiler.
    v::ShaderCompileContext* context = worker.mContext.get();
    const double targetArea = double(job.mTargetWidth) * double(job.mTargetHeight);
    const int32_t side = TileSide(job.mTargetWidth, job.mTargetHeight);
    // The whole tile's share of the frame bound: the draw costs about the same for each of its pixels.
    const double share = double(std::min(side, job.mTargetWidth)) * std::min(side, job.mTargetHeight) / targetArea;
    const auto bound = std::chrono::duration_cast<Clock::duration>(kFrameBound * share);
    const std::string size = Poco::format("a %dx%d frame", static_cast<int>(job.mTargetWidth), static_cast<int>(job.mTargetHeight));
    const auto seconds = [](Clock::duration time) {
        return std::chrono::duration_cast<std::chrono::duration<double>>(time).count();
    };
    {
        // Refused as it stands if the worker is given up on.
        auto drawing = std::make_unique<Result>();
        drawing->mKey = result.mKey;
        drawing->mTicket = result.mTicket;
        drawing->mCompiled = result.mCompiled;
        drawing->mLogs = result.mLogs;
        drawing->mLinkChecked = result.mLinkChecked;
        drawing->mLinked = result.mLinked;
        drawing->mLinkLog = result.mLinkLog;
        const std::lock_guard<std::mutex> lock(mMutex);
        mDrawing = std::move(drawing);
    }
    // Watches the step until the deadline; false once the worker has been given up on.
    const auto watch = [&worker](Clock::time_point deadline, std::string overdue) {
        const std::lock_guard<std::mutex> lock(worker.mMutex);
        worker.mWatched = true;
        worker.mDeadline = deadline;
        worker.mOverdue = std::move(overdue);
    };
    const auto unwatch = [&worker] {
        const std::lock_guard<std::mutex> lock(worker.mMutex);
        worker.mWatched = false;
        return !worker.mAbandoned;
    };
    v::ShaderCompileContext::Tile tile;
    tile.mTargetWidth = job.mTargetWidth;
    tile.mTargetHeight = job.mTargetHeight;
    tile.mFormat = job.mTargetFormat;
    // Tiles that grow fourfold in side up to the whole tile, each drawn only when the one before took less
    // than the whole tile may: a software driver draws one context at a time, so a draw of the worker's holds
    // up the frame loop's, and none of these draws holds it much longer than the bound allows.
    Clock::duration best = Clock::duration::zero();
    bool first = true;
    for (int32_t step = std::min(kFirstTileSide, side); step <= side && best <= bound;
         step = step < side ? std::min(step * 4, side) : side + 1) {
        tile.mWidth = std::min(step, job.mTargetWidth);
        tile.mHeight = std::min(step, job.mTargetHeight);
        const double part = double(tile.mWidth) * tile.mHeight / targetArea;
        best = Clock::duration::max();
        for (int draw = 0; draw < kTileDraws; ++draw) {
            const Clock::time_point prepare = Clock::now();
            watch(prepare + kPrepareDeadline,
                  Poco::format("%sthe driver did not get it ready to draw within %.0f s", std::string(kTooSlow),
                               seconds(kPrepareDeadline)));
            const bool started = context->StartTileDraw(*result.mBuild, tile);
            const Clock::time_point start = Clock::now();
            watch(start + bound + kDrawGrace,
                  Poco::format("%s%s would take more than %.1f s (a %dx%d part of it did not end within %.0f ms)",
                               std::string(kTooSlow), size, seconds(bound + kDrawGrace) / part,
                               static_cast<int>(tile.mWidth), static_cast<int>(tile.mHeight),
                               seconds(bound + kDrawGrace) * 1000.0));
            const std::chrono::nanoseconds processorStart = ThreadProcessorTime();
            const bool drawnHere = started && context->FinishTileDraw();
            const Clock::time_point end = Clock::now();
            const std::chrono::nanoseconds processor = ThreadProcessorTime() - processorStart;
            if (!unwatch())
                return false;
            if (first)
                result.mPrepareTime = start - prepare;
            first = false;
            if (!started) {
                const std::lock_guard<std::mutex> lock(mMutex);
                mDrawing.reset();
                return true;
            }
            // A driver that draws one context at a time makes this draw wait for the frame loop's: where it
            // draws on this thread, the processor time leaves that wait out.
            best = std::min(best, drawnHere ? std::chrono::duration_cast<Clock::duration>(processor) : end - start);
            // Within the bound, or so far over it that neither a busy machine nor the driver's first use of the
            // program can be the cause: not drawn again.
            if (best <= bound || best >= std::max(bound * 4, kSlowBeyondDoubt))
                break;
        }
        if (best > bound) {
            result.mTooSlow = true;
            result.mDrawLog = Poco::format("%s%s would take about %.1f s (a %dx%d part of it took %.1f ms)",
                                           std::string(kTooSlow), size, seconds(best) / part,
                                           static_cast<int>(tile.mWidth), static_cast<int>(tile.mHeight),
                                           seconds(best) * 1000.0);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mDrawing.reset();
    }
    result.mTileTime = best;
    // What is refused is not kept: the device never draws with it.
    if (result.mTooSlow)
        result.mBuild.reset();
    return true;
}
