// Pop-up menus, the menu bar and the drop-down selector under a real GUI root: highlight by press
// and drag, one choice per release, submenus, scrolling, title switching, and handlers that destroy
// the selector while its menu is open.
#include "WidgetTestSupport.h"

#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIMenubar.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIScrollbar.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <functional>
#include <string>
#include <vector>

namespace widgettest {
namespace {

// Drives menus, a menu bar and drop-down selectors mostly by pointer samples sent through the
// display, so that the GUI root routes them to whichever popup or view they hit. Results are read
// from the root's list of open popups and from logs that the event handlers fill. A menu gets its
// position when it is opened, so a test shows it first and then works out the coordinates to
// press. PopupTest adds a log of selector changes and a hook that runs inside the change event.
class MenuTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mDisplay->mFocused = true;
        mGUI = v::GUI::Get(mDisplay.get());
        // A fatal failure here makes the test framework skip the test body, which uses the root
        // without checking it.
        ASSERT_NE(mGUI, nullptr);
    }
    void TearDown() override
    {
        // Drops the references that MakeMenu got from new; until then a menu outlives being closed
        // and can be shown again.
        for (v::GUIMenu* menu : mMenus)
            menu->Release();
        WidgetTest::TearDown();
    }

    // A menu the test owns, with its choices logged as "<name>:<index>".
    v::GUIMenu* MakeMenu(const std::string& name, const std::vector<std::string>& titles)
    {
        auto* menu = new v::GUIMenu();
        menu->mName = name;
        for (const std::string& title : titles) {
            // A separator takes up an index like any item: in {"Alpha", "-", "Beta"}, Beta is item
            // 2.
            if (title == "-")
                menu->AddSeparator("sep");
            else
                menu->AddItem(title, "", title);
        }
        menu->mChooseEvent.AddHandler(v::EventHandler<MenuTest, v::VoidEventArg>(this, &MenuTest::OnChoose));
        mMenus.push_back(menu);
        return menu;
    }

    void Send(int32_t type, float x, float y)
    {
        v::Pointer pointer;
        pointer.type = type;
        pointer.x = x;
        pointer.y = y;
        // Goes through the display's event, not to a menu, so the root's routing and closing of
        // popups is part of what is tested.
        mDisplay->mPointerEvent.Notify(mDisplay.get(), {pointer});
    }
    void Click(float x, float y)
    {
        // Two separate samples: a menu highlights on the press and chooses on the release.
        Send(v::Pointer::DOWN, x, y);
        Send(v::Pointer::UP, x, y);
    }
    std::vector<std::string> OpenPopups() const
    {
        std::vector<std::string> names;
        // The root holds popups by weak links. One that was destroyed but is still listed shows up
        // as "?" and is not dereferenced. The list runs from the first opened to the last, so a
        // submenu follows its parent.
        for (const v::Link<v::GUIView>& popup : mGUI->GetPopups())
            names.push_back(popup.Get() ? popup.Get()->mName : "?");
        return names;
    }
    // Window y of the middle of an item row of an open menu without separators above it.
    static float RowY(const v::GUIMenu* menu, int row) { return menu->GetY() + 25.0f * float(row) + 12.0f; }

public:
    bool OnChoose(void* sender, v::VoidEventArg&)
    {
        auto* menu = static_cast<v::GUIMenu*>(sender);
        // Reads the highlight during the event, so the menu must still have it when it reports a
        // choice.
        mChoices.push_back(menu->mName + ":" + std::to_string(menu->GetHighlightedIndex()));
        return false;
    }

protected:
    v::GUI* mGUI = nullptr;
    std::vector<v::GUIMenu*> mMenus;
    std::vector<std::string> mChoices;
};

