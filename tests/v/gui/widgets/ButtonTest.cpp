// Push button: the state and colours the pointer slots leave, the events they fire, the manual state,
// and a handler that drops the last reference to the button it was called for.
#include "WidgetTestSupport.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <vector>

namespace widgettest {
namespace {

// Drives a push button directly through its pointer slots and checks the colours, the selected
// state and the events that result. The fixture owns one button with distinct on and off colours
// and a handler that logs the event argument together with the selected state at that moment, so
// tests compare whole sequences. Pointer positions share the space of the button's frame, which
// covers x 10 to 90 and y 10 to 30. The last test builds buttons of its own, because it destroys
// them from inside their handler.
const v::ColorRGBA kOffBackground{0.1f, 0.1f, 0.1f, 1};
const v::ColorRGBA kOnBackground{0.8f, 0.8f, 0.8f, 1};
const v::ColorRGBA kOffText{1, 1, 1, 1};
const v::ColorRGBA kOnText{0, 0, 0, 1};

class ButtonTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mButton->SetFrame({10, 10, 80, 20});
        mButton->SetBackgroundColorOff(kOffBackground);
        mButton->SetBackgroundColorOn(kOnBackground);
        mButton->SetForegroundColorOff(kOffText);
        mButton->SetForegroundColorOn(kOnText);
        mButton->mActionEvent.AddHandler(v::EventHandler<ButtonTest, bool>(this, &ButtonTest::OnAction));
    }
    void TearDown() override
    {
        // The fixture holds the reference that came with new and gives it back before the base
        // fixture is torn down.
        if (mButton)
            mButton->Release();
        WidgetTest::TearDown();
    }
    bool OnAction(void* sender, bool& pressed)
    {
        EXPECT_EQ(sender, mButton);
        // The state changes before the event, so handlers see it.
        mSelectedSeen.push_back(static_cast<v::GUIButton*>(sender)->IsSelected());
        mEvents.push_back(pressed);
        return false;
    }
    // Background, caption colour and hover flag must switch together: the hover fill is set only
    // while the off look shows.
    void ExpectLook(bool on)
    {
        EXPECT_EQ(mButton->mBackgroundColor, on ? kOnBackground : kOffBackground);
        EXPECT_EQ(mButton->mLabel->mForegroundColor, on ? kOnText : kOffText);
        EXPECT_EQ(mButton->GetFlag(v::GUIView::FLAG_HOVER_FILL), !on);
    }

    v::GUIButton* mButton = new v::GUIButton;
    // One entry per event, true for a press and false for a release inside. mSelectedSeen holds
    // the state seen by the same event at the same index.
    std::vector<bool> mEvents;
    std::vector<bool> mSelectedSeen;
};

TEST_F(ButtonTest, IsBuiltWithACentredCaptionAndItsFlags)
{
    ASSERT_EQ(mButton->GetChildren().size(), 1u);
    EXPECT_EQ(mButton->FindChild("label"), mButton->mLabel);
    EXPECT_EQ(mButton->mLabel->GetTextAlignment().h, 2);
    EXPECT_EQ(mButton->mLabel->GetTextAlignment().v, 2);
    EXPECT_FALSE(mButton->mLabel->GetFlag(17));
    // With zero alpha the caption lets the button's own background show through.
    EXPECT_EQ(mButton->mLabel->mBackgroundColor.a, 0.0f);
    for (size_t flag : {v::GUIView::FLAG_SHADE, v::GUIView::FLAG_POINTER_TARGET, v::GUIView::FLAG_HOVER_TARGET})
        EXPECT_TRUE(mButton->GetFlag(flag)) << flag;
    // The stack layout stretches the caption over the button.
    mButton->UpdateLayout();
    // The caption's frame is relative to the button, so it starts at 0, 0 although the button sits
    // at 10, 10.
    EXPECT_EQ(mButton->mLabel->GetFrame(), (v::Rectangle<float>{0, 0, 80, 20}));
}

TEST_F(ButtonTest, PressDragOutAndReleaseOutsideFiresOnlyThePress)
{
    mButton->OnPointerDown(0, 20, 20, 0);
    ExpectLook(true);
    // x = 200 is past the right edge at 90, so the on look goes while the pointer is still down.
    mButton->OnPointerDrag(0, 200, 20, 0);
    ExpectLook(false);
    mButton->OnPointerUp(0, 200, 20, 0);
    ExpectLook(false);
    // There is no false entry, because a release outside the frame is not reported.
    EXPECT_EQ(mEvents, (std::vector<bool>{true}));
    EXPECT_EQ(mSelectedSeen, (std::vector<bool>{true}));
}

