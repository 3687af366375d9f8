#pragma once

#include "app/ZTUpdater.h"
#include "ui/ZTRootPanels.h"

#include "v/app/displays/v_Shortcut.h"
#include "v/core/events/v_Event.h"
#include "v/core/events/v_RefCounted.h"

#include <array>
#include <string>
#include <vector>

namespace v {
class ConfigNotification;
class GUIButton;
class GUIMenu;
}

// The main window's menu bar: the File, Edit, Format, View and Help menus, the shortcuts they show
// (registered on the main window), the recent project files and the example projects, and the button
// that announces an update. Main thread only.
class ZTMenubar : public ZTMenubarPanel, public ZTUpdateIndicator {
public:
    static constexpr size_t kMaxRecent = 10;

    enum ShortcutIndex : size_t {
        NEW,
        OPEN,
        SAVE,
        SAVE_AS,
        EXPORT_IMAGE,
        QUIT,
        UNDO,
        REDO,
        CUT,
        COPY,
        PASTE,
        SELECT_ALL,
        FIND,
        REPLACE,
        FIND_NEXT,
        FIND_PREVIOUS,
        PREFERENCES,
        BIGGER,
        SMALLER,
        TOGGLE_EDITOR,
        TOGGLE_KONTROL_PANEL,
        TOGGLE_INTERFACE,
        TOGGLE_FULLSCREEN,
        SHORTCUT_COUNT
    };

    ZTMenubar();
    ~ZTMenubar() override;

    void AddRecent(const std::string& path) override;
    bool RemoveRecent(const std::string& path) override;
    void LoadRecent() override;
    void SaveRecent() override;
    void RebuildRecentMenu();
    void ClearRecent();
    const std::vector<std::string>& GetRecent() const { return mRecent; }

    void SetUpdateAvailableVisible(bool visible) override;
    void SetOutputDisplay(v::Display* display) override;

    bool OnShortcut(void* sender, v::Shortcut& shortcut);
    bool OnMenu(void* sender, v::VoidEventArg& arg);
    void OnConfigNotification(v::ConfigNotification* notification);
    bool OnUpdateButton(void* sender, bool& pressed);

    const v::Shortcut& GetShortcut(ShortcutIndex index) const { return mShortcuts[index]; }

    std::vector<std::string> mRecent;
    v::GUIButton* mUpdateButton = nullptr;
    // Held here; the bar and the submenu rows only link to them.
    v::RefOwner<v::GUIMenu> mFileMenu, mOpenRecentMenu, mExportMenu, mEditMenu, mFindMenu, mFormatMenu, mFontMenu,
        mViewMenu, mEditorMenu, mWindowLayoutMenu, mExternalDisplayMenu, mHelpMenu, mExamplesMenu;
    // The group submenus of the examples.
    std::vector<v::RefOwner<v::GUIMenu>> mExampleGroups;

private:
    void BuildFileMenus();
    void BuildEditMenus();
    void BuildFormatMenus();
    void BuildViewMenus();
    void BuildExamplesMenu();
    void BuildHelpMenu();
    void UpdateTicks(const std::string& key);
    void RegisterShortcuts(bool add);

    std::array<v::Shortcut, SHORTCUT_COUNT> mShortcuts;
    // Holds the full-screen key while it is open.
    v::Display* mOutputDisplay = nullptr;
};
