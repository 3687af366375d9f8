// View animator on a manual clock: in-between frames, the exact end, completions that run once,
// replacement, views destroyed mid-animation and handlers that animate during an update.
#include "v/gui/views/v_GUIView.h"
#include "v/gui/widgets/v_GUIAnimator.h"

#include "v/core/time/v_Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The animator is one instance shared by the whole process, while the clock and the log are made
// afresh for each test. Views and completions therefore have to be done with before a test
// returns, since a completion made by Info writes to the log of the fixture that made it.
class AnimatorTest : public testing::Test {
protected:
    void SetUp() override { v::SetClockSource(&mClock); }
    void TearDown() override { v::SetClockSource(nullptr); }

    // Advances the clock to the time and runs one update.
    void UpdateAt(double milliseconds)
    {
        // The time is set first because Update takes no argument and works from the clock source.
        mClock.SetMilliseconds(milliseconds);
        mAnimator.Update();
    }

    // The end frame comes before the start frame, in the order AnimationInfo takes them; swapped
    // arguments would still compile and run the animation backwards.
    v::GUIAnimator::AnimationInfo Info(double duration, const v::Rectangle<float>& end,
                                       const v::Rectangle<float>& start, const std::string& note = "done")
    {
        return {duration, end, start, &v::GUIAnimator::EaseLinear, [this, note] { mLog.push_back(note); }};
    }

    v::ManualClock mClock;
    v::GUIAnimator& mAnimator = v::GUIAnimator::GetInstance();
    std::vector<std::string> mLog;
};

TEST_F(AnimatorTest, ViewGrowsLinearlyAndEndsExactlyWithOneCompletion)
{
    v::GUIView view;
    view.SetFrame({0, 0, 100, 25});
    mAnimator.Animate(&view, Info(60, {0, 0, 100, 275}, {0, 0, 100, 25}));
    // Nothing moves before the first update.
    EXPECT_EQ(view.GetHeight(), 25.0f);
    // Half of the 60 ms has passed, so the height is 25 + 0.5 * 250 = 150.
    UpdateAt(30);
    EXPECT_FLOAT_EQ(view.GetHeight(), 150.0f);
    // The height is now about 274.6, just short of the end, so the completion must not have run
    // yet.
    UpdateAt(59.9);
    EXPECT_LT(view.GetHeight(), 275.0f);
    EXPECT_TRUE(mLog.empty());
    UpdateAt(60);
    EXPECT_EQ(view.GetFrame(), (v::Rectangle<float>{0, 0, 100, 275}));
    // One more update after the end shows that the completion is not repeated.
    UpdateAt(100);
    EXPECT_EQ(mLog, (std::vector<std::string>{"done"}));
    EXPECT_FALSE(mAnimator.IsAnimating(&view));
}

TEST_F(AnimatorTest, DurationOfZeroOrLessEndsAtTheNextUpdate)
{
    // With a duration of zero, elapsed time over duration would be 0 / 0, so this case can't go
    // through the usual interpolation.
    for (double duration : {0.0, -5.0}) {
        v::GUIView view;
        mAnimator.Animate(&view, Info(duration, {5, 6, 7, 8}, {0, 0, 1, 1}));
        UpdateAt(0);
        EXPECT_EQ(view.GetFrame(), (v::Rectangle<float>{5, 6, 7, 8})) << duration;
    }
    // The log is shared by both passes of the loop: one completion each.
    EXPECT_EQ(mLog.size(), 2u);
}

