/*
 * Builds the application's menu bar and turns menu choices and shortcut keys into notifications,
 * calls on the application or changed settings. The Build methods fill the menus; OnMenu then
 * tells the menus apart by pointer and their items by name or index, while OnShortcut compares the
 * key with mShortcuts. A choice that changes a setting only writes it, and the configuration
 * notification that follows lets UpdateTicks move the tick. A submenu must exist before the menu
 * that takes it, which fixes the order of the Build calls. The recent projects live in mRecent,
 * and SaveRecent and LoadRecent carry them to and from the configuration.
 */
#include "ui/ZTMenubar.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "app/ZTWebAddresses.h"
#include "app/Zentrope.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTShaderStage.h"
#include "project/ZTStockProjects.h"

#include "v/app/application/v_App.h"
#include "v/app/displays/v_Display.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/notifications/v_Notification.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

constexpr int32_t kTickIcon = 8;
constexpr int32_t kKeyF3 = 292;
constexpr int32_t kKeyF11 = 300;
const v::ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
const v::ColorRGBA kCyan{0.0f, 1.0f, 1.0f, 1.0f};
const v::ColorRGBA kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const std::string kStockMenuName = "stock";
const std::string kReleaseNotesURL = std::string(ZTHomeURL) + "/zentrope/releases";

using MenubarConfigHandler = v::NotificationHandler<ZTMenubar, v::ConfigNotification>;

v::App* MenubarApp()
{
    return v::App::GetInstance();
}

// Null both without an application and with one of another class, since dynamic_cast passes null
// through; each caller has to check.
Zentrope* MenubarZentrope()
{
    return dynamic_cast<Zentrope*>(v::App::GetInstance());
}

// Takes over the caller's reference. With nowhere to post, the notification is released here, so a
// call site can pass a fresh object and forget it.
void Post(v::Notification* notification)
{
    v::App* app = MenubarApp();
    if (app && app->GetNotificationCenter())
        app->GetNotificationCenter()->PostNotification(notification);
    else
        notification->Release();
}

// The dialog requests go to the main loop, whose helper asks for the path.
void PostToMainLoop(v::Notification* notification)
{
    if (v::App* app = MenubarApp())
        app->PostNotification(notification);
    else
        notification->Release();
}

// Without an application the fallback is returned, so the menus can be built with no configuration
// to read.
template <class T>
T Setting(const std::string& key, const T& fallback)
{
    v::App* app = MenubarApp();
    return app ? app->GetConfig().Get<T>(key, fallback) : fallback;
}

// The name Save Buffer proposes for the stage in front: its watched file's, else the pass label with
// the usual extension of the stage's kind.
std::string ProposedBufferName()
{
    // Indexed by stage slot, so the order has to match the stage numbering of ZTPass.
    static constexpr const char* kExtensions[ZTPass::STAGE_COUNT] = {"vert", "tesc", "tese", "geom", "frag", "comp"};
    const Zentrope* app = MenubarZentrope();
    const ZTDocument* document = app ? app->GetCurrentDocument() : nullptr;
    const ZTPass* pass = document ? document->GetSelectedPass() : nullptr;
    // STAGE_COUNT stands for no selection. The one range check below then covers a missing pass,
    // and it also keeps the index into kExtensions in bounds, as no stage means an early return.
    const uint64_t slot = pass ? pass->GetSelectedShaderStageIndex() : ZTPass::STAGE_COUNT;
    const ZTShaderStage* stage = slot < ZTPass::STAGE_COUNT ? pass->GetShaderStage(slot) : nullptr;
    if (!stage)
        return "Untitled.txt";
    if (!stage->mFileWatchPath.empty())
        return Poco::Path(stage->mFileWatchPath).getFileName();
    std::string name = pass->GetLabel();
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61, fall below
    // 0x20 and be replaced. With it, only separators and control characters become underscores, so
    // the label "a/b" in slot 4 gives "a_b.frag".
    const auto unfit = [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; };
    std::replace_if(name.begin(), name.end(), unfit, '_');
    return (name.empty() ? std::string("Untitled") : name) + "." + kExtensions[slot];
}

// The editor toggles in the stacked layout, which the root view also takes for a number that names
// no layout.
bool EditorToggles(int layout)
{
    // Layouts 1 and 2 are the two splits that OnMenu stores, so 0 gives true and so does a stray
    // 7.
    return layout != 1 && layout != 2;
}

std::string Text(ZTText::Row row)
{
    return ZTLocalize(row);
}

std::string Dots(ZTText::Row row)
{
    return ZTLocalize(row) + "...";
}

// The result carries its creation reference, so the caller has to put it into an owner straight
// away.
v::GUIMenu* NewMenu(float width)
{
    auto* menu = new v::GUIMenu();
    menu->SetWidth(width);
    return menu;
}

// Only the item at index keeps a tick; an index without an item ticks nothing.
void TickOnly(v::GUIMenu* menu, int32_t index)
{
    // Every item is set, not just the new one, so the earlier tick goes without anyone having to
    // remember it.
    for (size_t i = 0; i < menu->GetItemCount(); ++i)
        menu->SetItemChecked(i, index >= 0 && static_cast<size_t>(index) == i, kTickIcon);
}

