#pragma once

#include "v/core/events/v_Event.h"
#include "v/gui/views/v_GUIRootClients.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

namespace v {

class GUIButton;
class GUILabel;
class GUIStandardIcon;
class GUITextArea;

namespace GUIDialogButton {
// Which button ended a dialog; Escape reports CANCEL.
enum Type : int32_t {
    OK = 0,
    CANCEL = 1,
    OTHER = 2,
};
} // namespace GUIDialogButton

// A modal panel: header (optional icon and title), a content area the owner fills and a row of
// Cancel, Other and OK at its right end. It reports the button through mButtonEvent and closes itself
// after a completed click. Shown as the modal view of the current display's root. Main thread only.
class GUIDialog : public GUIView, public GUIModalDialog {
public:
    GUIDialog();
    ~GUIDialog() override;

    // Replaces whatever the content area holds; the area keeps its own layout, margins and size.
    virtual void SetContentView(GUIView* view);
    virtual void SetTitle(const std::string& title);
    // Type 0 hides the header icon.
    virtual void SetIcon(int32_t type);
    // Handler of the three buttons: only a release inside (false) counts.
    virtual bool OnButton(void* sender, bool& pressed);

    // Queued by the root while another modal view is shown. Without a current display these do nothing.
    void Show();
    // Closes the dialog only when it is the shown modal view.
    void Close();

    void DrawContent(Graphics2D& g) override;
    void OnEscapeCancel() override;

    // Sender is the dialog. Handlers run at once unless the owner gives the event a queue.
    Event<GUIDialogButton::Type> mButtonEvent;
    GUIView* mHeaderView;
    GUIStandardIcon* mIcon;
    GUILabel* mTitleLabel;
    GUIView* mContentView;
    GUIView* mButtonsView;
    GUIButton* mOKButton;
    GUIButton* mCancelButton;
    GUIButton* mOtherButton;
    bool mDrawShadow = true;

private:
    void Fire(GUIDialogButton::Type type);
};

// A warning: the dialog titled "Warning" with a warning sign beside a read-only text area that holds
// the message (set through mTextArea->SetText).
class GUIDialogAlert : public GUIDialog {
public:
    GUIDialogAlert();

    GUIStandardIcon* mAlertIcon = nullptr;
    GUITextArea* mTextArea = nullptr;
};

} // namespace v
