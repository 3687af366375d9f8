/*
 * Measures text by adding up set widths instead of asking a font, so tests can work out expected
 * positions by hand. The measuring methods walk the UTF-8 bytes with Next, which decodes one code
 * point and moves the position on, and take its width from Advance. Counts and indices are in code
 * points, not bytes.
 */
#pragma once

#include "v/gui/editor/v_TextMetrics.h"

#include <cstdint>
#include <map>
#include <string_view>

namespace v::test {

// A font of fixed advances for layout and editing tests: every code point is mAdvance wide unless
// mWide names another advance for it (a proportional font). Sizes do not scale the advances.
class FixedTextMetrics : public TextMetrics {
public:
    float GetLineHeight(int32_t, int32_t) override { return mLineHeight; }
    float GetLineGap(int32_t, int32_t) override { return 0.0f; }
    float GetAscender(int32_t, int32_t) override { return mAscender; }
    // Negative, below the baseline: 12 - 16 gives -4 with the defaults.
    float GetDescender(int32_t, int32_t) override { return mAscender - mLineHeight; }
    bool IsMonospaced(int32_t) override { return mWide.empty(); }

    float GetTextWidth(float, std::string_view text, int32_t) override
    {
        mMeasuredBytes += text.size();
        float width = 0.0f;
        for (size_t pos = 0; pos < text.size();)
            width += Advance(Next(text, pos));
        return width;
    }

    int64_t GetCharIndexAt(float, std::string_view text, int32_t, float x) override
    {
        int64_t index = 0;
        float position = 0.0f;
        for (size_t pos = 0; pos < text.size() && x > 0.0f; ++index) {
            const float advance = Advance(Next(text, pos));
            // The left 49% of a character yields its own index, the rest the next one. With
            // advances of 8, x = 3.9 gives 0 and x = 4 gives 1. An x past the end gives the number
            // of code points.
            if (x <= position + advance * 0.49f)
                return index;
            position += advance;
        }
        return index;
    }

    void FitText(float, std::string_view text, int64_t& count, float& width, bool& reached, float limit,
                 FitMode mode, int32_t) override
    {
        count = 0;
        width = 0.0f;
        reached = false;
        for (size_t pos = 0; pos < text.size();) {
            const size_t at = pos;
            const float next = width + Advance(Next(text, pos));
            mMeasuredBytes += pos - at;
            // FIT stops before the character that would pass the limit; an exact fit still counts.
            // At advance 8 and limit 20 it gives count 2, width 16.
            if (mode == FIT && !(next <= limit)) {
                reached = true;
                return;
            }
            if (mode != FIT && next >= limit) {
                // REACH takes the crossing character too: limit 20 gives count 3, width 24. The
                // remaining mode picks the nearer edge, and a tie stays below: 20 gives 2, 21
                // gives 3.
                if (mode == REACH || limit - width > next - limit) {
                    ++count;
                    width = next;
                }
                reached = true;
                return;
            }
            ++count;
            width = next;
        }
    }

    float mAdvance = 8.0f;
    float mLineHeight = 16.0f;
    float mAscender = 12.0f;
    std::map<uint32_t, float> mWide;
    // Bytes the measuring calls walked, so tests can bound the work of a layout.
    uint64_t mMeasuredBytes = 0;

private:
    float Advance(uint32_t codePoint) const
    {
        const auto it = mWide.find(codePoint);
        return it == mWide.end() ? mAdvance : it->second;
    }

    static uint32_t Next(std::string_view text, size_t& pos)
    {
        const auto lead = static_cast<unsigned char>(text[pos++]);
        uint32_t cp = lead;
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        cp = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
        // Each following byte adds six bits: C3 A9 starts as 3 and becomes 0xE9. A sequence cut
        // off by the end of the text yields what was read so far.
        for (; extra > 0 && pos < text.size(); --extra)
            cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
        return cp;
    }
};

} // namespace v::test
