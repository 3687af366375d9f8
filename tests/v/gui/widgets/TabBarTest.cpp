// Tab bar: selection by click, the middle-click event, tab editing that keeps the selection index,
// overflow arrows, the animated scroll (one millisecond per unit) and the held arrow's auto-repeat,
// all on a manual clock.
#include "WidgetTestSupport.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/widgets/v_GUIAnimator.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <cmath>
#include <string>

namespace widgettest {
namespace {

class TabBarTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        v::SetClockSource(&mClock);
        mClock.SetMilliseconds(1000.0);
        mBar = new v::GUITabBar();
        mBar->SetFrame({0, 0, 400, 30});
        mBar->mTabSelectedEvent.AddHandler(
            v::EventHandler<TabBarTest, unsigned long>(this, &TabBarTest::OnSelected));
        mBar->mTabMiddleClickEvent.AddHandler(
            v::EventHandler<TabBarTest, unsigned long>(this, &TabBarTest::OnMiddle));
    }
    void TearDown() override
    {
        mBar->Release();
        v::SetClockSource(nullptr);
        WidgetTest::TearDown();
    }
    void AddTabs(int count)
    {
        for (int i = 0; i < count; ++i)
            mBar->AddTab("Tab " + std::to_string(mBar->GetTabCount()));
        mBar->UpdateLayout();
    }
    // A press and release at the centre of a tab with a pointer button.
    void Click(size_t index, int32_t button)
    {
        v::GUIView* tab = mBar->GetTabButton(index);
        const glm::vec2 c = tab->ConvertToWindow({tab->GetX() + tab->GetWidth() / 2, tab->GetY() + 10});
        tab->OnPointerDown(0, c.x, c.y, button);
        tab->OnPointerUp(0, c.x, c.y, button);
    }
    // Lets the animator reach the clock's time.
    void Animate() { v::GUIAnimator::GetInstance().Update(); }
    float StripX() const { return mBar->mStrip->GetX(); }

public:
    bool OnSelected(void*, unsigned long& index)
    {
        mSelected.push_back(index);
        return false;
    }
    bool OnMiddle(void*, unsigned long& index)
    {
        mMiddle.push_back(index);
        return false;
    }

protected:
    v::ManualClock mClock;
    v::GUITabBar* mBar = nullptr;
    std::vector<unsigned long> mSelected;
    std::vector<unsigned long> mMiddle;
};

TEST_F(TabBarTest, ClicksSelectAndNotifyMiddleClicksOnlyNotify)
{
    AddTabs(3);
    EXPECT_EQ(mBar->GetSelectedIndex(), -1);
    Click(1, 0);
    EXPECT_EQ(mBar->GetSelectedIndex(), 1);
    EXPECT_TRUE(mBar->GetTabButton(1)->IsSelected());
    // Clicking the selected tab notifies again.
    Click(1, 0);
    // The secondary button selects too.
    Click(2, 2);
    EXPECT_EQ(mSelected, (std::vector<unsigned long>{1, 1, 2}));
    EXPECT_FALSE(mBar->GetTabButton(1)->IsSelected());
    EXPECT_TRUE(mBar->GetTabButton(2)->IsSelected());

    Click(0, 1);
    EXPECT_EQ(mMiddle, (std::vector<unsigned long>{0}));
    EXPECT_EQ(mBar->GetSelectedIndex(), 2);
    EXPECT_FALSE(mBar->GetTabButton(0)->IsSelected());
    EXPECT_EQ(mSelected.size(), 3u);

    // The selected tab is drawn in the selected colours; a new colour reaches it at once.
    const v::ColorRGBA red{1, 0, 0, 1};
    mBar->SetSelectedColor(red);
    EXPECT_EQ(mBar->GetTabButton(2)->mBackgroundColor, red);
    EXPECT_EQ(mBar->GetTabButton(0)->mBackgroundColorOn, red);
}

