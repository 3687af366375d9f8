#pragma once

#include "v/core/math/v_Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace v {
struct CompletionTree;
class GUIView;
class SyntaxHighlighting;
} // namespace v

// What the editor views and the root view need of the application, without depending on the
// application class. The application installs itself at start-up; the defaults (no highlighter, no
// completion, font 0, commands that do nothing) serve views built alone in tests.
class ZTEditorServices {
public:
    virtual ~ZTEditorServices() = default;

    // Highlighter and completion words of the active back end's shading language; null for none.
    virtual v::SyntaxHighlighting* GetHighlighter() { return nullptr; }
    virtual v::CompletionTree* GetCompletionTree() { return nullptr; }
    // The font id of code text.
    virtual int32_t GetCodeFont() { return 0; }
    virtual void SelectDocument(size_t) {}
    virtual void RemoveDocument(size_t) {}
    // Fires the stage selection of the current document's selected pass again.
    virtual void ReselectStage() {}
    // Shows the add-pass menu below anchor (rect in window coordinates); chosen gets the picked item's
    // name. The menu is shared: showing it for one caller drops the previous caller's callback.
    virtual void ShowAddPassMenu(v::GUIView*, const v::Rectangle<float>&, std::function<void(const std::string&)>) {}

    // The installed services, or the defaults. Main thread only.
    static ZTEditorServices& Get();
    // Null restores the defaults.
    static void Set(ZTEditorServices* services);
};
