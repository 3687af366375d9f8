#include "v/gui/widgets/v_GUIScrollbar.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUITheme.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

enum Inset { TOP, BOTTOM, LEFT, RIGHT };

// NaN is refused as 0, like a value below the range.
float ClampFraction(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

} // namespace

GUIScrollbar::GUIScrollbar()
    : mCursorColorOn(GUITheme::Get().GetColor("scrollbar.cursor.on")),
      mCursorColorOff(GUITheme::Get().GetColor("scrollbar.cursor.off"))
{
    SetFlag(FLAG_FOCUSABLE, false);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    mBackgroundColor = GUITheme::Get().GetColor("scrollbar.background");
}

void GUIScrollbar::SetValue(float value)
{
    mValue = ClampFraction(value);
}

void GUIScrollbar::SetPageSize(float pageSize)
{
    mPageSize = ClampFraction(pageSize);
}

float GUIScrollbar::GetTrackLength() const
{
    return IsVertical() ? GetHeight() - mInsets[TOP] - mInsets[BOTTOM] : GetWidth() - mInsets[LEFT] - mInsets[RIGHT];
}

Rectangle<float> GUIScrollbar::GetCursorRect() const
{
    const bool vertical = IsVertical();
    const float length = GetTrackLength();
    const float cross = vertical ? GetWidth() - mInsets[LEFT] - mInsets[RIGHT]
                                 : GetHeight() - mInsets[TOP] - mInsets[BOTTOM];
    const float c = std::floor(mPageSize * length);
    const float start = vertical ? mInsets[TOP] : mInsets[LEFT];
    const float end = vertical ? GetHeight() : GetWidth();
    const float endInset = vertical ? mInsets[BOTTOM] : mInsets[RIGHT];
    // The lower bound first, then the upper one.
    const float p = std::floor(std::min(end - c - endInset, std::max(start, (length - c) * mValue + start)));
    if (vertical)
        return {mInsets[LEFT], p, cross, c};
    return {p, mInsets[TOP], c, cross};
}

glm::vec2 GUIScrollbar::ToBar(float x, float y) const
{
    return ConvertFromWindow({x, y}) - glm::vec2(GetX(), GetY());
}

void GUIScrollbar::OnPointerDown(int32_t, float x, float y, int32_t)
{
    mGrab = ToBar(x, y);
    mGrabValue = mValue;
    mPressed = true;
}

void GUIScrollbar::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    const glm::vec2 point = ToBar(x, y);
    const float length = GetTrackLength();
    const float travel = IsVertical() ? point.y - mGrab.y : point.x - mGrab.x;
    const float room = length - mPageSize * length;
    // With no room to move (page size 1, or no track) the value stays where the press found it
    // instead of becoming NaN or infinite.
    const float u = room > 0.0f ? mGrabValue + travel / room : mGrabValue;
    mValue = u < 0.0f ? 0.0f : std::min(1.0f, u);
    // A handler may drop the last reference (a panel rebuilt from its own click): the event finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mChangeEvent.Notify(this, VoidEventArg());
}

void GUIScrollbar::OnPointerUp(int32_t, float, float, int32_t)
{
    mPressed = false;
}

void GUIScrollbar::DrawContent(Graphics2D& g)
{
    g.PushTranslation();
    g.Translate({GetX(), GetY()});
    g.FillRect(GetCursorRect(), mPressed ? mCursorColorOn : mCursorColorOff);
    g.PopTranslation();
}

} // namespace v