// The clipboard is read when the item is chosen, not when the notification is handled, and nothing
// is posted if it yields no text. Code 1 is paste; the other calls here use 0 for copy and 2 for
// cut, with empty text.
void PostPaste()
{
    std::string text;
    if (v::Platform::GetClipboardText(text))
        Post(new v::ClipboardNotification(1, text));
}

// An edit command of a key acts while the key is handled, so that keys and text after it in the same
// turn come after it, as they happened; a posted one would act only at the next turn.
template <class N>
void ActNow(void (v::NotificationHelper::*hook)(N*), N* notification)
{
    // The hook is called directly, so no queue takes over the reference. The release stands
    // outside the condition so that the notification is freed without an application too.
    if (v::App* app = MenubarApp())
        (app->*hook)(notification);
    notification->Release();
}

// The key's counterpart of PostPaste: the same clipboard check, but the text is inserted before
// the next key is handled.
void PasteNow()
{
    std::string text;
    if (v::Platform::GetClipboardText(text))
        ActNow(&v::NotificationHelper::OnClipboardNotification, new v::ClipboardNotification(1, text));
}

} // namespace

// The shortcut list is positional: each entry belongs to the ShortcutIndex of the same position,
// so an entry added or moved here needs the same change there. The menus read their shortcut texts
// from this list, which is why it is complete before any menu is built.
ZTMenubar::ZTMenubar()
    : mShortcuts{
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("n", 78)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("o", 79)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("s", 83)),
          v::Shortcut::Make(true, false, true, v::Shortcut::KeyFromName("s", 83)),
          v::Shortcut::Make(true, true, false, v::Shortcut::KeyFromName("s", 83)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("q", 81)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("z", 90)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("y", 89)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("x", 88)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("c", 67)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("v", 86)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("a", 65)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("f", 70)),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName("h", 72)),
          v::Shortcut::Make(false, false, false, kKeyF3),
          v::Shortcut::Make(true, false, true, kKeyF3),
          v::Shortcut::Make(true, false, false, v::Shortcut::KeyFromName(",", 44)),
          v::Shortcut::Make(true, false, false, 61),
          v::Shortcut::Make(true, false, false, 45),
          v::Shortcut::Make(true, false, false, 48),
          v::Shortcut::Make(true, false, true, v::Shortcut::KeyFromName("k", 75)),
          v::Shortcut::Make(true, false, true, v::Shortcut::KeyFromName("i", 73)),
          v::Shortcut(false, false, false, false, kKeyF11),
      }
{
    if (v::App* app = MenubarApp())
        if (v::NotificationCenter* center = app->GetNotificationCenter())
            center->AddObserver(MenubarConfigHandler(this, &ZTMenubar::OnConfigNotification));
    RegisterShortcuts(true);

    const v::EventHandler<ZTMenubar, v::VoidEventArg> onMenu(this, &ZTMenubar::OnMenu);
    // Made ahead of BuildFileMenus, which attaches it as a submenu of the file menu.
    mOpenRecentMenu.reset(NewMenu(170));
    mOpenRecentMenu->mChooseEvent.AddHandler(onMenu);
    RebuildRecentMenu();

    BuildFileMenus();
    BuildEditMenus();
    BuildFormatMenus();
    BuildViewMenus();
    // Has to come before BuildHelpMenu, which attaches the examples menu.
    BuildExamplesMenu();
    BuildHelpMenu();

    AddMenu(Text(ZTText::FILE), mFileMenu.get());
    AddMenu(Text(ZTText::EDIT), mEditMenu.get());
    AddMenu(Text(ZTText::FORMAT_MENU), mFormatMenu.get());
    AddMenu(Text(ZTText::VIEW_MENU), mViewMenu.get());
    AddMenu(Text(ZTText::HELP), mHelpMenu.get());

    auto* spacer = new v::GUIView();
    spacer->SetSizing({2, 2, 1.0f, 1.0f});
    AddView(spacer);
    // AddView keeps its own reference, so the creation reference can be given up here.
    spacer->Release();

    mUpdateButton = new v::GUIButton();
    mUpdateButton->SetWidth(140);
    mUpdateButton->SetBackgroundColorOff(kTransparent);
    mUpdateButton->SetBackgroundColorOn(kTransparent);
    mUpdateButton->SetForegroundColorOff(kCyan);
    mUpdateButton->UpdateColors();
    mUpdateButton->SetForegroundColorOn(kWhite);
    mUpdateButton->UpdateColors();
    mUpdateButton->mLabel->SetText(Text(ZTText::UPDATE_AVAILABLE));
    // Hidden until SetUpdateAvailableVisible shows it; a click on it hides it again.
    mUpdateButton->SetVisible(false);
    mUpdateButton->mActionEvent.AddHandler(v::EventHandler<ZTMenubar, bool>(this, &ZTMenubar::OnUpdateButton));
    AddView(mUpdateButton);
    // After this release mUpdateButton is a plain pointer, good only as long as the button stays a
    // child of this bar.
    mUpdateButton->Release();

    // The updater keeps a pointer to this bar, which the destructor has to take back.
    if (Zentrope* zentrope = MenubarZentrope())
        if (ZTUpdater* updater = zentrope->GetUpdater())
            updater->SetIndicator(this);
}