TEST_F(MenuTest, PressHighlightsDragTracksByHeightAndReleaseChoosesOnceAndClosesAll)
{
    v::GUIMenu* menu = MakeMenu("m", {"Alpha", "Beta", "Gamma"});
    menu->SetItemShortcut(0, "Ctrl+A");
    mGUI->ShowPopup(menu, nullptr, {10, 10, 0, 0}, v::GUI::POPUP_BELOW, false);
    // Three rows of 25 units.
    ASSERT_EQ(menu->GetHeight(), 75.0f);
    const float x = menu->GetX() + 20.0f;

    Send(v::Pointer::DOWN, x, RowY(menu, 0));
    EXPECT_EQ(menu->GetHighlightedIndex(), 0);
    v::GUIView* row0 = menu->GetItemsView()->GetChildren()[0];
    EXPECT_EQ(row0->mBackgroundColor, v::GUITheme::Get().GetColor("menu.item.background.on"));
    // Moving without a pressed button follows nothing.
    Send(v::Pointer::MOVE, x, RowY(menu, 2));
    EXPECT_EQ(menu->GetHighlightedIndex(), 0);
    Send(v::Pointer::DRAG, x, RowY(menu, 1));
    EXPECT_EQ(menu->GetHighlightedIndex(), 1);
    EXPECT_EQ(row0->mBackgroundColor, (v::ColorRGBA{0, 0, 0, 0}));
    // Only the height counts: a drag sample beside the menu still tracks rows.
    menu->HandlePointers(Sample(v::Pointer::DRAG, menu->GetX() + 500.0f, RowY(menu, 2)));
    EXPECT_EQ(menu->GetHighlightedIndex(), 2);

    Send(v::Pointer::UP, x, RowY(menu, 2));
    // The highlight passed over rows 0, 1 and 2, but only the row under the release is reported,
    // and only once.
    EXPECT_EQ(mChoices, (std::vector<std::string>{"m:2"}));
    EXPECT_TRUE(mGUI->GetPopups().empty());
    EXPECT_EQ(menu->GetItemShortcut(0), "Ctrl+A");
}

TEST_F(MenuTest, DisabledItemsAndSeparatorsChooseNothing)
{
    v::GUIMenu* menu = MakeMenu("m", {"Alpha", "-", "Beta"});
    menu->SetItemEnabled("Beta", false);
    EXPECT_FALSE(menu->IsItemEnabled(2));
    mGUI->ShowPopup(menu, nullptr, {10, 10, 0, 0}, v::GUI::POPUP_BELOW, false);
    // Two rows of 25 and a separator of 1. The separator covers 25 to 26 and Beta 26 to 51, so the
    // offsets 25.5 and 40 used below fall in each.
    ASSERT_EQ(menu->GetHeight(), 51.0f);
    const float x = menu->GetX() + 20.0f;
    const float separatorY = menu->GetY() + 25.5f;
    const float betaY = menu->GetY() + 40.0f;
    EXPECT_EQ(menu->GetItemIndexAt(25.5f), -1);
    EXPECT_EQ(menu->GetItemIndexAt(40.0f), -1);
    EXPECT_EQ(menu->GetItemIndexAt(10.0f), 0);

    // Each round first highlights Alpha, so the -1 after the drag shows that the highlight was
    // dropped and not that there was none.
    for (float y : {separatorY, betaY}) {
        Send(v::Pointer::DOWN, x, menu->GetY() + 12.0f);
        ASSERT_EQ(menu->GetHighlightedIndex(), 0);
        Send(v::Pointer::DRAG, x, y);
        EXPECT_EQ(menu->GetHighlightedIndex(), -1) << y;
        Send(v::Pointer::UP, x, y);
    }
    EXPECT_TRUE(mChoices.empty());
    // A release that chooses nothing leaves the menu open, which the second round of the loop also
    // relies on.
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"m"}));
}

TEST_F(MenuTest, SubmenusOpenBesideOrToTheLeftAndAChoiceClosesTheWholeStack)
{
    v::GUIMenu* sub = MakeMenu("sub", {"One", "Two"});
    v::GUIMenu* menu = MakeMenu("m", {"Plain"});
    menu->AddSubmenu("More", sub, "more");
    mGUI->ShowPopup(menu, nullptr, {10, 10, 0, 0}, v::GUI::POPUP_BELOW, false);
    const float x = menu->GetX() + 20.0f;

    // A press opens the submenu at once, beside the row and top-aligned with it.
    Send(v::Pointer::DOWN, x, RowY(menu, 1));
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"m", "sub"}));
    // The menu is 150 wide, so the submenu starts at its right edge. The second row starts 25
    // below the top.
    EXPECT_EQ(sub->GetX(), menu->GetX() + 150.0f);
    EXPECT_EQ(sub->GetY(), menu->GetY() + 25.0f);
    // Releasing over it keeps both open.
    Send(v::Pointer::UP, x, RowY(menu, 1));
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"m", "sub"}));
    EXPECT_TRUE(mChoices.empty());

    Click(sub->GetX() + 20.0f, RowY(sub, 1));
    // The choice is reported by the submenu with its own index; the parent, which logs to the same
    // list, reports nothing.
    EXPECT_EQ(mChoices, (std::vector<std::string>{"sub:1"}));
    EXPECT_TRUE(mGUI->GetPopups().empty());

    // Near the right edge of the window the submenu opens on the left.
    mGUI->ShowPopup(menu, nullptr, {390, 10, 0, 0}, v::GUI::POPUP_BELOW, false);
    // At 390 a 150-wide menu would pass the window's right edge at 400, so it opens to the left at
    // 390 - 150 = 240. The submenu has no room on the right either and goes to 240 - 150 = 90.
    ASSERT_EQ(menu->GetX(), 240.0f);
    Send(v::Pointer::DOWN, 260.0f, RowY(menu, 1));
    EXPECT_EQ(sub->GetX(), 90.0f);
}