TEST_F(TabBarTest, EditingTabsKeepsTheSelectionIndexAsItStands)
{
    AddTabs(4);
    mBar->SetSelectedTab(2);
    v::GUIView* marked = mBar->GetTabButton(2);
    // Removing a tab before it: the index now names the next tab, the old button stays marked.
    mBar->RemoveTab(0);
    EXPECT_EQ(mBar->GetSelectedIndex(), 2);
    EXPECT_EQ(mBar->GetTabButton(1), marked);
    EXPECT_TRUE(static_cast<v::GUIButton*>(marked)->IsSelected());
    mBar->RemoveTab(2);
    mBar->RemoveTab(9);
    EXPECT_EQ(mBar->GetSelectedIndex(), -1);
    EXPECT_EQ(mBar->GetTabCount(), 2u);

    mBar->InsertTab(0, "first");
    mBar->InsertTab(99, "last");
    EXPECT_EQ(mBar->GetTabTitle(0), "first");
    EXPECT_EQ(mBar->GetTabTitle(3), "last");
    EXPECT_EQ(mBar->GetTabTitle(4), "");
    mBar->SwapTabs(0, 3);
    mBar->SwapTabs(0, 7);
    EXPECT_EQ(mBar->GetTabTitle(0), "last");
    EXPECT_EQ(mBar->GetTabTitle(3), "first");
    mBar->SetTabTitle(3, "renamed");
    EXPECT_EQ(mBar->GetTabButton(3)->mLabel->GetText(), "renamed");
    mBar->SetTabVisible(1, false);
    EXPECT_FALSE(mBar->IsTabVisible(1));
    EXPECT_FALSE(mBar->IsTabVisible(10));

    // A removed button an owner still holds no longer reaches the bar.
    v::GUITabBarButton* held = mBar->GetTabButton(0);
    held->Retain();
    mBar->RemoveTab(0);
    held->OnPointerUp(0, 0, 0, 1);
    EXPECT_TRUE(mMiddle.empty());
    held->Release();

    mBar->SetTabWidth(110);
    mBar->SetTabWidth(80);
    for (v::GUIView* tab : mBar->GetTabButtons())
        EXPECT_EQ(tab->GetWidth(), 80.0f);
}

TEST_F(TabBarTest, ArrowsAppearOnlyWhenTheTabsOverflow)
{
    // Three tabs of 110 with gaps of 1 take 332 of 400.
    AddTabs(3);
    EXPECT_FALSE(mBar->mArrowBack->IsVisible());
    EXPECT_FALSE(mBar->mScrollArea->GetFlag(v::GUIView::FLAG_CLIP));
    AddTabs(1);
    EXPECT_TRUE(mBar->mArrowBack->IsVisible());
    EXPECT_TRUE(mBar->mArrowForward->IsVisible());
    EXPECT_TRUE(mBar->mScrollArea->GetFlag(v::GUIView::FLAG_CLIP));
    EXPECT_EQ(mBar->GetScrollOffset(), 0.0f);
    EXPECT_EQ(StripX(), 0.0f);
    // Arrows of 30 at both ends, gaps of 1.
    EXPECT_EQ(mBar->mScrollArea->GetFrame(), (v::Rectangle<float>{31, 0, 338, 30}));

    mBar->SetOverflowMode(2);
    EXPECT_FALSE(mBar->mArrowBack->IsVisible());
    mBar->SetOverflowMode(1);
    mBar->RemoveAllTabs();
    mBar->UpdateLayout();
    EXPECT_TRUE(mBar->mArrowBack->IsVisible());
}

