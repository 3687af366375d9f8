/*
 * Draws one of 36 small symbols with plain 2D shapes worked out anew at every draw. DrawContent
 * checks the type, shrinks the frame by the insets through GetInnerRect, fades the colour when the
 * view is disabled and switches to the symbol's shapes; the speaker types share DrawSpeaker. Sizes
 * are fractions of the inner rectangle, often of its shorter side, so a symbol scales with its
 * view, and y grows downwards. Nothing is kept between draws: even the spinner takes its position
 * from the clock.
 */
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include "v/core/files/v_Util.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUITheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace v {

namespace {

constexpr int32_t kAutoSegments = 0;
constexpr int32_t kWhole = 0;
// Line styles of DrawLine: 1 feathered ends, 2 round caps.
constexpr int32_t kLineFeathered = 1;
constexpr int32_t kLineRound = 2;

} // namespace

GUIStandardIcon::GUIStandardIcon(int32_t type) : mType(type)
{
    mForegroundColor = GUITheme::Get().GetColor("icon.color");
    mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
}

Rectangle<float> GUIStandardIcon::GetInnerRect() const
{
    // Index 2 is the left inset and 0 the top one. With a frame 40 wide, left and right insets of
    // 4 and a scale of 1.5, x moves by 6 and the width becomes 40 - 12 = 28.
    const Rectangle<float>& frame = GetFrame();
    const float s = GetScale();
    return {frame.x + mInsets[2] * s, frame.y + mInsets[0] * s, frame.width - (mInsets[2] + mInsets[3]) * s,
            frame.height - (mInsets[0] + mInsets[1]) * s};
}

// waves must be 0 to 3, as it indexes kWaveRadii; 0 skips the loop and leaves the bare body. With
// waves = 2 and w = 40 the arcs have radius 10, then 4.
void GUIStandardIcon::DrawSpeaker(Graphics2D& g, int32_t waves, const ColorRGBA& c) const
{
    const auto [x, y, w, h] = GetInnerRect();
    const float cx = x + 0.5f * w;
    const float cy = y + 0.5f * h;
    // Outermost wave first; the radii follow the width.
    static constexpr float kWaveRadii[3] = {0.1f, 0.25f, 0.4f};
    for (int32_t i = waves - 1; i >= 0; --i)
        g.DrawArc({cx, cy}, c, true, kWaveRadii[i] * w, 1.0f, 300.0f, 120.0f);
    g.FillRect({x + 0.05f * w, y + 0.33f * h, 0.33f * w, 0.33f * h}, c);
    g.FillTriangle({x + 0.1f * w, cy}, {x + 0.45f * w, y + 0.16f * h}, {x + 0.45f * w, y + h - 0.16f * h}, c);
}

