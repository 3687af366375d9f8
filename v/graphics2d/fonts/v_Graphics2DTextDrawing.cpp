// The text operations of the 2D drawing context: measuring goes to its text engine, drawing copies
// the engine's glyph quads into the batch.
#include "v/graphics2d/fonts/v_Graphics2DText.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include "v/gpu/buffers/v_Buffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace v {

// Creates the text engine on first use, so mResources must be set by then, as it is dereferenced
// here. The other methods reach the engine through this call, because it is also what brings the
// engine's scale up to date.
Graphics2DText& Graphics2D::Text()
{
    if (!mText)
        mText = std::make_unique<Graphics2DText>(*mResources);
    // The scale is a public member: follow it at every call.
    if (mText->GetScale() != mScale)
        mText->SetScale(mScale);
    return *mText;
}

const Graphics2DFont::Glyph* Graphics2D::FindGlyph(Graphics2DFont* font, int32_t pixelSize, uint32_t codePoint)
{
    return Text().FindGlyph(font, pixelSize, codePoint);
}

bool Graphics2D::HasGlyph(uint32_t codePoint, int32_t fontId, bool searchFallbacks)
{
    return Text().HasGlyph(codePoint, fontId, searchFallbacks);
}

// Asks the font itself, without the text engine, which lets it stay const. An unknown font counts
// as not monospaced.
bool Graphics2D::IsFontMonospaced(int32_t fontId) const
{
    const Graphics2DFont* font = mResources ? mResources->GetFont(fontId) : nullptr;
    return font && font->mMonospaced;
}

// The shared path of the four metric getters below, which differ in the member pointer they pass.
// Metrics are kept per device size in device pixels, so the result is multiplied by mPixelSize to
// give logical units: at scale 2, mPixelSize is 0.5 and an ascent of 20 device pixels returns 10.
// A missing font or missing metrics give 0.
float Graphics2D::GetFontMetric(int32_t pointSize, int32_t fontId, float Graphics2DFont::SizeMetrics::*field)
{
    Graphics2DFont* font = mResources ? mResources->GetFont(fontId) : nullptr;
    if (!font)
        return 0.0f;
    const Graphics2DFont::SizeMetrics* metrics =
        mResources->GetSizeMetrics(font, Text().GetDeviceSize(static_cast<float>(pointSize)));
    return metrics ? metrics->*field * mPixelSize : 0.0f;
}

float Graphics2D::GetFontAscender(int32_t pointSize, int32_t fontId)
{
    return GetFontMetric(pointSize, fontId, &Graphics2DFont::SizeMetrics::mAscent);
}

float Graphics2D::GetFontDescender(int32_t pointSize, int32_t fontId)
{
    return GetFontMetric(pointSize, fontId, &Graphics2DFont::SizeMetrics::mDescent);
}

float Graphics2D::GetFontLineGap(int32_t pointSize, int32_t fontId)
{
    return GetFontMetric(pointSize, fontId, &Graphics2DFont::SizeMetrics::mLineGap);
}

float Graphics2D::GetFontLineHeight(int32_t pointSize, int32_t fontId)
{
    return GetFontMetric(pointSize, fontId, &Graphics2DFont::SizeMetrics::mLineHeight);
}

float Graphics2D::GetTextWidth(float fontSize, const std::string& text, int32_t fontId)
{
    return Text().GetTextWidth(fontSize, text, fontId);
}

int64_t Graphics2D::GetCharIndexAt(float fontSize, const std::string& text, int32_t fontId, float x)
{
    return Text().GetCharIndexAt(fontSize, text, fontId, x);
}

void Graphics2D::FitText(float fontSize, const std::string& text, int64_t& count, float& width, bool& stopped,
                         float maxWidth, int32_t mode, int32_t fontId)
{
    Text().FitText(fontSize, text, count, width, stopped, maxWidth, mode, fontId);
}

