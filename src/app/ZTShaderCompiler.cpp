#include "app/ZTShaderCompiler.h"

#include "v/app/application/v_Windowing.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

ZTShaderCompiler::ZTShaderCompiler(std::unique_ptr<v::ShaderCompileContext> context, MakeContext moreContexts)
    : mMoreContexts(std::move(moreContexts))
{
    StartWorker(std::move(context));
}

ZTShaderCompiler::~ZTShaderCompiler()
{
    // A worker in a test draw stops before its next tile, which seldom takes long: it is given that long, so that
    // what it draws with is not taken down under it. One whose draw goes on is not waited for: the draw may not
    // end for minutes.
    Stop();
    bool drawing = false;
    {
        const std::lock_guard<std::mutex> lock(mWorker->mMutex);
        drawing = mWorker->mWatched && mWorker->mThread.joinable() && !mWorker->mEnded.load();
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
        // Nor may the driver it draws in, or what that touches, be taken down at the exit.
        v::LeaveThreadInDriver();
    }
}

bool ZTShaderCompiler::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    const Clock::time_point stopBy = Clock::now() + kStopWait;
    while (mWorker->mThread.joinable() && !mWorker->mEnded.load() && Clock::now() < stopBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto ended = [](const std::shared_ptr<Worker>& worker) {
        return !worker->mThread.joinable() || worker->mEnded.load();
    };
    return ended(mWorker) && std::all_of(mAbandoned.begin(), mAbandoned.end(), ended);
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
    const Clock::time_point now = Clock::now();
    const Clock::duration turn = std::min(now - mLastCheck, kCountedTurn);
    mLastCheck = now;
    if (mWorker->mThread.joinable() && mWorker->mEnded.load() && mWorker->mLowered.load()) {
        // A lowered worker ended after its job: its context goes on with a thread at the frame loop's priority.
        mWorker->mThread.join();
        std::unique_ptr<v::ShaderCompileContext> context = std::move(mWorker->mContext);
        StartWorker(std::move(context));
    }
    if (mWorker->mThread.joinable())
        CheckJobLength(*mWorker);
    if (!mMoreContexts || !mWorker->mThread.joinable())
        return;
    std::string overdue;
    {
        const std::lock_guard<std::mutex> lock(mWorker->mMutex);
        if (!mWorker->mWatched)
            return;
        mWorker->mCounted += turn;
        if (mWorker->mCounted < mWorker->mAllowed)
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

void ZTShaderCompiler::CheckJobLength(Worker& worker)
{
    if (!worker.mWorking.load() || worker.mLowerTried.load())
        return;
    clockid_t clock{};
    timespec used{};
    if (::pthread_getcpuclockid(worker.mThread.native_handle(), &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return;
    const std::chrono::nanoseconds time = std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    if (time - std::chrono::nanoseconds(worker.mJobStart.load()) >= kLongJob)
        Lower(worker);
}

void ZTShaderCompiler::Lower(Worker& worker)
{
    const pid_t thread = worker.mThreadId.load();
    if (thread == 0 || worker.mLowerTried.exchange(true))
        return;
    // Relative to the niceness the program was started with, which the calling thread has.
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    const int nice = std::min((errno == 0 ? own : 0) + kWorkerNice, 19);
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0) {
        worker.mLowered.store(true);
        v::GetLogger("zt.ShaderCompiler").debug(Poco::format("The compile worker is lowered to nice %d for a long job", nice));
        return;
    }
    // The job goes on at the frame loop's priority, sharing the processors with it.
    v::GetLogger("zt.ShaderCompiler")
        .warning(Poco::format("Cannot lower the compile worker for a long job: %s", std::string(std::strerror(errno))));
}

bool ZTShaderCompiler::Superseded(uintptr_t key) const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    // A worker told to stop leaves the rest of its job: an opened project may hold many long texts.
    return mStop || std::any_of(mQueue.begin(), mQueue.end(), [key](const Queued& q) { return q.mJob.mKey == key; });
}

std::chrono::nanoseconds ZTShaderCompiler::ProcessorTime()
{
    timespec used{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

bool ZTShaderCompiler::Stopping() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mStop;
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
    worker->mThreadId.store(::gettid());
    v::ShaderCompileContext* context = worker->mContext.get();
    context->Attach();
    std::unique_lock<std::mutex> lock(mMutex);
    while (true) {
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        // Lowered after its last job had ended.
        if (mStop || worker->mLowered.load())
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
        // A pass whose last job was long has a long text: a person typing into it keeps the frames going only if
        // its jobs give way to them from the start.
        const bool longText = mPace[queued.mJob.mKey].mProcessorTime >= kLongJob;
        lock.unlock();
        const std::chrono::nanoseconds jobStart = ProcessorTime();
        worker->mJobStart.store(jobStart.count());
        worker->mWorking.store(true);
        if (longText)
            Lower(*worker);
        Clock::duration driverTime{};
        std::unique_ptr<Result> result = Work(*worker, queued, driverTime);
        worker->mWorking.store(false);
        if (!result) {
            const std::lock_guard<std::mutex> watch(worker->mMutex);
            if (worker->mAbandoned)
                break;
        }
        const std::chrono::nanoseconds used = ProcessorTime() - jobStart;
        lock.lock();
        mRunning = false;
        Pace& pace = mPace[queued.mJob.mKey];
        if (driverTime > Clock::duration::zero())
            pace.mDriverTime = driverTime;
        // A job stopped by a newer one tells only that the text takes at least this long.
        pace.mProcessorTime = result ? used : std::max(pace.mProcessorTime, used);
        if (result)
            mResults.push_back(std::move(*result));
        // The driver's compiles, links and first draws of long texts take whole processors for seconds, lowered;
        // a short job after them must not wait behind other programs, which a lowered thread would.
        if (worker->mLowered.load())
            break;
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
    // The written texts whole, and the driver's texts of them: here, not on the frame loop, which handed
    // them over shared.
    std::array<std::string, STAGES> made;
    for (size_t slot = 0; slot < STAGES; ++slot) {
        const Stage& stage = job.mStages[slot];
        if (!stage.mTried || stage.mWritten.GetPieces().empty())
            continue;
        std::shared_ptr<const std::string> written = stage.mWritten.Whole();
        if (!written)
            written = std::make_shared<const std::string>(stage.mWritten.Join());
        if (stage.mCurrent && stage.mCurrent != written && *stage.mCurrent == *written)
            written = stage.mCurrent;
        made[slot] = stage.mDeviceText ? stage.mDeviceText(*written) : *written;
        result->mWritten[slot] = std::move(written);
    }
    auto driverText = [&](size_t slot) -> const std::string& {
        return result->mWritten[slot] ? made[slot] : job.mStages[slot].mText;
    };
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
            if (!mValidator.Validate(number, v::UTF8ToLatin1(driverText(slot)), log))
                continue;
            if (Superseded(job.mKey))
                return nullptr;
        }
        {
            const Timed timed{driverTime};
            result->mCompiled[slot] = worker.mContext->CompileShader(static_cast<int>(slot), driverText(slot), log);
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
            sources[slot] = driverText(slot);
            continue;
        }
        // A current text that does not compile, or none (a pass that has not drawn yet), leaves nothing to
        // link against: the new texts are taken as they compiled.
        if (!stage.mCurrent || stage.mCurrent->empty())
            return result;
        std::string ignored;
        const Timed timed{driverTime};
        if (!worker.mContext->CompileShader(static_cast<int>(slot), *stage.mCurrent, ignored))
            return result;
        sources[slot] = *stage.mCurrent;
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

bool ZTShaderCompiler::TestDraw(Worker& worker, const Queued& queued, Result& result)
{
    using TileTime = v::ShaderCompileContext::TileTime;
    const Job& job = queued.mJob;
    // Not read through the worker: a worker given up on may lose its context to the ending compiler.
    v::ShaderCompileContext* context = worker.mContext.get();
    const double targetArea = double(job.mTargetWidth) * double(job.mTargetHeight);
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
    const auto doneDrawing = [this] {
        const std::lock_guard<std::mutex> lock(mMutex);
        mDrawing.reset();
    };
    // Watches the step until the frame loop's turns have counted its allowance; false once the worker has been
    // given up on.
    const auto watch = [&worker](Clock::duration allowed, std::string overdue) {
        const std::lock_guard<std::mutex> lock(worker.mMutex);
        worker.mWatched = true;
        worker.mAllowed = allowed;
        worker.mCounted = Clock::duration::zero();
        worker.mOverdue = std::move(overdue);
    };
    const auto unwatch = [&worker] {
        const std::lock_guard<std::mutex> lock(worker.mMutex);
        worker.mWatched = false;
        return !worker.mAbandoned;
    };

    // What the pass draws in all, counted in vertices.
    const double wholeDraw = double(job.mVertices) * double(std::max<int64_t>(job.mInstances, 1));
    v::ShaderCompileContext::Tile tile;
    tile.mTargetWidth = job.mTargetWidth;
    tile.mTargetHeight = job.mTargetHeight;
    tile.mFormat = job.mTargetFormat;
    // The device draws a target's tiles on as many threads as it has, and as the target has tiles.
    const double targetTiles = std::ceil(job.mTargetWidth / double(v::ShaderCompileContext::kLargestTile)) *
                               std::ceil(job.mTargetHeight / double(v::ShaderCompileContext::kLargestTile));
    // Until the device tells, as many as make the frame's least time the shortest.
    double threads = targetTiles;
    bool first = true;
    enum class Drawn { NOTHING, TIMED, GIVEN_UP };
    const auto draw = [&](int32_t side, TileTime& time) {
        // An ending compiler waits for no more draws.
        if (Stopping())
            return Drawn::GIVEN_UP;
        tile.mWidth = std::min(side, job.mTargetWidth);
        tile.mHeight = std::min(side, job.mTargetHeight);
        const Clock::time_point prepare = Clock::now();
        watch(kPrepareDeadline, Poco::format("%sthe driver did not get it ready to draw within %.0f s",
                                             std::string(kTooSlow), seconds(kPrepareDeadline)));
        const bool started = context->StartTileDraw(*result.mBuild, tile);
        const Clock::time_point start = Clock::now();
        // Whatever else the frame costs, it takes at least as long as this part of it.
        const Clock::duration allowed = kFrameBound + kDrawGrace;
        if (tile.mSample) {
            const double part = double(tile.mVertices) * tile.mInstances / wholeDraw;
            watch(allowed, Poco::format("%sdrawing %s vertices %s times would take more than %.1f s before any fragment "
                                        "(%s of them did not end within %.0f ms)",
                                        std::string(kTooSlow), std::to_string(job.mVertices), std::to_string(job.mInstances),
                                        seconds(allowed) / part,
                                        std::to_string(int64_t(tile.mVertices) * tile.mInstances), seconds(allowed) * 1000.0));
        } else {
            const double part = double(tile.mWidth) * tile.mHeight / targetArea;
            watch(allowed, Poco::format("%s%s would take more than %.1f s (a %dx%d part of it did not end within %.0f ms)",
                                        std::string(kTooSlow), size,
                                        seconds(allowed) * std::max(1.0, 1.0 / part / threads),
                                        static_cast<int>(tile.mWidth), static_cast<int>(tile.mHeight),
                                        seconds(allowed) * 1000.0));
        }
        time = started ? context->FinishTileDraw() : TileTime{};
        if (!unwatch())
            return Drawn::GIVEN_UP;
        if (first)
            result.mPrepareTime = start - prepare;
        first = false;
        if (!started)
            return Drawn::NOTHING;
        threads = std::clamp(double(time.mThreads), 1.0, targetTiles);
        return Drawn::TIMED;
    };

    // The driver may get the program ready at its first draw: that one is not timed. Then single pixels give
    // the fixed cost of a draw.
    TileTime time;
    Drawn outcome = draw(1, time);
    if (outcome == Drawn::GIVEN_UP)
        return false;
    if (outcome == Drawn::NOTHING) {
        doneDrawing();
        return true;
    }

    // The pass's own draw at a single pixel: its work before the fragments, which a software driver does on
    // one thread whatever the frame's size. A sample of it grows from one primitive until its time is well
    // above a draw's own cost, or small beside the bound however far it is scaled, and is scaled to the whole.
    const auto slot = [](v::ShaderStage::Type type) { return static_cast<size_t>(v::ShaderStage::SlotOf(type)); };
    const bool tessellates = job.mStages[slot(v::ShaderStage::TESS_CONTROL)].mDrawn ||
                             job.mStages[slot(v::ShaderStage::TESS_EVAL)].mDrawn;
    const v::PrimitiveType primitive = tessellates ? v::PrimitiveType::PATCHES : job.mPrimitive;
    const int64_t unit = primitive == v::PrimitiveType::POINTS ? 1
                         : primitive == v::PrimitiveType::LINES || primitive == v::PrimitiveType::LINE_STRIP ? 2
                                                                                                           : 3;
    const int64_t instances = std::max<int64_t>(job.mInstances, 1);
    // An indexed sample reaches as far as the indices handed over.
    const int64_t reach = job.mIndices ? std::min<int64_t>(job.mVertices, static_cast<int64_t>(job.mIndices->size()))
                                       : job.mVertices;
    Clock::duration vertexCost = Clock::duration::zero();
    Clock::duration sampleLeast = Clock::duration::zero();
    const auto measureVertices = [&] {
        vertexCost = Clock::duration::zero();
        if (reach < unit)
            return true;
        tile.mSample = true;
        tile.mPrimitive = primitive;
        tile.mIndices = job.mIndices;
        tile.mVertices = static_cast<int32_t>(unit);
        tile.mInstances = 1;
        for (;;) {
            Clock::duration least = Clock::duration::max();
            for (int i = 0; i < kTileDraws; ++i) {
                const Drawn drawn = draw(1, time);
                if (drawn == Drawn::GIVEN_UP)
                    return false;
                if (drawn == Drawn::NOTHING) {
                    tile.mSample = false;
                    return true;
                }
                least = std::min(least, std::chrono::duration_cast<Clock::duration>(time.mTime));
                if (time.mTime >= kLongDraw)
                    break;
            }
            sampleLeast = least;
            const double scale = wholeDraw / (double(tile.mVertices) * tile.mInstances);
            vertexCost = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double, Clock::period>(double(least.count()) * scale));
            if (scale <= 1.0 || vertexCost <= kFrameBound / kSampleGrowth || least * kSampleGrowth > kLongestTileDraw)
                break;
            const int64_t vertices = std::min(reach, tile.mVertices * kSampleGrowth) / unit * unit;
            if (vertices > tile.mVertices)
                tile.mVertices = static_cast<int32_t>(vertices);
            else if (tile.mInstances < instances)
                tile.mInstances = static_cast<int32_t>(std::min(instances, tile.mInstances * kSampleGrowth));
            else
                break;
        }
        tile.mSample = false;
        return true;
    };
    // Measured twice before it refuses, as the fragments are below.
    if (job.mVertices > 0 && (!measureVertices() || (vertexCost > kFrameBound && !measureVertices())))
        return false;
    if (vertexCost > kFrameBound) {
        doneDrawing();
        result.mTileTime = sampleLeast;
        result.mFrameEstimate = vertexCost;
        result.mTooSlow = true;
        result.mDrawLog = Poco::format("%sdrawing %s vertices %s times would take about %.1f s before any fragment "
                                       "(%s of them took %.1f ms)",
                                       std::string(kTooSlow), std::to_string(job.mVertices), std::to_string(instances),
                                       seconds(vertexCost), std::to_string(int64_t(tile.mVertices) * tile.mInstances),
                                       seconds(sampleLeast) * 1000.0);
        result.mBuild.reset();
        return true;
    }
    // What the fragments may take of the frame.
    const Clock::duration budget = kFrameBound - vertexCost;

    Clock::duration fixed = Clock::duration::max();
    bool own = true;
    double parallel = threads;
    // A frame's cost by a tile's least time: its pixels' share above the fixed cost, and the fixed cost once. A
    // single pixel's time is taken as its pixel's cost.
    const auto estimate = [&](Clock::duration least, double area) {
        if (area <= 1.0)
            return std::chrono::duration_cast<Clock::duration>(least * (targetArea / parallel));
        const double perPixel = double(std::max(least - fixed, Clock::duration::zero()).count()) / (area - 1.0);
        return fixed + Clock::duration(static_cast<Clock::rep>(perPixel * (targetArea - 1.0) / parallel));
    };
    // Within the bound even with the fixed cost counted for every tile's worth of the frame: more draws of the
    // tile would only tell less.
    const auto within = [&](Clock::duration least, double area) {
        return seconds(least) * (targetArea / area / parallel) <= seconds(budget);
    };
    // Well above the fixed cost, the tile's time tells the cost of its pixels.
    const auto telling = [&](Clock::duration least) {
        const Clock::duration above = least - fixed;
        return above >= kLeastTelling && double(above.count()) >= kWellAbove * double(fixed.count());
    };

    // Tiles grow until one tells a cost within the bound, or until the next would hold the device long; the
    // largest drawn decides. A refusal is so left to the largest tile that a busy machine's noise, which each
    // draw may meet once, weighs least in.
    Clock::duration least = fixed;
    double area = 1.0;
    // False once the worker has been given up on.
    const auto measure = [&] {
        fixed = Clock::duration::max();
        own = true;
        for (int i = 0; i < kTileDraws; ++i) {
            if (draw(1, time) == Drawn::GIVEN_UP)
                return false;
            fixed = std::min(fixed, std::chrono::duration_cast<Clock::duration>(time.mTime));
            own = own && time.mOwn;
            if (time.mTime >= kLongDraw)
                break;
        }
        parallel = threads;
        least = fixed;
        area = 1.0;
        for (size_t step = 0; step < std::size(kTileSides); ++step) {
            const int32_t side = kTileSides[step];
            const double tileArea = double(std::min(side, job.mTargetWidth)) * std::min(side, job.mTargetHeight);
            // By the cost per pixel so far, each pixel of the single ones aside: their time may be mostly the
            // driver's warming up. A time that is not the draw's own says nothing about how long it holds the
            // device.
            if ((own && area > 1.0 && seconds(least) * tileArea / area > seconds(kLongestTileDraw)) ||
                least >= kLongDraw)
                break;
            Clock::duration tileLeast = Clock::duration::max();
            for (int i = 0; i < kTileDraws && !within(tileLeast, tileArea); ++i) {
                if (draw(side, time) == Drawn::GIVEN_UP)
                    return false;
                tileLeast = std::min(tileLeast, std::chrono::duration_cast<Clock::duration>(time.mTime));
                own = own && time.mOwn;
                if (time.mTime >= kLongDraw)
                    break;
            }
            least = tileLeast;
            area = tileArea;
            if ((telling(least) && estimate(least, area) <= budget) ||
                (side >= job.mTargetWidth && side >= job.mTargetHeight))
                break;
        }
        return true;
    };
    const auto tooSlow = [&] { return !within(least, area) && estimate(least, area) > budget; };
    // A refusal is measured twice: a stall that lasts a whole measure (the machine's other work, the driver
    // making code for a state it had not met) must not refuse a program that draws in time.
    if (!measure() || (tooSlow() && !measure()))
        return false;
    const bool refused = tooSlow();
    doneDrawing();
    result.mTileTime = least;
    result.mFrameEstimate = vertexCost + estimate(least, area);
    if (refused) {
        result.mTooSlow = true;
        result.mDrawLog = Poco::format("%s%s would take about %.1f s (a %dx%d part of it took %.1f ms)",
                                       std::string(kTooSlow), size, seconds(result.mFrameEstimate),
                                       static_cast<int>(tile.mWidth), static_cast<int>(tile.mHeight),
                                       seconds(least) * 1000.0);
        // What is refused is not kept: the device never draws with it.
        result.mBuild.reset();
    }
    return true;
}
