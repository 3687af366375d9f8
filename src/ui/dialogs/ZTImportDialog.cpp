/*
 * Wraps one GUI dialog that follows an import through two phases. While images come, ShowProgress
 * rewrites the message under the spinner, and a cancel goes through OnButton to the owner's
 * callback. ShowMissing then turns the same dialog into a report and sets mShowingMissing, which
 * nothing sets back, so an object serves one import. The spinner and message pointers are borrowed
 * from the dialog, whose one reference the destructor gives up.
 */
#include "ui/dialogs/ZTImportDialog.h"
#include "ui/dialogs/ZTProgressContent.h"

#include "app/ZTLocalization.h"

#include "v/app/displays/v_Display.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <Poco/Format.h>

#include <algorithm>

ZTImportDialog::ZTImportDialog(std::function<void()> onCancel)
    : mOnCancel(std::move(onCancel)), mDialog(new v::GUIDialog())
{
    mDialog->mName = "import";
    mDialog->SetTitle(ZTLocalize(ZTText::DOWNLOAD));
    mDialog->SetIcon(v::GUIStandardIcon::CIRCULAR_ARROWS);
    mDialog->mOKButton->mLabel->SetText(ZTLocalize(ZTText::CLOSE));
    mDialog->mOKButton->SetVisible(false);
    mDialog->mCancelButton->mLabel->SetText(ZTLocalize(ZTText::CANCEL));
    mDialog->mOtherButton->SetVisible(false);

    const ZTProgressContent parts = ZTAddProgressContent(*mDialog);
    mSpinner = parts.mSpinner;
    mMessage = parts.mMessage;

    mDialog->mButtonEvent.AddHandler(
        v::EventHandler<ZTImportDialog, v::GUIDialogButton::Type>(this, &ZTImportDialog::OnButton));
}

ZTImportDialog::~ZTImportDialog()
{
    // The handler goes first, so nothing the closing sets off can reach mOnCancel through a
    // half-destroyed object.
    mDialog->mButtonEvent.RemoveHandler(
        v::EventHandler<ZTImportDialog, v::GUIDialogButton::Type>(this, &ZTImportDialog::OnButton));
    mDialog->Close();
    mDialog->Release();
}

void ZTImportDialog::Open()
{
    // Shown twice it would come back after it was closed.
    v::Display* display = v::Display::GetCurrentDisplay();
    v::GUI* root = display ? v::GUI::Get(display) : nullptr;
    if (!root || root->GetModalView() != mDialog)
        mDialog->Show();
}

void ZTImportDialog::ShowProgress(size_t finished, size_t total, const std::string& current)
{
    // In Poco's format %z takes a size_t, so both counts must keep that type. With 3, 10 and a.png
    // the text is "3 / 10" with a.png on the line below.
    mMessage->SetText(Poco::format("%z / %z\n%s", finished, total, current));
}

void ZTImportDialog::ShowMissing(const std::vector<std::string>& images, const std::vector<std::string>& passes,
                                 bool noImagePass)
{
    mShowingMissing = true;
    mSpinner->SetVisible(false);
    mDialog->SetIcon(v::GUIStandardIcon::WARNING);
    // Nothing failed to download: it is the import that went without something.
    if (images.empty())
        mDialog->SetTitle(ZTLocalize(ZTText::IMPORT));
    mDialog->mCancelButton->SetVisible(false);
    mDialog->mOKButton->SetVisible(true);
    // The paths are service paths (letters, digits, '.', '_', '-' and '/'), the reasons our own words, and
    // the passes' names and types come shortened to one line each.
    std::vector<std::string> lines;
    if (!images.empty()) {
        lines.push_back(ZTMessage("Imported without %s image(s):", {std::to_string(images.size())}));
        lines.insert(lines.end(), images.begin(), images.end());
    }
    if (!passes.empty()) {
        lines.push_back(ZTMessage("Imported without %s pass(es):", {std::to_string(passes.size())}));
        lines.insert(lines.end(), passes.begin(), passes.end());
    }
    if (noImagePass)
        lines.push_back(ZTMessage("The description has no image pass."));
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    // Each line gets 20 units, plus 10 in all, up to 300: two images and one pass make five lines
    // with their headings, so 110, while 15 lines would need 310 and get 300.
    mMessage->SetHeight(std::min(300.0f, 20.0f * static_cast<float>(lines.size()) + 10.0f));
    mMessage->SetText(text);
    // A cancel closed it.
    Open();
}

std::string ZTImportDialog::GetMessage() const
{
    return mMessage->GetText();
}

void ZTImportDialog::Close()
{
    mDialog->Close();
}

bool ZTImportDialog::OnButton(void*, v::GUIDialogButton::Type& type)
{
    // After ShowMissing the import is over, so a cancel that still arrives must not reach the
    // callback. An empty callback is skipped too, since calling an empty std::function throws.
    if (type == v::GUIDialogButton::CANCEL && !mShowingMissing && mOnCancel)
        mOnCancel();
    return false;
}