TEST_F(MenuTest, MenuTallerThanTheWindowScrollsToTheHighlight)
{
    v::GUIMenu* sub = MakeMenu("sub", {"One", "Two", "Three"});
    v::GUIMenu* menu = MakeMenu("m", {});
    // Only item 12 has a submenu. The others pass null and are plain rows that make the menu 20 *
    // 25 = 500 tall, against a window of 300.
    for (int i = 0; i < 20; ++i)
        menu->AddSubmenu("Item " + std::to_string(i), i == 12 ? sub : nullptr, "item");
    mGUI->ShowPopup(menu, nullptr, {0, 0, 0, 0}, v::GUI::POPUP_BELOW, false);
    EXPECT_TRUE(menu->IsScrollable());
    EXPECT_EQ(menu->GetHeight(), 300.0f);
    Settle(*menu);
    ASSERT_TRUE(menu->mScrollbarV->IsVisible());

    // The last row comes in with its bottom on the menu's bottom edge, the first with its top on the top.
    menu->SetHighlightedIndex(19);
    v::GUIView* items = menu->GetItemsView();
    // The last row ends at 500 in the items view, which has to shift by -200 for that edge to meet
    // the menu's bottom at 300.
    EXPECT_NEAR(items->GetChildren()[19]->GetY() + items->GetY() + 25.0f, 300.0f, 0.5f);
    // A submenu opens beside its row where the scrolled menu shows it.
    ASSERT_NEAR(items->GetY(), -200.0f, 0.5f);
    // With the items shifted by -200, window y 112 is content y 312, and 312 / 25 = 12.48 is row
    // 12. That row starts at 300 and is shown at 100, where the submenu must align.
    Send(v::Pointer::DOWN, 20.0f, 100.0f + 12.0f);
    ASSERT_EQ(menu->GetHighlightedIndex(), 12);
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"m", "sub"}));
    EXPECT_EQ(sub->GetY(), 100.0f);
    menu->SetHighlightedIndex(0);
    EXPECT_NEAR(items->GetY(), 0.0f, 0.5f);
}

TEST_F(MenuTest, FontSizeScalesRowsAndBadIndicesAreIgnored)
{
    v::GUIMenu* menu = MakeMenu("m", {"Alpha", "-"});
    menu->SetFontSize(12);
    EXPECT_EQ(menu->GetItemHeight(), 25.0f);
    menu->SetFontSize(13);
    // Row height follows the font size in proportion, with 25 units at size 12: size 13 gives
    // about 27.08. The separator keeps its height of 1.
    EXPECT_FLOAT_EQ(menu->GetItemHeight(), 13.0f / 12.0f * 25.0f);
    EXPECT_FLOAT_EQ(menu->GetItemsView()->GetChildren()[0]->GetHeight(), 13.0f / 12.0f * 25.0f);
    EXPECT_EQ(menu->GetItemsView()->GetChildren()[1]->GetHeight(), 1.0f);

    // Separators and indices past the end take no titles, shortcuts or checks.
    for (size_t index : {size_t(1), size_t(7)}) {
        menu->SetItemTitle(index, "x");
        menu->SetItemShortcut(index, "x");
        menu->SetItemChecked(index, true, 8);
        EXPECT_EQ(menu->GetItemTitle(index), "") << index;
        EXPECT_FALSE(menu->IsItemChecked(index)) << index;
        EXPECT_FALSE(menu->IsItemEnabled(index)) << index;
    }
    menu->RemoveItem(7);
    EXPECT_EQ(menu->GetItemCount(), 2u);
    EXPECT_EQ(menu->FindItemByName("sep"), 1);
    EXPECT_EQ(menu->FindItemByTitle("Alpha"), 0);

    // A hidden item is skipped by position and drops the highlight.
    menu->AddItem("Beta", "", "Beta");
    menu->SetHighlightedIndex(2);
    menu->SetItemVisible("Beta", false);
    EXPECT_EQ(menu->GetHighlightedIndex(), -1);
    menu->SetItemVisible("Alpha", false);
    // With Alpha hidden the separator moves to the top and covers 0 to 1, so 0.5 hits it and finds
    // no item.
    EXPECT_EQ(menu->GetItemIndexAt(0.5f), -1);
}

