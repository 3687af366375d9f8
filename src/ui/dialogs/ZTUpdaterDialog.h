#pragma once

#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/net/update/v_Updater.h"

namespace v {
class GUIStandardIcon;
class GUITextArea;
class GUITextAreaHTML;
} // namespace v

// The update checker's dialog: a spinner while checking, then the outcome's message and, for a newer
// version, its release notes and a Download button. Main thread only.
class ZTUpdaterDialog : public v::UpdaterDialog {
public:
    // Takes its button captions from the checker's text table now.
    explicit ZTUpdaterDialog(v::Updater& updater);
    ~ZTUpdaterDialog() override;

    void ShowState(const v::UpdaterDialogState& state) override;
    void Open() override;

    v::GUIDialog* GetDialog() const { return mDialog; }

private:
    bool OnButton(void* sender, v::GUIDialogButton::Type& type);

    v::Updater& mUpdater;
    v::GUIDialog* mDialog; // one reference held
    v::GUIStandardIcon* mSpinner;
    v::GUITextArea* mMessage;
    v::GUITextAreaHTML* mChangelog;
};
