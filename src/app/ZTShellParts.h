#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace v {
class GUIView;
}
class ZTDocument;

// The main window's content as the application drives it: one editor tab per open document, in
// document order, the control panel bound to the current document, and the layout kept on exit.
class ZTRootViewInterface {
public:
    virtual ~ZTRootViewInterface() = default;
    // The view the window's GUI shows; the GUI takes over its reference.
    virtual v::GUIView* GetView() = 0;
    virtual void AddDocumentTab(ZTDocument* document) = 0;
    virtual void RemoveDocumentTab(size_t index) = 0;
    virtual void SelectDocumentTab(size_t index) = 0;
    // Null unbinds.
    virtual void SetControlPanelDocument(ZTDocument* document) = 0;
    // Writes the text of every stage editor of the document into its stage.
    virtual void CommitStageEditors(ZTDocument* document) = 0;
    // The text view of the selected stage of the selected pass in the document's tab; null without one.
    virtual v::GUIView* FindEditorStageView(ZTDocument* document) = 0;
    virtual void ToggleEditor() = 0;
    virtual void SaveLayout() = 0;
};

// Makers of the shell's parts that other parts of the program build. The program's entry installs
// them before the application starts; a part whose maker is empty is absent, and the shell runs
// without it (as the tests of the shell alone do).
struct ZTShellParts {
    // Called once the main window's GUI exists; the GUI shows the root view's view.
    std::function<ZTRootViewInterface*()> mRootView;
    // The view that shows the current document's output: false for the main window's, true for the
    // output window's.
    std::function<v::GUIView*(bool outputWindow)> mOutputView;
};

ZTShellParts& ZTGetShellParts();