ZTMenubar::~ZTMenubar()
{
    if (Zentrope* zentrope = MenubarZentrope())
        if (ZTUpdater* updater = zentrope->GetUpdater())
            if (updater->GetIndicator() == this)
                updater->SetIndicator(nullptr);
    // The displays and the notification center can outlive this bar, so each handler that points
    // to it is removed here; otherwise a later key or setting would call into a destroyed object.
    RegisterShortcuts(false);
    SetOutputDisplay(nullptr);
    if (v::App* app = MenubarApp())
        if (v::NotificationCenter* center = app->GetNotificationCenter())
            center->RemoveObserver(MenubarConfigHandler(this, &ZTMenubar::OnConfigNotification));
}

// Adding and removing walk the same table with an equal handler, so the two cannot drift apart.
// Without a Zentrope application or its main display the call does nothing.
void ZTMenubar::RegisterShortcuts(bool add)
{
    Zentrope* zentrope = MenubarZentrope();
    v::Display* display = zentrope ? zentrope->GetMainDisplay() : nullptr;
    if (!display)
        return;
    const v::EventHandler<ZTMenubar, v::Shortcut> onShortcut(this, &ZTMenubar::OnShortcut);
    // The four find shortcuts are absent: in this class they only supply the texts shown in the
    // find menu, and OnShortcut has no branch for them.
    static constexpr ShortcutIndex kRegistered[] = {NEW,         OPEN,          SAVE,     SAVE_AS,           EXPORT_IMAGE,
                                                    QUIT,        UNDO,          REDO,     CUT,               COPY,
                                                    PASTE,       SELECT_ALL,    PREFERENCES, BIGGER,         SMALLER,
                                                    TOGGLE_FULLSCREEN, TOGGLE_KONTROL_PANEL, TOGGLE_EDITOR, TOGGLE_INTERFACE};
    for (ShortcutIndex index : kRegistered) {
        if (add)
            display->AddShortcutHandler(mShortcuts[index], onShortcut);
        else
            display->RemoveShortcutHandler(mShortcuts[index], onShortcut);
    }
}

// Moves the fullscreen shortcut to another output window; null only detaches it. The old display
// is still used here, so the caller has to pass null before that window is destroyed.
void ZTMenubar::SetOutputDisplay(v::Display* display)
{
    const v::EventHandler<ZTMenubar, v::Shortcut> onShortcut(this, &ZTMenubar::OnShortcut);
    // Removed before adding, so passing the same display twice does not leave the handler
    // registered twice.
    if (mOutputDisplay)
        mOutputDisplay->RemoveShortcutHandler(mShortcuts[TOGGLE_FULLSCREEN], onShortcut);
    mOutputDisplay = display;
    if (mOutputDisplay)
        mOutputDisplay->AddShortcutHandler(mShortcuts[TOGGLE_FULLSCREEN], onShortcut);
}

// The last argument of AddItem is the name OnMenu compares, so a name changed here must be changed
// there as well. The visible text is localized and plays no part in the choice.
void ZTMenubar::BuildFileMenus()
{
    const v::EventHandler<ZTMenubar, v::VoidEventArg> onMenu(this, &ZTMenubar::OnMenu);

    // The export menu is filled first because the file menu takes its pointer below.
    mExportMenu.reset(NewMenu(170));
    mExportMenu->AddItem(Text(ZTText::PROJECT) + " XML", "", "export_xml");
    mExportMenu->AddItem(Text(ZTText::IMAGE), mShortcuts[EXPORT_IMAGE].ToString(), "export_image");
    mExportMenu->mChooseEvent.AddHandler(onMenu);

    mFileMenu.reset(NewMenu(195));
    mFileMenu->AddItem(Text(ZTText::NEW), mShortcuts[NEW].ToString(), "new");
    mFileMenu->AddItem(Dots(ZTText::OPEN), mShortcuts[OPEN].ToString(), "open");
    mFileMenu->AddSubmenu(Text(ZTText::OPEN_RECENT), mOpenRecentMenu.get(), "");
    mFileMenu->AddSeparator("");
    mFileMenu->AddItem(Dots(ZTText::SAVE), mShortcuts[SAVE].ToString(), "save");
    mFileMenu->AddItem(Dots(ZTText::SAVE_AS), mShortcuts[SAVE_AS].ToString(), "save_as");
    mFileMenu->AddSeparator("");
    mFileMenu->AddItem(Dots(ZTText::LOAD_BUFFER), "", "load_buffer");
    mFileMenu->AddItem(Dots(ZTText::SAVE_BUFFER), "", "save_buffer");
    mFileMenu->AddSeparator("");
    mFileMenu->AddSubmenu(Text(ZTText::EXPORT), mExportMenu.get(), "");
    mFileMenu->AddSeparator("");
    mFileMenu->AddItem(Text(ZTText::QUIT_ZENTROPE), mShortcuts[QUIT].ToString(), "quit");
    mFileMenu->mChooseEvent.AddHandler(onMenu);
}