void Graphics2D::LayoutText(std::vector<Vertex>& vertices, float& width, float fontSize, const ColorRGBA& color,
                            const std::string& text, float maxWidth, int32_t fontId, int32_t direction)
{
    Text().LayoutText(vertices, width, fontSize, color, text, maxWidth, fontId, direction);
}

// Copies the quads in mGlyphScratch into the batch, moved to origin, since they were laid out
// relative to it. The scratch is left as it was, so one layout can be written several times, as
// the shadow methods do. A non-null color replaces the colour of every vertex, including colours
// set by markup.
void Graphics2D::WriteGlyphs(const Point2f& origin, const ColorRGBA8* color)
{
    const size_t quads = mGlyphScratch.size() / 4;
    // A long text goes in chunks, each within what an empty batch holds.
    const size_t chunk = std::min(mVertexCapacity / 4, mIndexCapacity / 6);
    // With a capacity below one quad the step would be 0 and the loop below would not end.
    if (chunk == 0)
        return;
    for (size_t first = 0; first < quads; first += chunk) {
        const size_t count = std::min(chunk, quads - first);
        Vertex* vertices = nullptr;
        uint16_t* indices = nullptr;
        // May flush the batch and so reset mVertexCount, which is why the index base is read after
        // this call. On failure nothing is locked, so leaving without EndShape is right.
        if (!BeginShape(static_cast<uint32_t>(4 * count), static_cast<uint32_t>(6 * count), vertices, indices))
            return;
        for (size_t q = 0; q < count; ++q) {
            const Vertex* quad = &mGlyphScratch[4 * (first + q)];
            Vertex* out = vertices + 4 * q;
            for (int i = 0; i < 4; ++i) {
                out[i] = quad[i];
                out[i].x += origin.x;
                out[i].y += origin.y;
                if (color)
                    out[i].color = *color;
            }
            // mVertexCount still excludes this chunk, because EndShape adds it later. Indices are
            // 16 bits wide, so this relies on a batch staying within 65536 vertices.
            const auto base = static_cast<uint16_t>(mVertexCount + 4 * q);
            uint16_t* index = indices + 6 * q;
            // Corners come as top-left, top-right, bottom-left, bottom-right. The quad at base 8
            // becomes triangles 8, 9, 10 and 10, 9, 11, which share the diagonal and wind the same
            // way.
            index[0] = base;
            index[1] = static_cast<uint16_t>(base + 1);
            index[2] = static_cast<uint16_t>(base + 2);
            index[3] = static_cast<uint16_t>(base + 2);
            index[4] = static_cast<uint16_t>(base + 1);
            index[5] = static_cast<uint16_t>(base + 3);
        }
        // Null texture and shader stand for the atlas and the default fragment shader, so text
        // merges with neighbouring commands that use the same state.
        EndShape(static_cast<uint32_t>(4 * count), static_cast<uint32_t>(6 * count), nullptr, nullptr);
    }
}

