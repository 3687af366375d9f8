/*
 * Measures, fits and lays out UTF-8 text as textured glyph corners. Each walk over a text decodes
 * it with NextCodePoint, treats the span between two escape characters as markup and gets its
 * glyphs through FindGlyph. Font sizes are multiplied by mScale to choose a glyph size in device
 * pixels, and glyph metrics are multiplied by mPixelSize to return to layout units.
 * LayoutVisibleText is the one that carries out markup; the measuring methods skip it and take
 * every glyph at the base size. Glyph pointers come from a cache that a later look-up may clear,
 * so they are used before the next one.
 */
#include "v/graphics2d/fonts/v_Graphics2DText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace v {

namespace {

constexpr uint32_t kEscape = 27;
constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kQuestionMark = 63;

bool IsTrail(unsigned char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

// The low byte of each code point of a markup command, read from its span of the text.
class Command {
public:
    // The end is the position of the closing escape. Being ASCII, it is no continuation byte, so a
    // broken sequence in front of it cannot swallow it.
    Command(const std::string& text, size_t begin, size_t end)
        : mText(text)
        , mPos(begin)
        , mEnd(end)
    {
    }
    bool AtEnd() const { return mPos >= mEnd; }
    // Call only while AtEnd is false. Just the low byte is kept, so U+0163 reads as 0x63, the
    // letter c.
    char Next() { return static_cast<char>(Graphics2DText::NextCodePoint(mText, mPos) & 0xFF); }
    size_t Count() const
    {
        // Walks a copy of the position, so counting consumes nothing.
        size_t count = 0;
        for (size_t pos = mPos; pos < mEnd; ++count)
            Graphics2DText::NextCodePoint(mText, pos);
        return count;
    }

private:
    const std::string& mText;
    size_t mPos;
    size_t mEnd;
};

// A signed decimal after optional white space, "," allowed between digits; clamped to the int32 range.
bool ReadInteger(Command command, int64_t& value)
{
    // The command is passed by value, so the caller's read position does not move. As an example,
    // " +1,5" gives 15, while "12px" fails and leaves the value untouched.
    char c = 0;
    do {
        if (command.AtEnd())
            return false;
        c = command.Next();
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        if (command.AtEnd())
            return false;
        c = command.Next();
    }
    bool digits = false;
    int64_t magnitude = 0;
    for (;;) {
        if (c >= '0' && c <= '9') {
            digits = true;
            // Clamping after each digit keeps the next multiplication by ten far inside int64,
            // however long the number is.
            magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
        } else if (c != ',' || !digits) {
            return false;
        }
        if (command.AtEnd())
            break;
        c = command.Next();
    }
    if (!digits)
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// The state that markup changes while a text is laid out.
struct Style {
    // The size is in device pixels, already scaled.
    ColorRGBA8 color;
    int32_t size;
    bool italic;
};

} // namespace

Graphics2DText::Graphics2DText(Graphics2DResources& fonts)
    : mFonts(fonts)
{
}

void Graphics2DText::SetScale(float scale)
{
    // Written as a negated comparison so that NaN is refused as well; the previous scale then
    // stays in force.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return;
    mScale = scale;
    // The length of one device pixel in layout units: a scale of 2 gives 0.5.
    mPixelSize = 1.0f / scale;
}

int32_t Graphics2DText::GetDeviceSize(float fontSize) const
{
    // The result is cut, not rounded: 11 at a scale of 1.25 is 13.75 and gives 13. Zero, negative
    // and NaN sizes give 0, for which the font system returns no metrics and no glyphs.
    const float size = fontSize * mScale;
    if (!(size > 0.0f))
        return 0;
    // Far beyond any glyph the atlas could hold; keeps the conversion defined.
    return static_cast<int32_t>(std::min(size, 65536.0f));
}

uint32_t Graphics2DText::NextCodePoint(const std::string& text, size_t& pos)
{
    const size_t size = text.size();
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The position must lie inside the text. Every path moves it forward by at least one byte,
    // which is what ends the callers' loops.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    uint32_t cp = 0;
    // The smallest code point that needs this many bytes; anything below it is an overlong form
    // and is rejected. The bytes C0 80 decode to 0, which is under 0x80.
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A stray continuation byte or an impossible lead byte gives one replacement character for
        // that byte alone.
        ++pos;
        return kReplacement;
    }
    size_t i = 1;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. The loop
    // stops early at the end of the text or at a byte of another kind.
    for (; i < length && pos + i < size && IsTrail(byte(pos + i)); ++i)
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    if (i < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        // A broken sequence is replaced as a whole, its lead byte together with the continuation
        // bytes behind it. E2 82 41 gives one replacement character, and the 41 is then read as
        // "A".
        ++pos;
        while (pos < size && IsTrail(byte(pos)))
            ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

// Tries the requested font, then the fallbacks in order, then a question mark from the requested
// font. The result is null if that is missing too, so callers must test it.
const Graphics2DFont::Glyph* Graphics2DText::FindGlyph(Graphics2DFont* font, int32_t pixelSize, uint32_t codePoint)
{
    if (const Graphics2DFont::Glyph* glyph = mFonts.GetGlyph(font, pixelSize, codePoint))
        return glyph;
    for (const int32_t id : mFonts.GetFallbackFonts()) {
        Graphics2DFont* fallback = mFonts.GetFont(id);
        if (!fallback || fallback == font)
            continue;
        if (const Graphics2DFont::Glyph* glyph = mFonts.GetGlyph(fallback, pixelSize, codePoint))
            return glyph;
    }
    return mFonts.GetGlyph(font, pixelSize, kQuestionMark);
}

bool Graphics2DText::HasGlyph(uint32_t codePoint, int32_t fontId, bool searchFallbacks) const
{
    // Surrogates and values beyond U+10FFFF are not characters, so the fonts are not asked.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    Graphics2DFont* font = mFonts.GetFont(fontId);
    if (!font)
        return false;
    // Only the character maps are consulted, so nothing is rendered, and the question mark that
    // FindGlyph would substitute does not count as a match.
    if (mFonts.HasChar(font, codePoint))
        return true;
    if (searchFallbacks) {
        for (const int32_t id : mFonts.GetFallbackFonts()) {
            Graphics2DFont* fallback = mFonts.GetFont(id);
            if (fallback && fallback != font && mFonts.HasChar(fallback, codePoint))
                return true;
        }
    }
    return false;
}

float Graphics2DText::GetTextWidth(float fontSize, const std::string& text, int32_t fontId)
{
    Graphics2DFont* font = mFonts.GetFont(fontId);
    const int32_t size = GetDeviceSize(fontSize);
    if (text.empty() || !font || !mFonts.GetSizeMetrics(font, size))
        return 0.0f;
    float width = 0.0f;
    bool markup = false;
    for (size_t pos = 0; pos < text.size();) {
        const uint32_t cp = NextCodePoint(text, pos);
        if (cp == kEscape) {
            markup = !markup;
            continue;
        }
        if (markup)
            continue;
        // With a scale of 2 and font size 12, glyphs are taken at 24 pixels; an advance of 14
        // pixels then adds 7 units.
        if (const Graphics2DFont::Glyph* glyph = FindGlyph(font, size, cp))
            width += static_cast<float>(glyph->mAdvanceX) * mPixelSize;
    }
    return width;
}

int64_t Graphics2DText::GetCharIndexAt(float fontSize, const std::string& text, int32_t fontId, float x)
{
    Graphics2DFont* font = mFonts.GetFont(fontId);
    if (text.empty() || !(x > 0.0f) || !font)
        return 0;
    const int32_t size = GetDeviceSize(fontSize);
    float position = 0.0f;
    int64_t index = 0;
    bool markup = false;
    // The index counts code points, not bytes, and it also moves past escapes, markup and
    // characters without a glyph, since continue still runs the increment.
    for (size_t pos = 0; pos < text.size(); ++index) {
        const uint32_t cp = NextCodePoint(text, pos);
        if (cp == kEscape) {
            markup = !markup;
            continue;
        }
        if (markup)
            continue;
        const Graphics2DFont::Glyph* glyph = FindGlyph(font, size, cp);
        if (!glyph)
            continue;
        const float advance = static_cast<float>(glyph->mAdvanceX) * mPixelSize;
        // The switch to the next index comes just before a glyph's middle. With two advances of
        // 10, x = 4 gives 0, x = 6 and x = 14 give 1, and x = 15 gives 2, the end of the text.
        if (x <= position + 0.49f * advance)
            return index;
        position += advance;
    }
    return index;
}

void Graphics2DText::FitText(float fontSize, const std::string& text, int64_t& count, float& width, bool& stopped,
                             float maxWidth, int32_t mode, int32_t fontId)
{
    // The outputs are set before the early return, so an empty text or unknown font reports
    // nothing fitted. Unlike GetCharIndexAt, count covers drawn glyphs only.
    count = 0;
    width = 0.0f;
    stopped = false;
    Graphics2DFont* font = mFonts.GetFont(fontId);
    if (text.empty() || !font)
        return;
    const int32_t size = GetDeviceSize(fontSize);
    bool markup = false;
    for (size_t pos = 0; pos < text.size();) {
        const uint32_t cp = NextCodePoint(text, pos);
        if (cp == kEscape) {
            markup = !markup;
            continue;
        }
        if (markup)
            continue;
        const Graphics2DFont::Glyph* glyph = FindGlyph(font, size, cp);
        if (!glyph)
            continue;
        const float next = width + static_cast<float>(glyph->mAdvanceX) * mPixelSize;
        // With advances of 10 and a limit of 25, FIT stops at 2 glyphs and width 20, and REACH at
        // 3 and 30. NEAREST leaves the glyph out on this tie of 5 against 5; at a limit of 26 it
        // compares 6 with 4 and takes it.
        switch (mode) {
        case FIT:
            if (!(next <= maxWidth)) {
                stopped = true;
                return;
            }
            ++count;
            width = next;
            break;
        case REACH:
            ++count;
            width = next;
            if (next >= maxWidth) {
                stopped = true;
                return;
            }
            break;
        case NEAREST:
            if (next >= maxWidth) {
                if (maxWidth - width > next - maxWidth) {
                    ++count;
                    width = next;
                }
                stopped = true;
                return;
            }
            ++count;
            width = next;
            break;
        default:
            break;
        }
    }
}

void Graphics2DText::LayoutText(std::vector<Vertex>& vertices, float& width, float fontSize, const ColorRGBA& color,
                                const std::string& text, float maxWidth, int32_t fontId, int32_t direction)
{
    // An unbounded window makes every glyph pass the visibility test and never ends the walk
    // early.
    constexpr float kAll = std::numeric_limits<float>::infinity();
    LayoutVisibleText(vertices, width, fontSize, color, text, maxWidth, fontId, direction, -kAll, kAll);
}

int64_t Graphics2DText::LayoutVisibleText(std::vector<Vertex>& vertices, float& width, float fontSize,
                                          const ColorRGBA& color, const std::string& text, float maxWidth,
                                          int32_t fontId, int32_t direction, float visibleFrom, float visibleTo)
{
    Graphics2DFont* font = mFonts.GetFont(fontId);
    if (text.empty() || !font)
        return 0;
    width = 0.0f;

    Style base;
    base.color = PackColorRGBA8(color);
    base.size = GetDeviceSize(fontSize);
    base.italic = false;
    Style style = base;
    // Caps the size that markup can reach. The outer max keeps the bound at 1 or more, which
    // std::clamp needs for a valid range.
    const int32_t maxSize = std::max(1, std::min(kMaxMarkupSize, mFonts.GetAtlasSide() - 8));
    const float px = mPixelSize;
    // A glyph reaches at most about its size before its pen position (bearings, italic shear).
    const float reach = static_cast<float>(std::max(maxSize, base.size)) * px;
    float penX = 0.0f;
    float penY = 0.0f;
    int64_t walked = 0;

    for (size_t pos = 0; pos < text.size();) {
        // Past this point no glyph can reach back into the window. After such a stop, width covers
        // the walked part of the text, not all of it.
        if (width > visibleTo + reach)
            break;
        uint32_t cp = NextCodePoint(text, pos);
        if (cp == kEscape) {
            const size_t begin = pos;
            while (pos < text.size()) {
                // Remembers where the code point starts, so that a closing escape is left out of
                // the command's span.
                const size_t at = pos;
                if (NextCodePoint(text, pos) == kEscape) {
                    Command command(text, begin, at);
                    if (command.AtEnd())
                        break;
                    const char kind = command.Next();
                    if (kind == 'c') {
                        // No argument restores the base color, eight characters are read as a hex
                        // color, and any other length changes nothing.
                        const size_t length = command.Count();
                        if (length == 0) {
                            style.color = base.color;
                        } else if (length == 8) {
                            char hex[9] = {};
                            // The array has nine elements for eight characters, so the last pass
                            // finds the command at its end and writes the terminator.
                            for (char& h : hex)
                                h = command.AtEnd() ? '\0' : command.Next();
                            style.color = PackColorRGBA8(ColorFromHexString(std::string(hex, 8)));
                        }
                    } else if (kind == 's') {
                        int64_t step = 0;
                        // A bare "s" restores the base size. A number is a step in device pixels
                        // from the current size, so "s+4" turns 24 into 28; the sum is made in 64
                        // bits so it cannot overflow before the clamp. Unreadable input changes
                        // nothing.
                        if (command.AtEnd())
                            style.size = base.size;
                        else if (ReadInteger(command, step))
                            style.size = static_cast<int32_t>(
                                std::clamp<int64_t>(static_cast<int64_t>(style.size) + step, 1, maxSize));
                    } else if (kind == 'i') {
                        style.italic = !style.italic;
                    }
                    break;
                }
                if (pos >= text.size())
                    return walked; // the text ends inside the markup: the rest draws nothing
            }
            continue;
        }

        const Graphics2DFont::Glyph* glyph = FindGlyph(font, style.size, cp);
        if (!glyph)
            continue;
        const float next = width + static_cast<float>(glyph->mAdvanceX) * px;
        // A limit of zero or less means no limit. A glyph that ends exactly on the limit still
        // fits, and width keeps the value before the one that does not.
        if (maxWidth > 0.0f && maxWidth < next)
            return walked;
        const float along = width;
        width = next;
        // Glyphs outside the visible window count too, so this can exceed a quarter of the
        // vertices added.
        ++walked;

        const float L = static_cast<float>(glyph->mLeft) * px;
        const float T = static_cast<float>(glyph->mTop) * px;
        const float W = static_cast<float>(glyph->mWidth) * px;
        const float H = static_cast<float>(glyph->mHeight) * px;
        // The slant moves only the glyph's top edge, by S; the bottom edge stays in place.
        const float S = style.italic ? H * kItalicShear : 0.0f;
        const float ax = static_cast<float>(glyph->mAdvanceX) * px;
        const float ay = static_cast<float>(glyph->mAdvanceY) * px;
        // In every direction the glyph covers [L, L + W + S] along the text from its pen position.
        const bool shows = along + L + W + S >= visibleFrom && along + L <= visibleTo;
        // All four corners of a glyph share one test, so vertices are added in complete groups of
        // four. The pen advances below either way.
        const auto vertex = [&](float x, float y, float u, float v) {
            if (shows)
                vertices.push_back({x, y, style.color, u, v});
        };
        // Text runs toward +y for 1, -x for 2, -y for 3 and +x otherwise, with glyph tops facing
        // +x, +y, -x and -y in turn. The corner order varies, but the second and third vertices
        // are opposite corners in each case, which index patterns can rely on.
        switch (direction) {
        case 1:
            vertex(penX + T, penY + L + S, glyph->mS0, glyph->mT0);
            vertex(penX + T - H, penY + L, glyph->mS0, glyph->mT1);
            vertex(penX + T, penY + L + W + S, glyph->mS1, glyph->mT0);
            vertex(penX + T - H, penY + L + W, glyph->mS1, glyph->mT1);
            // For the vertical directions the two advances swap axes, so the horizontal advance
            // moves the pen along y.
            penX += ay;
            penY += ax;
            break;
        case 2:
            vertex(penX - L - S, penY + T, glyph->mS0, glyph->mT0);
            vertex(penX - L - W - S, penY + T, glyph->mS1, glyph->mT0);
            vertex(penX - L, penY + T - H, glyph->mS0, glyph->mT1);
            vertex(penX - L - W, penY + T - H, glyph->mS1, glyph->mT1);
            penX -= ax;
            penY -= ay;
            break;
        case 3:
            vertex(penX - T, penY - L - S, glyph->mS0, glyph->mT0);
            vertex(penX - T + H, penY - L, glyph->mS0, glyph->mT1);
            vertex(penX - T, penY - L - W - S, glyph->mS1, glyph->mT0);
            vertex(penX - T + H, penY - L - W, glyph->mS1, glyph->mT1);
            penX -= ay;
            penY -= ax;
            break;
        default:
            // With the pen at (10, 20), L = 1, T = 9, W = 6, H = 11 and no slant, the glyph covers
            // x from 11 to 17 and y from 11 to 22, two units past the baseline.
            vertex(penX + L + S, penY - T, glyph->mS0, glyph->mT0);
            vertex(penX + L + W + S, penY - T, glyph->mS1, glyph->mT0);
            vertex(penX + L, penY - T + H, glyph->mS0, glyph->mT1);
            vertex(penX + L + W, penY - T + H, glyph->mS1, glyph->mT1);
            penX += ax;
            penY += ay;
            break;
        }
    }
    return walked;
}

} // namespace v