void ZTMenubar::BuildEditMenus()
{
    const v::EventHandler<ZTMenubar, v::VoidEventArg> onMenu(this, &ZTMenubar::OnMenu);

    // Built before the edit menu, which attaches it. It has its own branch in OnMenu, since a
    // choice arrives with the submenu as its sender.
    mFindMenu.reset(NewMenu(185));
    mFindMenu->AddItem(Dots(ZTText::FIND), mShortcuts[FIND].ToString(), "find");
    mFindMenu->AddItem(Dots(ZTText::FIND_AND_REPLACE), mShortcuts[REPLACE].ToString(), "replace");
    mFindMenu->AddItem(Text(ZTText::FIND_NEXT), mShortcuts[FIND_NEXT].ToString(), "find_next");
    mFindMenu->AddItem(Text(ZTText::FIND_PREVIOUS), mShortcuts[FIND_PREVIOUS].ToString(), "find_prev");
    mFindMenu->mChooseEvent.AddHandler(onMenu);

    mEditMenu.reset(NewMenu(170));
    mEditMenu->AddItem(Text(ZTText::UNDO), mShortcuts[UNDO].ToString(), "undo");
    mEditMenu->AddItem(Text(ZTText::REDO), mShortcuts[REDO].ToString(), "redo");
    mEditMenu->AddSeparator("");
    mEditMenu->AddItem(Text(ZTText::CUT), mShortcuts[CUT].ToString(), "cut");
    mEditMenu->AddItem(Text(ZTText::COPY), mShortcuts[COPY].ToString(), "copy");
    mEditMenu->AddItem(Text(ZTText::PASTE), mShortcuts[PASTE].ToString(), "paste");
    mEditMenu->AddItem(Text(ZTText::DELETE), "", "delete");
    mEditMenu->AddItem(Text(ZTText::SELECT_ALL), mShortcuts[SELECT_ALL].ToString(), "select_all");
    mEditMenu->AddSeparator("");
    mEditMenu->AddSubmenu(Text(ZTText::FIND), mFindMenu.get(), "");
    mEditMenu->AddSeparator("");
    mEditMenu->AddItem(Text(ZTText::PREFERENCES), mShortcuts[PREFERENCES].ToString(), "preferences");
    mEditMenu->mChooseEvent.AddHandler(onMenu);
}

void ZTMenubar::BuildFormatMenus()
{
    mFontMenu.reset(NewMenu(150));
    mFontMenu->AddItem(Text(ZTText::BIGGER), mShortcuts[BIGGER].ToString(), "bigger");
    mFontMenu->AddItem(Text(ZTText::SMALLER), mShortcuts[SMALLER].ToString(), "smaller");
    mFontMenu->mChooseEvent.AddHandler(v::EventHandler<ZTMenubar, v::VoidEventArg>(this, &ZTMenubar::OnMenu));

    // Has no choose handler of its own, because it holds nothing but the font submenu, which has
    // one.
    mFormatMenu.reset(NewMenu(120));
    mFormatMenu->AddSubmenu(Text(ZTText::FONT), mFontMenu.get(), "");
}

