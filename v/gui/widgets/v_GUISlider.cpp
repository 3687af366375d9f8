/*
 * Turns a pointer's position into a fraction of the frame's width and draws that fraction as a bar
 * or a square handle. Pointer input enters through HandlePointers, which writes mValue, refreshes
 * the label and notifies; SetValue does the first two without the event, so a handler can write a
 * value back without starting a loop. GetValueRect works relative to the frame's origin, and
 * DrawContent moves the drawing origin there before using it. Insets are stored already scaled, so
 * a change of scale has to convert them.
 */
#include "v/gui/widgets/v_GUISlider.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUILabel.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cmath>

namespace v {

namespace {

float ClampUnit(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

const ColorRGBA kGlossTop{1.0f, 1.0f, 1.0f, 0.05f};
const ColorRGBA kGlossBottom{1.0f, 1.0f, 1.0f, 0.0f};

} // namespace

GUISlider::GUISlider()
{
    mForegroundColor = GUITheme::Get().GetColor("slider.value");
    mBackgroundColor = GUITheme::Get().GetColor("slider.background");
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_SHADE_INVERTED, true);
    auto* layout = new GUILayoutStack();
    layout->SetDefaultSizing({GUISizingMode::STRETCH, GUISizingMode::STRETCH, 1.0f, 1.0f});
    SetLayout(layout);
}

GUISlider::~GUISlider() = default;

void GUISlider::SetValue(float value)
{
    mValue = ClampUnit(value);
    UpdateValueLabel();
}

void GUISlider::SetInsets(const float (&insets)[4])
{
    // Stored scaled and rounded to whole units: an inset of 1 at scale 1.5 becomes 2.
    for (int i = 0; i < 4; ++i)
        mInsets[i] = std::round(insets[i] * GetScale());
}

void GUISlider::UpdateValueLabel()
{
    if (mValueLabel)
        mValueLabel->SetText(Poco::NumberFormatter::format(static_cast<double>(mValue), 2));
}

void GUISlider::SetShowValue(bool show)
{
    // Asking for the state the slider is already in does nothing, so there is at most one label.
    if (show && !mValueLabel) {
        auto* label = new GUILabel();
        label->SetFlag(17, false);
        label->SetShadow(true, {0.0f, 0.0f, 0.0f, 0.5f});
        label->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
        label->SetFontSize(Graphics2DResources::sDefaultFontSize - 1);
        label->SetTextAlignment({2, 2});
        mValueLabel = label;
        UpdateValueLabel();
        AddView(label);
        label->Release();
    } else if (!show && mValueLabel) {
        GUILabel* label = mValueLabel;
        // Cleared before the removal, so UpdateValueLabel cannot reach a label that is leaving.
        mValueLabel = nullptr;
        RemoveView(label);
    }
}

void GUISlider::HandlePointers(const std::vector<Pointer>& pointers)
{
    if (pointers.empty())
        return;
    const Pointer& p = pointers.front();
    // Set before the type check, so a first pointer of any other type also ends the pressed state.
    mPressed = p.type == Pointer::DOWN || p.type == Pointer::DRAG;
    if (p.type != Pointer::DOWN && p.type != Pointer::DRAG && p.type != Pointer::UP)
        return;
    const float width = GetWidth();
    // The offset inside the frame: 50 units into a 200-unit frame gives 0.25, and a drag past
    // either edge clamps to 0 or 1.
    const float x = ConvertFromWindow({p.x, p.y}).x - GetX();
    // A frame without width has no fraction to take: the value stays.
    if (width > 0.0f)
        mValue = ClampUnit(x / width);
    UpdateValueLabel();
    // A handler may drop the last reference (a panel rebuilt from its own change): the event finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mChangeEvent.Notify(this, VoidEventArg());
}

Rectangle<float> GUISlider::GetValueRect() const
{
    const float w = GetWidth();
    const float h = GetHeight();
    const float t = mInsets[TOP], b = mInsets[BOTTOM], l = mInsets[LEFT], r = mInsets[RIGHT];
    // With width 100, insets of 1 and value 0.5 the bar starts at 1 and is 48 long. Near value 0
    // the insets exceed the filled part, and the max keeps the width from going negative.
    if (!mShowHandle)
        return {l, t, std::max(w * mValue - l - r, 0.0f), h - t - b};
    // The handle is the largest square that fits inside the insets. A 100 by 20 frame with insets
    // of 1 gives a side of 18 and 80 units of travel, so value 0.5 puts it at 41.
    const float s = std::min(w - l - r, h - t - b);
    return {l + (w - l - r - s) * mValue, t, s, s};
}

void GUISlider::DrawContent(Graphics2D& g)
{
    const float w = GetWidth();
    const float h = GetHeight();
    g.PushTranslation();
    g.Translate({GetX(), GetY()});
    const Rectangle<float> shape = GetValueRect();
    ColorRGBA color = mForegroundColor;
    if (!IsEnabled())
        color.a *= 0.5f;
    if (GetFlag(FLAG_ROUNDED))
        g.FillRoundedRect(shape, color, 3.0f);
    else
        g.FillRect(shape, color);
    g.FillRectGradient(shape, kGlossTop, kGlossTop, kGlossBottom, kGlossBottom);
    // A step that is not positive would never end the tick loop.
    if (mShowTicks && mTickStep > 0.0f && w > 0.0f) {
        const float l = mInsets[LEFT], r = mInsets[RIGHT], b = mInsets[BOTTOM];
        const float limit = 1.0f - (l + r) / w;
        const float tickWidth = std::max(GetScale(), 1.0f);
        for (int k = 1;; ++k) {
            // Worked out from k instead of summed, so rounding errors do not pile up along the
            // row. With width 100, insets of 1 and a step of 0.125 the limit is 0.98: tick 7 lies
            // at 0.865 and is drawn, tick 8 at 0.99 ends the loop.
            const float e = static_cast<float>(k) * mTickStep - l / w;
            if (!(e < limit))
                break;
            const float height = (k % 2 == 1 ? 0.2f : 0.4f) * h;
            // Ticks past the value take the bar's colour and ticks up to it take the background's,
            // so they contrast with what lies beneath.
            ColorRGBA tick = static_cast<float>(k) * mTickStep > mValue ? mForegroundColor : mBackgroundColor;
            tick.a *= 0.5f;
            g.FillRect({w * e, h - b - height, tickWidth, height}, tick);
        }
    }
    g.PopTranslation();
}

void GUISlider::SetScale(float scale)
{
    // Read before the base call replaces it, since the insets change by the ratio of new to old: 2
    // at scale 1 becomes 3 at scale 1.5. A scale that is not positive and finite leaves them
    // alone.
    const float current = GetScale();
    if (std::isfinite(scale) && scale > 0.0f && scale != current)
        for (float& inset : mInsets)
            inset = std::round(inset * scale / current);
    GUIView::SetScale(scale);
}

} // namespace v
