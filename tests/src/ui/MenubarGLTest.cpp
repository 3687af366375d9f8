// The main menu bar: its menus as a person sees them, the recent files, the ticks that follow the
// settings, the examples and the shortcuts it answers.
#include "tests/src/ui/EditorTestSupport.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTNotification.h"
#include "project/ZTStockProjects.h"
#include "tests/support/TempFolder.h"
#include "ui/ZTMenubar.h"

#include "v/app/displays/v_Display.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <Poco/Format.h>


namespace {

using zt_test::EditorApp;

// One menu item as the bar shows it. A separator has three empty strings, and most items that open
// a submenu have a title only.
struct MenuRow {
    std::string title;
    std::string shortcut;
    std::string name;
};

// Separators are kept, so a row's position here is also the item index that the menu's own methods
// take.
std::vector<MenuRow> RowsOf(const v::GUIMenu* menu)
{
    std::vector<MenuRow> rows;
    for (size_t i = 0; i < menu->GetItemCount(); ++i)
        rows.push_back({menu->GetItemTitle(i), menu->GetItemShortcut(i), menu->GetItemName(i)});
    return rows;
}

void ExpectRows(const v::GUIMenu* menu, const std::vector<MenuRow>& expected)
{
    const std::vector<MenuRow> rows = RowsOf(menu);
    // A different count ends the comparison here, before the loop could read past the end of the
    // shorter list.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].title, expected[i].title);
        EXPECT_EQ(rows[i].shortcut, expected[i].shortcut);
        EXPECT_EQ(rows[i].name, expected[i].name);
    }
}

// Collects what the menu bar posts to the application's centre.
struct MenubarPosts {
    // Actions in the order they arrive, so a test can check both the sequence and that nothing was
    // posted twice.
    std::vector<int32_t> fileMenu;
    void OnFileMenu(ZTFileMenuNotification* notification) { fileMenu.push_back(notification->mAction); }
};

// The base fixture starts a fresh program on the GL3 back end for each test, so changes to the
// settings or the recent files start over from what that start gives.
class Menubar : public EditorApp {
protected:
    ZTMenubar* Bar() const { return dynamic_cast<ZTMenubar*>(Root()->mMenubar); }

    // What a release over the item does.
    void Choose(v::GUIMenu* menu, const std::string& name)
    {
        // A name that is not in the menu gives a negative index. The assertion ends Choose, but
        // the calling test goes on.
        const int32_t index = menu->FindItemByName(name);
        ASSERT_GE(index, 0) << name;
        // The event carries no argument, so the highlighted row is what tells the menu's handler
        // which item was chosen. It must be set before the event is sent.
        menu->SetHighlightedIndex(index);
        menu->mChooseEvent.Notify(menu, v::VoidEventArg());
        // The turn lets the program act on the choice, so callers can check settings and ticks
        // right away.
        Turns(1);
    }

    void Press(int32_t key, int32_t modifiers)
    {
        // The key goes straight to the display's handlers, without the window system, so the test
        // does not depend on which window has the keyboard. The release follows so that no key
        // stays down for the next press.
        mApp->GetMainDisplay()->OnKeyDown(key, modifiers);
        mApp->GetMainDisplay()->OnKeyUp(key);
        Turns(1);
    }
};

