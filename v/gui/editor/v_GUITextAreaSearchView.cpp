/*
 * Builds the find and replace bar of a text area and turns its input into searches and
 * replacements there. The area's find event shows the bar and fills the search field from the
 * selection; its close event hides the bar and gives the focus back. Both fields report through
 * their change event to one handler, which tells them apart by sender, as the button handler does.
 * The text area can be gone while the bar or a field still exists, so GetTextArea is tested for
 * null before use.
 */
#include "v/gui/editor/v_GUITextAreaSearchView.h"

#include "v/app/displays/v_Shortcut.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace v {

namespace {

// A bit tested in the key event's modifiers, while the constants below are whole key codes
// compared for equality.
constexpr int32_t kControl = 2;
constexpr int32_t kKeyEscape = 256;
constexpr int32_t kKeyEnter = 257;
constexpr int32_t kKeyF3 = 292;
constexpr int32_t kKeyKeypadEnter = 335;

using BarFindHandler = EventHandler<GUITextAreaSearchView, bool>;
using BarVoidHandler = EventHandler<GUITextAreaSearchView, VoidEventArg>;

// The caller receives the row's first reference and has to pass it on; Adopt does so. The
// background has zero alpha, so the bar's own colour shows.
GUIView* MakeRow(float spacing, const Sizing& childSizing)
{
    auto* row = new GUIView();
    row->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing(childSizing);
    layout->SetSpacing({spacing, 0.0f});
    layout->SetPadding({1.0f, 1.0f, 1.0f, 1.0f});
    row->SetLayout(layout);
    return row;
}

GUIView* MakeButtonGroup()
{
    auto* group = new GUIView();
    group->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    group->SetSizing({GUISizingMode::STRETCH, GUISizingMode::STRETCH, 3.0f, 1.0f});
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({GUISizingMode::DEFAULT, GUISizingMode::STRETCH, 1.0f, 1.0f});
    layout->SetSpacing({2.0f, 0.0f});
    group->SetLayout(layout);
    return group;
}

// The bar's buttons and box leave the keyboard focus where it was: after a click the field still takes
// Return and Escape, and the close button hands the focus back to the code.
void KeepFocusAway(GUIView* view)
{
    view->SetFlag(GUIView::FLAG_FOCUSABLE, false);
}

GUIButton* MakeIconButton(int32_t iconType, float iconWidth, float iconHeight)
{
    // The button is returned with its first reference still held, as from MakeRow, while the
    // icon's is released once the button has taken it.
    auto* button = new GUIButton();
    KeepFocusAway(button);
    button->SetWidth(20.0f);
    auto* icon = new GUIStandardIcon(iconType);
    icon->SetSizing({GUISizingMode::FIXED, GUISizingMode::FIXED, 1.0f, 1.0f});
    icon->SetSize(iconWidth, iconHeight);
    button->AddView(icon);
    icon->Release();
    button->UpdateColors();
    return button;
}

GUIButton* MakeCaptionButton(const std::string& caption)
{
    auto* button = new GUIButton();
    KeepFocusAway(button);
    button->SetWidth(80.0f);
    button->mLabel->SetText(caption);
    return button;
}

// Adds the child to the parent, which keeps the only reference.
template <class T>
T* Adopt(GUIView* parent, T* child)
{
    // Adding comes before releasing: the other way round the child's last reference would go
    // before the parent held one. The returned pointer owns nothing and depends on the parent
    // keeping the child.
    parent->AddView(child);
    child->Release();
    return child;
}

} // namespace

// ---- Fields ----

GUITextAreaSearchViewTextField::GUITextAreaSearchViewTextField(GUITextArea* textArea, bool searchAsYouType)
    : mSearchAsYouType(searchAsYouType), mTextArea(textArea)
{
}

GUITextAreaSearchViewTextField::~GUITextAreaSearchViewTextField() = default;

GUITextArea* GUITextAreaSearchViewTextField::GetTextArea() const
{
    // The cast holds because the constructor accepts nothing but a GUITextArea.
    return static_cast<GUITextArea*>(mTextArea.Get());
}

void GUITextAreaSearchViewTextField::FireChange()
{
    // Cleared before the handlers run, so that one edit is not reported again by the next key. The
    // extra reference keeps the field alive until Notify returns, even if a handler drops the last
    // other one.
    mEdited = false;
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mChangeEvent.Notify(this, VoidEventArg());
}

