// Collapsible panel list on a manual clock: indentation by nesting level, the animated expansion,
// clicks that toggle once, and reordering by dragging a title.
#include "WidgetTestSupport.h"

#include "v/core/time/v_Clock.h"
#include "v/gui/widgets/v_GUIAnimator.h"
#include "v/gui/widgets/v_GUIPanelList.h"

#include <string>
#include <utility>
#include <vector>

namespace widgettest {
namespace {

// Checks a GUIPanelList with time under the test's control. SetUp makes mClock the clock source,
// Make builds the list and hooks OnToggle and OnMove to it, and the tests then drive it through
// direct calls, UpdateAt or Pointer. Both handlers append text to mEvents, so comparing that log
// shows which events fired and in what order. mList is the fixture's own reference, which TearDown
// gives back unless a test has cleared the pointer.
class PanelListTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        v::SetClockSource(&mClock);
    }
    void TearDown() override
    {
        // Null once a test has given up its reference, as the last one does; a second Release
        // would be one too many.
        if (mList)
            mList->Release();
        // mClock is a member and dies with the fixture, so the clock source must stop pointing at
        // it here.
        v::SetClockSource(nullptr);
        WidgetTest::TearDown();
    }

    // A list of panels whose contents have the given heights; 0 makes a hidden (collapsed) one.
    v::GUIPanelList* Make(int32_t level, const std::vector<float>& heights)
    {
        mList = new v::GUIPanelList(level);
        mList->SetFrame({0, 0, 200, 400});
        for (size_t i = 0; i < heights.size(); ++i) {
            auto* content = new v::GUIView();
            // A hidden content still gets a height, 100, so expanding it later has something to
            // show.
            content->SetHeight(heights[i] > 0.0f ? heights[i] : 100.0f);
            content->SetVisible(heights[i] > 0.0f);
            mList->AddPanel("Panel " + std::to_string(i), content);
            // Gives back the reference from new; the panel keeps the content alive from here on.
            content->Release();
        }
        mList->mToggleEvent.AddHandler(v::EventHandler<PanelListTest, v::VoidEventArg>(this, &PanelListTest::OnToggle));
        mList->mMoveEvent.AddHandler(
            v::EventHandler<PanelListTest, std::pair<int, int>>(this, &PanelListTest::OnMove));
        Settle(*mList);
        return mList;
    }
    void UpdateAt(double milliseconds)
    {
        // The time has to be set before the animator steps, or the step would work with the
        // previous time.
        mClock.SetMilliseconds(milliseconds);
        v::GUIAnimator::GetInstance().Update();
    }
    // Hands the sample straight to the view with no hit test by a root, so a header also receives
    // drags and releases outside its frame.
    void Pointer(v::GUIView* view, int32_t type, float x, float y) { view->HandlePointers(Sample(type, x, y)); }

public:
    bool OnToggle(void* sender, v::VoidEventArg&)
    {
        mEvents.push_back("toggle " + std::to_string(static_cast<v::GUIPanelList*>(sender)->mLastClickedIndex));
        return false;
    }
    bool OnMove(void*, std::pair<int, int>& move)
    {
        mEvents.push_back("move " + std::to_string(move.first) + "," + std::to_string(move.second));
        return false;
    }

protected:
    v::ManualClock mClock;
    v::GUIPanelList* mList = nullptr;
    std::vector<std::string> mEvents;
};

TEST_F(PanelListTest, NestingIndentsTitlesAndContentVisibilityGivesTheState)
{
    Make(2, {100.0f, 0.0f});
    EXPECT_EQ(mList->GetPanelHeader(0)->GetLayout()->GetPadding().left, 31.0f);
    EXPECT_TRUE(mList->IsPanelExpanded(0));
    EXPECT_FALSE(mList->IsPanelExpanded(1));
    EXPECT_TRUE(mList->GetPanelHeader(1)->FindChild("iconClosed")->IsVisible());
    EXPECT_EQ(mList->FindPanelByContentName("content"), 0);
    EXPECT_EQ(mList->FindPanelByTitle("Panel 1"), 1);
    // An index past the end is ignored by the removal and gives a null header, so neither call
    // needs a range check first.
    mList->RemovePanel(5);
    EXPECT_EQ(mList->GetPanelCount(), 2u);
    EXPECT_EQ(mList->GetPanelHeader(5), nullptr);
}

TEST_F(PanelListTest, ExpandingAnimatesFromTheHeaderToTheFullHeightIn60Milliseconds)
{
    Make(0, {0.0f});
    // Replaces the 100 from Make. The animation runs from the header's 25 to 25 + 250 = 275, so
    // half of the 60 ms gives 25 + 125 = 150.
    mList->GetPanelContent(0)->SetHeight(250.0f);
    v::GUIView* panel = mList->GetContainer()->GetChildren()[0];
    mClock.SetMilliseconds(0);
    mList->ExpandPanel(0, true, true);
    EXPECT_TRUE(mList->IsPanelExpanded(0)) << "the arrows switch at once";
    EXPECT_TRUE(mList->GetPanelContent(0)->IsVisible());
    UpdateAt(0);
    EXPECT_EQ(panel->GetHeight(), 25.0f);
    UpdateAt(30);
    EXPECT_FLOAT_EQ(panel->GetHeight(), 150.0f);
    // The content is already visible at its full 250 while the panel is shorter, so it has to be
    // clipped until the end.
    EXPECT_TRUE(panel->GetFlag(v::GUIView::FLAG_CLIP));
    UpdateAt(60);
    EXPECT_FALSE(panel->GetFlag(v::GUIView::FLAG_CLIP));
    EXPECT_EQ(panel->GetSizing().modeV, 3);
    Settle(*mList);
    // The animation aims at 275; once it is over, layout decides the height and adds the spacing:
    // 25 + 1 + 250.
    EXPECT_EQ(panel->GetHeight(), 276.0f); // header, spacing and content

    // Collapsing keeps the content visible until the end.
    mList->ExpandPanel(0, false, true);
    // The clock still reads 60 when the collapse is requested, so 100 falls inside the animation
    // and 160 is late enough to finish it.
    UpdateAt(100);
    EXPECT_TRUE(mList->GetPanelContent(0)->IsVisible());
    UpdateAt(160);
    EXPECT_FALSE(mList->GetPanelContent(0)->IsVisible());
}