TEST_F(Menubar, MenusHoldTheItemsShortcutsAndNamesInOrder)
{
    ZTMenubar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMenuCount(), 5u);
    // The order and the separators are part of the check, since other tests reach items by their
    // index.
    ExpectRows(bar->mFileMenu.get(), {{"New", "Ctrl+N", "new"},
                                      {"Open...", "Ctrl+O", "open"},
                                      {"Open Recent", "", ""},
                                      {"", "", ""},
                                      {"Save...", "Ctrl+S", "save"},
                                      {"Save As...", "Shift+Ctrl+S", "save_as"},
                                      {"", "", ""},
                                      {"Load Buffer...", "", "load_buffer"},
                                      {"Save Buffer...", "", "save_buffer"},
                                      {"", "", ""},
                                      {"Export", "", ""},
                                      {"", "", ""},
                                      {"Quit Zentrope", "Ctrl+Q", "quit"}});
    ExpectRows(bar->mExportMenu.get(), {{"Project XML", "", "export_xml"}, {"Image", "Alt+Ctrl+S", "export_image"}});
    ExpectRows(bar->mEditMenu.get(), {{"Undo", "Ctrl+Z", "undo"},
                                      {"Redo", "Ctrl+Y", "redo"},
                                      {"", "", ""},
                                      {"Cut", "Ctrl+X", "cut"},
                                      {"Copy", "Ctrl+C", "copy"},
                                      {"Paste", "Ctrl+V", "paste"},
                                      {"Delete", "", "delete"},
                                      {"Select All", "Ctrl+A", "select_all"},
                                      {"", "", ""},
                                      {"Find", "", ""},
                                      {"", "", ""},
                                      {"Preferences", "Ctrl+,", "preferences"}});
    ExpectRows(bar->mFindMenu.get(), {{"Find...", "Ctrl+F", "find"},
                                      {"Find and Replace...", "Ctrl+H", "replace"},
                                      {"Find Next", "F3", "find_next"},
                                      {"Find Previous", "Shift+Ctrl+F3", "find_prev"}});
    ExpectRows(bar->mFontMenu.get(), {{"Bigger", "Ctrl+=", "bigger"}, {"Smaller", "Ctrl+-", "smaller"}});
    ExpectRows(bar->mViewMenu.get(), {{"Editor", "", ""},
                                      {"Window Layout", "", ""},
                                      {"", "", ""},
                                      {"Toggle Editor", "Ctrl+0", "toggle_editor"},
                                      {"Toggle Kontrol Panel", "Shift+Ctrl+K", "toggle_kontrol_panel"},
                                      {"Toggle Interface", "Shift+Ctrl+I", "toggle_interface"},
                                      {"Toggle Mapping Panel", "", "toggle_mapping_panel"},
                                      {"", "", ""},
                                      {"External Display", "", "external_display"},
                                      {"", "", ""},
                                      {"Toggle Full Screen", "F11", "toggle_fullscreen"}});
    ExpectRows(bar->mHelpMenu.get(), {{"Zentrope Help", "", "help"},
                                      {"Contact Us...", "", "contact"},
                                      {"", "", ""},
                                      {"Examples", "", ""},
                                      {"", "", ""},
                                      {"Check for Updates...", "", "update"},
                                      {"What's new...", "", "releases"},
                                      {"", "", ""},
                                      {"About Zentrope", "", "about"}});
    EXPECT_FALSE(bar->mUpdateButton->IsVisible());
}

TEST_F(Menubar, RecentFilesKeepTenDistinctEntriesAndReachTheSettings)
{
    ZTMenubar* bar = Bar();
    v::GUIMenu* recent = bar->mOpenRecentMenu.get();
    // Empty: only a disabled "Clear Menu".
    ASSERT_EQ(recent->GetItemCount(), 1u);
    EXPECT_EQ(recent->GetItemName(0), "clear");
    EXPECT_FALSE(recent->IsItemEnabled(0));

    // Eleven paths go in, 0 to 10, and the limit of ten pushes out the oldest, 0. Adding 5 again
    // moves it to the front instead of storing it twice, which leaves 5, 10, 9, 8, 7, 6, 4, 3, 2,
    // 1.
    for (int i = 0; i < 11; ++i)
        bar->AddRecent(Poco::format("/p/%d.ztproj", i));
    bar->AddRecent("/p/5.ztproj");
    ASSERT_EQ(bar->GetRecent().size(), 10u);
    EXPECT_EQ(bar->GetRecent().front(), "/p/5.ztproj");
    EXPECT_EQ(bar->GetRecent().back(), "/p/1.ztproj");
    // Ten files, one further row and "Clear Menu" make twelve, so the clear item sits at index 11
    // and is enabled now that there is something to clear.
    ASSERT_EQ(recent->GetItemCount(), 12u);
    // The row shows the file name only, while the list keeps the full path.
    EXPECT_EQ(recent->GetItemTitle(0), "5.ztproj");
    EXPECT_TRUE(recent->IsItemEnabled(11));

    // A chosen entry opens that project without a dialog.
    bool opened = false;
    struct Watch {
        // A local struct cannot use the test's local variables directly, so it writes its result
        // through this pointer.
        bool* opened;
        void On(ZTFileNotification* n)
        {
            *opened = n->mPath == "/p/5.ztproj" && n->mFileType == 2 && n->mAction == 0;
        }
    } watch{&opened};
    v::NotificationHandler<Watch, ZTFileNotification> handler(&watch, &Watch::On);
    mApp->GetNotificationCenter()->AddObserver(handler);
    // Row 0 is the most recent file, 5. The row is picked by position, and Dispatch then delivers
    // the posted notification without a full turn of the main loop.
    recent->SetHighlightedIndex(0);
    recent->mChooseEvent.Notify(recent, v::VoidEventArg());
    mApp->GetNotificationCenter()->Dispatch();
    // Removed before the test goes on, because the handler points to a local object that must not
    // be called once the test has ended.
    mApp->GetNotificationCenter()->RemoveObserver(handler);
    EXPECT_TRUE(opened);

    Choose(recent, "clear");
    EXPECT_TRUE(bar->GetRecent().empty());
    bar->SaveRecent();
    // Saving an empty list still has to overwrite all ten slots, or old paths would come back at
    // the next load. The default "?" tells a slot that was never written from one that was
    // emptied.
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(mApp->GetConfig().Get<std::string>(Poco::format("general.recent.%d", slot), "?"), "");
}