void GUIStandardIcon::DrawContent(Graphics2D& g)
{
    // The switch has a case for each number in this range, so a new type past RUNE needs this
    // bound moved as well as its own case.
    if (mType < SQUARE_OUTLINE || mType > RUNE)
        return;
    const Rectangle<float>& frame = GetFrame();
    const Rectangle<float> r = GetInnerRect();
    const auto [x, y, w, h] = r;
    const float f = std::min(w, h);
    const float cx = x + 0.5f * w;
    const float cy = y + 0.5f * h;
    // A copy, since halving the member's alpha would fade the icon further at every draw.
    ColorRGBA c = mForegroundColor;
    if (!IsEnabled())
        c.a *= 0.5f;

    switch (mType) {
    case SQUARE_OUTLINE:
        g.DrawRect(r, c, 0.1f * f);
        break;
    case SQUARE:
        g.FillRect(r, c);
        break;
    case RING:
        g.DrawCircle({cx, cy}, c, kAutoSegments, kWhole, 0.5f * f, 0.1f * f);
        break;
    case DISC:
        g.FillCircle({cx, cy}, c, kAutoSegments, kWhole, 0.5f * f);
        break;
    case PLUS:
        g.FillRect({x, cy - 0.05f * f, w, 0.1f * f}, c);
        g.FillRect({cx - 0.05f * f, y, 0.1f * f, h}, c);
        break;
    case MINUS:
        g.FillRect({x, cy - 0.05f * f, w, 0.1f * f}, c);
        break;
    case CROSS:
        g.DrawLine({x, y}, {x + w, y + h}, c, kLineFeathered, 0.1f * f);
        g.DrawLine({x, y + h}, {x + w, y}, c, kLineFeathered, 0.1f * f);
        break;
    case TICK:
        g.DrawLineJoint({x, cy}, {cx, y + h}, {x + w, y}, c, Graphics2D::CAP_FEATHERED, 0.1f * f,
                        Graphics2D::CAP_FEATHERED, Graphics2D::JOIN_MITER);
        break;
    case TRIANGLE_UP:
        g.FillTriangle({x, y + h}, {cx, y}, {x + w, y + h}, c);
        break;
    case TRIANGLE_DOWN:
        g.FillTriangle({x, y}, {x + w, y}, {cx, y + h}, c);
        break;
    case TRIANGLE_LEFT:
        g.FillTriangle({x, cy}, {x + w, y}, {x + w, y + h}, c);
        break;
    case TRIANGLE_RIGHT:
        g.FillTriangle({x, y}, {x + w, cy}, {x, y + h}, c);
        break;
    case PLUS_BOX:
    case MINUS_BOX: {
        // The sign stays 2 * b clear of the edges, twice the outline's thickness. In a 100 by 100
        // rectangle b is 11 and the bar runs from 22 to 78; the plus adds the same bar upright.
        const float b = 0.11f * f;
        g.DrawRect(r, c, b);
        g.FillRect({x + 2.0f * b, cy - 0.5f * b, w - 4.0f * b, b}, c);
        if (mType == PLUS_BOX)
            g.FillRect({cx - 0.5f * b, y + 2.0f * b, b, h - 4.0f * b}, c);
        break;
    }
    case CIRCULAR_ARROWS: {
        const float rr = 0.3f * f;
        const float t = 0.1f * f;
        const float e = 0.05f * f;
        g.DrawArc({cx, cy}, c, true, rr, e, 220.0f, 130.0f);
        g.DrawArc({cx, cy}, c, true, rr, e, 40.0f, 140.0f);
        // Each head is 2 * t wide and 2 * e high. At f = 100 the right one has its base from cx +
        // 17.5 to cx + 37.5 and its tip below at cx + 27.5; the left one is the same head turned
        // half round the centre.
        g.FillTriangle({cx + rr - 0.25f * t, cy + e}, {cx + rr - 1.25f * t, cy - e}, {cx + rr + 0.75f * t, cy - e}, c);
        g.FillTriangle({cx - rr + 0.25f * t, cy - e}, {cx - rr - 0.75f * t, cy + e}, {cx - rr + 1.25f * t, cy + e}, c);
        break;
    }
    case SPEAKER:
        DrawSpeaker(g, 0, c);
        break;
    case SPEAKER_ONE_WAVE:
        DrawSpeaker(g, 1, c);
        break;
    case SPEAKER_TWO_WAVES:
        DrawSpeaker(g, 2, c);
        break;
    case SPEAKER_THREE_WAVES:
        DrawSpeaker(g, 3, c);
        break;
    case WARNING: {
        const float t = 0.1f * f;
        // An open stroke: the last point stops one unit to the right of the first, and the round
        // caps meet in that corner. The bottom edge lies t above the rectangle's own.
        const std::array<Point2f, 4> outline{{{x, y + h - t}, {cx, y}, {x + w, y + h - t}, {x + 1.0f, y + h - t}}};
        g.DrawPolyline(outline, c, Graphics2D::CAP_ROUND, Graphics2D::JOIN_ROUND, t);
        g.DrawLine({cx, y + 3.5f * t}, {cx, y + 3.5f * t + 0.23f * h}, c, kLineRound, 0.5f * t);
        g.FillCircle({cx, y + 4.8f * t + 0.25f * h}, c, kAutoSegments, kWhole, 0.33f * t);
        break;
    }
    case DOCUMENT: {
        const float x1 = x + 0.15f * w;
        const float w1 = 0.7f * w;
        const float y1 = y + 0.05f * h;
        const float h1 = 0.9f * h;
        const float m = x1 + 0.5f * w1;
        const float k = y1 + 0.33f * h1;
        // One unbroken stroke: from the top middle round the left, bottom and right sides up to k,
        // along the diagonal that cuts the top right corner, then down and across for the fold. In
        // a 100 by 100 rectangle the fold's inner corner is at (50, 34.7).
        const std::array<Point2f, 8> points{
            {{m, y1}, {x1, y1}, {x1, y1 + h1}, {x1 + w1, y1 + h1}, {x1 + w1, k}, {m, y1}, {m, k}, {x1 + w1, k}}};
        g.DrawPolyline(points, c, Graphics2D::CAP_BUTT, Graphics2D::JOIN_BEVEL, 0.04f * f);
        break;
    }
    case FOLDER: {
        const float x1 = x + 0.05f * w;
        const float w1 = 0.9f * w;
        const float top = y + 0.25f * h;
        const float bottom = y + 0.75f * h;
        const float tab = top - 0.1875f * h + 0.04f * f;
        // The stroke goes round the body, climbs into the tab and comes down the left side to its
        // first point. The last point then carries it along the body's top edge under the tab. At
        // 100 by 100, top is 25 and tab is 25 - 18.75 + 4 = 10.25.
        const std::array<Point2f, 9> points{{{x1, top},
                                             {x1, bottom},
                                             {x1 + w1, bottom},
                                             {x1 + w1, top},
                                             {x1 + 0.4f * w1, top},
                                             {x1 + 0.2f * w1, tab},
                                             {x1, tab},
                                             {x1, top},
                                             {x1 + 0.4f * w1, top}}};
        g.DrawPolyline(points, c, Graphics2D::CAP_BUTT, Graphics2D::JOIN_BEVEL, 0.04f * f);
        break;
    }
    case SPINNER: {
        // One turn every 0.8 s; the brightest, largest dot travels clockwise with a fading trail.
        const double phase = GetElapsedMilliseconds() * 0.00125;
        for (int32_t i = 0; i < 8; ++i) {
            const double angle = std::numbers::pi / 4.0 * i;
            const double q = phase - i / 8.0;
            // The floor keeps the fraction in [0, 1) for negative q too. At phase 0, dot 0 has k =
            // 1, dot 7 just behind it 0.875 and dot 1 just ahead 0.125. The cast comes after the
            // fraction is taken, so a large clock value costs no precision.
            const float k = static_cast<float>(1.0 - (q - std::floor(q)));
            const float v = std::clamp(k + 0.25f, 0.5f, 1.0f);
            ColorRGBA dot = c;
            dot.a *= k;
            const Point2f centre{cx + 0.35f * h * static_cast<float>(std::cos(angle)),
                                 cy + 0.35f * h * static_cast<float>(std::sin(angle))};
            g.FillCircle(centre, dot, kAutoSegments, kWhole, 0.075f * h * v);
        }
        break;
    }
    case PADLOCK: {
        const float a = 0.231f * w;
        g.FillRoundedRect({x + 0.15f * w, cy, 0.7f * w, 0.5f * h}, c, 1.0f);
        g.DrawArc({cx, cy - 0.25f * h}, c, true, a, 0.04f * f, 180.0f, 180.0f);
        g.DrawLine({cx - a + 0.25f, cy - 0.25f * h}, {cx - a + 0.25f, cy}, c, 0, 0.02f * f);
        g.DrawLine({cx + a - 0.25f, cy - 0.25f * h}, {cx + a - 0.25f, cy}, c, 0, 0.02f * f);
        break;
    }
    case ARROW_HEAD_LEFT:
    case ARROW_HEAD_RIGHT: {
        // Round arrows rather than bare heads: the 270 degree arc leaves a quarter open, and the
        // head beside the gap points down. The two types mirror each other about cx.
        const float rr = 0.3f * f;
        const float t = 0.1f * f;
        const float e = 0.05f * f;
        if (mType == ARROW_HEAD_LEFT) {
            g.DrawArc({cx, cy}, c, true, rr, e, 180.0f, 270.0f);
            g.FillTriangle({cx - rr + 0.25f * t, cy + e}, {cx - rr - 0.75f * t, cy - e},
                           {cx - rr + 1.25f * t, cy - e}, c);
        } else {
            g.DrawArc({cx, cy}, c, true, rr, e, 90.0f, 270.0f);
            g.FillTriangle({cx + rr - 0.25f * t, cy + e}, {cx + rr - 1.25f * t, cy - e},
                           {cx + rr + 0.75f * t, cy - e}, c);
        }
        break;
    }
    case MAGNIFIER:
        g.DrawCircle({x + 0.33f * w, y + 0.33f * h}, c, kAutoSegments, kWhole, 0.33f * f, 0.1f * f);
        g.DrawLine({x + 0.6f * w, y + 0.6f * h}, {x + 0.9f * w, y + 0.9f * h}, c, kLineRound, 0.1f * f);
        break;
    case EYE:
        g.FillCircle({cx, cy}, c, kAutoSegments, kWhole, 0.165f * f);
        // Across the whole frame width: the insets do not narrow the eye.
        g.DrawEllipse({frame.x, cy - 0.33f * f, frame.width, 0.66f * f}, c, kAutoSegments, kWhole, 0.05f * f);
        break;
    case BARS:
    case BARS_LEFT:
    case BARS_RIGHT: {
        // Five equal bands: bar, gap, bar, gap, bar. With w = 30 the shortened bars are 20 and 10
        // long, and BARS_RIGHT starts them at x + 10 and x + 20 so that they end at x + 30.
        const float bar = h / 5.0f;
        const float middle = mType == BARS ? w : 2.0f * w / 3.0f;
        const float last = mType == BARS ? w : w / 3.0f;
        const float middleX = mType == BARS_RIGHT ? x + w / 3.0f : x;
        const float lastX = mType == BARS_RIGHT ? x + 2.0f * w / 3.0f : x;
        g.FillRect({x, y, w, bar}, c);
        g.FillRect({middleX, y + 2.0f * h / 5.0f, middle, bar}, c);
        g.FillRect({lastX, y + 4.0f * h / 5.0f, last, bar}, c);
        break;
    }
    case CHEVRON_DOWN:
    case CHEVRON_UP: {
        // The sign of d alone picks the direction: a positive d puts the middle point below the
        // two ends.
        const float d = mType == CHEVRON_DOWN ? 0.2f * h : -0.2f * h;
        const std::array<Point2f, 3> points{{{x, cy - d}, {cx, cy + d}, {x + w, cy - d}}};
        g.DrawPolyline(points, c, Graphics2D::CAP_ROUND, Graphics2D::JOIN_ROUND, 0.04f * f);
        break;
    }
    case CHEVRON_LEFT:
    case CHEVRON_RIGHT: {
        const float d = mType == CHEVRON_LEFT ? 0.2f * h : -0.2f * h;
        const std::array<Point2f, 3> points{{{cx + d, y}, {cx - d, cy}, {cx + d, y + h}}};
        g.DrawPolyline(points, c, Graphics2D::CAP_ROUND, Graphics2D::JOIN_ROUND, 0.04f * f);
        break;
    }
    case RUNE: {
        // Horizontal offsets use the height, so a wide frame does not stretch the figure: at h =
        // 100 the slanted lines reach 30 to each side.
        const std::array<Point2f, 6> points{{{cx - 0.3f * h, cy + 0.25f * h},
                                             {cx + 0.3f * h, cy - 0.25f * h},
                                             {cx, y},
                                             {cx, y + h},
                                             {cx + 0.3f * h, cy + 0.25f * h},
                                             {cx - 0.3f * h, cy - 0.25f * h}}};
        g.DrawPolyline(points, c, Graphics2D::CAP_FEATHERED, Graphics2D::JOIN_MITER, 0.04f * f);
        break;
    }
    default:
        break;
    }
}

} // namespace v