TEST_F(MenuTest, MenubarSwitchesMenusAndTheOpeningReleaseKeepsTheMenuOpen)
{
    auto* bar = new v::GUIMenubar();
    bar->SetFrame({0, 0, 400, 25});
    mGUI->AddView(bar);
    // The root keeps its own reference from AddView, so the bar stays valid for the rest of the
    // test.
    bar->Release();
    // Without menus the bar ignores presses.
    Click(30, 12);
    EXPECT_TRUE(mGUI->GetPopups().empty());

    v::GUIMenu* file = MakeMenu("file", {"New", "Open"});
    v::GUIMenu* edit = MakeMenu("edit", {"Undo", "Redo"});
    bar->AddMenu("File", file);
    bar->AddMenu("Edit", edit);
    mGUI->Draw(); // measures the titles
    // Places the titles by the widths the draw has just measured; without both steps the title
    // edges used below would not be settled.
    mGUI->UpdateLayout();
    const float fileWidth = bar->GetTitle(0)->GetWidth();
    ASSERT_GT(fileWidth, 40.0f);
    EXPECT_EQ(bar->FindMenuAt(fileWidth), 0) << "the shared edge belongs to the left title";
    EXPECT_EQ(bar->FindMenuAt(fileWidth + 1.0f), 1);

    Send(v::Pointer::DOWN, 10, 12);
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"file"}));
    EXPECT_EQ(file->GetY(), 25.0f);
    Send(v::Pointer::UP, 10, 12);
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"file"}));
    EXPECT_TRUE(mChoices.empty());

    // A drag across the titles switches menus.
    Send(v::Pointer::DOWN, 10, 12);
    // One gesture, no release in between: dragging onto the second title closes the first menu and
    // opens the other, and the drag then goes on down into that menu to choose a row.
    Send(v::Pointer::DRAG, fileWidth + 10.0f, 12);
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"edit"}));
    EXPECT_EQ(edit->GetX(), bar->GetTitle(1)->GetX());
    Send(v::Pointer::DRAG, fileWidth + 10.0f, RowY(edit, 1));
    Send(v::Pointer::UP, fileWidth + 10.0f, RowY(edit, 1));
    EXPECT_EQ(mChoices, (std::vector<std::string>{"edit:1"}));
    EXPECT_TRUE(mGUI->GetPopups().empty());

    // A fresh menu opens afterwards, and a press beside the titles closes it.
    Click(10, 12);
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"file"}));
    // The menu was highlighted or closed earlier in other ways; opened again, it must not show an
    // old highlight.
    EXPECT_EQ(file->GetHighlightedIndex(), -1);
    // Still on the bar, which is 400 wide, but to the right of both titles.
    Click(390, 12);
    EXPECT_TRUE(mGUI->GetPopups().empty());
    EXPECT_EQ(mChoices.size(), 1u);
}

class PopupTest : public MenuTest {
protected:
    // The selector covers x 20 to 140 and y 40 to 60, so the clicks at (30, 50) hit it. The
    // returned pointer is not owned: the root's reference keeps the selector alive.
    v::GUIPopup* AddPopup()
    {
        auto* popup = new v::GUIPopup();
        popup->SetFrame({20, 40, 120, 20});
        mGUI->AddView(popup);
        popup->Release();
        popup->mChangeEvent.AddHandler(v::EventHandler<PopupTest, v::VoidEventArg>(this, &PopupTest::OnChange));
        return popup;
    }

public:
    bool OnChange(void* sender, v::VoidEventArg&)
    {
        auto* popup = static_cast<v::GUIPopup*>(sender);
        // Label and selected name are both read inside the event, so the log shows whether they
        // were updated before it fired.
        mChanges.push_back(popup->GetLabel()->GetText() + "/" + popup->GetSelectedName());
        // Runs last because the hook may destroy the selector; it must not be touched after this
        // call.
        if (mOnChange)
            mOnChange(popup);
        return false;
    }

protected:
    std::vector<std::string> mChanges;
    std::function<void(v::GUIPopup*)> mOnChange;
};