TEST_F(Menubar, LoadRecentDropsFilesThatNoLongerExist)
{
    const std::string folder = zt::test::MakeTempDir("menubar_recent");
    const std::string kept = folder + "/kept.ztproj";
    // The content is not a valid project, which shows that loading the list depends on the file
    // being there and not on what it holds.
    zt::test::WriteAll(kept, "x");
    // The missing file takes the first slot, so the test also shows that the entry after it moves
    // up.
    mApp->GetConfig().Set<std::string>(kConfigGeneralRecent0, folder + "/gone.ztproj");
    mApp->GetConfig().Set<std::string>(kConfigGeneralRecent1, kept);
    Bar()->LoadRecent();
    EXPECT_EQ(Bar()->GetRecent(), std::vector<std::string>{kept});
    // Saving writes the shortened list back: the kept path lands in slot 0, and slot 1, which held
    // it before, becomes empty.
    Bar()->SaveRecent();
    EXPECT_EQ(mApp->GetConfig().Get<std::string>(kConfigGeneralRecent0, ""), kept);
    EXPECT_EQ(mApp->GetConfig().Get<std::string>(kConfigGeneralRecent1, "?"), "");
}

TEST_F(Menubar, TicksAndTheEditorToggleFollowTheSettings)
{
    ZTMenubar* bar = Bar();
    Choose(bar->mWindowLayoutMenu.get(), "split_v");
    // The default -1 is not a layout, so a setting that was never written fails here.
    EXPECT_EQ(mApp->GetConfig().Get<int>(kConfigGeneralDisplayMode, -1), 1);
    EXPECT_FALSE(bar->mWindowLayoutMenu->IsItemChecked(0));
    EXPECT_TRUE(bar->mWindowLayoutMenu->IsItemChecked(1));
    // Row 3 of the View menu is "Toggle Editor". It is disabled in the split layout and comes back
    // with the stacked one.
    EXPECT_FALSE(bar->mViewMenu->IsItemEnabled(3));
    Choose(bar->mWindowLayoutMenu.get(), "stack");
    EXPECT_TRUE(bar->mWindowLayoutMenu->IsItemChecked(0));
    EXPECT_TRUE(bar->mViewMenu->IsItemEnabled(3));

    const bool tabbar = mApp->GetConfig().Get<bool>(kConfigEditorTabbar, false);
    Choose(bar->mEditorMenu.get(), "show_tab_bar");
    // The old value serves as the default, so the check also fails if the choice never wrote the
    // setting.
    EXPECT_EQ(mApp->GetConfig().Get<bool>(kConfigEditorTabbar, tabbar), !tabbar);
    EXPECT_EQ(bar->mEditorMenu->IsItemChecked(0), !tabbar);

    Choose(bar->mExternalDisplayMenu.get(), "combined");
    EXPECT_EQ(mApp->GetConfig().Get<int>(kConfigOutputExtType, -1), 3);
    EXPECT_TRUE(bar->mExternalDisplayMenu->IsItemChecked(3));
    EXPECT_FALSE(bar->mExternalDisplayMenu->IsItemChecked(0));
    // An index without an item ticks nothing.
    mApp->GetConfig().Set<int>(kConfigOutputExtType, 7);
    // The setting was changed directly and not through the menu, so a turn is needed before the
    // ticks can follow it.
    Turns(1);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(bar->mExternalDisplayMenu->IsItemChecked(i));

    // The mapping panel item asks for the toggle and its tick follows the setting, wherever it changes.
    const size_t mapping = static_cast<size_t>(bar->mViewMenu->FindItemByName("toggle_mapping_panel"));
    EXPECT_FALSE(bar->mViewMenu->IsItemChecked(mapping));
    int toggles = 0;
    // Counts the notifications instead of noting that one came, so a choice that asks for the
    // toggle twice fails too.
    struct ToggleWatch {
        int* count;
        void On(ZTToggleMappingPanelNotification*) { ++*count; }
    } toggleWatch{&toggles};
    v::NotificationHandler<ToggleWatch, ZTToggleMappingPanelNotification> toggleHandler(&toggleWatch,
                                                                                       &ToggleWatch::On);
    mApp->GetNotificationCenter()->AddObserver(toggleHandler);
    Choose(bar->mViewMenu.get(), "toggle_mapping_panel");
    // Delivers what may still be queued after the turn inside Choose, so that the counter has seen
    // it before the observer is removed.
    mApp->GetNotificationCenter()->Dispatch();
    mApp->GetNotificationCenter()->RemoveObserver(toggleHandler);
    EXPECT_EQ(toggles, 1);
    Turns(1);
    EXPECT_TRUE(mApp->GetConfig().Get<bool>(kConfigGeneralUiMappingpanel, false));
    EXPECT_TRUE(bar->mViewMenu->IsItemChecked(mapping));
    // Changed behind the menu's back this time: the tick must follow the setting and not merely
    // flip when the item is chosen.
    mApp->GetConfig().Set<bool>(kConfigGeneralUiMappingpanel, false);
    Turns(1);
    EXPECT_FALSE(bar->mViewMenu->IsItemChecked(mapping));
}

