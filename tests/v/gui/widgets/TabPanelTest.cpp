// Tab panel: one page per tab, only the selected page shown; user selection and middle clicks notify,
// everything else is silent; indices are bounded by the tabs that have pages.
#include "WidgetTestSupport.h"

#include "tests/support/TestDesktop.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUITabBar.h"
#include "v/gui/widgets/v_GUITabPanel.h"

#include <string>

namespace widgettest {
namespace {

// Drives a real tab panel and compares three views of its state: the panel's selected index, the
// pages visible in its content area and the buttons marked in its bar. SetUp hooks both panel
// events to handlers that count changes and record middle-click indices, so a test can also prove
// that nothing was notified. Tests build tabs with AddPages, act through the panel's methods or a
// synthetic click, then read the result back as strings from Shown and Marked. The fixture holds
// one reference to the panel until TearDown, except in the last test, which hands it to a window.
class TabPanelTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mPanel = new v::GUITabPanel();
        mPanel->SetFrame({0, 0, 500, 300});
        mPanel->mSelectionChangedEvent.AddHandler(
            v::EventHandler<TabPanelTest, v::VoidEventArg>(this, &TabPanelTest::OnChanged));
        mPanel->mTabMiddleClickEvent.AddHandler(
            v::EventHandler<TabPanelTest, unsigned long>(this, &TabPanelTest::OnMiddle));
    }
    void TearDown() override
    {
        // Null once OnChanged has dropped the panel; the fixture's reference is gone by then, so
        // releasing again would be one release too many.
        if (mPanel)
            mPanel->Release();
        WidgetTest::TearDown();
    }
    // Title and page name are the same string, which lets tests match buttons to pages. The
    // creation reference is released here, so the returned pointer is borrowed and lives only as
    // long as the panel keeps the page.
    v::GUIView* AddPage(const std::string& name)
    {
        auto* page = new v::GUIView();
        page->mName = name;
        mPanel->AddTab(name, page);
        page->Release();
        return page;
    }
    // Numbering restarts at page0 on each call, so a second call without clearing the tabs would
    // produce duplicate names.
    void AddPages(int count)
    {
        for (int i = 0; i < count; ++i)
            AddPage("page" + std::to_string(i));
        mPanel->UpdateLayout();
    }
    // The visible pages' names, and the marked buttons' titles.
    std::string Shown() const
    {
        // Names are joined without a separator: two visible pages would read "page0page1" and fail
        // a comparison with either one, and an empty string means no page is visible.
        std::string names;
        for (const v::GUIView* page : mPanel->mContentArea->GetChildren())
            if (page->IsVisible())
                names += page->mName;
        return names;
    }
    std::string Marked() const
    {
        std::string titles;
        for (size_t i = 0; i < mPanel->mTabBar->GetTabCount(); ++i)
            if (mPanel->mTabBar->GetTabButton(i)->IsSelected())
                titles += mPanel->mTabBar->GetTabTitle(i);
        return titles;
    }
    // Calls the button directly, without hit testing, so no window is needed. Button 0 selects and
    // button 1 is the middle button.
    void Click(size_t index, int32_t button)
    {
        v::GUIView* tab = mPanel->mTabBar->GetTabButton(index);
        const glm::vec2 c = tab->ConvertToWindow({tab->GetX() + 5, tab->GetY() + 5});
        tab->OnPointerDown(0, c.x, c.y, button);
        tab->OnPointerUp(0, c.x, c.y, button);
    }

public:
    bool OnChanged(void*, v::VoidEventArg&)
    {
        ++mChanges;
        if (mOwner) {
            // The owner drops the whole panel, its only holder being the window, from its change handler.
            mOwner->RemoveView(mPanel);
            mPanel = nullptr;
        }
        return false;
    }
    bool OnMiddle(void*, unsigned long& index)
    {
        mMiddle.push_back(index);
        return false;
    }

protected:
    v::GUITabPanel* mPanel = nullptr;
    int mChanges = 0;
    // Null except in the test that drops the panel; while null, OnChanged only counts.
    v::GUIView* mOwner = nullptr;
    std::vector<unsigned long> mMiddle;
};

