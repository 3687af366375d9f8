// Scroll panel: bars, page sizes and the content's position follow the sizes of the content and the
// clip view; the wheel, the bars and ScrollToPoint move the content; the content may outlive the panel.
#include "WidgetTestSupport.h"

#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

namespace widgettest {
namespace {

class ScrollPanelTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mPanel = new v::GUIScrollPanel();
        mContent = new v::GUIView();
    }
    void TearDown() override
    {
        mPanel->Release();
        mContent->Release();
        WidgetTest::TearDown();
    }
    // Panel frame and content size, then one layout pass as a draw would run it.
    void Show(const v::Rectangle<float>& frame, float contentWidth, float contentHeight)
    {
        mPanel->SetFrame(frame);
        mContent->SetSize(contentWidth, contentHeight);
        mPanel->SetContentView(mContent);
        mPanel->UpdateLayout();
    }
    v::Rectangle<float> Clip() const { return mPanel->mContainer->GetFrame(); }

    v::GUIScrollPanel* mPanel = nullptr;
    v::GUIView* mContent = nullptr;
};

TEST_F(ScrollPanelTest, TallContentScrollsByBarAndWheel)
{
    // 263 wide: the vertical bar takes 13, leaving a 250 x 250 clip view.
    Show({0, 0, 263, 250}, 200, 1000);
    EXPECT_EQ(Clip(), (v::Rectangle<float>{0, 0, 250, 250}));
    EXPECT_TRUE(mPanel->mScrollbarV->IsVisible());
    EXPECT_FALSE(mPanel->mScrollbarH->IsVisible());
    EXPECT_FLOAT_EQ(mPanel->mScrollbarV->mPageSize, 0.25f);
    EXPECT_EQ(mPanel->mScrollbarV->GetFrame(), (v::Rectangle<float>{250, 0, 13, 250}));

    mPanel->mScrollbarV->SetValue(0.5f);
    mPanel->UpdateScrollbars();
    EXPECT_EQ(mContent->GetY(), -375.0f);
    // One wheel step away from the user moves a page-size fraction back; -187.5 rounds away from zero.
    mPanel->OnScroll(10, 10, 0, 1);
    EXPECT_FLOAT_EQ(mPanel->mScrollbarV->mValue, 0.25f);
    EXPECT_EQ(mContent->GetY(), -188.0f);
    EXPECT_TRUE(mPanel->GetFlag(v::GUIView::FLAG_SCROLL_TARGET));
    EXPECT_TRUE(mPanel->mContainer->GetFlag(v::GUIView::FLAG_CLIP));

    // Dragging the bar fires its change event, which moves the content.
    v::GUIScrollbar* bar = mPanel->mScrollbarV;
    bar->OnPointerDown(0, 255, 10, 0);
    bar->OnPointerDrag(0, 255, 10 + 0.75f * 250 * 0.5f, 0);
    EXPECT_FLOAT_EQ(bar->mValue, 0.75f);
    EXPECT_EQ(mContent->GetY(), -563.0f);
    // A NaN delta is refused rather than resetting the position.
    mPanel->OnScroll(10, 10, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(bar->mValue, 0.75f);
}

TEST_F(ScrollPanelTest, BarsFollowPoliciesAndOverflow)
{
    struct Row {
        const char* name;
        int32_t policyV, policyH;
        float contentW, contentH;
        bool showV, showH, corner, overflow;
        v::Rectangle<float> clip;
    };
    // The panel is 200 x 200.
    const Row rows[] = {
        {"fits", 0, 0, 100, 100, false, false, false, false, {0, 0, 200, 200}},
        {"always, fits", 1, 0, 100, 100, true, false, false, false, {0, 0, 187, 200}},
        {"never, overflows", 2, 0, 100, 500, false, false, false, true, {0, 0, 200, 200}},
        {"both overflow", 0, 0, 400, 500, true, true, true, true, {0, 0, 187, 187}},
        // The vertical bar's 13 make the width overflow too.
        {"width overflows once the bar shows", 0, 0, 195, 500, true, true, true, true, {0, 0, 187, 187}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mPanel->SetScrollbarPolicy(row.policyV, row.policyH);
        Show({0, 0, 200, 200}, row.contentW, row.contentH);
        EXPECT_EQ(mPanel->mScrollbarV->IsVisible(), row.showV);
        EXPECT_EQ(mPanel->mScrollbarH->IsVisible(), row.showH);
        EXPECT_EQ(mPanel->mCorner->IsVisible(), row.corner);
        EXPECT_EQ(mPanel->GetFlag(v::GUIView::FLAG_SCROLL_TARGET), row.overflow);
        EXPECT_EQ(mPanel->mContainer->GetFlag(v::GUIView::FLAG_CLIP), row.overflow);
        EXPECT_EQ(Clip(), row.clip);
        const float bottom = row.corner ? 13.0f : 0.0f;
        EXPECT_EQ(mPanel->mScrollbarV->GetMargins().bottom, bottom);
        EXPECT_EQ(mPanel->mScrollbarH->GetMargins().right, bottom);
        if (!row.overflow) {
            EXPECT_EQ(mPanel->mScrollbarV->mPageSize, 0.0f);
            EXPECT_EQ(mPanel->mScrollbarV->mValue, 0.0f);
            EXPECT_EQ(mContent->GetFrame().x, 0.0f);
            EXPECT_EQ(mContent->GetFrame().y, 0.0f);
        }
    }
    // Both shown: the corner fills the 13 x 13 square where they meet.
    EXPECT_EQ(mPanel->mCorner->GetFrame(), (v::Rectangle<float>{187, 187, 13, 13}));
}

TEST_F(ScrollPanelTest, HiddenBarStillScrollsItsAxis)
{
    mPanel->SetScrollbarPolicy(2, 2);
    Show({0, 0, 100, 100}, 400, 50);
    // Only the width overflows: the wheel's vertical delta scrolls horizontally.
    mPanel->OnScroll(0, 0, 0, -1);
    EXPECT_FLOAT_EQ(mPanel->mScrollbarH->mValue, 0.25f);
    EXPECT_EQ(mContent->GetX(), -75.0f);
    EXPECT_EQ(mContent->GetY(), 0.0f);
}

TEST_F(ScrollPanelTest, ShrinkingThePanelSettlesInOnePass)
{
    Show({0, 0, 300, 300}, 250, 250);
    EXPECT_FALSE(mPanel->mScrollbarV->IsVisible());
    // The first update sees the old clip view, which fits; the one run by the clip view's resize does not.
    mPanel->SetFrame({0, 0, 200, 200});
    mPanel->UpdateLayout();
    EXPECT_TRUE(mPanel->mScrollbarV->IsVisible());
    EXPECT_TRUE(mPanel->mScrollbarH->IsVisible());
    EXPECT_EQ(Clip(), (v::Rectangle<float>{0, 0, 187, 187}));
    EXPECT_TRUE(mPanel->GetLayout()->IsValid());
}

TEST_F(ScrollPanelTest, GrowingContentUpdatesWithoutTheOwner)
{
    Show({0, 0, 200, 200}, 100, 100);
    EXPECT_FALSE(mPanel->mScrollbarV->IsVisible());
    mContent->SetHeight(800);
    EXPECT_TRUE(mPanel->mScrollbarV->IsVisible());
    EXPECT_TRUE(mPanel->GetFlag(v::GUIView::FLAG_SCROLL_TARGET));
}

TEST_F(ScrollPanelTest, ScrollToPointMovesTheLeastDistance)
{
    mPanel->SetScrollbarPolicy(0, 2);
    Show({0, 0, 113, 100}, 100, 1000);
    // Already visible: nothing moves.
    mPanel->ScrollToPoint({10, 80});
    EXPECT_EQ(mContent->GetY(), 0.0f);
    // 50 below the bottom edge: down by exactly 50, the point on the bottom edge.
    mPanel->ScrollToPoint({10, 150});
    EXPECT_EQ(mContent->GetY(), -50.0f);
    // Above the top edge: the point ends on the top edge.
    mPanel->ScrollToPoint({10, 20});
    EXPECT_EQ(mContent->GetY(), -20.0f);
    // Outside the content: ignored.
    mPanel->ScrollToPoint({10, 1001});
    EXPECT_EQ(mContent->GetY(), -20.0f);
}

TEST_F(ScrollPanelTest, ReplacingAndClearingTheContent)
{
    Show({0, 0, 200, 200}, 100, 500);
    mPanel->mScrollbarV->SetValue(1.0f);
    mPanel->UpdateScrollbars();
    // The same view again: detached and attached, kept alive by the caller's reference.
    mPanel->SetContentView(mContent);
    EXPECT_EQ(mContent->GetParent(), mPanel->mContainer);
    EXPECT_EQ(mContent->mResizeEvent.GetHandlerCount(), 1u);

    mPanel->SetContentView(nullptr);
    mPanel->UpdateLayout();
    EXPECT_EQ(mContent->GetParent(), nullptr);
    EXPECT_EQ(mContent->GetRefCount(), 1);
    EXPECT_EQ(mContent->mResizeEvent.GetHandlerCount(), 0u);
    EXPECT_FALSE(mPanel->mScrollbarV->IsVisible());
    EXPECT_EQ(mPanel->mScrollbarV->mValue, 0.0f);
    EXPECT_EQ(mPanel->mScrollbarV->mPageSize, 0.0f);
    EXPECT_FALSE(mPanel->GetFlag(v::GUIView::FLAG_SCROLL_TARGET));

    // A view shown elsewhere is refused rather than moved about under another parent.
    v::GUIView other;
    other.AddView(mContent);
    mPanel->SetContentView(mContent);
    EXPECT_EQ(mPanel->GetContentView(), nullptr);
    EXPECT_EQ(mContent->GetParent(), &other);
    EXPECT_EQ(mContent->mResizeEvent.GetHandlerCount(), 0u);
    other.RemoveView(mContent);
}

TEST_F(ScrollPanelTest, ContentThatOutlivesThePanelNoLongerCallsIt)
{
    Show({0, 0, 200, 200}, 100, 500);
    mContent->Retain();
    mPanel->Release();
    mPanel = new v::GUIScrollPanel();
    EXPECT_EQ(mContent->GetParent(), nullptr);
    EXPECT_EQ(mContent->mResizeEvent.GetHandlerCount(), 0u);
    mContent->SetHeight(900);
    mContent->Release();
}

TEST_F(ScrollPanelTest, OnlyPointsInsideThePanelHit)
{
    Show({50, 50, 100, 100}, 100, 500);
    mContent->SetFlag(v::GUIView::FLAG_POINTER_TARGET, true);
    EXPECT_EQ(mPanel->HitTest({60, 60}, v::GUIView::FLAG_POINTER_TARGET), mContent);
    // The content runs on below the panel, clipped away.
    EXPECT_EQ(mPanel->HitTest({60, 300}, v::GUIView::FLAG_POINTER_TARGET), nullptr);
}

TEST_F(ScrollPanelTest, ScrollbarSizeChangesBarsAndCorner)
{
    mPanel->SetScrollbarSize(20);
    Show({0, 0, 200, 200}, 400, 400);
    EXPECT_EQ(mPanel->mCorner->GetFrame(), (v::Rectangle<float>{180, 180, 20, 20}));
    EXPECT_EQ(Clip(), (v::Rectangle<float>{0, 0, 180, 180}));
    EXPECT_EQ(mPanel->mScrollbarV->GetFrame(), (v::Rectangle<float>{180, 0, 20, 180}));
}

} // namespace
} // namespace widgettest
