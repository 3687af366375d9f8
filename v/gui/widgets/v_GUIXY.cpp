#include "v/gui/widgets/v_GUIXY.h"

#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUITheme.h"

#include <algorithm>

namespace v {

namespace {

// NaN (a frame without size) gives 0.
float ClampUnit(float value)
{
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

} // namespace

GUIXY::GUIXY()
{
    mForegroundColor = GUITheme::Get().GetColor("slider.value");
    mBackgroundColor = GUITheme::Get().GetColor("slider.background");
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_SHADE_INVERTED, true);
}

GUIXY::~GUIXY() = default;

void GUIXY::OnPointer(int32_t, float x, float y, int32_t)
{
    const glm::vec2 p = ConvertFromWindow({x, y});
    mValueX = ClampUnit((p.x - GetX()) / GetWidth());
    mValueY = ClampUnit((p.y - GetY()) / GetHeight());
    // A handler may drop the last reference (a panel rebuilt from its own change): the event finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mChangeEvent.Notify(this, VoidEventArg());
}

void GUIXY::DrawContent(Graphics2D& g)
{
    const float w = GetWidth();
    const float h = GetHeight();
    ColorRGBA color = mForegroundColor;
    if (!IsEnabled())
        color.a *= 0.5f;
    g.PushTranslation();
    g.Translate({GetX(), GetY()});
    g.FillRect({mValueX * w, 0.0f, 1.0f, h}, color);
    g.FillRect({0.0f, mValueY * h, w, 1.0f}, color);
    g.PopTranslation();
}

} // namespace v
