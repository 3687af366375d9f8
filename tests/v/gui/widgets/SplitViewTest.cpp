// Split view: the position as pane weights and visibility, dragging and double-clicking the splitter,
// the splitter's cursor, and the orientation.
#include "WidgetTestSupport.h"

#include "tests/support/TestDesktop.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUISplitView.h"

#include <limits>

namespace widgettest {
namespace {

class SplitViewTest : public WidgetTest {
protected:
    SplitViewTest() { mSplit.SetFrame({0, 0, 209, 100}); }

    void Position(float position) { mSplit.SetSplitPosition(position); }
    bool FirstShown() const { return mSplit.mFirstPane->IsVisible(); }
    bool SecondShown() const { return mSplit.mSecondPane->IsVisible(); }
    std::pair<float, float> Weights() const
    {
        return {mSplit.mFirstPane->GetSizing().valueH, mSplit.mSecondPane->GetSizing().valueH};
    }
    // A press on the splitter's centre, a drag to local x, and a release there.
    void DragTo(float x)
    {
        // 4.5 is half of the 9-unit splitter. The view sits at the origin with no parent, so local
        // x serves as the sample's x.
        mSplit.HandlePointers(Sample(v::Pointer::DOWN, mSplit.mSplitter->GetX() + 4.5f, 50));
        mSplit.HandlePointers(Sample(v::Pointer::DRAG, x, 50));
        mSplit.HandlePointers(Sample(v::Pointer::UP, x, 50));
    }
    void DoubleClickSplitter()
    {
        // Read once for both clicks, so the second lands on the same spot as the first.
        const float x = mSplit.mSplitter->GetX() + 4.5f;
        for (int click = 1; click <= 2; ++click) {
            std::vector<v::Pointer> down = Sample(v::Pointer::DOWN, x, 50);
            std::vector<v::Pointer> up = Sample(v::Pointer::UP, x, 50);
            down[0].clickCount = up[0].clickCount = click;
            mSplit.HandlePointers(down);
            mSplit.HandlePointers(up);
        }
    }

