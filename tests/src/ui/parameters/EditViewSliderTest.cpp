// The slider edit views: ranges edited in the pop-up, the integer snap and rounding, the events an
// owner sees, and the pop-up's life against the view's.
#include "tests/src/ui/UITestSupport.h"

#include "ui/parameters/ZTEditViewSlider.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <cstdint>
#include <limits>

namespace uitest {
namespace {

// Drives the slider edit views through their own widgets, by typed bounds, dragged positions and
// button events, and checks the text, value and range that result. Listen connects a view's two
// events to the fixture, whose handlers append "range" or "value" to mEvents, so a test can check
// both how many events came and in what order. That log belongs to the fixture and not to a view,
// so entries from earlier steps stay in it until a test clears it. The last test puts a view in a
// real GUI, because the pop-up and the focus belong there.
class EditViewSliderTest : public UITest {
protected:
    // A template because the integer and float views are separate types that share only the names
    // of the two events. The handlers hold the fixture's address, so a view must not notify after
    // the fixture is gone; the views here are released inside the test bodies.
    template <class View>
    void Listen(View& view)
    {
        view.mRangeEvent.AddHandler(v::EventHandler<EditViewSliderTest, v::VoidEventArg>(this, &EditViewSliderTest::OnRange));
        view.mValueEvent.AddHandler(v::EventHandler<EditViewSliderTest, v::VoidEventArg>(this, &EditViewSliderTest::OnValue));
    }
    // What a drag leaves: the slider at a position, then its change event.
    static void Drag(v::GUISlider* slider, float position)
    {
        slider->SetValue(position);
        slider->mChangeEvent.Notify(slider, v::VoidEventArg());
    }

public:
    bool OnRange(void*, v::VoidEventArg&)
    {
        mEvents.push_back("range");
        return false;
    }
    bool OnValue(void*, v::VoidEventArg&)
    {
        mEvents.push_back("value");
        return false;
    }

protected:
    std::vector<std::string> mEvents;
};

TEST_F(EditViewSliderTest, NewViewsShowTheirDefaultRangesAndSetRangeFiresOnlyTheValueEvent)
{
    v::RefOwner<ZTEditViewSliderInt> whole(new ZTEditViewSliderInt());
    v::RefOwner<ZTEditViewSliderFloat> real(new ZTEditViewSliderFloat());
    EXPECT_EQ(whole->GetMinimumField()->GetText(), "-10");
    EXPECT_EQ(whole->GetMaximumField()->GetText(), "10");
    EXPECT_EQ(real->GetMinimumField()->GetText(), "-1");
    EXPECT_EQ(real->GetMaximumField()->GetText(), "1");
    EXPECT_EQ(ChildNames(whole.get()), std::vector<std::string>{"Control"});

    Listen(*whole);
    // On the default range of -10 to 10 a value of 0 puts the knob at 0.5, which the checks below
    // build on.
    whole->SetValue(0);
    whole->SetRange({-10, 10});
    EXPECT_TRUE(mEvents.empty()) << "SetValue and an unchanged range fire nothing";
    // SetRange keeps the knob's position and lets the value follow: 0 + 0.5 * 100 gives 50. The
    // range event is left to bounds that are typed, as the third test shows.
    whole->SetRange({0, 100});
    EXPECT_EQ(mEvents, std::vector<std::string>{"value"});
    EXPECT_EQ(whole->GetValue(), 50) << "the knob stays in the middle of the new range";
    EXPECT_EQ(whole->GetMaximumField()->GetText(), "100");

    // A value outside the range rests at the nearer end and reads as that end.
    real->SetValue(2.0f);
    // The slider's own scale runs from 0 to 1. On -1 to 1 a value of 2 would lie at 1.5, so it is
    // held at 1.
    EXPECT_EQ(real->GetSlider()->mValue, 1.0f);
    EXPECT_EQ(real->GetValue(), 1.0f);
}

TEST_F(EditViewSliderTest, IntegerSlidersRestOnWholeNumbersAndRoundHalvesAwayFromZero)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Row {
        glm::ivec2 range;
        float dragged;
        float rests;
        int32_t value;
    };
    // The dragged position becomes a value, is rounded, and the knob moves to the rounded value's
    // place. On 0 to 3, 0.2 means 0.6, which rounds to 1 and rests at 1/3, while 0.1 means 0.3 and
    // falls back to 0.
    const Row rows[] = {
        {{0, 3}, 0.2f, 1.0f / 3.0f, 1},
        {{0, 3}, 0.1f, 0.0f, 0},
        {{0, 3}, 0.6f, 2.0f / 3.0f, 2},
        {{0, 3}, 0.95f, 1.0f, 3},
        {{0, 1}, 0.5f, 1.0f, 1},
        {{-1, 0}, 0.5f, 0.0f, -1}, // -0.5 goes away from zero
        {{5, 5}, 0.7f, 0.0f, 5},   // equal ends: the slider rests at 0 and reads the minimum
        {{kMin, kMax}, 1.0f, 1.0f, kMax}, // the span only fits in 64 bits
        {{kMin, kMax}, 0.0f, 0.0f, kMin},
    };
    for (const Row& row : rows) {
        // A new view for each row keeps the knob position of one row from reaching the next.
        v::RefOwner<ZTEditViewSliderInt> view(new ZTEditViewSliderInt());
        view->SetRange(row.range);
        Listen(*view);
        // The log outlives the row's view, so the previous row's entry has to go before the drag
        // is counted.
        mEvents.clear();
        Drag(view->GetSlider(), row.dragged);
        const std::string trace = std::to_string(row.range.x) + ".." + std::to_string(row.range.y) + " at " +
                                  std::to_string(row.dragged);
        EXPECT_NEAR(view->GetSlider()->mValue, row.rests, 1e-6f) << trace;
        EXPECT_EQ(view->GetValue(), row.value) << trace;
        // Moving the knob to its snapped place must not report a second time. The 5..5 row also
        // expects one event, although its value reads 5 before and after.
        EXPECT_EQ(mEvents, std::vector<std::string>{"value"}) << trace;
    }
}

TEST_F(EditViewSliderTest, CommittedBoundsFireTheRangeEventThenTheValueEvent)
{
    v::RefOwner<ZTEditViewSliderInt> view(new ZTEditViewSliderInt());
    Listen(*view);
    view->SetValue(0);
    Type(view->GetMaximumField(), "20");
    EXPECT_EQ(mEvents, (std::vector<std::string>{"range", "value"}));
    EXPECT_EQ(view->GetRange(), glm::ivec2(-10, 20));
    // The knob is still at 0.5, so the value is -10 + 0.5 * 30 = 5.
    EXPECT_EQ(view->GetValue(), 5) << "the knob kept its place in the wider range";
    EXPECT_EQ(view->GetSlider()->mValue, 0.5f);

    // Each row: typed text, the bound's text afterwards, the stored minimum.
    const std::tuple<const char*, const char*, int32_t> rows[] = {
        {"abc", "-10", -10}, {"", "-10", -10},       {"3.7", "-10", -10}, {"1,000", "1000", 1000},
        {" -4 ", "-4", -4},  {"99999999999", "-4", -4},
    };
    // The rows share one view, so their order matters: a refused text falls back to the minimum
    // the row before it left. "3.7" is refused and not cut to 3, and 99999999999 does not fit in
    // 32 bits, so -4 stays. The row with 1000 also shows that a minimum above the maximum of 20 is
    // accepted.
    for (const auto& [typed, shown, minimum] : rows) {
        mEvents.clear();
        Type(view->GetMinimumField(), typed);
        EXPECT_EQ(view->GetMinimumField()->GetText(), shown) << typed;
        EXPECT_EQ(view->GetMinimum(), minimum) << typed;
        // Unreadable text changes nothing but still reports both events (unless the field was unchanged).
        if (!mEvents.empty()) {
            EXPECT_EQ(mEvents, (std::vector<std::string>{"range", "value"})) << typed;
        }
    }

    v::RefOwner<ZTEditViewSliderFloat> real(new ZTEditViewSliderFloat());
    // These rows build on each other too. 1e39 is beyond the largest float, about 3.4e38, and
    // "nan" is no usable bound, so both leave the "0" that came from "-0".
    const std::tuple<const char*, const char*> floats[] = {
        {"1000000", "1e+6"}, {"0.000001", "0.000001"}, {"-0", "0"}, {"1e39", "0"}, {"nan", "0"}, {"2,500.5", "2500.5"},
    };
    for (const auto& [typed, shown] : floats) {
        Type(real->GetMinimumField(), typed);
        EXPECT_EQ(real->GetMinimumField()->GetText(), shown) << typed;
    }
}

TEST_F(EditViewSliderTest, TheRangeButtonOpensThePopupOnReleaseAndTheViewClosesItWhenDestroyed)
{
    // Held by a plain pointer because the test gives up its reference halfway through, not at the
    // end of the scope.
    auto* view = new ZTEditViewSliderFloat();
    view->SetFrame({10, 10, 200, 24});
    mGUI->AddView(view);
    Settle(*mGUI);
    Listen(*view);

    bool pressed = true;
    view->GetRangeButton()->mActionEvent.Notify(view->GetRangeButton(), pressed);
    EXPECT_TRUE(mGUI->GetPopups().empty()) << "a press alone opens nothing";
    pressed = false;
    view->GetRangeButton()->mActionEvent.Notify(view->GetRangeButton(), pressed);
    // An assertion that stops the test, since the next line reads the first pop-up.
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    EXPECT_EQ(mGUI->GetPopups()[0].Get(), view->GetRangePopup());
    const glm::vec2 button = view->GetRangeButton()->ConvertToWindow(
        {view->GetRangeButton()->GetX(), view->GetRangeButton()->GetY()});
    // The pop-up's left edge is compared with the button's right edge in window coordinates, with
    // half a unit allowed for rounding.
    EXPECT_GE(view->GetRangePopup()->GetX(), button.x + view->GetRangeButton()->GetWidth() - 0.5f)
        << "beside the button, to its right";

    // The minimum field keeps the focus with an edit pending; the view goes away under it.
    v::GUITextField* field = view->GetMinimumField();
    mGUI->SetFocus(field);
    field->SelectAll();
    // Inserted without a commit, so the edit is still open when the view is removed.
    field->InsertText("0.5");
    mGUI->RemoveView(view);
    view->Release();
    EXPECT_TRUE(mGUI->GetPopups().empty());
    // Cleared after the removal, so that only what the late commit reports is checked. The fixture
    // is still the registered listener and would log any event sent then.
    mEvents.clear();
    mGUI->SetFocus(nullptr); // commits the pending text into nobody
    EXPECT_TRUE(mEvents.empty());
}

} // namespace
} // namespace uitest
