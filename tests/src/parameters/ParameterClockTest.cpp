#include "parameters/ZTClock.h"
#include "parameters/ZTParameterClock.h"

#include "v/core/time/v_Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

class Counter {
public:
    bool On(void*, v::VoidEventArg&)
    {
        ++mCount;
        return false;
    }
    bool OnFunction(void*, signed char& function)
    {
        mFunctions.push_back(function);
        return false;
    }
    int mCount = 0;
    std::vector<signed char> mFunctions;
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { v::SetClockSource(&mClock); }
    void TearDown() override { v::SetClockSource(nullptr); }
    void Step(double milliseconds) { mClock.AdvanceMilliseconds(milliseconds); }

    v::ManualClock mClock;
};

} // namespace

TEST_F(ClockTest, LoopWrapsAndClampsInBothDirections)
{
    ZTClock clock;
    clock.SetRunning(true);
    clock.SetLoop(true);

    // 185 µs before the end, a 400 µs step lands 215 µs after the start.
    clock.SetTimeMicroseconds(clock.GetLoopEnd() - 185);
    Step(0.4);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), clock.GetLoopStart() + 215);

    // Below the start after the start was raised: a jump to the start, not a wrap.
    clock.SetLoopStart(1.0f);
    clock.SetLoop(false);
    clock.SetTimeMicroseconds(0);
    clock.SetLoop(true);
    Step(1.0);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), 1000000);

    // Backward, reaching the start becomes the end.
    clock.SetDirection(false);
    clock.SetTimeMicroseconds(1000000 + 500);
    Step(0.5);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), clock.GetLoopEnd());

    // Setting beyond the end stores the end; the next forward step wraps to start plus the step.
    clock.SetDirection(true);
    clock.SetTime(100.0f);
    EXPECT_EQ(clock.GetTime(), clock.GetLoopEnd());
    Step(0.3);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), clock.GetLoopStart() + 300);
}

TEST_F(ClockTest, EmptyOrInvertedLoopNeverSpinsAndHugeStepsWrapByRemainder)
{
    ZTClock clock;
    clock.SetRunning(true);
    clock.SetLoop(true);
    clock.SetLoopStart(2.0f);
    clock.SetLoopEnd(2.0f);
    clock.SetTimeMicroseconds(5000000); // clamped to the end
    Step(10.0);
    clock.Update(); // must return; the empty loop leaves the time alone
    EXPECT_EQ(clock.GetTime(), 2010000);

    // A one-microsecond loop and a step of hours: remainder arithmetic, no loop of billions of turns.
    clock.SetLoopStart(0.0f);
    clock.SetLoopEnd(0.000001f);
    ASSERT_EQ(clock.GetLoopEnd(), 1);
    Step(3600.0 * 1000.0 * 10.0);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), 0);
}

TEST_F(ClockTest, OutsideValuesAreClampedBeforeIntegerConversion)
{
    ZTClock clock;
    clock.SetTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(clock.GetTime(), 0);
    clock.SetTime(std::numeric_limits<float>::infinity());
    EXPECT_GT(clock.GetTime(), 0);
    clock.SetLoopStart(-std::numeric_limits<float>::infinity());
    EXPECT_LT(clock.GetLoopStart(), 0);
    clock.SetSpeed(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(clock.GetSpeed(), 0.0);

    // An infinite speed runs to the clamp, and a zero step keeps the time instead of turning it NaN.
    clock.SetSpeed(std::numeric_limits<double>::infinity());
    clock.SetRunning(true);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), 4000000000000000000);
    Step(1.0);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), 4000000000000000000);
    clock.SetRunning(false);

    // An extreme range still wraps without overflow.
    clock.SetLoopEnd(std::numeric_limits<float>::max());
    clock.SetLoop(true);
    clock.SetSpeed(1.0);
    clock.SetRunning(true);
    clock.SetTimeMicroseconds(0);
    Step(1.0);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), 1000);
}

