#pragma once

#include <string>

namespace v {

// A colour as four floats, normally 0 to 1; alpha 1 is opaque. Nothing enforces the range.
struct ColorRGBA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const ColorRGBA&) const = default;
};

inline constexpr ColorRGBA kColorTransparent{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr ColorRGBA kColorBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr ColorRGBA kColorWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Hexadecimal colour text with an optional leading '#': 2, 4, 6 or 8 digits give grey, grey and
// alpha, RGB or RGBA (alpha 1 where absent). Each pair may start with blanks and one '+'; any other
// text gives transparent black.
ColorRGBA ColorFromHexString(const std::string& text);
// The same reading that says whether the text was a colour; the colour is left alone when not.
bool TryColorFromHexString(const std::string& text, ColorRGBA& color);

// Eight upper-case digits RRGGBBAA without '#'. Channels are clamped to 0..1 first (NaN as 0), so a
// brightened colour writes as full intensity instead of text that does not read back.
std::string ColorToHexString(const ColorRGBA& color);

} // namespace v