void ZTMenubar::BuildViewMenus()
{
    const v::EventHandler<ZTMenubar, v::VoidEventArg> onMenu(this, &ZTMenubar::OnMenu);

    mEditorMenu.reset(NewMenu(160));
    mEditorMenu->AddItem(Text(ZTText::SHOW_TAB_BAR), "", "show_tab_bar");
    mEditorMenu->AddItem(Text(ZTText::SHOW_MESSAGE_PANEL), "", "show_message_panel");
    mEditorMenu->mChooseEvent.AddHandler(onMenu);
    // Positions 0 and 1 follow the order of the two AddItem calls above, and UpdateTicks uses the
    // same numbers, so a new item belongs after them.
    mEditorMenu->SetItemChecked(0, Setting<bool>(kConfigEditorTabbar, true), kTickIcon);
    mEditorMenu->SetItemChecked(1, Setting<bool>(kConfigEditorMessagepanel, true), kTickIcon);

    mWindowLayoutMenu.reset(NewMenu(150));
    mWindowLayoutMenu->AddItem(Text(ZTText::STACK), "", "stack");
    mWindowLayoutMenu->AddItem(Text(ZTText::SPLIT_VERTICAL), "", "split_v");
    mWindowLayoutMenu->AddItem(Text(ZTText::SPLIT_HORIZONTAL), "", "split_h");
    mWindowLayoutMenu->mChooseEvent.AddHandler(onMenu);
    // The stored layout number is the item position: 0 for the stack, 1 for the vertical and 2 for
    // the horizontal split.
    TickOnly(mWindowLayoutMenu.get(), Setting<int>(kConfigGeneralDisplayMode, 0));

    mExternalDisplayMenu.reset(NewMenu(150));
    // The order of these items is the stored value, because OnMenu saves the chosen index as it
    // is: disabled is 0, output 1, editor 2 and combined 3. Reordering them would give existing
    // configurations another meaning.
    mExternalDisplayMenu->AddItem(Text(ZTText::DISABLED), "", "disabled");
    mExternalDisplayMenu->AddItem(Text(ZTText::OUTPUT_IMAGE), "", "output");
    mExternalDisplayMenu->AddItem(Text(ZTText::EDITOR_IMAGE), "", "editor");
    mExternalDisplayMenu->AddItem(Text(ZTText::COMBINED), "", "combined");
    mExternalDisplayMenu->mChooseEvent.AddHandler(onMenu);
    TickOnly(mExternalDisplayMenu.get(), Setting<int>(kConfigOutputExtType, 0));

    mViewMenu.reset(NewMenu(245));
    mViewMenu->AddSubmenu(Text(ZTText::EDITOR), mEditorMenu.get(), "");
    mViewMenu->AddSubmenu(Text(ZTText::WINDOW_LAYOUT), mWindowLayoutMenu.get(), "");
    mViewMenu->AddSeparator("");
    mViewMenu->AddItem(Text(ZTText::TOGGLE_EDITOR), mShortcuts[TOGGLE_EDITOR].ToString(), "toggle_editor");
    mViewMenu->AddItem(Text(ZTText::TOGGLE_KONTROL_PANEL), mShortcuts[TOGGLE_KONTROL_PANEL].ToString(),
                       "toggle_kontrol_panel");
    mViewMenu->AddItem(Text(ZTText::TOGGLE_INTERFACE), mShortcuts[TOGGLE_INTERFACE].ToString(), "toggle_interface");
    mViewMenu->AddItem(Text(ZTText::TOGGLE_MAPPING_PANEL), "", "toggle_mapping_panel");
    // Found by name, so items can be added above it without a position to correct. The cast relies
    // on the item being there, which the call just above ensures.
    mViewMenu->SetItemChecked(static_cast<size_t>(mViewMenu->FindItemByName("toggle_mapping_panel")),
                              Setting<bool>(kConfigGeneralUiMappingpanel, false), kTickIcon);
    mViewMenu->AddSeparator("");
    mViewMenu->AddSubmenu(Text(ZTText::EXTERNAL_DISPLAY), mExternalDisplayMenu.get(), "external_display");
    mViewMenu->AddSeparator("");
    mViewMenu->AddItem(Text(ZTText::TOGGLE_FULL_SCREEN), mShortcuts[TOGGLE_FULLSCREEN].ToString(),
                       "toggle_fullscreen");
    mViewMenu->mChooseEvent.AddHandler(onMenu);
    // Sets the starting state; UpdateTicks repeats this whenever the layout setting changes.
    mViewMenu->SetItemEnabled("toggle_editor", EditorToggles(Setting<int>(kConfigGeneralDisplayMode, 0)));
}

void ZTMenubar::BuildExamplesMenu()
{
    const v::EventHandler<ZTMenubar, v::VoidEventArg> onMenu(this, &ZTMenubar::OnMenu);
    mExamplesMenu.reset(NewMenu(195));
    // Maps a group name to its menu. The empty name leads to the examples menu itself, so entries
    // without a group land at the top level.
    std::map<std::string, v::GUIMenu*> groups{{"", mExamplesMenu.get()}};
    for (const ZTStockEntry& entry : GetStockProjectList()) {
        auto found = groups.find(entry.group);
        if (found == groups.end()) {
            // A group's menu is made when its first entry turns up, so the submenu stands where
            // that entry was in the list. Later entries of the group join it even if others come
            // in between.
            v::GUIMenu* group = NewMenu(175);
            // No member points to a single group menu, so OnMenu recognizes all of them by this
            // shared name.
            group->mName = kStockMenuName;
            group->mChooseEvent.AddHandler(onMenu);
            // Keeps the group alive after this function; the map holds plain pointers and ends
            // with it.
            mExampleGroups.emplace_back(group);
            mExamplesMenu->AddSubmenu(entry.group, group, "");
            found = groups.emplace(entry.group, group).first;
        }
        v::GUIMenu* menu = found->second;
        // The file field doubles as a marker: "separator" draws a line, and a value beginning with
        // "http" gets an arrow after its title. Comparing from position 0 is fine for a value
        // shorter than four characters; it just does not match. In the item cases the file becomes
        // the item's name.
        if (entry.file == "separator")
            menu->AddSeparator("");
        else if (entry.file.compare(0, 4, "http") == 0)
            menu->AddItem(entry.title + " \u2197", "", entry.file);
        else
            menu->AddItem(entry.title, "", entry.file);
    }
    mExamplesMenu->mChooseEvent.AddHandler(onMenu);
}