TEST_F(TabBarTest, ScrollingAnimatesOneMillisecondPerUnit)
{
    AddTabs(6);
    // Three quarters of a tab, 82.5 units, taking 82.5 ms.
    mBar->ScrollStep(false);
    EXPECT_EQ(StripX(), 0.0f);
    mClock.AdvanceMilliseconds(41.25);
    Animate();
    EXPECT_FLOAT_EQ(StripX(), -41.25f);
    // A second scroll during the animation snaps to the first one's end, then runs from where it was.
    mBar->ScrollStep(false);
    EXPECT_FLOAT_EQ(StripX(), -82.5f);
    mClock.AdvanceMilliseconds(123.75);
    Animate();
    EXPECT_FLOAT_EQ(StripX(), -165.0f);

    // Fully forward puts the strip's end at the area's end; back to a fit, it animates back to 0.
    for (int i = 0; i < 10; ++i)
        mBar->ScrollStep(false);
    mClock.AdvanceMilliseconds(1000);
    Animate();
    EXPECT_EQ(mBar->GetScrollOffset(), 1.0f);
    EXPECT_FLOAT_EQ(StripX() + mBar->mStrip->GetWidth(), mBar->mScrollArea->GetWidth());
    while (mBar->GetTabCount() > 3)
        mBar->RemoveTab(0);
    mBar->UpdateLayout();
    EXPECT_FALSE(mBar->mArrowBack->IsVisible());
    EXPECT_EQ(mBar->GetScrollOffset(), 0.0f);
    mClock.AdvanceMilliseconds(1000);
    Animate();
    EXPECT_EQ(StripX(), 0.0f);
}

TEST_F(TabBarTest, TheStripFollowsTheSelectedTabUntilTheArrowsOrTheWheelMoveIt)
{
    // The tab lies inside the scroll area once the strip's animation has ended.
    const auto shows = [&](size_t index) {
        mClock.AdvanceMilliseconds(1000);
        Animate();
        const v::GUIView* tab = mBar->GetTabButton(index);
        const float left = StripX() + tab->GetX();
        return left >= -0.01f && left + tab->GetWidth() <= mBar->mScrollArea->GetWidth() + 0.01f;
    };
    // Six tabs of 110 overflow the area of 338; only the first three show at offset 0.
    AddTabs(6);
    mBar->SetSelectedTab(5);
    EXPECT_TRUE(shows(5));
    EXPECT_EQ(mBar->GetScrollOffset(), 1.0f);
    mBar->SetSelectedTab(1);
    EXPECT_TRUE(shows(1)) << "moved back just far enough";
    EXPECT_FALSE(shows(5));

    // Selected while the bar is narrow, and kept in view as it widens and narrows again.
    mBar->SetWidth(200);
    mBar->SetSelectedTab(4);
    mBar->UpdateLayout();
    EXPECT_TRUE(shows(4));
    mBar->SetWidth(300);
    mBar->UpdateLayout();
    EXPECT_TRUE(shows(4));
    Click(0, 0);
    EXPECT_TRUE(shows(0));

    // Scrolled by hand, the strip stays where it was put.
    mBar->SetSelectedTab(5);
    mBar->OnScroll(0, 0, 0, 1);
    mBar->ScrollStep(true);
    mBar->SetWidth(320);
    mBar->UpdateLayout();
    EXPECT_FALSE(shows(5));
}

TEST_F(TabBarTest, WheelStepsBackOnlyForAPositiveDelta)
{
    AddTabs(6);
    const float step = 110.0f / (mBar->mStrip->GetWidth() - mBar->mScrollArea->GetWidth()) * 0.75f;
    mBar->OnScroll(0, 0, 3, 0);
    EXPECT_FLOAT_EQ(mBar->GetScrollOffset(), step);
    mBar->OnScroll(0, 0, 0, -1);
    EXPECT_FLOAT_EQ(mBar->GetScrollOffset(), 2 * step);
    mBar->OnScroll(0, 0, 0, 1);
    EXPECT_FLOAT_EQ(mBar->GetScrollOffset(), step);
    mBar->OnScroll(0, 0, 0, std::nanf(""));
    EXPECT_FLOAT_EQ(mBar->GetScrollOffset(), step);
}

TEST_F(TabBarTest, StepsWithoutRoomStayFinite)
{
    // Arrows always shown in a bar only as wide as the arrows: the strip and the area both have length 0.
    mBar->SetFrame({0, 0, 62, 30});
    mBar->SetOverflowMode(1);
    struct Row {
        float tabWidth;
        bool backwards;
        float offset;
    };
    // 0 / 0 takes no step; 110 / 0 runs to the end.
    const Row rows[] = {{0, false, 0}, {0, true, 0}, {110, false, 1}, {110, true, 0}};
    mBar->UpdateLayout();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tabWidth);
        mBar->SetTabWidth(row.tabWidth);
        mBar->ScrollStep(row.backwards);
        EXPECT_EQ(mBar->GetScrollOffset(), row.offset);
    }
}