TEST_F(ButtonTest, DragBackInShowsTheOnLookAndTheReleaseFiresFalse)
{
    mButton->OnPointerDown(0, 20, 20, 0);
    // y = 200 is below the bottom edge at 30; the next drag returns without a new press.
    mButton->OnPointerDrag(0, 20, 200, 0);
    mButton->OnPointerDrag(0, 90, 30, 0); // the bottom-right corner counts as inside
    ExpectLook(true);
    mButton->OnPointerUp(0, 90, 30, 0);
    ExpectLook(false);
    EXPECT_EQ(mEvents, (std::vector<bool>{true, false}));
    EXPECT_EQ(mSelectedSeen, (std::vector<bool>{true, false}));
}

TEST_F(ButtonTest, CancelRestoresTheOffLookAndFiresNothing)
{
    mButton->OnPointerDown(0, 20, 20, 0);
    mButton->OnPointerCancel(0, 20, 20, 0);
    ExpectLook(false);
    EXPECT_EQ(mEvents, (std::vector<bool>{true}));
}

TEST_F(ButtonTest, ManualStateLeavesTheLookToTheOwnerButStillFires)
{
    mButton->mManualState = true;
    mButton->OnPointerDown(0, 20, 20, 0);
    ExpectLook(false);
    mButton->OnPointerDrag(0, 20, 20, 0);
    ExpectLook(false);
    mButton->OnPointerUp(0, 20, 20, 0);
    ExpectLook(false);
    EXPECT_EQ(mEvents, (std::vector<bool>{true, false}));

    // SetSelected still changes the look in the manual state, and the press and cancel after it
    // must not take that look back.
    mButton->SetSelected(true);
    ExpectLook(true);
    mButton->OnPointerDown(0, 20, 20, 0);
    mButton->OnPointerCancel(0, 20, 20, 0);
    ExpectLook(true);
}

TEST_F(ButtonTest, SelectedButtonPressedAgainFiresWithoutAStateChange)
{
    mButton->SetSelected(true);
    mButton->OnPointerDown(0, 20, 20, 0);
    ExpectLook(true);
    EXPECT_EQ(mEvents, (std::vector<bool>{true}));

    // Setting the current state changes nothing, not even colours the owner wrote meanwhile.
    mButton->mBackgroundColor = {0, 1, 0, 1};
    mButton->SetSelected(true);
    EXPECT_EQ(mButton->mBackgroundColor, (v::ColorRGBA{0, 1, 0, 1}));
}

TEST_F(ButtonTest, ChildrenAddedByTheOwnerFollowTheState)
{
    auto* icon = new v::GUIStandardIcon(v::GUIStandardIcon::TRIANGLE_DOWN);
    mButton->AddView(icon);
    // The button now keeps the icon alive, so the pointer stays usable below after the test's
    // reference is gone.
    icon->Release();
    mButton->SetSelected(true);
    EXPECT_EQ(icon->mForegroundColor, kOnText);
    mButton->SetSelected(false);
    EXPECT_EQ(icon->mForegroundColor, kOffText);
}

TEST_F(ButtonTest, HandlerMayDropTheLastReferenceToTheButton)
{
    // The panel holding the button is rebuilt from the button's own press and release. The button
    // (and with it the event being delivered) must outlive the delivery: it dies when the slot returns.
    struct Doomed : v::GUIButton {
        // The flag lives outside the button, so it can still be read once the button is gone.
        ~Doomed() override { *destroyed = true; }
        bool* destroyed;
    };
    struct Rebuilder {
        bool OnAction(void*, bool&)
        {
            panel->RemoveAllViews();
            destroyedInHandler = *destroyed;
            return false;
        }
        v::GUIView* panel;
        bool* destroyed;
        // Starts as true so that the check after the call fails if the handler never runs.
        bool destroyedInHandler = true;
    };
    v::GUIView panel;
    for (bool press : {true, false}) {
        bool destroyed = false;
        Rebuilder rebuilder{&panel, &destroyed};
        auto* button = new Doomed;
        button->destroyed = &destroyed;
        button->SetFrame({0, 0, 50, 20});
        panel.AddView(button);
        // From here the panel's reference is what keeps the button alive, and the handler's
        // RemoveAllViews drops it.
        button->Release();
        button->mActionEvent.AddHandler(v::EventHandler<Rebuilder, bool>(&rebuilder, &Rebuilder::OnAction));
        if (press)
            button->OnPointerDown(0, 5, 5, 0);
        else
            button->OnPointerUp(0, 5, 5, 0);
        // The button pointer is dangling by now, so these checks read only the locals and the
        // panel.
        EXPECT_FALSE(rebuilder.destroyedInHandler) << press;
        EXPECT_TRUE(destroyed) << press;
        EXPECT_TRUE(panel.GetChildren().empty());
    }
}

} // namespace
} // namespace widgettest