void ZTMenubar::BuildHelpMenu()
{
    mHelpMenu.reset(NewMenu(165));
    mHelpMenu->AddItem(Text(ZTText::ZENTROPE_HELP), "", "help");
    mHelpMenu->AddItem(Dots(ZTText::CONTACT_US), "", "contact");
    mHelpMenu->AddSeparator("");
    // The examples menu has to be filled by now, so this method runs after BuildExamplesMenu.
    mHelpMenu->AddSubmenu(Text(ZTText::EXAMPLES), mExamplesMenu.get(), "");
    mHelpMenu->AddSeparator("");
    mHelpMenu->AddItem(Text(ZTText::CHECK_FOR_UPDATES), "", "update");
    mHelpMenu->AddItem(Dots(ZTText::WHATS_NEW), "", "releases");
    mHelpMenu->AddSeparator("");
    mHelpMenu->AddItem(Text(ZTText::ABOUT_ZENTROPE), "", "about");
    mHelpMenu->mChooseEvent.AddHandler(v::EventHandler<ZTMenubar, v::VoidEventArg>(this, &ZTMenubar::OnMenu));
}

// The main display sends all registered shortcuts here, the output display only the fullscreen
// one. Branches ahead of the zentrope check work through notifications and need no Zentrope; those
// after it call the application directly. Undo, redo, clipboard and select-all go through ActNow
// to keep their place among the typed keys.
bool ZTMenubar::OnShortcut(void* sender, v::Shortcut& shortcut)
{
    Zentrope* zentrope = MenubarZentrope();
    if (shortcut == mShortcuts[NEW])
        Post(new v::NewNotification());
    else if (shortcut == mShortcuts[OPEN])
        PostToMainLoop(new ZTFileNotification(0, "", 0));
    else if (shortcut == mShortcuts[SAVE])
        Post(new ZTFileMenuNotification(2));
    else if (shortcut == mShortcuts[SAVE_AS])
        Post(new ZTFileMenuNotification(3));
    else if (shortcut == mShortcuts[EXPORT_IMAGE])
        Post(new ZTExportImageNotification());
    else if (shortcut == mShortcuts[QUIT])
        Post(new v::QuitNotification(1));
    else if (shortcut == mShortcuts[UNDO])
        ActNow(&v::NotificationHelper::OnUndoNotification, new v::UndoNotification());
    else if (shortcut == mShortcuts[REDO])
        ActNow(&v::NotificationHelper::OnRedoNotification, new v::RedoNotification());
    else if (shortcut == mShortcuts[CUT])
        ActNow(&v::NotificationHelper::OnClipboardNotification, new v::ClipboardNotification(2, ""));
    else if (shortcut == mShortcuts[COPY])
        ActNow(&v::NotificationHelper::OnClipboardNotification, new v::ClipboardNotification(0, ""));
    else if (shortcut == mShortcuts[PASTE])
        PasteNow();
    else if (shortcut == mShortcuts[SELECT_ALL])
        ActNow(&v::NotificationHelper::OnSelectAllNotification, new v::SelectAllNotification());
    else if (shortcut == mShortcuts[PREFERENCES])
        Post(new v::PreferencesNotification(""));
    else if (!zentrope)
        return true;
    else if (shortcut == mShortcuts[BIGGER])
        zentrope->IncreaseEditorFontSize();
    else if (shortcut == mShortcuts[SMALLER])
        zentrope->DecreaseEditorFontSize();
    else if (shortcut == mShortcuts[TOGGLE_EDITOR])
        zentrope->ToggleEditor();
    else if (shortcut == mShortcuts[TOGGLE_KONTROL_PANEL])
        zentrope->ToggleKontrolPanel();
    else if (shortcut == mShortcuts[TOGGLE_INTERFACE])
        zentrope->ToggleInterface();
    else if (shortcut == mShortcuts[TOGGLE_FULLSCREEN]) {
        // The window that saw the key, which may be the output window.
        if (auto* display = static_cast<v::Display*>(sender))
            display->SetFullscreen(!display->mFullscreen);
    }
    return true;
}

