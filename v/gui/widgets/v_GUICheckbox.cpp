/*
 * Draws a check box with an optional caption and flips it when the pointer is released inside the
 * frame. SetChecked keeps mChecked and the visibility of the tick icon in step, so the state
 * should be changed through it. Width fitting is deferred: SetFitWidth and SetScale just mark the
 * width as stale, and Draw measures the caption, because text can be measured only with the
 * graphics object at hand.
 */
#include "v/gui/widgets/v_GUICheckbox.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <algorithm>

namespace v {

namespace {

constexpr float kCornerRadius = 3.0f;
const ColorRGBA kShadeLight{1.0f, 1.0f, 1.0f, 0.05f};
const ColorRGBA kShadeClear{0.0f, 0.0f, 0.0f, 0.0f};

// Truncates toward zero; NaN gives 0 and values beyond the int range are clamped first.
int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    // The limit lies below 2147483647 because converting a float outside the int range is
    // undefined behaviour.
    return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

} // namespace

GUICheckbox::GUICheckbox(bool checked)
    : mFontSize(Graphics2DResources::sDefaultFontSize), mFont(Graphics2DResources::sDefaultFontId)
{
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    mBackgroundColor = GUITheme::Get().GetColor("button.background.off");

    mIcon = new GUIStandardIcon(8);
    mIcon->mName = "icon";
    mIcon->SetVisible(mChecked);
    AddView(mIcon);
    mIcon->Release();
    PlaceIcon();
    // Comes last because SetChecked needs mIcon to exist.
    SetChecked(checked);
}

void GUICheckbox::SetChecked(bool checked)
{
    mChecked = checked;
    mIcon->SetVisible(checked);
}

void GUICheckbox::PlaceIcon()
{
    const float h = GetHeight();
    // The tick is inset by 30 percent of the height on each side: a height of 20 gives an inset of
    // 6 and a tick of 8 by 8. Below a height of about 3.3 the inset is held at 1.
    const float inset = std::max(0.3f * h, 1.0f);
    mIcon->SetFrame({inset, inset, h - 2.0f * inset, h - 2.0f * inset});
}

void GUICheckbox::SetFitWidth(bool fit)
{
    mFitWidth = fit;
    // Turning the fit off also drops a pending measurement and keeps the present width. Assigning
    // mText does not set this mark, so call SetFitWidth(true) again after changing the caption.
    mFitDirty = fit;
}

void GUICheckbox::OnLayout()
{
    PlaceIcon();
}

void GUICheckbox::OnPointerUp(int32_t, float x, float y, int32_t)
{
    const glm::vec2 p = ConvertFromWindow({x, y});
    const Rectangle<float>& frame = GetFrame();
    if (p.x < frame.x || p.x > frame.x + frame.width || p.y < frame.y || p.y > frame.y + frame.height)
        return;
    if (!mManualState)
        SetChecked(!mChecked);
    // A handler may drop the last reference (a panel rebuilt from its own click): the event finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    // Sent after the toggle, so a handler reads the new state from mChecked; in manual state it
    // reads the unchanged one.
    mActionEvent.Notify(this, VoidEventArg());
}

void GUICheckbox::Draw(Graphics2D& g)
{
    if (!IsVisible())
        return;
    if (!GetLayout()->IsValid())
        GetLayout()->Layout(this);
    const Rectangle<float>& frame = GetFrame();
    const bool rounded = GetFlag(FLAG_ROUNDED);

    ColorRGBA box = mBackgroundColor;
    // Hover wins over the disabled look: the half alpha applies only when the hover colour is not
    // used.
    if (GUI::GetHoveredView() == this && GetFlag(FLAG_HOVER_FILL))
        box = mHoverColor;
    else if (!IsEnabled())
        box.a *= 0.5f;
    // The box is the square at the left edge, filled even when transparent.
    const Rectangle<float> square{frame.x, frame.y, frame.height, frame.height};
    if (rounded)
        g.FillRoundedRect(square, box, kCornerRadius);
    else
        g.FillRect(square, box);
    if (GetFlag(FLAG_SHADE))
        g.FillRectGradient(square, kShadeLight, kShadeLight, kShadeClear, kShadeClear);

    // The caption starts one box width plus a scaled margin from the left edge: height 20 at scale
    // 1 gives 25.
    const float gap = frame.height + 5.0f * GetScale();
    if (mFitDirty) {
        mFitDirty = false;
        SetWidth(gap + (mText.empty() ? 0.0f : g.GetTextWidth(static_cast<float>(mFontSize), mText, mFont)));
    }
    if (!mText.empty()) {
        ColorRGBA text = mForegroundColor;
        if (!IsEnabled())
            text.a *= 0.5f;
        g.DrawTextInRect({frame.x + gap, frame.y, frame.width - gap, frame.height}, static_cast<float>(mFontSize),
                         text, 1, 2, mText, mFont, 0);
    }

    DrawChildren(g);

    // Drawn after the children and over the whole frame, so the highlight covers the tick and the
    // caption too.
    if (GetFlag(FLAG_HIGHLIGHT)) {
        if (rounded)
            g.FillRoundedRect(frame, mHighlightColor, kCornerRadius);
        else
            g.FillRect(frame, mHighlightColor);
    }
    if (GetFlag(FLAG_HIGHLIGHT_OUTLINE)) {
        if (rounded)
            g.DrawRoundedRect(frame, mHighlightOutlineColor, 1.0f, kCornerRadius);
        else
            g.DrawRect(frame, mHighlightOutlineColor, 1.0f);
    }
}

void GUICheckbox::SetScale(float scale)
{
    const float current = GetScale();
    if (scale != current && scale > 0.0f && current > 0.0f) {
        // The size is scaled by the ratio of new to old and then truncated: 13 from scale 1 to 1.5
        // becomes 19, and going back gives 12, not 13.
        mFontSize = TruncateToInt(static_cast<float>(mFontSize) * scale / current);
        mFitDirty = mFitWidth;
    }
    // The base call comes last because the ratio above needs the old scale from GetScale.
    GUIView::SetScale(scale);
}

} // namespace v
