/*
 * Moves text between a small form and two stores, the selected document and the application
 * configuration. OnAttached fills the widgets and records the document; OnButton later compares
 * the trimmed texts with that recorded document, writes back what differs and raises the
 * document's event for each change. The check box bypasses this path: its own handler writes
 * straight to the configuration. The widgets built in the constructor are reached afterwards
 * through raw pointers, which hold as long as the view tree keeps them.
 */
#include "ui/dialogs/ZTDialogComments.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "document/ZTDocument.h"
#include "ui/editor/ZTEditorServices.h"

#include "v/app/application/v_App.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"

namespace {

const v::ColorRGBA kCommentsLabelColor{0.7f, 0.7f, 0.7f, 1.0f};
const v::ColorRGBA kCommentsTransparent{0.0f, 0.0f, 0.0f, 0.0f};
constexpr const char* kCommentsSymbol = "\xee\xa4\xa2";  // U+E922

v::GUILabel* MakeCommentsLabel(const std::string& text)
{
    auto* label = new v::GUILabel(text);
    label->SetSizing({2, 1, 1.0f, 1.0f});
    label->SetHeight(18.0f);
    label->mBackgroundColor = kCommentsTransparent;
    label->mForegroundColor = kCommentsLabelColor;
    return label;
}

// The parent's reference takes over from the creator's, so a pointer kept by the caller, such as
// mAuthorField, stays valid while the child is in the tree.
void AddOwned(v::GUIView* parent, v::GUIView* child)
{
    parent->AddView(child);
    child->Release();
}

} // namespace

ZTDialogComments::ZTDialogComments()
{
    SetSizing({0, 1, 1.0f, 1.0f});
    SetSize(400.0f, 305.0f);
    mContentView->SetSizing({2, 2, 1.0f, 1.0f});
    GetLayout()->SetSpacing({0.0f, 15.0f});
    SetTitle(ZTLocalize(ZTText::COMMENTS));

    auto* icon = new v::GUILabel(kCommentsSymbol);
    icon->SetFont(ZTEditorServices::Get().GetIconFont());
    icon->SetFitWidth(true);
    mHeaderView->AddViewFirst(icon);
    icon->Release();

    mCancelButton->SetVisible(false);
    mOtherButton->SetVisible(false);

    auto* container = new v::GUIView();
    container->mName = "container";
    container->SetSizing({2, 2, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({20.0f, 5.0f});
    layout->SetDefaultSizing({2, 2, 1.0f, 1.0f});
    layout->SetDefaultAlignment({v::GUIAlign::CENTER, v::GUIAlign::START});
    container->SetLayout(layout);

    AddOwned(container, MakeCommentsLabel(ZTLocalize(ZTText::AUTHOR) + ":"));
    mAuthorField = new v::GUITextField();
    mAuthorField->SetSizing({2, 1, 1.0f, 1.0f});
    mAuthorField->SetHeight(25.0f);
    AddOwned(container, mAuthorField);
    AddOwned(container, MakeCommentsLabel(ZTLocalize(ZTText::COMMENTS) + ":"));
    mCommentArea = new v::GUITextArea();
    mCommentArea->SetWordWrap(false);
    AddOwned(container, mCommentArea);
    SetContentView(container);
    container->Release();

    mShowCheckbox = new v::GUICheckbox();
    mShowCheckbox->mText = ZTLocalize(ZTText::SHOW_AFTER_LOADING);
    mShowCheckbox->mForegroundColor = kCommentsLabelColor;
    mShowCheckbox->SetAlignment({v::GUIAlign::START, v::GUIAlign::CENTER});
    mShowCheckbox->SetSizing({2, 2, 1.0f, 1.0f});
    mShowCheckbox->SetMargins({5.0f, 5.0f, 0.0f, 0.0f});
    mShowCheckbox->SetFlag(FLAG_ROUNDED, true);
    mShowCheckbox->mActionEvent.AddHandler(
        v::EventHandler<ZTDialogComments, v::VoidEventArg>(this, &ZTDialogComments::OnCheckboxChanged));
    mButtonsView->AddViewFirst(mShowCheckbox);
    mShowCheckbox->Release();
}

ZTDialogComments::~ZTDialogComments() = default;

// Walks back from the end, so leading and inner white space stay: "Ann \n" goes from 5 to 3
// characters, and a text of blanks alone becomes empty. The fixed list does not depend on the
// locale and matches no byte of a multi-byte UTF-8 character.
std::string ZTDialogComments::TrimTrailing(const std::string& text)
{
    size_t end = text.size();
    while (end > 0) {
        const char c = text[end - 1];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            break;
        --end;
    }
    return text.substr(0, end);
}

void ZTDialogComments::OnAttached()
{
    v::GUIDialog::OnAttached();
    ZTDocument* document = ZTEditorServices::Get().GetSelectedDocument();
    mDocument.Set(document);
    // Without a document both fields are emptied, so texts from an earlier showing do not linger.
    mAuthorField->SetText(document ? document->mAuthor : std::string());
    mCommentArea->SetText(document ? document->mComment : std::string());
    bool show = false;
    if (v::App* app = v::App::GetInstance())
        show = app->GetConfig().Get<bool>(kConfigGeneralCommentsShow, false);
    mShowCheckbox->SetChecked(show);
}

bool ZTDialogComments::OnButton(void* sender, bool& pressed)
{
    if (!pressed && sender == mOKButton) {
        // If the document has gone since the showing, the edits are dropped and the base class
        // still handles the button.
        if (ZTDocument* document = mDocument.Get()) {
            v::VoidEventArg arg;
            const std::string author = TrimTrailing(mAuthorField->GetText());
            // The stored text is compared untrimmed: a stored "Ann " counts as changed against
            // "Ann" even if nobody typed.
            if (author != document->mAuthor) {
                document->mAuthor = author;
                // Sent after the assignment, so handlers read the new author. When both texts
                // change, the event fires twice, and at this first call mComment still holds the
                // old text.
                document->mCommentsEvent.Notify(document, arg);
            }
            const std::string comment = TrimTrailing(mCommentArea->GetText());
            if (comment != document->mComment) {
                document->mComment = comment;
                document->mCommentsEvent.Notify(document, arg);
            }
        }
    }
    return v::GUIDialog::OnButton(sender, pressed);
}

bool ZTDialogComments::OnCheckboxChanged(void* sender, v::VoidEventArg&)
{
    if (sender == mShowCheckbox)
        if (v::App* app = v::App::GetInstance())
            app->GetConfig().Set<bool>(kConfigGeneralCommentsShow, mShowCheckbox->mChecked);
    return true;
}