// One handler serves the menus built here, and the sender tells which of them was used.
bool ZTMenubar::OnMenu(void* sender, v::VoidEventArg&)
{
    auto* menu = static_cast<v::GUIMenu*>(sender);
    const int32_t index = menu->GetHighlightedIndex();
    // A negative index means no item is highlighted, and it must not reach the cast below.
    if (index < 0)
        return true;
    // Copied before anything acts on it, because a choice may rebuild the menu it came from, as
    // ClearRecent does.
    const std::string name = menu->GetItemName(static_cast<size_t>(index));
    Zentrope* zentrope = MenubarZentrope();
    v::App* app = MenubarApp();

    if (menu == mFileMenu.get()) {
        // Opening and the buffer commands go to the main loop because a path still has to be asked
        // for. In these calls the first number is 0 for reading and 2 for writing, and the last is
        // 1 for a buffer; a recent project is posted with 2, its path being known.
        if (name == "new")
            Post(new v::NewNotification());
        else if (name == "open")
            PostToMainLoop(new ZTFileNotification(0, "", 0));
        else if (name == "save")
            Post(new ZTFileMenuNotification(2));
        else if (name == "save_as")
            Post(new ZTFileMenuNotification(3));
        else if (name == "load_buffer")
            PostToMainLoop(new ZTFileNotification(0, "", 1));
        else if (name == "save_buffer")
            PostToMainLoop(new ZTFileNotification(2, ProposedBufferName(), 1));
        else if (name == "quit")
            Post(new v::QuitNotification(1));
    } else if (menu == mOpenRecentMenu.get()) {
        // Path items have no name, so they are told apart by index: item 1 is mRecent[1], as
        // RebuildRecentMenu adds the paths first. The size check drops an index beyond the paths.
        if (name == "clear")
            ClearRecent();
        else if (static_cast<size_t>(index) < mRecent.size())
            Post(new ZTFileNotification(0, mRecent[static_cast<size_t>(index)], 2));
    } else if (menu == mExportMenu.get()) {
        if (name == "export_image")
            Post(new ZTExportImageNotification());
        else if (name == "export_xml")
            Post(new ZTExportProjectXMLNotification());
    } else if (menu == mEditMenu.get()) {
        // The stage selection is fired again before the command is posted, so it has taken place
        // when the command is handled. Preferences are left out, as they do not edit a stage.
        if (name != "preferences" && zentrope)
            zentrope->ReselectStage();
        if (name == "undo")
            Post(new v::UndoNotification());
        else if (name == "redo")
            Post(new v::RedoNotification());
        else if (name == "cut")
            Post(new v::ClipboardNotification(2, ""));
        else if (name == "copy")
            Post(new v::ClipboardNotification(0, ""));
        else if (name == "paste")
            PostPaste();
        else if (name == "delete")
            Post(new v::DeleteNotification());
        else if (name == "select_all")
            Post(new v::SelectAllNotification());
        else if (name == "preferences")
            Post(new v::PreferencesNotification(""));
    } else if (menu == mFindMenu.get()) {
        static const std::pair<const char*, int32_t> kFindCodes[] = {
            {"find", 0}, {"replace", 1}, {"find_next", 2}, {"find_prev", 3}};
        for (const auto& [findName, code] : kFindCodes)
            if (name == findName)
                Post(new ZTFindNotification(code));
    } else if (menu == mFontMenu.get()) {
        if (zentrope && name == "bigger")
            zentrope->IncreaseEditorFontSize();
        else if (zentrope && name == "smaller")
            zentrope->DecreaseEditorFontSize();
    } else if (menu == mViewMenu.get()) {
        // Without a Zentrope the whole menu does nothing, the mapping panel item included.
        if (!zentrope)
            return true;
        if (name == "toggle_editor")
            zentrope->ToggleEditor();
        else if (name == "toggle_kontrol_panel")
            zentrope->ToggleKontrolPanel();
        else if (name == "toggle_interface")
            zentrope->ToggleInterface();
        else if (name == "toggle_mapping_panel")
            Post(new ZTToggleMappingPanelNotification());
        else if (name == "toggle_fullscreen")
            zentrope->ToggleFullscreen();
    } else if (menu == mEditorMenu.get()) {
        // A name that is neither item gives an empty key, which skips the write. The tick is not
        // touched here; it follows from the configuration notification.
        const std::string& key = name == "show_tab_bar"         ? kConfigEditorTabbar
                                 : name == "show_message_panel" ? kConfigEditorMessagepanel
                                                                : std::string();
        if (app && !key.empty())
            app->GetConfig().Set<bool>(key, !app->GetConfig().Get<bool>(key, false));
    } else if (menu == mWindowLayoutMenu.get()) {
        // The numbers equal the item positions that TickOnly expects; -1 marks an unknown name and
        // leaves the setting alone.
        const int mode = name == "stack" ? 0 : name == "split_v" ? 1 : name == "split_h" ? 2 : -1;
        if (app && mode >= 0)
            app->GetConfig().Set<int>(kConfigGeneralDisplayMode, mode);
    } else if (menu == mExternalDisplayMenu.get()) {
        if (app)
            app->GetConfig().Set<int>(kConfigOutputExtType, index);
    } else if (menu == mHelpMenu.get()) {
        if (name == "help")
            Post(new v::HelpNotification());
        else if (name == "contact")
            Post(new v::ContactNotification(""));
        else if (name == "update" && zentrope)
            zentrope->CheckForUpdates(false);
        else if (name == "releases")
            v::Platform::OpenURL(kReleaseNotesURL);
        else if (name == "about")
            Post(new v::AboutNotification());
    } else if (menu == mExamplesMenu.get() || menu->mName == kStockMenuName) {
        // The name is the entry's file from BuildExamplesMenu, so the notification carries either
        // a project file or a web address.
        Post(new ZTStockMenuNotification(name));
    }
    return true;
}

void ZTMenubar::OnConfigNotification(v::ConfigNotification* notification)
{
    // Only the key is passed on. UpdateTicks reads the value from the configuration again, so
    // ticks show what is stored at that moment.
    UpdateTicks(notification->mKey);
}