// Fills mGlyphScratch with the quads that can show and returns how many glyphs were walked. It
// turns the visible area into a span of distances along the text, measured from origin in the
// writing direction. The origin must already include the translation, because the clip rectangle
// and the viewport do not move with it.
int64_t Graphics2D::LayoutShownText(const Point2f& origin, float fontSize, const ColorRGBA& color,
                                    const std::string& text, int32_t fontId, float maxWidth, int32_t direction)
{
    // What lies outside the clip rectangle, or the viewport without one, never shows: a text of millions
    // of characters costs what a window can hold. One unit of slack keeps the glyphs the edges cut.
    const Rectangle<int>& area = mClipEnabled ? mClipRect : mViewport;
    const float left = static_cast<float>(area.x) - 1.0f;
    const float top = static_cast<float>(area.y) - 1.0f;
    // Both terms become float before the addition, so a far-out rectangle cannot overflow an int
    // sum.
    const float right = static_cast<float>(area.x) + static_cast<float>(area.width) + 1.0f;
    const float bottom = static_cast<float>(area.y) + static_cast<float>(area.height) + 1.0f;
    float from = 0.0f;
    float to = 0.0f;
    // For directions 2 and 3 the text runs towards smaller coordinates, so the far edge gives the
    // start of the span. With an area from 0 to 200 and origin.x at 300, direction 2 yields from =
    // 300 - 201 = 99 and to = 300 + 1 = 301; direction 0 with origin.x at 50 yields -51 to 151.
    switch (direction) {
    case 1:
        from = top - origin.y;
        to = bottom - origin.y;
        break;
    case 2:
        from = origin.x - right;
        to = origin.x - left;
        break;
    case 3:
        from = origin.y - bottom;
        to = origin.y - top;
        break;
    default:
        from = left - origin.x;
        to = right - origin.x;
        break;
    }
    // The layout appends, so quads of an earlier text or measurement would be drawn again without
    // this.
    mGlyphScratch.clear();
    float width = 0.0f;
    return Text().LayoutVisibleText(mGlyphScratch, width, fontSize, color, text, maxWidth, fontId, direction, from, to);
}

// Rounds the origin after adding the translation, so that the text starts on a whole unit whatever
// the fractions of the two. The result counts the glyphs walked, not those drawn: it includes
// glyphs before the visible span and can fall short of the text's length, as the walk ends soon
// after the span.
int32_t Graphics2D::DrawText(const Point2f& position, float fontSize, const ColorRGBA& color,
                             const std::string& text, int32_t fontId, float maxWidth, int32_t direction)
{
    const Point2f origin{std::roundf(position.x + mTranslation.x), std::roundf(position.y + mTranslation.y)};
    const int64_t walked = LayoutShownText(origin, fontSize, color, text, fontId, maxWidth, direction);
    WriteGlyphs(origin, nullptr);
    return static_cast<int32_t>(std::min<int64_t>(walked, std::numeric_limits<int32_t>::max()));
}

// Lays the text out once and writes it twice. The shadow goes first because later quads blend over
// earlier ones, and it takes shadowColor throughout, while the text keeps its markup colours.
int32_t Graphics2D::DrawTextWithShadow(const Point2f& position, float fontSize, const ColorRGBA& color,
                                       const std::string& text, int32_t fontId, float maxWidth, int32_t direction,
                                       const Point2f& shadowOffset, const ColorRGBA& shadowColor)
{
    const Point2f origin{std::roundf(position.x + mTranslation.x), std::roundf(position.y + mTranslation.y)};
    const int64_t walked = LayoutShownText(origin, fontSize, color, text, fontId, maxWidth, direction);
    const ColorRGBA8 shadow = PackColorRGBA8(shadowColor);
    WriteGlyphs({origin.x + shadowOffset.x, origin.y + shadowOffset.y}, &shadow);
    WriteGlyphs(origin, nullptr);
    return static_cast<int32_t>(std::min<int64_t>(walked, std::numeric_limits<int32_t>::max()));
}

