/*
 * Builds a drop-down selector from a label, an arrow and a separately owned menu. The menu holds
 * the items; the selector stores only the index of the chosen one and shows its title, so
 * SetSelectedIndex changes index, check mark and label together. A press hands the menu to the GUI
 * as a popup, and the menu's choose event comes back through OnMenuChoose, which updates the
 * selection before telling the listeners. The menu is not a child, so width, font size and scale
 * are passed on to it by hand.
 */
#include "v/gui/widgets/v_GUIPopup.h"

#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace v {

namespace {

using ChooseHandler = EventHandler<GUIPopup, VoidEventArg>;

} // namespace

GUIPopup::GUIPopup()
{
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultAlignment({0, 2});
    layout->SetPadding({0.0f, 0.0f, 0.0f, 4.0f});
    layout->SetSpacing({4.0f, 0.0f});
    SetLayout(layout);
    mBackgroundColor = GUITheme::Get().GetColor("popup.background");

    mLabel = new GUILabel();
    mLabel->SetSizing({2, 2, 1.0f, 1.0f});
    mLabel->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    mLabel->mForegroundColor = GUITheme::Get().GetColor("popup.text");
    mLabel->SetFontSize(Graphics2DResources::sDefaultFontSize);
    AddView(mLabel);
    // AddView keeps its own reference, so the creation reference is given up here; the plain
    // pointer stays valid while the label is a child.
    mLabel->Release();

    mArrow = new GUIStandardIcon(GUIStandardIcon::TRIANGLE_DOWN);
    mArrow->SetSizing({1, 1, 1.0f, 1.0f});
    mArrow->mForegroundColor = mLabel->mForegroundColor;
    mArrow->SetSize(4.0f, 3.0f);
    AddView(mArrow);
    mArrow->Release();

    // The owner takes over the creation reference, so no Release follows as it does for the two
    // children.
    mMenu.reset(new GUIMenu());
    mMenu->SetFontSize(Graphics2DResources::sDefaultFontSize);
    mMenu->mChooseEvent.AddHandler(ChooseHandler(this, &GUIPopup::OnMenuChoose));
    mMenu->SetWidth(GetWidth());
}

GUIPopup::~GUIPopup()
{
    // The menu may outlive the selector in the root's popup layer.
    mMenu->mChooseEvent.RemoveHandler(ChooseHandler(this, &GUIPopup::OnMenuChoose));
}

void GUIPopup::AddItem(const std::string& title, const std::string& name)
{
    mMenu->AddItem(title, std::string(), name);
}

void GUIPopup::RemoveAllItems()
{
    mMenu->RemoveAllItems();
    // Reset directly: SetSelectedIndex would first untick the old index, and that item is gone by
    // now.
    mSelectedIndex = -1;
    mLabel->SetText(std::string());
}

void GUIPopup::SetSelectedIndex(int32_t index)
{
    const int32_t count = static_cast<int32_t>(mMenu->GetItemCount());
    // The old item is cleared before the new index is checked, so an index out of range leaves no
    // tick and no text. With three items, index 3 ends as -1.
    if (mSelectedIndex >= 0) {
        mMenu->SetItemChecked(static_cast<size_t>(mSelectedIndex), false, mCheckIconType);
        mLabel->SetText(std::string());
    }
    if (index < 0 || index >= count) {
        mSelectedIndex = -1;
        return;
    }
    mSelectedIndex = index;
    mMenu->SetItemChecked(static_cast<size_t>(index), true, mCheckIconType);
    mLabel->SetText(mMenu->GetItemTitle(static_cast<size_t>(index)));
}

void GUIPopup::SelectByTitle(const std::string& title)
{
    for (size_t i = 0; i < mMenu->GetItemCount(); ++i)
        if (mMenu->GetItemTitle(i) == title) {
            SetSelectedIndex(static_cast<int32_t>(i));
            return;
        }
}

void GUIPopup::SelectByName(const std::string& name)
{
    for (size_t i = 0; i < mMenu->GetItemCount(); ++i)
        if (mMenu->GetItemName(i) == name) {
            SetSelectedIndex(static_cast<int32_t>(i));
            return;
        }
}

std::string GUIPopup::GetSelectedTitle() const
{
    return mSelectedIndex >= 0 ? mMenu->GetItemTitle(static_cast<size_t>(mSelectedIndex)) : std::string();
}

std::string GUIPopup::GetSelectedName() const
{
    return mSelectedIndex >= 0 ? mMenu->GetItemName(static_cast<size_t>(mSelectedIndex)) : std::string();
}

void GUIPopup::SetTextColor(const ColorRGBA& color)
{
    mLabel->mForegroundColor = color;
    mArrow->mForegroundColor = color;
}

ColorRGBA GUIPopup::GetTextColor() const
{
    return mLabel->mForegroundColor;
}

void GUIPopup::SetFontSize(int32_t size)
{
    mLabel->SetFontSize(size);
    mMenu->SetFontSize(size);
}

void GUIPopup::SetCheckIconType(int32_t type)
{
    if (type == mCheckIconType)
        return;
    mCheckIconType = type;
    // The ticked item still shows the old icon and is ticked again with the new one.
    if (mSelectedIndex >= 0)
        mMenu->SetItemChecked(static_cast<size_t>(mSelectedIndex), true, type);
}

void GUIPopup::OnPointerDown(int32_t, float, float, int32_t)
{
    if (mMenu->GetItemCount() == 0)
        return;
    mMenu->SetWidth(GetWidth());
    const Rectangle<float>& frame = GetFrame();
    const glm::vec2 origin = ConvertToWindow({frame.x, frame.y});
    Display* display = Display::GetCurrentDisplay();
    // Without a current display or its GUI the press does nothing.
    if (GUI* gui = display ? GUI::Get(display) : nullptr)
        gui->ShowPopup(mMenu.get(), this, {origin.x, origin.y, frame.width, frame.height}, GUI::POPUP_BELOW, false);
}

void GUIPopup::OnLayout()
{
    mMenu->SetWidth(GetWidth());
}

void GUIPopup::SetScale(float scale)
{
    GUIView::SetScale(scale);
    // Read back after the base call, so the menu gets the scale the view really holds.
    mMenu->SetScale(GetScale());
}

bool GUIPopup::OnMenuChoose(void* sender, VoidEventArg&)
{
    if (sender != mMenu.get())
        return false;
    const int32_t chosen = mMenu->GetHighlightedIndex();
    // Picking the current item again returns true but fires no change event.
    if (chosen == mSelectedIndex)
        return true;
    SetSelectedIndex(chosen);
    // A change handler may rebuild the panel that holds the selector: it finishes first.
    Retain();
    // Adopts the reference taken by Retain and drops it on return, after the handlers have run.
    const RefOwner<GUIView> keepAlive(this);
    mChangeEvent.Notify(this, VoidEventArg());
    return true;
}

} // namespace v
