#include "parameters/ZTClock.h"

#include "v/core/files/v_Util.h"

#include <cmath>
#include <limits>

namespace {

// Outside values (NaN, infinities, huge products) never reach the integer conversion unchecked.
int64_t ToMicroseconds(double value)
{
    // Half the integer range, so differences of two clamped values cannot overflow either.
    constexpr double kLimit = 4.0e18;
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return static_cast<int64_t>(kLimit);
    if (value <= -kLimit)
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(value);
}

int64_t Convert(float value, float factor)
{
    return ToMicroseconds(static_cast<double>(value * factor));
}

} // namespace

ZTClock::ZTClock() : mLastUpdate(Now()) {}

int64_t ZTClock::Now()
{
    return ToMicroseconds(std::round(v::GetElapsedMicroseconds()));
}

void ZTClock::Changed()
{
    mChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTClock::Update()
{
    const int64_t now = Now();
    const int64_t step = now - mLastUpdate;
    mLastUpdate = now;
    if (!mRunning)
        return;
    const double speed = mDirection ? mSpeed : -mSpeed;
    mTime = ToMicroseconds(static_cast<double>(step) * speed + static_cast<double>(mTime));
    if (!mLoop)
        return;
    // An empty or inverted range has no place to wrap into; the loop then does nothing.
    if (mLoopEnd <= mLoopStart)
        return;
    const int64_t length = mLoopEnd - mLoopStart;
    if (mDirection) {
        if (mTime < mLoopStart)
            mTime = mLoopStart;
        else if (mTime >= mLoopEnd)
            mTime = mLoopStart + (mTime - mLoopStart) % length;
    } else {
        if (mTime > mLoopEnd)
            mTime = mLoopEnd;
        else if (mTime <= mLoopStart)
            mTime = mLoopEnd - (mLoopEnd - mTime) % length;
    }
}

void ZTClock::SetRunning(bool running)
{
    if (running == mRunning)
        return;
    mRunning = running;
    Changed();
}

void ZTClock::SetDirection(bool forward)
{
    if (forward == mDirection)
        return;
    mDirection = forward;
    Changed();
}

void ZTClock::SetSpeed(double speed)
{
    // A NaN speed would poison the time; it counts as a stop.
    if (std::isnan(speed) || speed < 0.0)
        speed = 0.0;
    // Infinity times a zero step would be NaN; the largest finite speed behaves the same otherwise.
    if (std::isinf(speed))
        speed = std::numeric_limits<double>::max();
    if (speed == mSpeed)
        return;
    mSpeed = speed;
    Changed();
}

void ZTClock::SetLoop(bool loop)
{
    mLoop = loop;
    Changed();
}

void ZTClock::SetLoopStart(float seconds)
{
    const int64_t value = Convert(seconds, 1000000.0f);
    if (value == mLoopStart)
        return;
    mLoopStart = value;
    Changed();
}

void ZTClock::SetLoopEnd(float seconds)
{
    const int64_t value = Convert(seconds, 1000000.0f);
    if (value == mLoopEnd)
        return;
    mLoopEnd = value;
    Changed();
}

void ZTClock::SetTime(float seconds)
{
    SetTimeMicroseconds(Convert(seconds, 1000000.0f));
}

void ZTClock::SetTimeMilliseconds(float milliseconds)
{
    SetTimeMicroseconds(Convert(milliseconds, 1000.0f));
}

void ZTClock::SetTimeMicroseconds(int64_t microseconds)
{
    mTime = microseconds;
    if (mLoop) {
        if (mTime < mLoopStart)
            mTime = mLoopStart;
        if (mTime > mLoopEnd)
            mTime = mLoopEnd;
    }
    mLastUpdate = Now();
    Changed();
}

void ZTClock::Reset()
{
    mTime = mLoop ? mLoopStart : 0;
    mLastUpdate = Now();
    Changed();
}
