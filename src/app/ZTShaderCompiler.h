#pragma once

#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/device/v_ShaderCompileContext.h"
#include "v/gpu/shaders/v_Shader.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
class ZTShaderCompiler {
public:
    static constexpr size_t STAGES = v::ShaderStage::COUNT;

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
    };

    // Works on a thread of its own when the context is threaded; otherwise each job runs inside Submit.
    explicit ZTShaderCompiler(std::unique_ptr<v::ShaderCompileContext> context);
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

private:
    using Clock = std::chrono::steady_clock;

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

    void Run();
    // When the job may start: at once, or after the pace of its pass's texts when the driver is slower.
    Clock::time_point StartTime(const Queued& queued) const;
    // The result, or nothing when a newer job for the pass came before the work was done. driverTime
    // gets the time spent in the driver's compiles and link.
    std::unique_ptr<Result> Work(const Queued& queued, Clock::duration& driverTime);
    // A newer job for the pass waits, or the worker is told to stop.
    bool Superseded(uintptr_t key) const;

    std::unique_ptr<v::ShaderCompileContext> mContext;
    // Used by whichever thread runs the jobs.
    sc::SPIRVCross mValidator;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Queued> mQueue;
    std::vector<Result> mResults;
    std::unordered_map<uintptr_t, Pace> mPace;
    uint64_t mTickets = 0;
    bool mRunning = false;
    bool mStop = false;
    std::thread mThread;
};
