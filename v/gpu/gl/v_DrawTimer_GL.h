#pragma once

#include "v/gpu/gl/v_GL.h"

#include <chrono>
#include <optional>
#include <vector>

namespace v::V_GL_NAMESPACE {

// Times the draws a context issues between Begin and End on the device itself, with a timer query where the
// context has one: their own drawing time, without the driver's work at the draw call nor the time the
// issuing thread waits (for other contexts' draws, on a device that draws one context at a time). Made, used
// and destroyed with the same context current.
// Mesa's software rasterizer times only the last of its 64x64 bins that each of its threads drew: draws
// timed on it must stay within one bin of the framebuffer.
class PdrDrawTimer {
public:
    PdrDrawTimer();
    ~PdrDrawTimer();
    PdrDrawTimer(const PdrDrawTimer&) = delete;
    PdrDrawTimer& operator=(const PdrDrawTimer&) = delete;

    // False when the context has no timer query: Begin and End then do nothing and Read gives nothing.
    bool IsAvailable() const { return mQuery != 0; }
    // False where the timer times only one bin of what is drawn (Mesa's software rasterizer): a draw over a
    // whole target is then timed by other means.
    bool TimesWholeTargets() const { return mWholeTargets; }
    void Begin();
    void End();
    // The time of the draws between the last Begin and End: when wait is set, once the device has it;
    // otherwise nothing while they still draw. Nothing either when the device lost track of time meanwhile.
    std::optional<std::chrono::nanoseconds> Read(bool wait);

private:
    GLuint mQuery = 0;
    bool mEnded = false;
    bool mWholeTargets = true;
};

// The threads Mesa's software rasterizer draws on, and how long they waited for a processor as Linux's scheduler
// counts it: drawing held up by other work on the machine, not by what is drawn.
class PdrRasterizerThreads {
public:
    // Finds the rasterizer's threads in this process; none when the driver draws on the calling thread.
    PdrRasterizerThreads();
    ~PdrRasterizerThreads();
    PdrRasterizerThreads(const PdrRasterizerThreads&) = delete;
    PdrRasterizerThreads& operator=(const PdrRasterizerThreads&) = delete;

    void Mark();
    // The least time that one of the threads that drew since Mark waited for a processor meanwhile: the work
    // ended at least that much later than the machine alone would have let it.
    std::chrono::nanoseconds LeastWaitSinceMark();

private:
    struct Thread {
        int mFile = -1;
        int64_t mRan = 0;
        int64_t mWaited = 0;
    };
    static bool Read(const Thread& thread, int64_t& ran, int64_t& waited);
    std::vector<Thread> mThreads;
};

} // namespace v::V_GL_NAMESPACE
