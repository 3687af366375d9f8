#pragma once

#include <atomic>
#include <cstdint>

namespace v {

// Where the program's clock takes its time: the wall clock in the program, a driven clock in tests.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Microseconds since the clock's start.
    virtual double GetElapsedMicroseconds() = 0;
};

// The program's clock: wall-clock time since the first reading of the process.
class SystemClock : public ClockSource {
public:
    double GetElapsedMicroseconds() override;
};

// A clock that moves only when told to.
class ManualClock : public ClockSource {
public:
    double GetElapsedMicroseconds() override { return mMicroseconds.load(); }
    void SetMilliseconds(double milliseconds) { mMicroseconds.store(milliseconds * 1000.0); }
    void AdvanceMilliseconds(double milliseconds) { SetMilliseconds(mMicroseconds.load() / 1000.0 + milliseconds); }

private:
    std::atomic<double> mMicroseconds{0.0};
};

// Replaces the clock behind GetElapsedMilliseconds and GetElapsedMicroseconds; null restores the
// system clock. The source is not owned and must outlive its use.
void SetClockSource(ClockSource* source);

} // namespace v
