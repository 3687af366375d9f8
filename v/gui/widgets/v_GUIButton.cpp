/*
 * Turns pointer input into a selected state, on and off colours, and press and release events. The
 * pointer handlers check mSelected and go through ChangeSelection, which stores the state,
 * switches the hover fill and recolours through UpdateColors. While mManualState is set they leave
 * the state alone and just send the events, so the owner sets the look through SetSelected.
 */
#include "v/gui/widgets/v_GUIButton.h"

#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUILabel.h"

namespace v {

GUIButton::GUIButton()
{
    GUITheme& theme = GUITheme::Get();
    mBackgroundColorOff = theme.GetColor("button.background.off");
    mBackgroundColor = mBackgroundColorOff;
    mBackgroundColorOn = theme.GetColor("button.background.on");
    mForegroundColorOn = theme.GetColor("button.foreground.on");
    mForegroundColor = theme.GetColor("button.foreground.off");
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);

    auto* layout = new GUILayoutStack();
    layout->SetDefaultSizing({2, 2, 1.0f, 1.0f});
    layout->SetDefaultAlignment({2, 2});
    SetLayout(layout);

    mLabel = new GUILabel();
    mLabel->mName = "label";
    mLabel->SetFlag(17, false);
    mLabel->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    mLabel->mForegroundColor = mForegroundColor;
    mLabel->SetTextAlignment({2, 2});
    AddView(mLabel);
    // The child list holds its own reference, so the one from new is given up here; mLabel stays a
    // plain pointer, valid while the label is a child.
    mLabel->Release();
}

void GUIButton::SetSelected(bool selected)
{
    if (selected != mSelected)
        ChangeSelection(selected);
}

void GUIButton::ChangeSelection(bool selected)
{
    mSelected = selected;
    // A selected button never shows the hover colour.
    SetFlag(FLAG_HOVER_FILL, !selected);
    UpdateColors();
}

void GUIButton::UpdateColors()
{
    // The background is derived from the state, so a colour written straight to mBackgroundColor
    // is lost at the next call. mForegroundColor doubles as the off colour and is not changed
    // here.
    mBackgroundColor = mSelected ? mBackgroundColorOn : mBackgroundColorOff;
    const ColorRGBA& foreground = mSelected ? mForegroundColorOn : mForegroundColor;
    for (GUIView* child : GetChildren())
        child->mForegroundColor = foreground;
}

void GUIButton::SetBackgroundColorOff(const ColorRGBA& color)
{
    mBackgroundColorOff = color;
    UpdateColors();
}

void GUIButton::SetBackgroundColorOn(const ColorRGBA& color)
{
    mBackgroundColorOn = color;
    UpdateColors();
}

void GUIButton::SetForegroundColorOff(const ColorRGBA& color)
{
    mForegroundColor = color;
    UpdateColors();
}

void GUIButton::SetForegroundColorOn(const ColorRGBA& color)
{
    mForegroundColorOn = color;
    UpdateColors();
}

bool GUIButton::IsInside(float x, float y) const
{
    const glm::vec2 p = ConvertFromWindow({x, y});
    const Rectangle<float>& frame = GetFrame();
    return p.x >= frame.x && p.x <= frame.x + frame.width && p.y >= frame.y && p.y <= frame.y + frame.height;
}

void GUIButton::OnPointerDown(int32_t, float, float, int32_t)
{
    // The root delivers a press only to the view it hit: no inside test.
    if (!mManualState && !mSelected)
        ChangeSelection(true);
    // A handler may drop the last reference (a panel rebuilt from its own click): the event finishes first.
    Retain();
    // Takes over the reference added by Retain and gives it back when the scope ends, after Notify
    // has returned.
    const RefOwner<const GUIView> keepAlive(this);
    mActionEvent.Notify(this, true);
}

void GUIButton::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    if (mManualState)
        return;
    const bool inside = IsInside(x, y);
    // Sliding off the button drops the on colours and sliding back restores them; neither fires
    // the event.
    if (inside != mSelected)
        ChangeSelection(inside);
}

void GUIButton::OnPointerUp(int32_t, float x, float y, int32_t)
{
    // Tested before anything runs: a handler may move or remove the button.
    const bool inside = IsInside(x, y);
    // Reset before the event, so a handler that calls SetSelected has the last word on the look.
    if (!mManualState && mSelected)
        ChangeSelection(false);
    if (inside) {
        Retain();
        const RefOwner<const GUIView> keepAlive(this);
        // A release outside fires nothing, and neither does a cancel, so a listener must not
        // expect a false after each true.
        mActionEvent.Notify(this, false);
    }
}

void GUIButton::OnPointerCancel(int32_t, float, float, int32_t)
{
    if (!mManualState && mSelected)
        ChangeSelection(false);
}

} // namespace v