TEST_F(Menubar, ExamplesGetOneSubmenuPerGroupAndMarkLinks)
{
    ZTMenubar* bar = Bar();
    std::vector<std::string> groups;
    // Collects each group name once, in order of first appearance. Entries without a group need no
    // submenu and are left out.
    for (const ZTStockEntry& entry : GetStockProjectList())
        if (!entry.group.empty() && std::find(groups.begin(), groups.end(), entry.group) == groups.end())
            groups.push_back(entry.group);
    ASSERT_EQ(bar->mExampleGroups.size(), groups.size());
    for (const std::string& group : groups)
        EXPECT_EQ(bar->mExamplesMenu->FindItemByTitle(group) >= 0, true) << group;

    // Links are marked; choosing one would open a web browser, so only the marks are checked here.
    std::vector<v::GUIMenu*> menus{bar->mExamplesMenu.get()};
    for (auto& group : bar->mExampleGroups)
        menus.push_back(group.get());
    for (v::GUIMenu* menu : menus) {
        EXPECT_EQ(menu == bar->mExamplesMenu.get() || menu->mName == "stock", true);
        // The check works both ways: a link without the mark fails, and so does a mark on an item
        // that is not a link.
        for (size_t i = 0; i < menu->GetItemCount(); ++i) {
            const std::string title = menu->GetItemTitle(i);
            // An empty name, as separators have, is simply not equal to "http", so it needs no
            // check of its own.
            const bool link = menu->GetItemName(i).compare(0, 4, "http") == 0;
            // The mark is a space and an arrow, and the arrow takes three bytes in UTF-8, which
            // makes four. The size is tested first because subtracting 4 from a shorter length
            // would wrap around.
            EXPECT_EQ(title.size() >= 4 && title.substr(title.size() - 4) == " \u2197", link) << title;
        }
    }
}

TEST_F(Menubar, ShortcutsReachTheirCommands)
{
    constexpr int32_t kCtrl = v::Display::MODIFIER_CONTROL;
    MenubarPosts posts;
    v::NotificationHandler<MenubarPosts, ZTFileMenuNotification> handler(&posts, &MenubarPosts::OnFileMenu);
    mApp->GetNotificationCenter()->AddObserver(handler);
    Press('S', kCtrl);
    Press('S', kCtrl | v::Display::MODIFIER_SHIFT);
    // The shortcut's handler runs in one turn, its notification is delivered in the next.
    Turns(1);
    mApp->GetNotificationCenter()->RemoveObserver(handler);
    // Ctrl+S posts 2 and Shift+Ctrl+S posts 3. Comparing the whole list also shows that the second
    // shortcut does not trigger the plain save as well.
    EXPECT_EQ(posts.fileMenu, (std::vector<int32_t>{2, 3}));

    // The font size stops at 8 going down and has no bound going up.
    mApp->GetConfig().Set<int>(kConfigEditorFontSize, 9);
    // From 9 the first press gives 8, and the other two must leave it there.
    for (int i = 0; i < 3; ++i)
        Press('-', kCtrl);
    EXPECT_EQ(mApp->GetConfig().Get<int>(kConfigEditorFontSize, 0), 8);
    Choose(Bar()->mFontMenu.get(), "bigger");
    EXPECT_EQ(mApp->GetConfig().Get<int>(kConfigEditorFontSize, 0), 9);

    // The find shortcuts only label their items.
    const v::Shortcut find = Bar()->GetShortcut(ZTMenubar::FIND);
    // The shortcut still has a code for its label, but no handler is registered under that code on
    // the display.
    EXPECT_EQ(mApp->GetMainDisplay()->mShortcutEvents.count(find.mCode), 0u);
}

} // namespace
