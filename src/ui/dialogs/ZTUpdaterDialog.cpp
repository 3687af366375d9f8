/*
 * Presents the updater's states in one reusable dialog. The updater hands a state to ShowState,
 * which switches the visible views and buttons, and Open puts the dialog on screen; button presses
 * travel back through OnButton to the updater. The updater is kept by reference and so must
 * outlive this object, while the dialog is held by one reference until the destructor.
 */
#include "ui/dialogs/ZTUpdaterDialog.h"
#include "ui/dialogs/ZTProgressContent.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaHTML.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

using namespace v::GUISizingMode;

ZTUpdaterDialog::ZTUpdaterDialog(v::Updater& updater) : mUpdater(updater), mDialog(new v::GUIDialog())
{
    mDialog->SetTitle(v::Updater::GetString("title_checking"));
    mDialog->SetIcon(v::GUIStandardIcon::CIRCULAR_ARROWS);
    mDialog->mOKButton->mLabel->SetText(v::Updater::GetString("button_close"));
    mDialog->mOKButton->SetVisible(false);
    mDialog->mCancelButton->mLabel->SetText(v::Updater::GetString("button_cancel"));
    mDialog->mOtherButton->mLabel->SetText(v::Updater::GetString("button_download"));
    mDialog->mOtherButton->SetWidth(100.0f);
    mDialog->mOtherButton->SetVisible(false);

    const ZTProgressContent parts = ZTAddProgressContent(*mDialog);
    v::GUIView* content = parts.mColumn;
    mSpinner = parts.mSpinner;
    mMessage = parts.mMessage;
    // The views start out as ShowState leaves them for CHECKING: spinner and Cancel visible, the
    // rest hidden.
    mMessage->SetVisible(false);

    mChangelog = new v::GUITextAreaHTML();
    mChangelog->mName = "changelog";
    mChangelog->SetFlag(v::GUIView::FLAG_OUTLINE, true);
    mChangelog->SetFontSize(11);
    mChangelog->SetSizing({STRETCH, FIXED, 1.0f, 1.0f});
    mChangelog->mBackgroundColor = {0.25f, 0.25f, 0.25f, 1.0f};
    mChangelog->SetHeight(170.0f);
    mChangelog->SetVisible(false);
    content->AddView(mChangelog);
    mChangelog->Release();

    mDialog->mButtonEvent.AddHandler(
        v::EventHandler<ZTUpdaterDialog, v::GUIDialogButton::Type>(this, &ZTUpdaterDialog::OnButton));
}

ZTUpdaterDialog::~ZTUpdaterDialog()
{
    // Unhooked before closing, so a button event raised by Close cannot reach this object any
    // more.
    mDialog->mButtonEvent.RemoveHandler(
        v::EventHandler<ZTUpdaterDialog, v::GUIDialogButton::Type>(this, &ZTUpdaterDialog::OnButton));
    mDialog->Close();
    mDialog->Release();
}

// Sets the visibility of every part each time, so states may follow in whatever order. FOUND with
// empty notes, for example, shows the message, Close and Download but no changelog.
void ZTUpdaterDialog::ShowState(const v::UpdaterDialogState& state)
{
    using Kind = v::UpdaterDialogState::Kind;
    const bool checking = state.kind == Kind::CHECKING;
    const bool found = state.kind == Kind::FOUND;
    mSpinner->SetVisible(checking);
    mMessage->SetVisible(!checking);
    mChangelog->SetVisible(found && !state.notes.empty());
    mDialog->mOKButton->SetVisible(!checking);
    mDialog->mCancelButton->SetVisible(checking);
    mDialog->mOtherButton->SetVisible(found);
    mDialog->SetTitle(state.title);
    // While checking, the hidden message keeps its old text.
    if (!checking)
        mMessage->SetText(state.message);
    if (found && !state.notes.empty())
        mChangelog->SetText(state.notes);
}

void ZTUpdaterDialog::Open()
{
    mDialog->Show();
}

bool ZTUpdaterDialog::OnButton(void* sender, v::GUIDialogButton::Type& type)
{
    // The cast carries the number over unchanged, so the two enums must give matching buttons the
    // same values. The updater gets a local copy, and changes to it do not come back into type.
    auto button = static_cast<v::UpdaterDialog::Button>(type);
    return mUpdater.OnDialogButton(sender, button);
}