TEST_F(PanelListTest, HeaderClickTogglesOnceOnReleaseAndSmallDragsStillClick)
{
    Make(0, {100.0f, 0.0f});
    // Without animation the new state is complete on release, so the checks below need no
    // UpdateAt.
    mList->mAnimate = false;
    mList->mReorderEnabled = true;
    v::GUIPanelHeader* header = mList->GetPanelHeader(1);
    const float y = header->ConvertToWindow({0, header->GetY()}).y + 12.0f;
    Pointer(header, v::Pointer::DOWN, 20, y);
    EXPECT_TRUE(mEvents.empty());
    // A move of 10 stays within the drag threshold, and 12 + 10 = 22 is still inside the 25 high
    // header, so the release counts as a click.
    Pointer(header, v::Pointer::DRAG, 20, y + 10.0f);
    Pointer(header, v::Pointer::UP, 20, y + 10.0f);
    EXPECT_EQ(mEvents, (std::vector<std::string>{"toggle 1"}));
    EXPECT_TRUE(mList->IsPanelExpanded(1));
    EXPECT_TRUE(mList->GetPanelContent(1)->IsVisible());
    // A release outside the header is no click.
    Pointer(header, v::Pointer::DOWN, 20, y);
    Pointer(header, v::Pointer::UP, 20, y + 300.0f);
    EXPECT_EQ(mEvents.size(), 1u);
}

TEST_F(PanelListTest, DraggingATitleOverThePanelAboveSwapsThemAndReportsTheMove)
{
    Make(0, {0.0f, 0.0f, 0.0f});
    mList->mReorderEnabled = true;
    v::GUIView* middle = mList->GetContainer()->GetChildren()[1];
    // One closed panel of 25 plus a spacing of 1. The press at 38 is therefore 12 below the top of
    // the middle header.
    ASSERT_EQ(middle->GetY(), 26.0f);
    v::GUIPanelHeader* header = mList->GetPanelHeader(1);
    Pointer(header, v::Pointer::DOWN, 20, 38);
    Pointer(header, v::Pointer::DRAG, 20, 27); // past the threshold: dragging starts, nothing moves
    EXPECT_EQ(mList->IndexOfPanel(middle), 1);
    EXPECT_FALSE(header->IsEnabled());
    // The drag is already under way after the 11 up to 27; 15 now lies over the first panel, which
    // spans 0 to 25, and the two swap at once. The move is reported on release.
    Pointer(header, v::Pointer::DRAG, 20, 15);
    EXPECT_EQ(mList->IndexOfPanel(middle), 0);
    Pointer(header, v::Pointer::UP, 20, 15);
    EXPECT_TRUE(header->IsEnabled());
    EXPECT_EQ(mEvents, (std::vector<std::string>{"move 1,0"}));

    // Dropped where it started: nothing is reported, and a drag is never a click.
    Settle(*mList);
    // The dragged panel is now the first, so 12 is inside its header. The release comes back to
    // the same point, which would be a click had the drag to 40 not come between.
    Pointer(header, v::Pointer::DOWN, 20, 12);
    Pointer(header, v::Pointer::DRAG, 20, 40);
    Pointer(header, v::Pointer::UP, 20, 12);
    EXPECT_EQ(mEvents.size(), 1u);
    EXPECT_FALSE(mList->IsPanelExpanded(0));
}

// A toggle handler may remove the list from its parent; the header that was clicked stays valid.
TEST_F(PanelListTest, ToggleHandlerThatDestroysTheListLeavesNothingDangling)
{
    auto* parent = new v::GUIView();
    Make(0, {100.0f});
    parent->AddView(mList);
    mList->mAnimate = false;
    v::GUIPanelList* list = mList;
    // The parent now holds the last reference, so removing the view destroys the list. Clearing
    // mList keeps TearDown from releasing it again.
    mList->Release();
    mList = nullptr;
    // Watches without keeping the list alive: it reads null once the list is gone.
    const v::Link<v::GUIView> watch(list);
    struct Remover {
        v::GUIView* parent;
        v::GUIView* list;
        bool OnToggle(void*, v::VoidEventArg&)
        {
            parent->RemoveView(list);
            return false;
        }
    } remover{parent, list};
    list->mToggleEvent.AddHandler(v::EventHandler<Remover, v::VoidEventArg>(&remover, &Remover::OnToggle));
    v::GUIPanelHeader* header = list->GetPanelHeader(0);
    Pointer(header, v::Pointer::DOWN, 20, 12);
    Pointer(header, v::Pointer::UP, 20, 12);
    EXPECT_EQ(watch.Get(), nullptr);
    // The handler added by Make ran as well, although the other one destroyed the list during the
    // same event.
    EXPECT_EQ(mEvents, (std::vector<std::string>{"toggle 0"}));
    parent->Release();
}

} // namespace
} // namespace widgettest
