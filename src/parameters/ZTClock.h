#pragma once

#include "v/core/events/v_Event.h"

#include <cstdint>

// Time base of the clock parameter: microseconds that advance with the program's clock, scaled by a
// speed, forward or backward, optionally looping between a start and an end.
class ZTClock {
public:
    ZTClock();
    ZTClock(const ZTClock&) = delete;
    ZTClock& operator=(const ZTClock&) = delete;

    // Advances the time by the clock's step since the previous call; never fires the change event.
    void Update();

    void SetRunning(bool running);
    void SetDirection(bool forward);
    void SetSpeed(double speed);
    void SetLoop(bool loop);
    void SetLoopStart(float seconds);
    void SetLoopEnd(float seconds);
    void SetTime(float seconds);
    void SetTimeMilliseconds(float milliseconds);
    void SetTimeMicroseconds(int64_t microseconds);
    void Reset();

    bool IsRunning() const { return mRunning; }
    bool GetDirection() const { return mDirection; }
    bool GetLoop() const { return mLoop; }
    double GetSpeed() const { return mSpeed; }
    int64_t GetTime() const { return mTime; }
    int64_t GetLoopStart() const { return mLoopStart; }
    int64_t GetLoopEnd() const { return mLoopEnd; }

    v::Event<v::VoidEventArg> mChangedEvent;

private:
    static int64_t Now();
    void Changed();

    bool mRunning = false;
    bool mDirection = true;
    bool mLoop = false;
    double mSpeed = 1.0;
    int64_t mTime = 0;
    int64_t mLoopStart = 0;
    int64_t mLoopEnd = 6283185;
    int64_t mLastUpdate;
};