    v::GUISplitView mSplit;
};

TEST_F(SplitViewTest, PositionSetsWeightsAndVisibility)
{
    struct Row {
        float position;
        bool first, second;
        float stored;
    };
    // Row order matters at the end: NaN is refused, so the last row expects the 0.25 stored by the
    // row before it.
    const Row rows[] = {
        {-1.0f, false, true, 0.0f}, {0.0f, false, true, 0.0f}, {2.0f, true, false, 1.0f},
        {1.0f, true, false, 1.0f},  {0.25f, true, true, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), true, true, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        Position(row.position);
        EXPECT_EQ(FirstShown(), row.first);
        EXPECT_EQ(SecondShown(), row.second);
        EXPECT_EQ(mSplit.GetSplitPosition(), row.stored);
    }
    // Weights are the position in hundredths, so 0.25 gives 25 and 75.
    EXPECT_EQ(Weights(), (std::pair<float, float>{25, 75}));
    // The ends keep the weights.
    Position(0.0f);
    // Going straight from one end to the other must bring back the pane that 0 hid as well as hide
    // the second.
    Position(1.0f);
    EXPECT_TRUE(FirstShown());
    EXPECT_FALSE(SecondShown());
    EXPECT_EQ(Weights(), (std::pair<float, float>{25, 75}));

    Position(0.25f);
    mSplit.UpdateLayout();
    // (209 - 9) x 0.25.
    EXPECT_EQ(mSplit.mFirstPane->GetWidth(), 50.0f);
    EXPECT_EQ(mSplit.mSplitter->GetFrame(), (v::Rectangle<float>{50, 0, 9, 100}));
}

TEST_F(SplitViewTest, DraggingPutsTheSplitterCentreUnderThePointer)
{
    mSplit.UpdateLayout();
    // The position is the pointer less half the splitter, over the shared length: (104.5 - 4.5) /
    // 200 = 0.5.
    DragTo(104.5f);
    EXPECT_EQ(mSplit.GetSplitPosition(), 0.5f);
    DragTo(60.0f);
    mSplit.UpdateLayout();
    EXPECT_FLOAT_EQ(mSplit.GetSplitPosition(), 55.5f / 200.0f);
    DragTo(4.5f);
    EXPECT_EQ(mSplit.GetSplitPosition(), 0.0f);
    EXPECT_FALSE(FirstShown());
    mSplit.UpdateLayout();
    // (300 - 4.5) / 200 is about 1.48, which clamps to 1 and hides the second pane.
    DragTo(300.0f);
    EXPECT_EQ(mSplit.GetSplitPosition(), 1.0f);
    EXPECT_FALSE(SecondShown());
    EXPECT_FALSE(mSplit.IsDragging());

    // A press beside the splitter moves nothing.
    mSplit.UpdateLayout();
    // The splitter now lies from 200 to 209, so a press at 20 misses it and the drag that follows
    // has nothing to move.
    mSplit.HandlePointers(Sample(v::Pointer::DOWN, 20, 50));
    mSplit.HandlePointers(Sample(v::Pointer::DRAG, 100, 50));
    EXPECT_EQ(mSplit.GetSplitPosition(), 1.0f);
}

TEST_F(SplitViewTest, DragOnASplitNoLongerThanItsSplitterIsIgnored)
{
    // 9 units less the splitter's 9 leave no travel, and a position worked out by dividing by that
    // would be meaningless.
    mSplit.SetFrame({0, 0, 9, 100});
    mSplit.UpdateLayout();
    DragTo(3.0f);
    EXPECT_EQ(mSplit.GetSplitPosition(), 0.5f);
    EXPECT_EQ(Weights(), (std::pair<float, float>{50, 50}));
}

TEST_F(SplitViewTest, DoubleClickCollapsesAndRestores)
{
    Position(0.3f);
    mSplit.UpdateLayout();
    // From 0.3 the first pane collapses, and 0.3 is saved for the next double click to restore.
    DoubleClickSplitter();
    EXPECT_EQ(mSplit.GetSplitPosition(), 0.0f);
    EXPECT_FLOAT_EQ(mSplit.GetSavedSplitPosition(), 0.3f);
    // The double click's press started a drag that its release must end.
    EXPECT_FALSE(mSplit.IsDragging());
    mSplit.UpdateLayout();
    DoubleClickSplitter();
    EXPECT_FLOAT_EQ(mSplit.GetSplitPosition(), 0.3f);

    Position(0.5f);
    mSplit.UpdateLayout();
    // The exact middle collapses the second pane, where 0.3 collapsed the first.
    DoubleClickSplitter();
    EXPECT_EQ(mSplit.GetSplitPosition(), 1.0f);
}

TEST_F(SplitViewTest, DoubleClickAtAnEndBeforeAnyCollapseRestoresTheMiddle)
{
    Position(0.0f);
    mSplit.UpdateLayout();
    DoubleClickSplitter();
    EXPECT_EQ(mSplit.GetSplitPosition(), 0.5f);
    EXPECT_TRUE(FirstShown());
    EXPECT_TRUE(SecondShown());
}

TEST_F(SplitViewTest, HiddenSplitterIgnoresAllInput)
{
    mSplit.UpdateLayout();
    // No layout runs after this, so the splitter keeps its old frame and the input below still
    // aims at the place where it was.
    mSplit.mSplitter->SetVisible(false);
    DoubleClickSplitter();
    DragTo(20.0f);
    EXPECT_EQ(mSplit.GetSplitPosition(), 0.5f);
    EXPECT_EQ(mSplit.HitTest({mSplit.mSplitter->GetX() + 2, 50}, v::GUIView::FLAG_POINTER_TARGET), &mSplit);
}

TEST_F(SplitViewTest, HitTestsFindTheSplitViewOnTheSplitterAndPaneContentElsewhere)
{
    mSplit.UpdateLayout();
    auto* content = new v::GUIView();
    content->SetFlag(v::GUIView::FLAG_POINTER_TARGET, true);
    mSplit.mFirstPane->AddView(content);
    content->Release();
    mSplit.UpdateLayout();
    EXPECT_EQ(mSplit.HitTest({104, 50}, v::GUIView::FLAG_POINTER_TARGET), &mSplit);
    EXPECT_EQ(mSplit.HitTest({104, 50}, v::GUIView::FLAG_ANY), &mSplit);
    // The same point gives different views by flag: pointer input goes to the split view, which
    // handles the drag, while hovering finds the splitter itself.
    EXPECT_EQ(mSplit.HitTest({104, 50}, v::GUIView::FLAG_HOVER_TARGET), mSplit.mSplitter);
    EXPECT_EQ(mSplit.HitTest({20, 50}, v::GUIView::FLAG_POINTER_TARGET), content);
}

TEST_F(SplitViewTest, StackedSplitterShowsTheVerticalResizeCursor)
{
    mDisplay->mFocused = true;
    auto* gui = new v::GUI(mDisplay.get());
    auto* split = new v::GUISplitView();
    split->SetFrame({0, 0, 200, 209});
    split->SetOrientation(1);
    gui->AddView(split);
    split->Release();
    mDisplay->mMouseX = 100;
    // Of the 209 units of height the panes get 100 each, so the splitter covers y from 100 to 109
    // and 104 falls on it.
    mDisplay->mMouseY = 104;
    // The first frame lays the views out, the second finds the splitter under the mouse.
    gui->Draw();
    gui->Draw();
    EXPECT_EQ(split->mSplitter->GetFrame(), (v::Rectangle<float>{0, 100, 200, 9}));
    EXPECT_EQ(mDisplay->mCursor, 8);
    mDisplay->mMouseY = 20;
    gui->Draw();
    EXPECT_EQ(mDisplay->mCursor, v::Display::CURSOR_ARROW);
    gui->Release();
}

TEST_F(SplitViewTest, OrientationAtScaleTwoMakesAnEighteenHighSplitter)
{
    mSplit.SetScale(2.0f);
    mSplit.SetOrientation(1);
    mSplit.UpdateLayout();
    EXPECT_EQ(mSplit.mSplitter->GetHeight(), 18.0f);
    EXPECT_EQ(mSplit.mSplitter->GetWidth(), mSplit.GetWidth());
    // Stacked: the drag runs along y.
    mSplit.HandlePointers(Sample(v::Pointer::DOWN, 10, mSplit.mSplitter->GetY() + 9));
    // The target is a quarter of the height left after the 18-high splitter, plus 9 for its half,
    // because the centre follows the pointer.
    mSplit.HandlePointers(Sample(v::Pointer::DRAG, 10, 9 + 0.25f * (mSplit.GetHeight() - 18)));
    EXPECT_FLOAT_EQ(mSplit.GetSplitPosition(), 0.25f);
}

TEST_F(SplitViewTest, APaneKeepsItsMinimumLengthWhileTheOtherGivesWay)
{
    struct Row {
        float position;
        float minimumFirst, minimumSecond;
        float first, second;
    };
    // The split is 209 wide: 200 to share after the splitter.
    const Row rows[] = {
        {0.75f, 0, 150, 50, 150},
        {0.25f, 0, 100, 50, 150}, // the division already leaves enough
        {0.1f, 60, 0, 60, 140},
        {0.5f, 120, 150, 50, 150}, // both cannot be kept: the second wins
        {0.5f, 0, 300, 0, 200},    // longer than the split: the first pane is squeezed to nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.position << " " << row.minimumFirst << " " << row.minimumSecond);
        // Position and both minimums are set anew for each row, so nothing carries over from the
        // row before.
        Position(row.position);
        mSplit.SetMinimumLength(0, row.minimumFirst);
        mSplit.SetMinimumLength(1, row.minimumSecond);
        mSplit.UpdateLayout();
        EXPECT_EQ(mSplit.mFirstPane->GetWidth(), row.first);
        EXPECT_EQ(mSplit.mSecondPane->GetWidth(), row.second);
        EXPECT_EQ(mSplit.mSplitter->GetX(), row.first);
    }

    // Growing past the minimum gives the division back; a collapsed pane asks for nothing.
    Position(0.75f);
    mSplit.SetMinimumLength(0, 0.0f);
    mSplit.SetMinimumLength(1, 150.0f);
    // 800 units to share at 0.75 give 600 and 200. The second pane now exceeds its 150, which
    // shows that the minimum had not altered the stored position.
    mSplit.SetFrame({0, 0, 809, 100});
    mSplit.UpdateLayout();
    EXPECT_EQ(mSplit.mSecondPane->GetWidth(), 200.0f);
    Position(1.0f);
    mSplit.UpdateLayout();
    EXPECT_EQ(mSplit.mFirstPane->GetWidth(), 800.0f);

    // Stacked, at scale two, the minimum is a height in scaled units; refused lengths change nothing.
    mSplit.SetScale(2.0f);
    mSplit.SetOrientation(1);
    // The scaled splitter takes 18 of the 218, leaving 200. At 0.9 the second pane would get 20,
    // but a minimum of 50 at scale 2 asks for 100.
    mSplit.SetFrame({0, 0, 100, 218});
    Position(0.9f);
    mSplit.SetMinimumLength(1, std::numeric_limits<float>::quiet_NaN());
    mSplit.SetMinimumLength(1, -5.0f);
    // The getter answers in unscaled units: still the 150 set before the scale became 2.
    EXPECT_EQ(mSplit.GetMinimumLength(1), 150.0f);
    mSplit.SetMinimumLength(1, 50.0f);
    mSplit.UpdateLayout();
    EXPECT_EQ(mSplit.mSecondPane->GetHeight(), 100.0f);
    EXPECT_EQ(mSplit.mFirstPane->GetHeight(), 100.0f);
}

} // namespace
} // namespace widgettest
