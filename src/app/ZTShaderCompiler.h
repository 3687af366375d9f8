#pragma once

#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/device/v_ShaderCompileContext.h"
#include "v/core/text/v_SharedText.h"
#include "v/gpu/shaders/v_Shader.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Checks the stage texts of a pass away from the frame loop: validation (when asked), the driver's compile
// of each new text and the link of the pass's program, on a compile context of the render device, so that
// the device can draw with what was built. One job per pass counts: a newer one replaces one that waits
// and stops one in flight at its next step, and only the newest job's result is handed back. A pass whose
// texts come faster than the driver compiles them (a person typing into a long shader) has each new text
// wait a little for the next one, so that the driver is not kept busy with a text that is replaced while
// it runs.
// A program that links is drawn over tiles of its pass's target before it is handed back, and is refused
// when its cost, scaled to the whole target, would hold a frame for longer than kFrameBound. The cost counted is
// the draws' own (see v::ShaderCompileContext::TileTime): the driver's preparation of the program at its first
// draw is not timed, the fixed cost of a draw is measured on a single pixel and counted once, and tiles grow
// only while their time is not yet well above that cost. A draw cannot be cancelled: a worker whose draw
// overruns its deadline is left to finish it alone, and a new worker with a context of its own takes the jobs.
// The worker is an ordinary thread at the program's own priority, so that a short job (a person's edit of a short
// text) waits behind no other program; a job that has taken the worker's processor for kLongJob, or whose pass's
// last job did, is lowered to kWorkerNice, so that a person typing into a long text keeps the frames going. A
// thread may always lower its own priority but not raise it again: a lowered worker hands its context to a new
// thread after its job, which starts at the frame loop's priority. None of it needs a privilege.
class ZTShaderCompiler {
public:
    static constexpr size_t STAGES = v::ShaderStage::COUNT;
    using Clock = std::chrono::steady_clock;
    using MakeContext = std::function<std::unique_ptr<v::ShaderCompileContext>()>;

    // The longest frame a program may cost.
    static constexpr Clock::duration kFrameBound = std::chrono::seconds(1);
    // The sides of the tiles drawn after the single pixels that give a draw's fixed cost, each only while the one
    // before left the frame's cost open.
    static constexpr int32_t kTileSides[] = {4, 16, v::ShaderCompileContext::kLargestTile};
    // The least time of this many draws counts: a busy machine makes one draw slow now and then.
    static constexpr int kTileDraws = 3;
    // A tile whose own time is this many times the fixed cost above it, and this much at least, gives the cost
    // of its pixels: below, a busy machine's noise may be most of it.
    static constexpr double kWellAbove = 4.0;
    static constexpr Clock::duration kLeastTelling = std::chrono::microseconds(100);
    // A larger tile that would take longer than this is not drawn: a driver that draws one context at a time
    // holds the frame loop's draws meanwhile.
    static constexpr Clock::duration kLongestTileDraw = std::chrono::milliseconds(50);
    // A draw that held the device this long is neither drawn again nor followed by a larger one: its time is the
    // program's cost far above a busy machine's noise, and the frame loop's draws wait behind each such draw.
    static constexpr Clock::duration kLongDraw = 4 * kLongestTileDraw;
    // A pass's own draw is weighed on a sample of it, drawn at a single pixel: this many times larger at each
    // step, from one primitive, until its time tells the cost of the whole draw.
    static constexpr int64_t kSampleGrowth = 8;
    static constexpr size_t kSampledIndices = size_t(1) << 17;
    // How long the driver may take to get a program ready at its first draw: a long text takes seconds.
    static constexpr Clock::duration kPrepareDeadline = std::chrono::seconds(60);
    // A tile draw that has not ended this long after the bound is given up on.
    static constexpr Clock::duration kDrawGrace = std::chrono::seconds(1);
    // Of the time between two turns of the frame loop, at most this counts towards a deadline: the frame loop
    // was drawing meanwhile, and a driver that draws one context at a time makes the worker's draw wait for it.
    static constexpr Clock::duration kCountedTurn = std::chrono::milliseconds(100);
    // How much nicer than the frame loop a worker on a long job is: the frame loop's threads take the processors
    // first, and the worker keeps a small share on a busy machine.
    static constexpr int kWorkerNice = 10;
    // The worker's processor time on one job past which the job counts as long.
    static constexpr std::chrono::nanoseconds kLongJob = std::chrono::milliseconds(100);
    // How long an ending compiler waits for a worker in a test draw to stop before its next tile.
    static constexpr Clock::duration kStopWait = std::chrono::milliseconds(500);
    // The start of the words that refuse a program.
    static constexpr char kTooSlow[] = "This shader takes too long to draw: ";

