// The numeric stepper: clicks and held buttons on a manual clock, clamping and saturation, the number
// text, typed numbers, and the flags it hands to its parts.
#include "WidgetTestSupport.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIStepper.h"

#include <cmath>
#include <limits>

namespace widgettest {
namespace {

// Works whole-number and decimal steppers through their buttons, text field and setters, on a
// clock the tests move by hand. Make builds a stepper whose change events add to mChanges, and the
// test that asked for it must release it. Pointer and Click send samples straight to a button,
// FrameAt sets the time and then draws, which is when a held button repeats, and Type enters text
// through the field. Time stands still between calls, so a press and release without a clock
// change count as a short click.
constexpr int32_t kEnter = 257;

class StepperTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        v::SetClockSource(&mClock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so it must be unhooked before the fixture is
        // destroyed, or the clock source would point at a dead object.
        v::SetClockSource(nullptr);
        WidgetTest::TearDown();
    }

    template <class T>
    v::GUIStepper<T>* Make(T minimum, T maximum)
    {
        auto* stepper = new v::GUIStepper<T>();
        stepper->SetFrame({0, 0, 150, 20});
        stepper->SetMinimum(minimum);
        stepper->SetMaximum(maximum);
        // Added after the bounds are set, so events from setting them could not reach the counter.
        stepper->mChangedEvent.AddHandler(v::EventHandler<StepperTest, v::VoidEventArg>(this, &StepperTest::OnChanged));
        // Lays the parts out before any test aims at a button's position.
        Settle(*stepper);
        return stepper;
    }
    void Pointer(v::GUIButton* button, int32_t type, bool inside = true)
    {
        // Five units in from the button's corner is inside it; 500, 500 lies far beyond the 150 x
        // 20 stepper.
        const glm::vec2 p = inside ? button->ConvertToWindow({button->GetX() + 5, button->GetY() + 5})
                                   : glm::vec2{500, 500};
        button->HandlePointers(Sample(type, p.x, p.y));
    }
    void Click(v::GUIButton* button)
    {
        Pointer(button, v::Pointer::DOWN);
        Pointer(button, v::Pointer::UP);
    }
    // A frame at the clock's time: the stepper's repeat runs in its draw pass.
    void FrameAt(v::GUIView* view, double milliseconds)
    {
        mClock.SetMilliseconds(milliseconds);
        view->Draw(*mGraphics);
    }
    // Types into the focused field and presses Enter.
    static void Type(v::GUITextField* field, const std::string& text)
    {
        field->OnFocus();
        // With the old text selected, the insertion replaces it instead of adding to it.
        field->SelectAll();
        field->InsertText(text);
        v::Display::KeyEventData enter{kEnter, v::Display::KEY_ACTION_DOWN, 0, 0.0};
        field->OnKey(enter);
    }

public:
    bool OnChanged(void*, v::VoidEventArg&)
    {
        ++mChanges;
        return false;
    }

protected:
    v::ManualClock mClock;
    int mChanges = 0;
};

TEST_F(StepperTest, AClickStepsAtTheReleaseAndFiresEvenWhenClamped)
{
    auto* stepper = Make<int32_t>(0, 2);
    Pointer(stepper->mButtonUp, v::Pointer::DOWN);
    EXPECT_EQ(stepper->mValue, 0);
    EXPECT_EQ(mChanges, 0);
    Pointer(stepper->mButtonUp, v::Pointer::UP);
    EXPECT_EQ(stepper->mValue, 1);
    EXPECT_EQ(mChanges, 1);
    Click(stepper->mButtonUp);
    // The maximum is 2, so three clicks give 1, 2 and 2, with an event for each release.
    Click(stepper->mButtonUp);
    EXPECT_EQ(stepper->mValue, 2);
    EXPECT_EQ(mChanges, 3) << "a click at the maximum still fires";
    Click(stepper->mButtonDown);
    EXPECT_EQ(stepper->mValue, 1);
    EXPECT_EQ(stepper->mTextField->GetText(), "1");
    stepper->Release();
}

TEST_F(StepperTest, AHeldButtonRepeatsAfter600msAtMostOncePer120ms)
{
    auto* stepper = Make<int32_t>(0, 100);
    mClock.SetMilliseconds(1000);
    Pointer(stepper->mButtonUp, v::Pointer::DOWN);
    // Pressed at 1000: at 1600 the button has been held exactly 600 ms, which is not yet enough.
    // The frame at 1601 starts the repeat.
    FrameAt(stepper, 1600);
    FrameAt(stepper, 1601);
    EXPECT_TRUE(stepper->mRepeating);
    EXPECT_EQ(stepper->mValue, 0) << "repeating starts without a step";
    FrameAt(stepper, 1602);
    EXPECT_EQ(stepper->mValue, 1);
    FrameAt(stepper, 1700);
    // The first step came at 1602, so 1722 is exactly 120 ms later and still too early. The frames
    // at 1723 and 1724 together add a single step.
    FrameAt(stepper, 1722);
    EXPECT_EQ(stepper->mValue, 1);
    FrameAt(stepper, 1723);
    FrameAt(stepper, 1724);
    EXPECT_EQ(stepper->mValue, 2);
    EXPECT_EQ(mChanges, 2);
    Pointer(stepper->mButtonUp, v::Pointer::UP);
    EXPECT_EQ(stepper->mValue, 2) << "the release after repeats adds no step";
    EXPECT_FALSE(stepper->mRepeating);

    // Dragged off the held button, the next repeat check ends the repeat.
    mClock.SetMilliseconds(5000);
    Pointer(stepper->mButtonDown, v::Pointer::DOWN);
    FrameAt(stepper, 5601);
    FrameAt(stepper, 5602);
    EXPECT_EQ(stepper->mValue, 1);
    Pointer(stepper->mButtonDown, v::Pointer::DRAG, false);
    // 198 ms after the last step another would be due, but the pointer is off the button, so this
    // frame ends the repeat and leaves the value at 1.
    FrameAt(stepper, 5800);
    EXPECT_FALSE(stepper->mHeld);
    EXPECT_FALSE(stepper->mRepeating);
    EXPECT_EQ(stepper->mValue, 1);

    // Held past the delay with no frame drawn in between: the release adds no step either.
    mClock.SetMilliseconds(9000);
    Pointer(stepper->mButtonUp, v::Pointer::DOWN);
    // Held for 700 ms, but without a frame the repeat has not started, so the release has to go by
    // the time held and not by mRepeating alone.
    mClock.SetMilliseconds(9700);
    Pointer(stepper->mButtonUp, v::Pointer::UP);
    EXPECT_EQ(stepper->mValue, 1);
    mClock.SetMilliseconds(9800);
    Click(stepper->mButtonUp);
    EXPECT_EQ(stepper->mValue, 2) << "a short click after it steps again";
    stepper->Release();
}

TEST_F(StepperTest, WholeNumbersSaturateAtTheTypesLimits)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    auto* stepper = Make<int32_t>(kMin, kMax);
    stepper->SetValue(kMax);
    // One more than the type's maximum would overflow a signed integer, so the step has to stop at
    // the limit.
    Click(stepper->mButtonUp);
    EXPECT_EQ(stepper->mValue, kMax);
    stepper->SetStep(kMax);
    stepper->SetValue(kMin + 1);
    // kMin + 1 less kMax is far below what the type holds; the result must be kMin and not a
    // wrapped number.
    Click(stepper->mButtonDown);
    EXPECT_EQ(stepper->mValue, kMin);
    stepper->SetStep(0);
    EXPECT_EQ(stepper->mStep, kMax) << "a step that is not positive is ignored";
    stepper->Release();
}