bool GUITextAreaSearchViewTextField::OnKey(Display::KeyEventData& key)
{
    if (key.action != Display::KEY_ACTION_DOWN)
        return true;
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    // The field's own Enter would commit through the change event; the bar decides when it fires.
    mChangeEvent.SetEnabled(false);
    // The base class edits the text first, so the tests below see the result of this key in
    // mEdited.
    GUITextField::OnKey(key);
    mChangeEvent.SetEnabled(true);

    const bool control = (key.modifiers & kControl) != 0;
    const bool findKey = key.key == kKeyEscape || key.key == kKeyF3 ||
                         (control && (key.key == Shortcut::KeyFromName("f", 70) ||
                                      key.key == Shortcut::KeyFromName("h", 72)));
    // Escape, F3, Control+F and Control+H belong to the text area and go there even while a field
    // has the focus; its answer is returned.
    if (findKey) {
        GUITextArea* area = GetTextArea();
        return area ? area->OnKey(key) : true;
    }
    // Enter fires even without an edit, which repeats the search or, from the replace field,
    // replaces again. Other keys fire in the search field alone, and there after an edit.
    if (key.key == kKeyEnter || key.key == kKeyKeypadEnter || (mSearchAsYouType && mEdited))
        FireChange();
    return true;
}

void GUITextAreaSearchViewTextField::InsertText(const std::string& text)
{
    // Text that arrives by this route also has to start a search, since OnKey checks for edits
    // only after a key press.
    GUITextField::InsertText(text);
    if (mSearchAsYouType && mEdited)
        FireChange();
}

void GUITextAreaSearchViewTextField::OnFocus()
{
    // Notes where the code cursor stood when typing in the bar began, before a search can move it.
    if (GUITextArea* area = GetTextArea())
        area->mSearchStart = area->GetCursorOffset();
    GUITextField::OnFocus();
}

void GUITextAreaSearchViewTextField::OnBlur()
{
    // Marked before the base class handles the blur: a change event raised there would reach
    // OnFieldCommit, and merely leaving the replace field could then alter the text.
    MarkCommitted();
    GUITextField::OnBlur();
}

// ---- Bar ----

GUITextAreaSearchView::GUITextAreaSearchView(GUITextArea* textArea) : mTextArea(textArea)
{
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({GUISizingMode::STRETCH, GUISizingMode::FIXED, 1.0f, 1.0f});
    layout->SetPadding({1.0f, 1.0f, 1.0f, 1.0f});
    SetLayout(layout);
    SetSizing({GUISizingMode::STRETCH, GUISizingMode::FIT, 1.0f, 1.0f});
    mBackgroundColor = GUITheme::Get().GetColor("panelList.header.background");
    // Forces the bar opaque whatever alpha the theme colour carries.
    mBackgroundColor.a = 1.0f;
    // Hidden until OnFind shows it.
    SetVisible(false);

    const Sizing rowChildren{GUISizingMode::STRETCH, GUISizingMode::STRETCH, 1.0f, 1.0f};
    mFindRow = Adopt(this, MakeRow(3.0f, rowChildren));
    mFindRow->SetHeight(25.0f);
    // The flag turns on searching while typing. The replace field below passes false, because
    // there each typed character would run a replacement.
    mSearchField = Adopt(mFindRow, new GUITextAreaSearchViewTextField(textArea, true));
    GUIView* findButtons = Adopt(mFindRow, MakeButtonGroup());
    mNextButton = Adopt(findButtons, MakeIconButton(GUIStandardIcon::TRIANGLE_DOWN, 4.0f, 3.0f));
    mPreviousButton = Adopt(findButtons, MakeIconButton(GUIStandardIcon::TRIANGLE_UP, 4.0f, 3.0f));
    GUIView* separator = Adopt(findButtons, new GUIView());
    separator->SetWidth(1.0f);
    separator->SetMargins({0.0f, 0.0f, 5.0f, 5.0f});
    separator->mBackgroundColor = {1.0f, 1.0f, 1.0f, 0.5f};
    mMatchCaseBox = Adopt(findButtons, new GUICheckbox(textArea && textArea->mSearchCaseSensitive));
    KeepFocusAway(mMatchCaseBox);
    mMatchCaseBox->mText = "Match Case";
    mMatchCaseBox->SetMargins({3.0f, 3.0f, 0.0f, 0.0f});
    mMatchCaseBox->SetWidth(100.0f);
    mCloseButton = Adopt(mFindRow, MakeIconButton(GUIStandardIcon::CROSS, 4.0f, 4.0f));
    mCloseButton->SetSizing({GUISizingMode::FIXED, GUISizingMode::STRETCH, 1.0f, 1.0f});
    mCloseButton->SetWidth(17.0f);

    mReplaceRow = Adopt(this, MakeRow(3.0f, rowChildren));
    mReplaceRow->SetHeight(25.0f);
    mReplaceField = Adopt(mReplaceRow, new GUITextAreaSearchViewTextField(textArea, false));
    GUIView* replaceButtons = Adopt(mReplaceRow, MakeButtonGroup());
    mReplaceButton = Adopt(replaceButtons, MakeCaptionButton("Replace"));
    mReplaceAllButton = Adopt(replaceButtons, MakeCaptionButton("Replace All"));
    // An empty view as wide as the close button, 17 units, stands in its place so that the field
    // and buttons of this row line up with those above.
    GUIView* spacer = Adopt(mReplaceRow, new GUIView());
    spacer->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    spacer->SetSizing({GUISizingMode::FIXED, GUISizingMode::STRETCH, 1.0f, 1.0f});
    spacer->SetWidth(17.0f);

    // Comes last because Bind dereferences the fields, buttons and box created above.
    Bind(true);
}