TEST_F(PopupTest, PickingAnotherItemFiresOnceAfterTheLabelChangedAndTheSameItemIsSilent)
{
    v::GUIPopup* popup = AddPopup();
    Click(30, 50);
    EXPECT_TRUE(mGUI->GetPopups().empty()) << "nothing opens without items";

    popup->AddItem("Linear", "linear");
    popup->AddItem("Nearest", "nearest");
    popup->SelectByName("linear");
    v::GUIMenu* menu = popup->GetMenu();
    EXPECT_TRUE(menu->IsItemChecked(0));

    Click(30, 50);
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    // The menu opens at the selector's bottom edge, 40 + 20, and takes its width of 120.
    EXPECT_EQ(menu->GetY(), 60.0f);
    EXPECT_EQ(menu->GetWidth(), 120.0f);
    // Picks the item that is already selected: the menu closes, and no change is logged, nor was
    // one for SelectByName above.
    Click(30, RowY(menu, 0));
    EXPECT_TRUE(mChanges.empty());
    EXPECT_TRUE(mGUI->GetPopups().empty());

    Click(30, 50);
    Click(30, RowY(menu, 1));
    EXPECT_EQ(mChanges, (std::vector<std::string>{"Nearest/nearest"}));
    EXPECT_EQ(popup->GetSelectedIndex(), 1);
    EXPECT_FALSE(menu->IsItemChecked(0));
    EXPECT_TRUE(menu->IsItemChecked(1));
}

TEST_F(PopupTest, SelectionFromCodeFollowsTheRulesAndFiresNothing)
{
    v::GUIPopup* popup = AddPopup();
    popup->SetCheckIconType(v::GUIStandardIcon::DISC);
    // Two items share the title A and the name nA, so selecting by title has to settle on the
    // first, index 0.
    for (const char* title : {"A", "B", "A"})
        popup->AddItem(title, std::string("n") + title);
    popup->SelectByTitle("A");
    EXPECT_EQ(popup->GetSelectedIndex(), 0);
    EXPECT_EQ(popup->GetMenu()->IsItemChecked(0), true);
    popup->SelectByTitle("missing");
    EXPECT_EQ(popup->GetSelectedTitle(), "A");

    // -1 and 3, one past the last of three items, both clear the selection. Index 1 is selected
    // first so that there is a label and a check mark to clear.
    for (int32_t index : {-1, 3}) {
        popup->SetSelectedIndex(1);
        popup->SetSelectedIndex(index);
        EXPECT_EQ(popup->GetSelectedIndex(), -1) << index;
        EXPECT_EQ(popup->GetLabel()->GetText(), "") << index;
        EXPECT_EQ(popup->GetSelectedTitle(), "") << index;
        EXPECT_FALSE(popup->GetMenu()->IsItemChecked(1)) << index;
    }

    popup->SetSelectedIndex(1);
    popup->RemoveAllItems();
    // An item added after the removal must not take over the old selection, though the list is no
    // longer empty.
    popup->AddItem("C", "nC");
    EXPECT_EQ(popup->GetSelectedIndex(), -1);
    EXPECT_EQ(popup->GetLabel()->GetText(), "");

    popup->SetFontSize(18);
    EXPECT_EQ(popup->GetLabel()->GetFontSize(), 18);
    // 18 / 12 * 25 = 37.5: the font size set on the selector reaches its menu, as the scale does
    // below.
    EXPECT_FLOAT_EQ(popup->GetMenu()->GetItemHeight(), 37.5f);
    popup->SetScale(2.0f);
    EXPECT_EQ(popup->GetMenu()->GetScale(), 2.0f);
    EXPECT_TRUE(mChanges.empty());
}

// The change handler may tear down the view that holds the selector while its menu is still shown.
TEST_F(PopupTest, ChangeHandlerThatDestroysTheSelectorLeavesNothingDangling)
{
    auto* panel = new v::GUIView({0, 0, 300, 200}, {0, 0, 0, 1});
    mGUI->AddView(panel);
    panel->Release();
    auto* popup = new v::GUIPopup();
    popup->SetFrame({20, 40, 120, 20});
    popup->AddItem("One", "one");
    popup->AddItem("Two", "two");
    panel->AddView(popup);
    // From here the panel holds the only reference to the selector, and the root the only one to
    // the panel, so removing the panel destroys both.
    popup->Release();
    popup->mChangeEvent.AddHandler(v::EventHandler<PopupTest, v::VoidEventArg>(this, &PopupTest::OnChange));
    mOnChange = [this, panel](v::GUIPopup*) { mGUI->RemoveView(panel); };

    // A weak link, because the raw pointer cannot tell whether the selector is gone; the link
    // turns null when it is destroyed.
    const v::Link<v::GUIView> watch(popup);
    Click(30, 50);
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    v::GUIMenu* menu = popup->GetMenu();
    // The row position is worked out before the click. The release inside it fires the change
    // event, whose hook removes the panel, so neither menu nor popup is used afterwards.
    Click(30, RowY(menu, 1));
    EXPECT_EQ(mChanges, (std::vector<std::string>{"Two/two"}));
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_TRUE(mGUI->GetPopups().empty());
}

} // namespace
} // namespace widgettest