TEST_F(StepperTest, DecimalStepsSnapToTheGridAndRefuseNonFiniteValues)
{
    auto* stepper = Make<double>(-10.0, 10.0);
    stepper->SetStep(0.5);
    stepper->SetValue(0.3);
    // 0.3 + 0.5 = 0.8, and the nearest multiple of 0.5 is 1.0. Below, 0.7 - 0.5 = 0.2 goes to 0.0
    // in the same way.
    Click(stepper->mButtonUp);
    EXPECT_DOUBLE_EQ(stepper->mValue, 1.0) << "0.8 snapped";
    stepper->SetValue(0.7);
    Click(stepper->mButtonDown);
    EXPECT_DOUBLE_EQ(stepper->mValue, 0.0);

    for (double step : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        stepper->SetStep(step);
    EXPECT_DOUBLE_EQ(stepper->mStep, 0.5);
    // A finite value goes in first, so the refused ones after it can be seen to leave it alone.
    stepper->SetValue(2.0);
    stepper->SetValue(std::nan(""));
    stepper->SetValue(std::numeric_limits<double>::infinity());
    stepper->SetMaximum(std::nan(""));
    EXPECT_DOUBLE_EQ(stepper->mValue, 2.0);
    EXPECT_DOUBLE_EQ(stepper->mMaximum, 10.0);
    Type(stepper->mTextField, "nan");
    EXPECT_DOUBLE_EQ(stepper->mValue, 2.0);
    EXPECT_EQ(stepper->mTextField->GetText(), "2");

    // A step too small to invert still moves the value.
    stepper->SetStep(std::numeric_limits<double>::denorm_min());
    stepper->SetValue(0.0);
    Click(stepper->mButtonUp);
    EXPECT_GT(stepper->mValue, 0.0);
    // One divided by the smallest double is infinite, so snapping through the inverse would turn 0
    // into a value that is not a number.
    EXPECT_TRUE(std::isfinite(stepper->mValue));
    stepper->Release();
}

TEST_F(StepperTest, NumberTextFollowsDigitsBoundsPrefixAndSuffix)
{
    auto* whole = Make<int32_t>(0, 100000);
    auto* decimal = Make<double>(0.0, 10.0);
    // For whole numbers the digits are a least width filled with spaces, and longer numbers are
    // not cut. For decimals they are the places after the point, with 0 meaning as many as the
    // value needs.
    const struct {
        bool isWhole;
        int32_t digits;
        double value;
        const char* text;
    } rows[] = {
        {true, 4, 7, "   7"}, {true, 4, 12345, "12345"}, {true, 0, 42, "42"},
        {false, 2, 0.5, "0.50"}, {false, 0, 0.5, "0.5"}, {false, 0, 1.0, "1"},
    };
    for (const auto& row : rows) {
        if (row.isWhole) {
            whole->SetDigits(row.digits);
            whole->SetValue(static_cast<int32_t>(row.value));
            EXPECT_EQ(whole->mTextField->GetText(), row.text) << row.text;
        } else {
            decimal->SetDigits(row.digits);
            decimal->SetValue(row.value);
            EXPECT_EQ(decimal->mTextField->GetText(), row.text) << row.text;
        }
    }

    // A minimum above the maximum makes every value the maximum.
    whole->SetDigits(0);
    whole->SetMinimum(5);
    whole->SetMaximum(2);
    whole->SetValue(3);
    EXPECT_EQ(whole->mTextField->GetText(), "2");

    // The maximum goes back above the minimum of 5, or the 7 below would be clamped to 2.
    whole->SetMaximum(100);
    whole->mPrefix = "x ";
    whole->mSuffix = " px";
    whole->SetValue(7);
    EXPECT_EQ(whole->mTextField->GetText(), "x 7 px");
    // Focus drops prefix and suffix and selects the bare number, ready to be typed over; losing
    // focus puts them back.
    whole->mTextField->OnFocus();
    EXPECT_EQ(whole->mTextField->GetText(), "7");
    EXPECT_EQ(whole->mTextField->GetSelectedText(), "7");
    whole->mTextField->OnBlur();
    EXPECT_EQ(whole->mTextField->GetText(), "x 7 px");
    whole->Release();
    decimal->Release();
}

TEST_F(StepperTest, TypedNumbersAreReadClampedAndShownBare)
{
    auto* stepper = Make<int32_t>(0, 2000);
    stepper->mSuffix = " px";
    // What was asked for is kept unclamped, past the type's range too, for a caller that names it.
    const struct {
        const char* typed;
        int32_t value;
        int changes;
        // Wider than the value, so 99999999999 fits although int32_t cannot hold it. Text that is
        // refused, such as "abc" or "5 px", leaves the earlier 1500 here.
        int64_t asked;
    } rows[] = {
        {"1,500", 1500, 1, 1500}, {"5 px", 1500, 0, 1500}, {"abc", 1500, 0, 1500}, {"-", 1500, 0, 1500},
        {"1,000,000", 2000, 1, 1000000}, {"99999999999", 2000, 0, 99999999999}, {"-3", 5, 1, -3},
        // Clamped to the value it already has: nothing changed, nothing fired.
        {"0", 5, 0, 0},
    };
    for (const auto& row : rows) {
        // From the row "-3" on the minimum is 5, so both -3 and 0 end at 5. The first moves the
        // value down from 2000 and fires; the second finds it already there.
        if (row.value == 5)
            stepper->SetMinimum(5);
        // Reset after the minimum is raised, so the count covers the typing alone.
        mChanges = 0;
        Type(stepper->mTextField, row.typed);
        EXPECT_EQ(stepper->mValue, row.value) << row.typed;
        EXPECT_EQ(mChanges, row.changes) << row.typed;
        EXPECT_EQ(stepper->mAsked, row.asked) << row.typed;
        // The field still has focus after Enter, so the suffix is absent.
        EXPECT_EQ(stepper->mTextField->GetText(), std::to_string(row.value)) << row.typed;
    }
    stepper->Release();
}

TEST_F(StepperTest, RoundedReachesEveryPartShadeOnlyTheParts)
{
    auto* stepper = Make<int32_t>(0, 1);
    stepper->SetFlag(v::GUIView::FLAG_SHADE, true);
    EXPECT_TRUE(stepper->mButtonDown->GetFlag(v::GUIView::FLAG_SHADE));
    EXPECT_TRUE(stepper->mTextField->GetFlag(v::GUIView::FLAG_SHADE));
    EXPECT_FALSE(stepper->GetFlag(v::GUIView::FLAG_SHADE));
    stepper->SetFlag(v::GUIView::FLAG_ROUNDED, true);
    EXPECT_TRUE(stepper->mButtonUp->GetFlag(v::GUIView::FLAG_ROUNDED));
    EXPECT_TRUE(stepper->GetFlag(v::GUIView::FLAG_ROUNDED));
    EXPECT_THROW(stepper->SetFlag(18, true), std::out_of_range);

    auto* panel = new v::GUIView();
    v::SetupRowPanel(panel);
    v::GUIStepper<int32_t>* row = v::AddStepperRow(panel, "Instances", 1, 64);
    EXPECT_EQ(panel->FindChild("Instances")->FindChild("value"), row);
    // Nothing here sets a value, yet the row starts at its minimum of 1.
    EXPECT_EQ(row->mValue, 1);
    EXPECT_EQ(row->mMaximum, 64);
    // The row's stepper belongs to the panel's tree, so the test releases the panel and not the
    // row.
    panel->Release();
    stepper->Release();
}

} // namespace
} // namespace widgettest