TEST_F(ClockTest, ChangeEventsFollowTheirRules)
{
    ZTClock clock;
    Counter counter;
    clock.mChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));

    struct Row {
        const char* what;
        std::function<void()> action;
        int fired;
    };
    const Row rows[] = {
        {"running true", [&] { clock.SetRunning(true); }, 1},
        {"running true again", [&] { clock.SetRunning(true); }, 0},
        {"loop true", [&] { clock.SetLoop(true); }, 1},
        {"loop true again fires too", [&] { clock.SetLoop(true); }, 1},
        {"negative speed stores 0", [&] { clock.SetSpeed(-3.0); }, 1},
        {"negative speed again", [&] { clock.SetSpeed(-3.0); }, 0},
        {"loop start 16.7", [&] { clock.SetLoopStart(16.7f); }, 1},
        {"same loop start", [&] { clock.SetLoopStart(16.7f); }, 0},
        {"reset", [&] { clock.Reset(); }, 1},
        {"update", [&] { clock.Update(); }, 0},
    };
    for (const Row& row : rows) {
        const int before = counter.mCount;
        row.action();
        EXPECT_EQ(counter.mCount - before, row.fired) << row.what;
    }
    EXPECT_EQ(clock.GetSpeed(), 0.0);
    EXPECT_EQ(clock.GetLoopStart(), 16700001);
    EXPECT_EQ(clock.GetTime(), 16700001); // reset with loop on
    EXPECT_TRUE(clock.IsRunning());
}

TEST_F(ClockTest, ClockParameterGrowsBySecondsAndGoesNegativeBackward)
{
    ZTParameterClock parameter("Clock", "time");
    Counter values;
    parameter.mValueChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&values, &Counter::On));

    Step(1000.0);
    parameter.Update();
    float seconds = 0.0f;
    std::memcpy(&seconds, parameter.GetUniform()->mValue.data(), sizeof(float));
    EXPECT_FLOAT_EQ(seconds, 1.0f);
    EXPECT_EQ(values.mCount, 1);

    // A paused clock fires nothing once the frame's dirty flag is cleared.
    parameter.GetUniform()->mDirty = false;
    parameter.GetClock().SetRunning(false);
    Step(500.0);
    parameter.Update();
    EXPECT_EQ(values.mCount, 1);

    parameter.GetClock().SetDirection(false);
    parameter.GetClock().SetRunning(true);
    Step(3000.0);
    parameter.Update();
    std::memcpy(&seconds, parameter.GetUniform()->mValue.data(), sizeof(float));
    EXPECT_FLOAT_EQ(seconds, -2.0f);
    EXPECT_EQ(values.mCount, 2);
}

TEST_F(ClockTest, ClockMappableFunctions)
{
    ZTParameterClock parameter("Clock", "time");
    Counter feedback;
    parameter.mFunctionChangedEvent.AddHandler(v::EventHandler<Counter, signed char>(&feedback, &Counter::OnFunction));
    ZTClock& clock = parameter.GetClock();

    EXPECT_EQ(parameter.GetMappableTargetName(), "Clock");
    EXPECT_EQ(parameter.GetMappableFunctionName(1), "Speed");
    EXPECT_EQ(parameter.GetMappableFunctionName(5), "Loop");
    EXPECT_EQ(parameter.GetMappableFunctionName(0), "MappableFunction");
    EXPECT_EQ(parameter.GetMappableFunctionName(6), "MappableFunction");

    parameter.SetMappableFunctionValue(1, 0.5f);
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), 5.0);
    EXPECT_NEAR(parameter.GetMappableFunctionValue(1), 0.5f, 1e-6f);
    parameter.SetMappableFunctionValue(1, -1.0f);
    EXPECT_EQ(clock.GetSpeed(), 0.0);

    parameter.SetMappableFunctionValue(2, 0.99f);
    EXPECT_TRUE(clock.IsRunning());
    parameter.SetMappableFunctionValue(2, 1.0f);
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(parameter.GetMappableFunctionValue(2), 1.0f);
    EXPECT_EQ(parameter.GetMappableFunctionValue(3), 0.0f);
    EXPECT_EQ(parameter.GetMappableFunctionValue(4), 0.0f);
    clock.SetTime(3.0f);
    parameter.SetMappableFunctionValue(2, 1.0f); // paused: rewinds, stays paused
    EXPECT_EQ(clock.GetTime(), 0);
    EXPECT_FALSE(clock.IsRunning());

    // Reversing and starting a paused clock: two changes, five feedback indices each.
    feedback.mFunctions.clear();
    parameter.SetMappableFunctionValue(4, 1.0f);
    ASSERT_EQ(feedback.mFunctions.size(), 10u);
    EXPECT_EQ(feedback.mFunctions[0], 1);
    EXPECT_EQ(feedback.mFunctions[4], 5);
    EXPECT_EQ(parameter.GetMappableFunctionValue(4), 1.0f);

    feedback.mFunctions.clear();
    parameter.SetMappableFunctionValue(5, 0.0f); // unchanged flag still gives feedback
    EXPECT_EQ(feedback.mFunctions.size(), 5u);
    parameter.SetMappableFunctionValue(5, 0.2f);
    EXPECT_EQ(parameter.GetMappableFunctionValue(5), 1.0f);
}