GUITextAreaSearchView::~GUITextAreaSearchView()
{
    // The text area and the children may outlive the bar; none of them may call back into it.
    Bind(false);
}

void GUITextAreaSearchView::Bind(bool bind)
{
    // One list serves both adding and removing, so a handler added here is also removed by the
    // destructor. Removal builds a new handler from the same object and method, so it relies on
    // equal handlers matching.
    const auto toggle = [bind](auto& event, const auto& handler) {
        if (bind)
            event.AddHandler(handler);
        else
            event.RemoveHandler(handler);
    };
    if (GUITextArea* area = GetTextArea()) {
        toggle(area->mFindEvent, BarFindHandler(this, &GUITextAreaSearchView::OnFind));
        toggle(area->mFindCloseEvent, BarVoidHandler(this, &GUITextAreaSearchView::OnFindClose));
    }
    for (GUITextField* field : {static_cast<GUITextField*>(mSearchField), static_cast<GUITextField*>(mReplaceField)})
        toggle(field->mChangeEvent, BarVoidHandler(this, &GUITextAreaSearchView::OnFieldCommit));
    for (GUIButton* button : {mNextButton, mPreviousButton, mCloseButton, mReplaceButton, mReplaceAllButton})
        toggle(button->mActionEvent, BarFindHandler(this, &GUITextAreaSearchView::OnButton));
    toggle(mMatchCaseBox->mActionEvent, BarVoidHandler(this, &GUITextAreaSearchView::OnMatchCase));
}

GUITextArea* GUITextAreaSearchView::GetTextArea() const
{
    return static_cast<GUITextArea*>(mTextArea.Get());
}

bool GUITextAreaSearchView::OnFind(void*, bool& showReplace)
{
    GUITextArea* area = GetTextArea();
    if (!area)
        return false;
    SetVisible(true);
    mReplaceRow->SetVisible(showReplace);
    // Set here as well as in the field's OnFocus, because a field that already has the focus may
    // not be told of it again.
    area->mSearchStart = area->GetCursorOffset();
    if (area->HasSelection()) {
        const std::string selected = area->GetSelectedText();
        // Without a selection the previous search term stays in the field. SelectAll below lets
        // the next typed character replace it in either case.
        mSearchField->SetText(selected);
        area->SetSearchText(selected);
    }
    if (GUI* gui = GetGUI())
        gui->SetFocus(mSearchField);
    mSearchField->SelectAll();
    return false;
}

bool GUITextAreaSearchView::OnFindClose(void*, VoidEventArg&)
{
    SetVisible(false);
    GUI* gui = GetGUI();
    GUITextArea* area = GetTextArea();
    if (gui && area) {
        const GUIView* focus = gui->GetFocus();
        // The focus moves to the code only if the bar held it; a focus elsewhere is left alone.
        // The buttons and the box need no test, as KeepFocusAway makes them unfocusable.
        if (focus == this || focus == mSearchField || focus == mReplaceField)
            gui->SetFocus(area);
    }
    return false;
}

bool GUITextAreaSearchView::OnFieldCommit(void* sender, VoidEventArg&)
{
    GUITextArea* area = GetTextArea();
    if (!area)
        return true;
    // The replace field commits with both texts: the term comes from the search field, the new
    // text from the field itself.
    if (sender == mSearchField)
        area->Search(mSearchField->GetText());
    else if (sender == mReplaceField)
        area->Replace(mSearchField->GetText(), mReplaceField->GetText());
    return true;
}

bool GUITextAreaSearchView::OnButton(void* sender, bool& pressed)
{
    GUITextArea* area = GetTextArea();
    // The event carries a pressed state, and a notification with false does nothing.
    if (!pressed || !area)
        return true;
    // A handler of the close event may drop the last reference to the bar: the call finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    if (sender == mNextButton) {
        area->FindNext();
    } else if (sender == mPreviousButton) {
        area->FindPrevious();
    } else if (sender == mCloseButton) {
        // Closing goes through the area's event instead of hiding the bar directly, so other
        // handlers of that event hear of it too; OnFindClose then does the hiding.
        area->mFindCloseEvent.Notify(area, VoidEventArg());
    } else if (sender == mReplaceButton) {
        area->Replace(mSearchField->GetText(), mReplaceField->GetText());
    } else if (sender == mReplaceAllButton) {
        area->ReplaceAll(mSearchField->GetText(), mReplaceField->GetText());
    }
    return true;
}

bool GUITextAreaSearchView::OnMatchCase(void*, VoidEventArg&)
{
    if (GUITextArea* area = GetTextArea()) {
        // The term is the same as before and only the case rule differs, so the stored term is
        // emptied to keep Search from meeting it as unchanged. The new flag has to be in place
        // before the call.
        area->mSearchText.clear();
        area->mSearchCaseSensitive = mMatchCaseBox->mChecked;
        area->Search(mSearchField->GetText());
    }
    return true;
}

} // namespace v
