/*
 * Draws a line of text and, in the derived link class, makes it clickable. The setters store a
 * value and mark the metrics or the width as stale; DrawContent then measures, fits, clips and
 * draws in that order, because measuring needs the Graphics2D it is given. The measured width and
 * height therefore describe the previous text until the next draw. The link reuses this drawing
 * and adds a hit test, the platform opener and a click event.
 */
#include "v/gui/widgets/v_GUILabel.h"

#include "v/app/platform/v_Platform.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUITheme.h"

#include <algorithm>

namespace v {

namespace {

enum Padding { TOP, BOTTOM, LEFT, RIGHT };

// Truncates toward zero; NaN gives 0 and values beyond the int range are clamped first.
int32_t TruncateToInt(float value)
{
    // NaN is the one float value that differs from itself; it must leave here, as std::clamp would
    // hand it on to the cast.
    if (!(value == value))
        return 0;
    // The bound is a round value below 2147483647, which a float cannot hold exactly: it would
    // round up to 2147483648 and overflow the cast. Infinity becomes 2000000000.
    return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}

} // namespace

GUILabel::GUILabel() : GUILabel(std::string()) {}

GUILabel::GUILabel(const std::string& text)
    : GUILabel(text, Graphics2DResources::sDefaultFontSize, {1, 2})
{
}

GUILabel::GUILabel(const std::string& text, int32_t fontSize, const Alignment& alignment)
    : mFontSize(fontSize), mFont(Graphics2DResources::sDefaultFontId), mText(text), mTextAlignment(alignment)
{
    // Both colours are plain fields that an owner may overwrite afterwards, as GUIMenu does for
    // the labels in its rows.
    mForegroundColor = GUITheme::Get().GetColor("label.text");
    mBackgroundColor = GUITheme::Get().GetColor("label.background");
}

void GUILabel::SetText(const std::string& text)
{
    mText = text;
    mMetricsDirty = true;
    mSizeDirty = true;
}

void GUILabel::SetFontSize(int32_t fontSize)
{
    mFontSize = fontSize;
    mMetricsDirty = true;
    mSizeDirty = true;
}

void GUILabel::SetFont(int32_t font)
{
    mFont = font;
    mMetricsDirty = true;
    mSizeDirty = true;
}

void GUILabel::SetPadding(float top, float bottom, float left, float right)
{
    mPadding[TOP] = top;
    mPadding[BOTTOM] = bottom;
    mPadding[LEFT] = left;
    mPadding[RIGHT] = right;
    // Padding adds to the fitted width but not to the size of the text, so the metrics stay valid.
    mSizeDirty = true;
}

void GUILabel::SetFitWidth(bool fit)
{
    mFitWidth = fit;
    mSizeDirty = true;
}

void GUILabel::SetShadow(bool shadow, const ColorRGBA& color)
{
    mShadow = shadow;
    mShadowColor = color;
}

void GUILabel::DrawContent(Graphics2D& g)
{
    // Leaving here keeps both dirty flags set, so measuring and fitting wait until there is
    // something to draw.
    if (mText.empty() || mFontSize == 0)
        return;
    if (mMetricsDirty) {
        mMetricsDirty = false;
        mTextHeight = g.GetFontLineHeight(mFontSize, mFont);
        mTextWidth = g.GetTextWidth(static_cast<float>(mFontSize), mText, mFont);
    }
    // Fitting comes after measuring, whose width it uses, and before GetFrame below, so that the
    // text is placed in the new width.
    if (mFitWidth && mSizeDirty) {
        mSizeDirty = false;
        SetWidth(mPadding[LEFT] + mTextWidth + mPadding[RIGHT]);
    }
    const Rectangle<float>& frame = GetFrame();
    const Rectangle<float> rect{frame.x + mPadding[LEFT], frame.y + mPadding[TOP],
                                frame.width - mPadding[LEFT] - mPadding[RIGHT],
                                frame.height - mPadding[TOP] - mPadding[BOTTOM]};
    // Padding may use up the whole frame. The negated tests also reject a NaN size.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
        return;
    bool clip = false;
    if (mClip) {
        // Vertical text swaps the axes: a text 80 wide and 14 high in a rectangle of 100 by 20
        // fits in direction 0, but in direction 1 its 80 exceed the height of 20 and it is
        // clipped.
        if (mDirection == 0 || mDirection == 2)
            clip = mTextWidth > rect.width || mTextHeight > rect.height;
        else if (mDirection == 1 || mDirection == 3)
            clip = mTextWidth > rect.height || mTextHeight > rect.width;
    }
    if (clip)
        g.PushClipRectLocal({TruncateToInt(rect.x), TruncateToInt(rect.y), TruncateToInt(rect.width),
                             TruncateToInt(rect.height)});
    ColorRGBA color = mForegroundColor;
    if (!IsEnabled())
        color.a *= 0.5f;
    const float size = static_cast<float>(mFontSize);
    if (mShadow) {
        const float s = std::min(GetScale(), 1.0f);
        g.DrawTextInRectWithShadow(rect, size, color, mTextAlignment.h, mTextAlignment.v, mText, mFont, mDirection,
                                   {s, s}, mShadowColor);
    } else {
        g.DrawTextInRect(rect, size, color, mTextAlignment.h, mTextAlignment.v, mText, mFont, mDirection);
    }
    // Uses the same flag as the push, so the clip stack is balanced on leaving.
    if (clip)
        g.PopClipRect();
}

void GUILabel::SetScale(float scale)
{
    const float current = GetScale();
    if (scale != current && scale > 0.0f && current > 0.0f) {
        // Padding and font size are stored already scaled, so they change by the ratio of new to
        // old. From 1 to 1.5, a padding of 2 becomes 3 and a font size of 13 becomes 19.
        const float ratio = scale / current;
        for (float& padding : mPadding)
            padding *= ratio;
        mFontSize = TruncateToInt(static_cast<float>(mFontSize) * ratio);
        mMetricsDirty = true;
        mSizeDirty = true;
    }
    GUIView::SetScale(scale);
}

GUIHyperlink::GUIHyperlink() : GUIHyperlink(std::string(), Graphics2DResources::sDefaultFontSize, {1, 2}) {}

GUIHyperlink::GUIHyperlink(const std::string& text, int32_t fontSize, const Alignment& alignment)
    : GUILabel(text, fontSize, alignment), mURL(text)
{
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    // The background stays as it is under the pointer; the cursor shows the link instead.
    SetFlag(FLAG_HOVER_FILL, false);
    // The frame is also the click area, so fitting it to the text keeps a release beside the words
    // from counting.
    SetFitWidth(true);
}

void GUIHyperlink::OnPointerUp(int32_t, float x, float y, int32_t)
{
    // The frame and the converted point must share one coordinate space for the test below; a
    // release on the edge itself counts as inside.
    const glm::vec2 p = ConvertFromWindow({x, y});
    const Rectangle<float>& frame = GetFrame();
    if (p.x < frame.x || p.x > frame.x + frame.width || p.y < frame.y || p.y > frame.y + frame.height)
        return;
    // The opener runs with an argument vector, never through a shell.
    if (!mURL.empty())
        Platform::OpenURL(mURL);
    // A handler may drop the last reference (a panel rebuilt from its own click): the event finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mClickEvent.Notify(this, VoidEventArg());
}

void GUIHyperlink::OnPointerEnter()
{
    // The cursor pushed here is taken off again by OnPointerExit, so the two calls have to come in
    // pairs.
    if (Display* display = Display::GetCurrentDisplay())
        display->PushCursor(CURSOR_HAND);
}

void GUIHyperlink::OnPointerExit()
{
    if (Display* display = Display::GetCurrentDisplay())
        display->PopCursor();
}

} // namespace v