    struct Stage {
        // The stage is part of the pass's program as the device draws it.
        bool mDrawn = false;
        // mText is new and is compiled and reported on; otherwise the stage takes part with mCurrent.
        bool mTried = false;
        // The new text as the driver compiles it; made on the worker from mWritten when that has one.
        std::string mText;
        // The text the pass draws now: linked in place of a tried text that fails. Null or empty before its first.
        std::shared_ptr<const std::string> mCurrent;
        // The new text as written, shared with its editor: joined on the worker, never on the frame loop.
        v::SharedText mWritten;
        // Makes the driver's text of the text as written (a compute pass's thread counts put in); none: as written.
        std::function<std::string(const std::string&)> mDeviceText;
    };

    struct Job {
        // Tells the jobs of one pass from the others'.
        uintptr_t mKey = 0;
        bool mValidate = false;
        std::array<Stage, STAGES> mStages;
        // The pass's target: a linked program is test-drawn when it has a size.
        int32_t mTargetWidth = 0;
        int32_t mTargetHeight = 0;
        v::TextureFormat mTargetFormat = v::TextureFormat::RGBA8;
        // What the pass draws when it has work before the fragments beyond the quad (a mesh, instances,
        // geometry or tessellation stages): its vertices (indices when drawn by index), instances and primitive,
        // and the first of its indices, at most kSampledIndices. No vertices: only the quad is weighed.
        int64_t mVertices = 0;
        int64_t mInstances = 1;
        v::PrimitiveType mPrimitive = v::PrimitiveType::TRIANGLES;
        std::shared_ptr<const std::vector<uint32_t>> mIndices;
    };

    struct Result {
        uintptr_t mKey = 0;
        uint64_t mTicket = 0;
        // Per stage tried with a written text: that text whole, the current one's object where the two are
        // the same, so that the stage keeps what it holds.
        std::array<std::shared_ptr<const std::string>, STAGES> mWritten;
        // Per tried stage: whether its text compiled, and the log of its validation or compile.
        std::array<bool, STAGES> mCompiled{};
        std::array<std::string, STAGES> mLogs;
        // The program was linked when every stage had a text that compiles and one of them was new, on a
        // context that links.
        bool mLinkChecked = false;
        bool mLinked = false;
        std::string mLinkLog;
        // What the device draws the linked program with.
        std::unique_ptr<v::ShaderBuild> mBuild;
        // The linked program was refused as too slow to draw (mBuild is then null), with the reason.
        bool mTooSlow = false;
        std::string mDrawLog;
        // How long the test draw took in the driver's preparing and on the last tile (the least of its draws),
        // and what a frame of the whole target would take by it.
        Clock::duration mPrepareTime = Clock::duration::zero();
        Clock::duration mTileTime = Clock::duration::zero();
        Clock::duration mFrameEstimate = Clock::duration::zero();
    };

    // Works on a thread of its own when the context is threaded; otherwise each job runs inside Submit.
    // moreContexts makes the context of a worker that replaces one left with a draw that overran; without
    // it such a draw is waited for.
    explicit ZTShaderCompiler(std::unique_ptr<v::ShaderCompileContext> context, MakeContext moreContexts = {});
    ZTShaderCompiler(const ZTShaderCompiler&) = delete;
    ZTShaderCompiler& operator=(const ZTShaderCompiler&) = delete;
    // Waits for the job in flight; what was not handed back is dropped.
    ~ZTShaderCompiler();
    // For the end of the process: tells the workers to stop and waits kStopWait at most for them. False while one
    // is still in the driver, compiling or drawing, where nothing can stop it: the compiler is then left to the
    // ending process rather than destroyed under it.
    bool Stop();