// Finds the origin for a text aligned in rect and leaves its quads in mGlyphScratch, ready for
// WriteGlyphs; false means there is nothing to write. For both alignments 2 is the centre, 3 the
// end, and other values the start. Horizontal follows the writing direction and vertical the
// stacking of lines, so for directions 1 and 3 they act on the rectangle's height and width
// respectively. The rectangle places the text but does not clip it.
bool Graphics2D::PlaceTextInRect(const Rectangle<float>& rect, float fontSize, const ColorRGBA& color,
                                 int32_t horizontal, int32_t vertical, const std::string& text, int32_t fontId,
                                 int32_t direction, Point2f& origin)
{
    // IsClippedRect adds the translation itself, so rect is passed without it.
    if (IsClippedRect(rect) || text.empty() || !mResources || !mResources->GetFont(fontId))
        return false;
    // Only the centre and the end need the whole width, measured without quads.
    float w = 0.0f;
    if (horizontal == 2 || horizontal == 3) {
        constexpr float kNone = std::numeric_limits<float>::infinity();
        mGlyphScratch.clear();
        Text().LayoutVisibleText(mGlyphScratch, w, fontSize, color, text, 0.0f, fontId, direction, kNone, kNone);
    }
    const Graphics2DFont::SizeMetrics* metrics =
        mResources->GetSizeMetrics(mResources->GetFont(fontId), Text().GetDeviceSize(fontSize));
    const float A = metrics ? metrics->mAscent * mPixelSize : 0.0f;
    const float LH = metrics ? metrics->mLineHeight * mPixelSize : 0.0f;
    const float RW = rect.width;
    const float RH = rect.height;
    float x = std::roundf(rect.x + mTranslation.x);
    float y = std::roundf(rect.y + mTranslation.y);
    // The origin lies on the baseline, so each case starts at the corner where the text begins and
    // steps one ascent A inwards. For direction 0 with RH 40, A 12, LH 16 and vertical 2, y moves
    // by 12 + (40 - 16) / 2 = 24, which puts the line between 12 and 28. A text longer than the
    // rectangle makes the difference negative and sticks out evenly when centred.
    switch (direction) {
    case 1:
        if (horizontal == 2)
            y += (RH - w) * 0.5f;
        else if (horizontal == 3)
            y += RH - w;
        x += RW - A;
        if (vertical == 2)
            x -= (RW - LH) * 0.5f;
        else if (vertical == 3)
            x -= RW - LH;
        break;
    case 2:
        x += RW;
        if (horizontal == 2)
            x -= (RW - w) * 0.5f;
        else if (horizontal == 3)
            x -= RW - w;
        y += RH - A;
        if (vertical == 2)
            y -= (RH - LH) * 0.5f;
        else if (vertical == 3)
            y -= RH - LH;
        break;
    case 3:
        y += RH;
        if (horizontal == 2)
            y -= (RH - w) * 0.5f;
        else if (horizontal == 3)
            y -= RH - w;
        x += A;
        if (vertical == 2)
            x += (RW - LH) * 0.5f;
        else if (vertical == 3)
            x += RW - LH;
        break;
    default:
        if (horizontal == 2)
            x += (RW - w) * 0.5f;
        else if (horizontal == 3)
            x += RW - w;
        y += A;
        if (vertical == 2)
            y += (RH - LH) * 0.5f;
        else if (vertical == 3)
            y += RH - LH;
        break;
    }
    origin = {std::roundf(x), std::roundf(y)};
    // The second pass builds the quads, which needs the final origin to know what shows; a
    // maxWidth of 0 sets no limit.
    LayoutShownText(origin, fontSize, color, text, fontId, 0.0f, direction);
    return !mGlyphScratch.empty();
}

void Graphics2D::DrawTextInRect(const Rectangle<float>& rect, float fontSize, const ColorRGBA& color,
                                int32_t horizontal, int32_t vertical, const std::string& text, int32_t fontId,
                                int32_t direction)
{
    Point2f origin;
    if (PlaceTextInRect(rect, fontSize, color, horizontal, vertical, text, fontId, direction, origin))
        WriteGlyphs(origin, nullptr);
}

void Graphics2D::DrawTextInRectWithShadow(const Rectangle<float>& rect, float fontSize, const ColorRGBA& color,
                                          int32_t horizontal, int32_t vertical, const std::string& text,
                                          int32_t fontId, int32_t direction, const Point2f& shadowOffset,
                                          const ColorRGBA& shadowColor)
{
    Point2f origin;
    if (!PlaceTextInRect(rect, fontSize, color, horizontal, vertical, text, fontId, direction, origin))
        return;
    const ColorRGBA8 shadow = PackColorRGBA8(shadowColor);
    WriteGlyphs({origin.x + shadowOffset.x, origin.y + shadowOffset.y}, &shadow);
    WriteGlyphs(origin, nullptr);
}

} // namespace v
