#pragma once

#include "v/core/math/v_Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace v {
struct CompletionTree;
class GUI;
class GUIMenu;
class GUIView;
class Notification;
class NotificationCenter;
class SyntaxHighlighting;
} // namespace v

// What the editor views and the root view need of the application, without depending on the
// application class. The application installs itself at start-up; the defaults (no highlighter, no
// completion, font 0, commands that do nothing) serve views built alone in tests.
class ZTDocument;

class ZTEditorServices {
public:
    virtual ~ZTEditorServices() = default;

    // Highlighter and completion words of the active back end's shading language; null for none.
    virtual v::SyntaxHighlighting* GetHighlighter() { return nullptr; }
    virtual v::CompletionTree* GetCompletionTree() { return nullptr; }
    // The font id of code text.
    virtual int32_t GetCodeFont() { return 0; }
    // The font id of the icon glyphs.
    virtual int32_t GetIconFont() { return 0; }
    // The main window's GUI, which shows modal dialogs and pop-ups; null for none.
    virtual v::GUI* GetGUI() { return nullptr; }
    // The document at the selected index; null when there is none.
    virtual ZTDocument* GetSelectedDocument() { return nullptr; }
    // Shows the in-window file browser in place of the control panel, or hides it.
    virtual void ShowFileBrowser(bool) {}
    // Shows the stock project browser in place of the control panel, or hides it.
    virtual void ShowStockBrowser(bool) {}
    // The application's documents folder, its notification centre, and the main loop's centre that
    // serves platform requests (takes over the reference). The defaults go to the running v::App.
    virtual std::string GetDocumentFolder();
    virtual v::NotificationCenter* GetNotificationCenter();
    virtual void PostToMainLoop(v::Notification* notification);
    virtual void SelectDocument(size_t) {}
    virtual void RemoveDocument(size_t) {}
    // Fires the stage selection of the current document's selected pass again.
    virtual void ReselectStage() {}
    // Shows the add-pass menu below anchor (rect in window coordinates); chosen gets the picked item's
    // name. The menu is shared: showing it for one caller drops the previous caller's callback.
    virtual void ShowAddPassMenu(v::GUIView*, const v::Rectangle<float>&, std::function<void(const std::string&)>) {}
    // The shared confirmation menu: item 0 a disabled title, then a separator and "OK"; null for none.
    virtual v::GUIMenu* GetConfirmMenu() { return nullptr; }

    // The installed services, or the defaults. Main thread only.
    static ZTEditorServices& Get();
    // Null restores the defaults.
    static void Set(ZTEditorServices* services);
};