TEST_F(TabPanelTest, SelectingShowsOnlyTheSelectedPage)
{
    AddPages(3);
    EXPECT_EQ(mPanel->GetSelectedIndex(), -1);
    EXPECT_EQ(Shown(), "");
    // AddPage sets no flag on the page, so this one is expected from the panel.
    EXPECT_TRUE(mPanel->GetTabContent(0)->GetFlag(v::GUIView::FLAG_FOCUS_GROUP));
    mPanel->SetSelectedTab(0);
    EXPECT_EQ(Shown(), "page0");
    EXPECT_EQ(Marked(), "page0");
    EXPECT_EQ(mChanges, 0);

    Click(2, 0);
    EXPECT_EQ(Shown(), "page2");
    EXPECT_EQ(Marked(), "page2");
    EXPECT_EQ(mChanges, 1);
    // The selected tab again: nothing.
    Click(2, 0);
    EXPECT_EQ(mChanges, 1);
    // A middle click reports the index and selects nothing.
    Click(1, 1);
    EXPECT_EQ(mMiddle, (std::vector<unsigned long>{1}));
    EXPECT_EQ(mPanel->GetSelectedIndex(), 2);
    EXPECT_EQ(mChanges, 1);

    // A hidden tab's page stays hidden while selected, and comes back with its tab.
    mPanel->SetTabVisible(2, false);
    EXPECT_EQ(Shown(), "");
    mPanel->SetTabVisible(2, true);
    EXPECT_EQ(Shown(), "page2");
    // The reverse order: the tab is hidden first and selected afterwards. Its button is still
    // marked, but its page does not appear.
    mPanel->SetTabVisible(0, false);
    mPanel->SetSelectedTab(0);
    EXPECT_EQ(Marked(), "page0");
    EXPECT_EQ(Shown(), "");
}