    // The job's ticket, which its result carries.
    uint64_t Submit(Job job);
    // The results finished since the last call, in the order they finished.
    std::vector<Result> TakeResults();
    // A job waits or runs, or a result waits to be taken.
    bool IsBusy() const;
    // Workers left with a draw that has not ended.
    size_t AbandonedWorkers();

private:
    // A context and the thread that has it attached. Its own lock guards the deadline watch, so that a
    // worker that is given up on never touches the compiler again.
    struct Worker {
        std::unique_ptr<v::ShaderCompileContext> mContext;
        std::thread mThread;
        std::mutex mMutex;
        bool mWatched = false;
        // The watched step's allowance, and how much of it the frame loop's turns have counted.
        Clock::duration mAllowed{};
        Clock::duration mCounted{};
        // The refusal when the watched step passes its deadline.
        std::string mOverdue;
        bool mAbandoned = false;
        std::atomic<bool> mEnded{false};
        // Set by the worker: its thread, whether it works on a job, and its processor time when the job began.
        std::atomic<pid_t> mThreadId{0};
        std::atomic<bool> mWorking{false};
        std::atomic<int64_t> mJobStart{0};
        // The thread was to be lowered, and was; a lowered thread ends after its job.
        std::atomic<bool> mLowerTried{false};
        std::atomic<bool> mLowered{false};
    };

    struct Queued {
        Job mJob;
        uint64_t mTicket = 0;
        Clock::time_point mSubmitted;
    };
    // How fast a pass's texts come and how long the driver took for its last one.
    struct Pace {
        Clock::time_point mLastSubmit;
        Clock::duration mInterval = Clock::duration::max();
        Clock::duration mDriverTime = Clock::duration::zero();
        // The worker's processor time on the pass's last job.
        std::chrono::nanoseconds mProcessorTime{};
    };

    void StartWorker(std::unique_ptr<v::ShaderCompileContext> context);
    void Run(const std::shared_ptr<Worker>& worker);
    // Gives up on the worker when its watched step passed its deadline, joins those that ended since, and hands a
    // lowered worker's context to a new thread. Called by the frame loop's turns, whose time it counts.
    void CheckWorkers();
    // Lowers the worker once its job is long; on the frame loop.
    static void CheckJobLength(Worker& worker);
    // Once per worker; relative to the calling thread, which is the frame loop or a worker not yet lowered.
    static void Lower(Worker& worker);
    // The test draw of a linked program; false when the worker was given up on meanwhile.
    bool TestDraw(Worker& worker, const Queued& queued, Result& result);
    // When the job may start: at once, or after the pace of its pass's texts when the driver is slower.
    Clock::time_point StartTime(const Queued& queued) const;
    // The result, or nothing when a newer job for the pass came before the work was done. driverTime
    // gets the time spent in the driver's compiles and link.
    // A worker given up on gives back nothing.
    std::unique_ptr<Result> Work(Worker& worker, const Queued& queued, Clock::duration& driverTime);
    // A newer job for the pass waits, or the worker is told to stop.
    bool Superseded(uintptr_t key) const;
    // The compiler is ending.
    bool Stopping() const;
    // The calling thread's processor time.
    static std::chrono::nanoseconds ProcessorTime();

    MakeContext mMoreContexts;
    // Made, replaced, joined and destroyed on the thread that owns the compiler.
    std::shared_ptr<Worker> mWorker;
    std::vector<std::shared_ptr<Worker>> mAbandoned;
    Clock::time_point mLastCheck = Clock::now();
    // Used by whichever thread runs the jobs.
    sc::SPIRVCross mValidator;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Queued> mQueue;
    std::vector<Result> mResults;
    // What the worker had found for the job whose program it is test-drawing: refused if the draw overruns.
    std::unique_ptr<Result> mDrawing;
    std::unordered_map<uintptr_t, Pace> mPace;
    uint64_t mTickets = 0;
    bool mRunning = false;
    bool mStop = false;
};
