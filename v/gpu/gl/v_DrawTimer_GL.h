#pragma once

#include "v/gpu/gl/v_GL.h"

#include <chrono>
#include <optional>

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

} // namespace v::V_GL_NAMESPACE