TEST_F(TabPanelTest, RemovingInsertingAndSwappingKeepTheSamePage)
{
    // One edit on four fresh pages: the index selected before it, then the index and page expected
    // after it. An index of -1 goes with an empty page name.
    struct Row {
        const char* name;
        int32_t selected;
        void (*edit)(v::GUITabPanel&);
        int32_t index;
        const char* shown;
    };
    // Removing the selected tab selects the one before it, so 2 becomes 1 and page1 shows;
    // removing selected tab 0 leaves no selection, although page1 is now first. Removing tab 0
    // while 2 is selected also gives index 1, but the page stays page2. The two swaps pass the
    // selected tab once as the first and once as the second argument.
    const Row rows[] = {
        {"remove selected 2 of 4", 2, [](v::GUITabPanel& p) { p.RemoveTab(2); }, 1, "page1"},
        {"remove 0 before selected 2", 2, [](v::GUITabPanel& p) { p.RemoveTab(0); }, 1, "page2"},
        {"remove selected 0", 0, [](v::GUITabPanel& p) { p.RemoveTab(0); }, -1, ""},
        {"remove past the end", 1, [](v::GUITabPanel& p) { p.RemoveTab(4); }, 1, "page1"},
        {"swap selected 0 with 3", 0, [](v::GUITabPanel& p) { p.SwapTabs(0, 3); }, 3, "page0"},
        {"swap 3 with selected 1", 1, [](v::GUITabPanel& p) { p.SwapTabs(3, 1); }, 3, "page1"},
        {"insert before selected", 1,
         [](v::GUITabPanel& p) {
             auto* page = new v::GUIView();
             page->mName = "new";
             p.InsertTab(0, "new", page);
             page->Release();
         },
         2, "page1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one panel, so each must start without the previous row's tabs and
        // selection.
        mPanel->RemoveAllTabs();
        AddPages(4);
        mPanel->SetSelectedTab(row.selected);
        row.edit(*mPanel);
        EXPECT_EQ(mPanel->GetSelectedIndex(), row.index);
        EXPECT_EQ(mPanel->mTabBar->GetSelectedIndex(), row.index);
        EXPECT_EQ(Shown(), row.shown);
        EXPECT_EQ(Marked(), row.shown);
        // Pages and buttons stay in step.
        for (size_t i = 0; i < mPanel->mTabBar->GetTabCount(); ++i)
            EXPECT_EQ(mPanel->mTabBar->GetTabTitle(i), mPanel->GetTabContent(i)->mName);
    }
    // The count is not reset between rows, so this covers every edit and selection above.
    EXPECT_EQ(mChanges, 0);
}

TEST_F(TabPanelTest, ATabWithoutAPageIsNeverSelectedThroughThePanel)
{
    AddPages(2);
    // The application's own trailing button.
    mPanel->mTabBar->AddTab("+");
    mPanel->UpdateLayout();
    mPanel->SetSelectedTab(1);
    mPanel->SetSelectedTab(2);
    EXPECT_EQ(mPanel->GetSelectedIndex(), 1);
    EXPECT_EQ(mPanel->GetTabContent(2), nullptr);
    mPanel->RemoveTab(2);
    mPanel->SwapTabs(0, 2);
    EXPECT_EQ(mPanel->mTabBar->GetTabCount(), 3u);
    EXPECT_EQ(mPanel->mTabBar->GetTabTitle(2), "+");
    // A bar on its own marks whichever tab is clicked, so Marked is checked as well as the panel's
    // index.
    Click(2, 0);
    EXPECT_EQ(mPanel->GetSelectedIndex(), 1);
    EXPECT_EQ(Marked(), "page1");
    EXPECT_EQ(Shown(), "page1");
    EXPECT_EQ(mChanges, 0);

    // A page that lives elsewhere, or none, is refused with its tab: buttons and pages stay in step.
    mPanel->AddTab("taken", mPanel->GetTabContent(0));
    mPanel->InsertTab(0, "none", nullptr);
    EXPECT_EQ(mPanel->mTabBar->GetTabCount(), 3u);
    EXPECT_EQ(mPanel->mContentArea->GetChildren().size(), 2u);
}

TEST_F(TabPanelTest, TabsOnTheLeftStackInABarOneTabWide)
{
    AddPages(3);
    mPanel->SetTabPosition(3);
    Settle(*mPanel);
    EXPECT_EQ(mPanel->GetChildren().front(), mPanel->mTabBar);
    // The content starts after the bar's 110 and a gap of 1, at 111, and takes the remaining 500 -
    // 111 = 389.
    EXPECT_EQ(mPanel->mTabBar->GetFrame(), (v::Rectangle<float>{0, 0, 110, 300}));
    EXPECT_EQ(mPanel->mContentArea->GetFrame(), (v::Rectangle<float>{111, 0, 389, 300}));
    // Stacked: each tab below the previous one, a gap of 1 between them.
    const v::GUIView* first = mPanel->mTabBar->GetTabButton(0);
    EXPECT_EQ(mPanel->mTabBar->GetTabButton(2)->GetFrame(),
              (v::Rectangle<float>{0, 2 * (first->GetHeight() + 1), 110, first->GetHeight()}));
    // Position 2 is the bottom edge: a bar 30 high starts at 300 - 30 = 270, and it moves from
    // first child to last.
    mPanel->SetTabPosition(2);
    Settle(*mPanel);
    EXPECT_EQ(mPanel->GetChildren().back(), mPanel->mTabBar);
    EXPECT_EQ(mPanel->mTabBar->GetFrame(), (v::Rectangle<float>{0, 270, 500, 30}));
    // An unknown position is stored by the panel as given, while the bar keeps its last valid one.
    mPanel->SetTabPosition(7);
    EXPECT_EQ(mPanel->GetTabPosition(), 7);
    EXPECT_EQ(mPanel->mTabBar->GetPosition(), 2);
}

TEST_F(TabPanelTest, DroppingThePanelFromItsOwnChangeHandlerIsSafe)
{
    auto* gui = new v::GUI(mDisplay.get());
    mDisplay->mFocused = true;
    gui->AddView(mPanel);
    // Gives up the fixture's reference, leaving the window as the only holder, so RemoveView in
    // the handler destroys the panel.
    mPanel->Release();
    AddPages(2);
    gui->Draw();
    mOwner = gui;
    v::GUIView* tab = mPanel->mTabBar->GetTabButton(1);
    // Worked out before any event is sent, because the tab dies with the panel and must not be
    // touched after the loop.
    const glm::vec2 c = tab->ConvertToWindow({tab->GetX() + 5, tab->GetY() + 5});
    v::Pointer pointer;
    pointer.x = c.x;
    pointer.y = c.y;
    for (int32_t type : {v::Pointer::DOWN, v::Pointer::UP}) {
        pointer.type = type;
        // Sent through the display rather than straight to the button, so the window's own
        // dispatch is still running when the panel is destroyed beneath it.
        mDisplay->mPointerEvent.Notify(mDisplay.get(), {pointer});
    }
    EXPECT_EQ(mChanges, 1);
    EXPECT_EQ(mPanel, nullptr);
    EXPECT_TRUE(gui->GetChildren().empty());
    gui->Release();
}

} // namespace
} // namespace widgettest
