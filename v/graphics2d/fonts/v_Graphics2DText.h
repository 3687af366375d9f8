#pragma once

#include "v/core/math/v_Color.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

// Text as the 2D drawing context measures and lays it out: UTF-8 (invalid bytes count as U+FFFD, so what
// is measured is what is drawn), one line, glyphs looked up in the font, then in the fallback fonts, then
// as "?"; the markup ESC command ESC sets colour ("cRRGGBBAA", "c" resets), size ("s+N", "s" resets) and
// italic ("i" toggles) for the text after it. Measuring skips markup. Main thread only.
class Graphics2DText {
public:
    using Vertex = Graphics2D::Vertex;

    enum FitMode : int32_t { FIT = 0, REACH = 1, NEAREST = 2 };

    // Largest device size the size markup can reach (and always below the atlas side).
    static constexpr int32_t kMaxMarkupSize = 256;
    static constexpr float kItalicShear = 0.17633049f;

    explicit Graphics2DText(Graphics2DResources& fonts);

    // Logical units per device pixel follow from the drawing scale.
    void SetScale(float scale);
    float GetScale() const { return mScale; }
    float GetPixelSize() const { return mPixelSize; }
    // The font size in device pixels, truncated; 0 for sizes that are not positive numbers.
    int32_t GetDeviceSize(float fontSize) const;

    const Graphics2DFont::Glyph* FindGlyph(Graphics2DFont* font, int32_t pixelSize, uint32_t codePoint);
    bool HasGlyph(uint32_t codePoint, int32_t fontId, bool searchFallbacks) const;

    float GetTextWidth(float fontSize, const std::string& text, int32_t fontId);
    // The code point index (markup included) of the character at x: up to 49% into a character selects it.
    int64_t GetCharIndexAt(float fontSize, const std::string& text, int32_t fontId, float x);
    // How many characters fit maxWidth: FIT stops before passing it, REACH at the first that reaches it,
    // NEAREST at whichever end lies closer.
    void FitText(float fontSize, const std::string& text, int64_t& count, float& width, bool& stopped,
                 float maxWidth, int32_t mode, int32_t fontId);
    // Appends four vertices per glyph relative to the text origin (top-left, top-right, bottom-left,
    // bottom-right of the upright glyph) for directions 0 (left to right), 1 (top to bottom), 2 (upside
    // down, right to left) and 3 (bottom to top); stops before the first glyph that would pass maxWidth
    // when that is above 0.
    void LayoutText(std::vector<Vertex>& vertices, float& width, float fontSize, const ColorRGBA& color,
                    const std::string& text, float maxWidth, int32_t fontId, int32_t direction);
    // LayoutText for a text of which only a part shows, so that its cost is that of the part: only glyphs
    // that reach into [visibleFrom, visibleTo] get quads, those being distances along the text from its
    // origin in its direction, and the walk ends a little past visibleTo. width is that of the glyphs
    // walked, and the result counts them. An empty span (both infinite) measures without laying out.
    int64_t LayoutVisibleText(std::vector<Vertex>& vertices, float& width, float fontSize, const ColorRGBA& color,
                              const std::string& text, float maxWidth, int32_t fontId, int32_t direction,
                              float visibleFrom, float visibleTo);

    // Decodes the code point at text[pos] and moves pos past it; an invalid sequence gives U+FFFD and
    // moves past its lead byte and the continuation bytes that follow it.
    static uint32_t NextCodePoint(const std::string& text, size_t& pos);

private:
    Graphics2DResources& mFonts;
    float mScale = 1.0f;
    float mPixelSize = 1.0f;
};

} // namespace v
