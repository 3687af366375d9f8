#pragma once

#include "v/core/events/v_Link.h"
#include "v/gui/dialogs/v_GUIDialog.h"

#include <string>

namespace v {
class GUICheckbox;
class GUITextArea;
class GUITextField;
} // namespace v

class ZTDocument;

// Edits the author and comment of the selected document and holds the setting that shows this dialog
// after a project with notes is loaded. Each showing refills it from the document selected then, and OK
// stores texts only into that document. Main thread only.
class ZTDialogComments : public v::GUIDialog {
public:
    ZTDialogComments();
    ~ZTDialogComments() override;

    void OnAttached() override;
    bool OnButton(void* sender, bool& pressed) override;
    // The setting changes at once, whatever button ends the dialog.
    bool OnCheckboxChanged(void* sender, v::VoidEventArg& arg);

    // Text without its trailing ASCII white space.
    static std::string TrimTrailing(const std::string& text);

    // The document the dialog shows; null before the first showing and once that document is gone.
    ZTDocument* GetDocument() const { return mDocument.Get(); }

    v::GUITextField* mAuthorField = nullptr;
    v::GUITextArea* mCommentArea = nullptr;
    v::GUICheckbox* mShowCheckbox = nullptr;

private:
    v::Link<ZTDocument> mDocument;
};
