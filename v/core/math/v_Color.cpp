/*
 * Turns hexadecimal colour text into four float channels and back. Reading cuts the text after an
 * optional '#' into pairs, makes each pair a value from 0 to 1 with ReadPair, then spreads the one
 * to four values over the channels. Writing clamps each channel and rounds it to a byte, so eight
 * plain digits read in come out as the same digits in upper case.
 */
#include "v/core/math/v_Color.h"

#include "v/core/text/v_Text.h"

#include <cmath>
#include <cstdio>

namespace v {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One channel from two characters: blanks, then at most one '+', then at least one hex digit and
// nothing else.
bool ReadPair(const char* pair, float& out)
{
    int i = 0;
    while (i < 2 && IsBlank(pair[i]))
        ++i;
    if (i < 2 && pair[i] == '+')
        ++i;
    // Blanks or a '+' that use up both characters leave no digit: " +" is refused, while " 7" and
    // "+7" both give 7/255.
    if (i == 2)
        return false;
    int value = 0;
    for (; i < 2; ++i) {
        const int digit = HexDigitValue(pair[i]);
        if (digit < 0)
            return false;
        value = value * 16 + digit;
    }
    out = static_cast<float>(value) / 255.0f;
    return true;
}

} // namespace

bool TryColorFromHexString(const std::string& text, ColorRGBA& color)
{
    const size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
    const size_t length = text.size() - start;
    if (length != 2 && length != 4 && length != 6 && length != 8)
        return false;
    float values[4];
    const size_t count = length / 2;
    // The colour is assigned only after every pair has been read, so a bad last pair cannot leave
    // it half changed.
    for (size_t i = 0; i < count; ++i)
        if (!ReadPair(text.data() + start + 2 * i, values[i]))
            return false;
    switch (count) {
    case 1:
        color = {values[0], values[0], values[0], 1.0f};
        break;
    case 2:
        color = {values[0], values[0], values[0], values[1]};
        break;
    case 3:
        color = {values[0], values[1], values[2], 1.0f};
        break;
    default:
        color = {values[0], values[1], values[2], values[3]};
        break;
    }
    return true;
}

ColorRGBA ColorFromHexString(const std::string& text)
{
    ColorRGBA color = kColorTransparent;
    TryColorFromHexString(text, color);
    return color;
}

std::string ColorToHexString(const ColorRGBA& color)
{
    const float channels[4] = {color.r, color.g, color.b, color.a};
    // Eight digits and a terminator; each pair's null is overwritten by the next pair.
    char text[9];
    for (int i = 0; i < 4; ++i) {
        float c = channels[i];
        c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; // NaN fails the first test and becomes 0
        // Rounds to the nearest byte: 0.5 gives 127.5, then 128, written "80".
        std::snprintf(text + 2 * i, 3, "%02X", static_cast<unsigned>(std::roundf(255.0f * c)));
    }
    return std::string(text, 8);
}

} // namespace v