TEST_F(TabBarTest, HeldArrowWaitsThenRepeatsAtMostEveryEightyMilliseconds)
{
    AddTabs(20);
    const double pressed = mClock.GetElapsedMicroseconds() / 1000.0;
    v::GUIButton* arrow = mBar->mArrowForward;
    const glm::vec2 c{arrow->GetX() + 15, 15};
    arrow->OnPointerDown(0, c.x, c.y, 0);
    // Frames at 60 per second, the first one a millisecond after the press.
    std::vector<int> steppedFrames;
    float offset = mBar->GetScrollOffset();
    for (int frame = 1; frame <= 60; ++frame) {
        mClock.SetMilliseconds(pressed - 1.0 + frame * 1000.0 / 60.0);
        mBar->DrawContent(*mGraphics);
        if (mBar->GetScrollOffset() != offset)
            steppedFrames.push_back(frame);
        offset = mBar->GetScrollOffset();
    }
    // Frame 19 (about 316 ms) starts the repeat, frame 20 takes the first step, then every fifth frame.
    EXPECT_EQ(steppedFrames, (std::vector<int>{20, 25, 30, 35, 40, 45, 50, 55, 60}));
    arrow->OnPointerUp(0, c.x, c.y, 0);
    EXPECT_EQ(mBar->GetScrollOffset(), offset);

    // A click shorter than the delay takes one step, on release.
    arrow->OnPointerDown(0, c.x, c.y, 0);
    mClock.AdvanceMilliseconds(100);
    mBar->DrawContent(*mGraphics);
    EXPECT_EQ(mBar->GetScrollOffset(), offset);
    arrow->OnPointerUp(0, c.x, c.y, 0);
    EXPECT_GT(mBar->GetScrollOffset(), offset);
    offset = mBar->GetScrollOffset();
    mClock.AdvanceMilliseconds(1000);
    mBar->DrawContent(*mGraphics);
    EXPECT_EQ(mBar->GetScrollOffset(), offset);
}

TEST_F(TabBarTest, ArrowsHitBeforeTabsAndNothingOutsideTheBar)
{
    AddTabs(6);
    mBar->ScrollStep(false);
    mClock.AdvanceMilliseconds(1000);
    Animate();
    // A tab scrolled under the back arrow, and another left of the bar.
    EXPECT_EQ(mBar->HitTest({10, 15}, v::GUIView::FLAG_POINTER_TARGET), mBar->mArrowBack);
    EXPECT_EQ(mBar->HitTest({-20, 15}, v::GUIView::FLAG_POINTER_TARGET), nullptr);
    EXPECT_EQ(mBar->HitTest({200, 15}, v::GUIView::FLAG_SCROLL_TARGET), mBar);
}

TEST_F(TabBarTest, SideBarsStackTabsAndTurnTheArrows)
{
    mBar->SetFrame({0, 0, 110, 300});
    mBar->SetPosition(v::GUITabBar::POSITION_LEFT);
    AddTabs(3);
    Settle(*mBar);
    EXPECT_EQ(mBar->GetTabButton(1)->GetFrame(), (v::Rectangle<float>{0, 31, 110, 30}));
    const auto* icon = static_cast<v::GUIStandardIcon*>(mBar->mArrowBack->FindChild("icon"));
    EXPECT_EQ(icon->mType, v::GUIStandardIcon::TRIANGLE_UP);
    EXPECT_EQ(icon->GetWidth(), 4.0f);
    AddTabs(8);
    Settle(*mBar);
    EXPECT_TRUE(mBar->mArrowBack->IsVisible());
    EXPECT_EQ(mBar->mArrowBack->GetFrame(), (v::Rectangle<float>{0, 0, 110, 30}));
}

} // namespace
} // namespace widgettest