void ZTMenubar::UpdateTicks(const std::string& key)
{
    if (key == kConfigGeneralDisplayMode) {
        const int mode = Setting<int>(key, 0);
        TickOnly(mWindowLayoutMenu.get(), mode);
        // Both split layouts disable the editor toggle, and returning to the stack enables it
        // again.
        mViewMenu->SetItemEnabled("toggle_editor", EditorToggles(mode));
    } else if (key == kConfigEditorTabbar) {
        mEditorMenu->SetItemChecked(0, Setting<bool>(key, false), kTickIcon);
    } else if (key == kConfigEditorMessagepanel) {
        mEditorMenu->SetItemChecked(1, Setting<bool>(key, false), kTickIcon);
    } else if (key == kConfigOutputExtType) {
        TickOnly(mExternalDisplayMenu.get(), Setting<int>(key, 0));
    } else if (key == kConfigGeneralUiMappingpanel) {
        mViewMenu->SetItemChecked(static_cast<size_t>(mViewMenu->FindItemByName("toggle_mapping_panel")),
                                  Setting<bool>(key, false), kTickIcon);
    }
}

bool ZTMenubar::OnUpdateButton(void*, bool& pressed)
{
    // The event comes with true for the press and false for the release; acting on the release
    // alone makes one check per click.
    if (pressed)
        return true;
    mUpdateButton->SetVisible(false);
    if (Zentrope* zentrope = MenubarZentrope())
        zentrope->CheckForUpdates(false);
    return true;
}

void ZTMenubar::SetUpdateAvailableVisible(bool visible)
{
    mUpdateButton->SetVisible(visible);
}

void ZTMenubar::AddRecent(const std::string& given)
{
    // The entry opens from wherever the program is started next.
    const std::string path = ZTUtil::AbsolutePath(given);
    // A known path moves to the front instead of appearing twice: adding c to a, b, c gives c, a,
    // b. The comparison uses the absolute form, so a relative spelling of the same path is found
    // too.
    const auto same = std::find(mRecent.begin(), mRecent.end(), path);
    if (same != mRecent.end())
        mRecent.erase(same);
    mRecent.insert(mRecent.begin(), path);
    // The newest entry is at the front, so cutting the tail drops the one unused for longest.
    if (mRecent.size() > kMaxRecent)
        mRecent.resize(kMaxRecent);
    RebuildRecentMenu();
}

bool ZTMenubar::RemoveRecent(const std::string& path)
{
    // The path is compared as given, so it has to be in the absolute form AddRecent stores;
    // otherwise nothing is removed and the result is false.
    const auto entry = std::find(mRecent.begin(), mRecent.end(), path);
    if (entry == mRecent.end())
        return false;
    mRecent.erase(entry);
    RebuildRecentMenu();
    return true;
}

void ZTMenubar::RebuildRecentMenu()
{
    // Rebuilt from scratch each time, paths first and in the order of mRecent, because OnMenu uses
    // the item index as an index into that list.
    mOpenRecentMenu->RemoveAllItems();
    for (const std::string& path : mRecent)
        mOpenRecentMenu->AddItem(Poco::Path(path).getFileName(), "", "");
    if (!mRecent.empty())
        mOpenRecentMenu->AddSeparator("");
    mOpenRecentMenu->AddItem(Text(ZTText::CLEAR_MENU), "", "clear");
    mOpenRecentMenu->SetItemEnabled("clear", !mRecent.empty());
}

void ZTMenubar::ClearRecent()
{
    // Empties only the list in memory; the stored slots keep their paths until SaveRecent runs.
    mRecent.clear();
    RebuildRecentMenu();
}

void ZTMenubar::SaveRecent()
{
    v::App* app = MenubarApp();
    if (!app)
        return;
    // Every slot is written, with an empty string past the end of the list; otherwise paths saved
    // earlier would come back. With two paths, slots 0 and 1 hold them and the rest are blanked.
    // The format's question mark accepts any integer type, here size_t.
    for (size_t slot = 0; slot < kMaxRecent; ++slot)
        app->GetConfig().Set<std::string>(Poco::format("general.recent.%?d", slot),
                                          slot < mRecent.size() ? mRecent[slot] : std::string());
}

void ZTMenubar::LoadRecent()
{
    mRecent.clear();
    v::App* app = MenubarApp();
    // The application is tested in the loop condition, so without one the list stays empty and the
    // menu is still rebuilt below.
    for (size_t slot = 0; app && slot < kMaxRecent; ++slot) {
        // The try block is inside the loop so that a failing slot costs only itself. Blank slots
        // fail the absolute-path test before the file is looked up, and gaps close up: if slot 1
        // names a missing file, the path of slot 2 becomes the second entry.
        try {
            const std::string path = app->GetConfig().Get<std::string>(Poco::format("general.recent.%?d", slot), "");
            // A relative entry would name another file in another folder.
            if (std::filesystem::path(path).is_absolute() && Poco::File(path).exists())
                mRecent.push_back(path);
        } catch (const Poco::Exception&) {
            // An unreadable slot is dropped like a missing file.
        }
    }
    RebuildRecentMenu();
}
