/*
 * Builds modal dialogs from plain views and turns button clicks and Escape into one event. The
 * constructor makes the header, content area and button row, adds each to its parent and then
 * releases it, so the view tree holds them and the members merely point to them. A button release
 * goes through OnButton, which fires the event first and then closes the dialog if it is still the
 * modal view; Escape only fires the event. Show and Close look up the root of the current display
 * at call time. The alert variant fills the content area with an icon and a read-only text.
 */
#include "v/gui/dialogs/v_GUIDialog.h"

#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace v {

namespace {

using namespace GUISizingMode;

// Looked up afresh for each use, because the current display can change or be absent; callers must
// test the result for null.
GUI* CurrentRoot()
{
    Display* display = Display::GetCurrentDisplay();
    return display ? GUI::Get(display) : nullptr;
}

// The caller gets a bare new layout and has to hand it to a view; in this file each result goes
// straight into SetLayout.
template <class Layout>
Layout* MakeLayout(const Sizing& sizing, const Alignment& alignment, const GUIMargins& padding,
                   const GUISpacing& spacing)
{
    auto* layout = new Layout();
    layout->SetDefaultSizing(sizing);
    layout->SetDefaultAlignment(alignment);
    layout->SetPadding(padding);
    layout->SetSpacing(spacing);
    return layout;
}

} // namespace

GUIDialog::GUIDialog()
{
    SetFlag(FLAG_OUTLINE, true);
    mBackgroundColor = {0.3f, 0.3f, 0.3f, 1.0f};
    SetWidth(400.0f);
    // The width stays at the 400 set above, while the height is FIT and follows the stacked parts.
    // A subclass that wants a fixed height has to replace this sizing, as GUIDialogPreferences
    // does.
    SetSizing({DEFAULT, FIT, 1.0f, 1.0f});
    // The 20 units of vertical spacing separate header, content and buttons. GUIDialogPreferences
    // cancels the upper gap with a top margin of -20, so the two numbers must change together.
    SetLayout(MakeLayout<GUILayoutVertical>({STRETCH, DEFAULT, 1.0f, 1.0f}, {1, 1}, {}, {0.0f, 20.0f}));

    mHeaderView = new GUIView();
    mHeaderView->mBackgroundColor = GUITheme::Get().GetColor("label.background");
    mHeaderView->SetHeight(30.0f);
    mHeaderView->SetFlag(FLAG_SHADE, true);
    mHeaderView->SetLayout(MakeLayout<GUILayoutHorizontal>({DEFAULT, STRETCH, 1.0f, 1.0f},
                                                           {GUIAlign::START, GUIAlign::CENTER},
                                                           {0.0f, 0.0f, 20.0f, 20.0f}, {3.0f, 0.0f}));
    AddView(mHeaderView);
    // Gives back the reference that came with new. From here on the parent keeps the view alive,
    // and the member pointer is good only while the view stays in the tree.
    mHeaderView->Release();

    mIcon = new GUIStandardIcon(GUIStandardIcon::NONE);
    mIcon->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    mIcon->SetSize(20.0f, 20.0f);
    mIcon->SetVisible(false);
    mHeaderView->AddView(mIcon);
    mIcon->Release();

    mTitleLabel = new GUILabel();
    mTitleLabel->SetFontSize(Graphics2DResources::sDefaultFontSize + 1);
    mTitleLabel->SetFitWidth(true);
    mTitleLabel->mBackgroundColor = kColorTransparent;
    mTitleLabel->SetText("Title");
    mTitleLabel->mName = "title";
    mHeaderView->AddView(mTitleLabel);
    mTitleLabel->Release();

    mContentView = new GUIView();
    mContentView->SetLayout(
        MakeLayout<GUILayoutStack>({0, 0, 1.0f, 1.0f}, {GUIAlign::CENTER, GUIAlign::CENTER}, {}, {}));
    mContentView->mBackgroundColor = kColorTransparent;
    // Margins are given as top, bottom, left, right, so this insets the content by 20 units at
    // each side and by nothing above or below.
    mContentView->SetMargins({0.0f, 0.0f, 20.0f, 20.0f});
    mContentView->SetSize(100.0f, 100.0f);
    mContentView->mName = "content";
    AddView(mContentView);
    mContentView->Release();

    mButtonsView = new GUIView();
    mButtonsView->SetMargins({0.0f, 15.0f, 0.0f, 0.0f});
    mButtonsView->SetHeight(25.0f);
    mButtonsView->mName = "buttons";
    mButtonsView->SetLayout(MakeLayout<GUILayoutHorizontal>({0, 0, 1.0f, 1.0f}, {GUIAlign::END, GUIAlign::CENTER},
                                                            {0.0f, 0.0f, 20.0f, 20.0f}, {10.0f, 0.0f}));
    AddView(mButtonsView);
    mButtonsView->Release();

    // All three buttons share one handler, which tells them apart by address. The returned pointer
    // outlives the Release because the button row holds the button.
    const auto makeButton = [this](const char* caption, const char* name) {
        auto* button = new GUIButton();
        button->SetSize(65.0f, 25.0f);
        button->SetFlag(FLAG_ROUNDED, true);
        button->mLabel->SetText(caption);
        button->mName = name;
        button->mActionEvent.AddHandler(EventHandler<GUIDialog, bool>(this, &GUIDialog::OnButton));
        mButtonsView->AddView(button);
        button->Release();
        return button;
    };
    // The order of these calls is the order in the row, which puts OK last, at the right end.
    mCancelButton = makeButton("Cancel", "cancel");
    mOtherButton = makeButton("Other", "other");
    mOKButton = makeButton("OK", "ok");
}