TEST_F(AnimatorTest, SecondAnimationJumpsTheFirstToItsEndAndRunsItsCompletionFirst)
{
    v::GUIView view;
    mAnimator.Animate(&view, Info(100, {0, 0, 100, 100}, {0, 0, 100, 0}, "first"));
    UpdateAt(50);
    // The first animation is only halfway, at height 50, when it is replaced.
    mAnimator.Animate(&view, Info(100, {0, 0, 100, 20}, {0, 0, 100, 60}, "second"));
    EXPECT_EQ(view.GetHeight(), 100.0f);
    EXPECT_EQ(mLog, (std::vector<std::string>{"first"}));
    // The second runs from its own start frame and its own start time.
    UpdateAt(100);
    // The second started at 50 ms, so at 100 ms it is half done: 60 - 0.5 * 40 = 40.
    EXPECT_FLOAT_EQ(view.GetHeight(), 40.0f);
    UpdateAt(150);
    EXPECT_EQ(view.GetHeight(), 20.0f);
    EXPECT_EQ(mLog, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AnimatorTest, ViewDestroyedMidAnimationEndsItOnceAndIsNeverTouchedAgain)
{
    auto* view = new v::GUIView;
    int resizes = 0;
    struct Counter {
        bool OnResize(void*, v::VoidEventArg&)
        {
            ++*count;
            return false;
        }
        int* count;
    } counter{&resizes};
    view->mResizeEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::OnResize));
    mAnimator.Animate(view, Info(100, {0, 0, 100, 80}, {0, 0, 100, 10}));
    UpdateAt(50);
    // Earlier frames have already raised resize events. Counting from zero isolates the single
    // jump from height 45 to the end height of 80 when the view is released.
    resizes = 0;
    view->Release();
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(mLog, (std::vector<std::string>{"done"}));
    // Under AddressSanitizer this would report a use of the freed view.
    UpdateAt(200);
    EXPECT_EQ(mLog.size(), 1u);
}

TEST_F(AnimatorTest, ViewsEndingTogetherLeaveTheMapBeforeEitherCompletionRuns)
{
    v::GUIView a;
    v::GUIView b;
    std::vector<bool> stillAnimating;
    const auto note = [&] {
        stillAnimating.push_back(mAnimator.IsAnimating(&a));
        stillAnimating.push_back(mAnimator.IsAnimating(&b));
    };
    // Durations of 40 and 50 ms have both run out by the update at 60, so both views end in the
    // same pass.
    mAnimator.Animate(&a, {40, {0, 0, 1, 1}, {0, 0, 2, 2}, &v::GUIAnimator::EaseLinear, note});
    mAnimator.Animate(&b, {50, {0, 0, 1, 1}, {0, 0, 2, 2}, &v::GUIAnimator::EaseLinear, note});
    UpdateAt(60);
    EXPECT_EQ(stillAnimating, (std::vector<bool>{false, false, false, false}));
}

TEST_F(AnimatorTest, HandlersMayAnimateAndDestroyViewsDuringAnUpdate)
{
    // A completion that starts the next leg, and a resize handler that destroys another animated view.
    v::GUIView walker;
    auto* victim = new v::GUIView;
    int legs = 0;
    // The function captures itself by reference to pass itself on as the next completion. Legs one
    // and two start moves to x = 10 and x = 20; the third call starts nothing, which ends the
    // chain.
    std::function<void()> nextLeg = [&] {
        if (++legs < 3)
            mAnimator.Animate(&walker, {10, {legs * 10.0f, 0, 5, 5}, walker.GetFrame(), &v::GUIAnimator::EaseLinear,
                                        nextLeg});
    };
    struct Killer {
        bool OnResize(void*, v::VoidEventArg&)
        {
            // The walker resizes more than once, so the pointer is cleared to keep the victim from
            // being released twice.
            if (*victim) {
                (*victim)->Release();
                *victim = nullptr;
            }
            return false;
        }
        v::GUIView** victim;
    } killer{&victim};
    walker.mResizeEvent.AddHandler(v::EventHandler<Killer, v::VoidEventArg>(&killer, &Killer::OnResize));
    mClock.SetMilliseconds(0);
    mAnimator.Animate(&walker, {10, {0, 0, 5, 5}, {0, 0, 1, 1}, &v::GUIAnimator::EaseLinear, nextLeg});
    mAnimator.Animate(victim, Info(10, {0, 0, 9, 9}, {0, 0, 3, 3}, "victim"));
    for (double t = 5; t <= 60; t += 5)
        UpdateAt(t);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(legs, 3);
    EXPECT_EQ(walker.GetFrame(), (v::Rectangle<float>{20, 0, 5, 5}));
    // The victim's completion still runs, once, although the view was destroyed from inside
    // another view's resize handler.
    EXPECT_EQ(mLog, (std::vector<std::string>{"victim"}));
    EXPECT_FALSE(mAnimator.IsAnimating(&walker));
}

} // namespace
