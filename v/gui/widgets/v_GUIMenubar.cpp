/*
 * Builds a strip of text labels and opens the menu paired with the label under the pointer.
 * AddMenu stores each label and its menu as one entry of two links, and a link may turn null, so
 * lookups test it before use. A press is converted from window to parent coordinates, matched to a
 * label by FindMenuAt, then passed to the GUI root as a popup request. Drags take the same path as
 * presses.
 */
#include "v/gui/widgets/v_GUIMenubar.h"

#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"

namespace v {

GUIMenubar::GUIMenubar()
{
    SetFlag(FLAG_POINTER_TARGET, true);
    // A press that opens a menu leaves the keyboard where it was.
    SetFlag(FLAG_FOCUSABLE, false);
    mBackgroundColor = GUITheme::Get().GetColor("menubar.background");
    mForegroundColor = GUITheme::Get().GetColor("menubar.foreground");
    SetSizing({2, 1, 1.0f, 1.0f});
    SetHeight(25.0f);
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
    SetLayout(layout);
}

void GUIMenubar::AddMenu(const std::string& title, GUIMenu* menu)
{
    auto* label = new GUILabel();
    label->SetFitWidth(true);
    label->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    label->SetPadding(0.0f, 0.0f, 20.0f, 20.0f);
    label->SetText(title);
    AddView(label);
    label->Release();
    mMenus.push_back({Link<GUIView>(label), Link<GUIView>(menu)});
}

GUILabel* GUIMenubar::GetTitle(size_t index) const
{
    return index < mMenus.size() ? static_cast<GUILabel*>(mMenus[index].title.Get()) : nullptr;
}

int32_t GUIMenubar::FindMenuAt(float x) const
{
    for (size_t i = 0; i < mMenus.size(); ++i) {
        const GUIView* title = mMenus[i].title.Get();
        if (!title)
            continue;
        // Label positions are relative to the bar, x is not. A bar at 10 with a label at 40, 60
        // wide, matches 50 to 110, both ends included.
        const float left = GetX() + title->GetX();
        if (x >= left && x <= left + title->GetWidth())
            return static_cast<int32_t>(i);
    }
    return -1;
}

void GUIMenubar::OnPointerDown(int32_t, float x, float y, int32_t)
{
    if (mMenus.empty())
        return;
    const glm::vec2 p = ConvertFromWindow({x, y});
    const Rectangle<float>& frame = GetFrame();
    if (!(p.x >= frame.x && p.x <= frame.x + frame.width && p.y >= frame.y && p.y <= frame.y + frame.height))
        return;
    const int32_t index = FindMenuAt(p.x);
    if (index < 0)
        return;
    // Needs no null test: FindMenuAt skips entries whose label is gone.
    const GUIView* title = mMenus[static_cast<size_t>(index)].title.Get();
    GUIView* menu = mMenus[static_cast<size_t>(index)].menu.Get();
    Display* display = Display::GetCurrentDisplay();
    GUI* gui = display ? GUI::Get(display) : nullptr;
    if (!menu || !gui)
        return;
    const glm::vec2 origin = ConvertToWindow({frame.x + title->GetX(), frame.y});
    // Must come before ShowPopup, or it would close the menu just opened.
    gui->CloseAllPopups();
    gui->ShowPopup(menu, this, {origin.x, origin.y, title->GetWidth(), frame.height}, GUI::POPUP_BELOW, true);
}

void GUIMenubar::OnPointerDrag(int32_t id, float x, float y, int32_t button)
{
    OnPointerDown(id, x, y, button);
}

} // namespace v
