#pragma once

#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/device/v_ShaderCompileContext.h"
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
// A program that links is drawn over a tile of its pass's target before it is handed back, and is refused
// when that draw, scaled to the whole target, would hold a frame for longer than kFrameBound. A draw cannot
// be cancelled: a worker whose draw overruns its deadline is left to finish it alone, and a new worker with a
// context of its own takes the jobs.
class ZTShaderCompiler {
public:
    static constexpr size_t STAGES = v::ShaderStage::COUNT;
    using Clock = std::chrono::steady_clock;
    using MakeContext = std::function<std::unique_ptr<v::ShaderCompileContext>()>;

    // The longest frame a program may cost.
    static constexpr Clock::duration kFrameBound = std::chrono::seconds(1);
    // The tile is about this part of the target (32x32 of 1280x720), so that its share of the bound is about a
    // millisecond whatever the target's size: far above what a draw costs by itself.
    static constexpr double kTilesPerFrame = 900.0;
    // The side of the first, smallest tile drawn.
    static constexpr int32_t kFirstTileSide = 4;
    // How long the driver may take to get a program ready at its first draw: a long text takes seconds.
    static constexpr Clock::duration kPrepareDeadline = std::chrono::seconds(60);
    // A draw over its bound is timed again, since a busy machine makes one draw slow now and then, unless it
    // took this long at least.
    static constexpr int kTileDraws = 3;
    static constexpr Clock::duration kSlowBeyondDoubt = std::chrono::milliseconds(50);
    // A tile draw that has not ended this long after its bound is given up on.
    static constexpr Clock::duration kDrawGrace = std::chrono::seconds(1);
    // The start of the words that refuse a program.
    static constexpr char kTooSlow[] = "This shader takes too long to draw: ";

    struct Stage {
        // The stage is part of the pass's program as the device draws it.
        bool mDrawn = false;
        // mText is new and is compiled and reported on; otherwise the stage takes part with mCurrent.
        bool mTried = false;
        // The new text as the driver compiles it.
        std::string mText;
        // The text the pass draws now: linked in place of a tried text that fails. Empty before its first.
        std::string mCurrent;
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
    };

    struct Result {
        uintptr_t mKey = 0;
        uint64_t mTicket = 0;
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
        // How long the test draw took in the driver's preparing and on the tile (the shortest of its draws).
        Clock::duration mPrepareTime = Clock::duration::zero();
        Clock::duration mTileTime = Clock::duration::zero();
    };

    // Works on a thread of its own when the context is threaded; otherwise each job runs inside Submit.
    // moreContexts makes the context of a worker that replaces one left with a draw that overran; without
    // it such a draw is waited for.
    explicit ZTShaderCompiler(std::unique_ptr<v::ShaderCompileContext> context, MakeContext moreContexts = {});
    ZTShaderCompiler(const ZTShaderCompiler&) = delete;
    ZTShaderCompiler& operator=(const ZTShaderCompiler&) = delete;
    // Waits for the job in flight; what was not handed back is dropped.
    ~ZTShaderCompiler();

    // The job's ticket, which its result carries.
    uint64_t Submit(Job job);
    // The results finished since the last call, in the order they finished.
    std::vector<Result> TakeResults();
    // A job waits or runs, or a result waits to be taken.
    bool IsBusy() const;
    // Workers left with a draw that has not ended.
    size_t AbandonedWorkers();
    // The side of the whole tile of a target (cut to the target where it is narrower).
    static int32_t TileSide(int32_t width, int32_t height);

private:
    // A context and the thread that has it attached. Its own lock guards the deadline watch, so that a
    // worker that is given up on never touches the compiler again.
    struct Worker {
        std::unique_ptr<v::ShaderCompileContext> mContext;
        std::thread mThread;
        std::mutex mMutex;
        bool mWatched = false;
        Clock::time_point mDeadline;
        // The refusal when the watched step passes its deadline.
        std::string mOverdue;
        bool mAbandoned = false;
        std::atomic<bool> mEnded{false};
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
    };

    void StartWorker(std::unique_ptr<v::ShaderCompileContext> context);
    void Run(const std::shared_ptr<Worker>& worker);
    // Gives up on the worker when its watched step passed its deadline, and joins those that ended since.
    void CheckWorkers();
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

    MakeContext mMoreContexts;
    // Made, replaced, joined and destroyed on the thread that owns the compiler.
    std::shared_ptr<Worker> mWorker;
    std::vector<std::shared_ptr<Worker>> mAbandoned;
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