// The button pointers can still be used here, since the base class that holds the child views is
// destroyed only after this body.
GUIDialog::~GUIDialog()
{
    // Someone else may still hold a button: it must not call back into a dead dialog.
    for (GUIButton* button : {mCancelButton, mOtherButton, mOKButton})
        button->mActionEvent.RemoveHandler(EventHandler<GUIDialog, bool>(this, &GUIDialog::OnButton));
}

// The old content goes before the new view is added, so a caller passing the view already shown
// must hold its own reference to it.
void GUIDialog::SetContentView(GUIView* view)
{
    mContentView->RemoveAllViews();
    mContentView->AddView(view);
}

void GUIDialog::SetTitle(const std::string& title)
{
    mTitleLabel->SetText(title);
}

void GUIDialog::SetIcon(int32_t type)
{
    mIcon->mType = type;
    mIcon->SetVisible(type != GUIStandardIcon::NONE);
}

bool GUIDialog::OnButton(void* sender, bool& pressed)
{
    // The press is acknowledged without an event, so that one click fires once, on its release.
    if (pressed)
        return true;
    // A handler may drop the owner's last reference; the click finishes first.
    Retain();
    // Pairs with the Retain above: the reference is given back when the function returns, which
    // may be the moment the dialog is destroyed.
    const RefOwner<const GUIView> keepAlive(this);
    // CANCEL is the fallback, so a sender that is neither the OK nor the Other button is reported
    // as a cancel.
    GUIDialogButton::Type type = GUIDialogButton::CANCEL;
    if (sender == mOKButton)
        type = GUIDialogButton::OK;
    else if (sender == mOtherButton)
        type = GUIDialogButton::OTHER;
    // Fired before closing, so handlers still find the dialog shown and can read its views.
    Fire(type);
    // A handler that closed the dialog, or showed another in its place, leaves nothing to close here.
    if (GUI* root = CurrentRoot(); root && root->GetModalView() == this)
        root->CloseModal(this);
    return true;
}

void GUIDialog::Show()
{
    // The false is what differs from GUIDialogAbout, which passes true there and closes on a press
    // outside.
    if (GUI* root = CurrentRoot())
        root->ShowModal(this, false, true);
}

void GUIDialog::Close()
{
    // A dialog still waiting in the root's queue is not the modal view, so this leaves it queued.
    if (GUI* root = CurrentRoot(); root && root->GetModalView() == this)
        root->CloseModal(this);
}

void GUIDialog::DrawContent(Graphics2D& g)
{
    if (mDrawShadow)
        g.DrawShadow(GetFrame(), 3.0f);
}

// Reports the same CANCEL as the button but, unlike OnButton, neither closes the dialog nor holds
// a reference to it.
void GUIDialog::OnEscapeCancel()
{
    Fire(GUIDialogButton::CANCEL);
}

void GUIDialog::Fire(GUIDialogButton::Type type)
{
    if (mButtonEvent.IsEnabled())
        mButtonEvent.Notify(this, type);
}

GUIDialogAlert::GUIDialogAlert()
{
    SetHeight(100.0f);
    mContentView->SetHeight(75.0f);
    // This and SetContentView are virtual calls made during construction, so overrides in a class
    // derived from the alert do not run here.
    SetTitle("Warning");

    auto* row = new GUIView();
    row->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    auto* layout = new GUILayoutHorizontal();
    layout->SetSpacing({20.0f, 0.0f});
    row->SetLayout(layout);
    row->SetAlignment({GUIAlign::CENTER, GUIAlign::START});
    SetContentView(row);
    row->Release();

    mAlertIcon = new GUIStandardIcon(GUIStandardIcon::WARNING);
    mAlertIcon->SetSize(37.0f, 37.0f);
    row->AddView(mAlertIcon);
    mAlertIcon->Release();

    mTextArea = new GUITextArea();
    mTextArea->SetSizing({STRETCH, STRETCH, 1.0f, 1.0f});
    // Blocks typing, undo and redo, but not SetText, which is how the owner sets the message.
    mTextArea->mEditable = false;
    mTextArea->mBackgroundColor = kColorTransparent;
    row->AddView(mTextArea);
    mTextArea->Release();
}

} // namespace v
