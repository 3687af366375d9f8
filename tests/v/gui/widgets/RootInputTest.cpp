// The controls under a real GUI root: a captured press, drag and release reach the button wherever the
// pointer goes, hovering shows the hyperlink's hand and the check box's hover colour.
#include "WidgetTestSupport.h"

#include "tests/support/TestDesktop.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"

namespace widgettest {
namespace {

class RootInputTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mDisplay->mFocused = true;
        mGUI = new v::GUI(mDisplay.get());
    }
    void TearDown() override
    {
        mGUI->Release();
        WidgetTest::TearDown();
    }
    // Adds the view at the frame and returns it; the root holds the only reference.
    template <class View>
    View* Add(View* view, const v::Rectangle<float>& frame)
    {
        view->SetFrame(frame);
        mGUI->AddView(view);
        view->Release();
        return view;
    }
    void Send(int32_t type, float x, float y)
    {
        v::Pointer pointer;
        pointer.type = type;
        pointer.x = x;
        pointer.y = y;
        mDisplay->mPointerEvent.Notify(mDisplay.get(), {pointer});
    }
    // Puts the mouse at the point and draws a frame, which is when the root tracks the hovered view.
    void HoverAt(float x, float y)
    {
        mDisplay->mMouseX = x;
        mDisplay->mMouseY = y;
        mGUI->Draw();
    }

public:
    bool OnAction(void*, bool& pressed)
    {
        mEvents.push_back(pressed);
        return false;
    }

protected:
    v::GUI* mGUI = nullptr;
    std::vector<bool> mEvents;
};

TEST_F(RootInputTest, PressDragOffAndReleaseOutsideAllReachTheButton)
{
    v::GUIButton* button = Add(new v::GUIButton, {10, 10, 80, 20});
    button->mActionEvent.AddHandler(v::EventHandler<RootInputTest, bool>(this, &RootInputTest::OnAction));
    const v::ColorRGBA off = button->mBackgroundColorOff;
    Send(v::Pointer::DOWN, 20, 20);
    EXPECT_TRUE(button->IsSelected());
    Send(v::Pointer::DRAG, 300, 200);
    EXPECT_FALSE(button->IsSelected());
    EXPECT_EQ(button->mBackgroundColor, off);
    Send(v::Pointer::UP, 300, 200);
    EXPECT_EQ(mEvents, (std::vector<bool>{true}));

    // The same with the release back inside: true, then false.
    Send(v::Pointer::DOWN, 20, 20);
    Send(v::Pointer::DRAG, 300, 200);
    Send(v::Pointer::DRAG, 30, 25);
    EXPECT_TRUE(button->IsSelected());
    Send(v::Pointer::UP, 30, 25);
    EXPECT_EQ(mEvents, (std::vector<bool>{true, true, false}));
}

TEST_F(RootInputTest, HyperlinkShowsTheHandWhileHoveredAndOpensOnClick)
{
    v::TestDesktop desktop;
    v::SetDesktop(&desktop);
    Add(new v::GUIHyperlink("https://example.org", 12, {1, 2}), {100, 100, 120, 20});
    HoverAt(110, 110);
    EXPECT_EQ(mDisplay->mCursor, 6);
    HoverAt(300, 250);
    EXPECT_EQ(mDisplay->mCursor, v::Display::CURSOR_ARROW);
    Send(v::Pointer::DOWN, 110, 110);
    Send(v::Pointer::UP, 110, 110);
    ASSERT_EQ(desktop.mCalls.size(), 1u);
    EXPECT_EQ(desktop.mCalls[0].mText, "https://example.org");
    v::SetDesktop(nullptr);
}

TEST_F(RootInputTest, HoveredCheckBoxFillsItsBoxWithTheHoverColour)
{
    v::GUICheckbox* box = Add(new v::GUICheckbox, {10, 50, 100, 20});
    box->mHoverColor = {0, 1, 0, 1};
    box->mBackgroundColor = {0, 0, 1, 1};
    HoverAt(15, 55);
    ASSERT_EQ(v::GUI::GetHoveredView(), box);
    box->Draw(*mGraphics);
    EXPECT_EQ(BatchVertices().at(0).color.g, 255);
    Send(v::Pointer::DOWN, 15, 55);
    Send(v::Pointer::UP, 15, 55);
    EXPECT_TRUE(box->mChecked);

    HoverAt(300, 250);
    mGraphics->Begin();
    box->Draw(*mGraphics);
    EXPECT_EQ(BatchVertices().at(0).color.b, 255);
}

} // namespace
} // namespace widgettest
