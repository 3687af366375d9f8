#pragma once

#include <cstddef>
#include <string>

namespace v {

// A colour as four floats, normally 0 to 1; alpha 1 is opaque.
struct ColorRGBA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Hexadecimal colour text with an optional leading '#': 2, 4, 6 or 8 digits give grey, grey and
// alpha, RGB or RGBA (alpha 1 where absent). Any other text gives transparent black.
inline ColorRGBA ColorFromHexString(const std::string& text)
{
    const size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
    const size_t length = text.size() - start;
    float values[4];
    const size_t count = length / 2;
    if ((length != 2 && length != 4 && length != 6 && length != 8))
        return {};
    for (size_t i = 0; i < count; ++i) {
        int byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[start + 2 * i + k];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return {};
            byte = byte * 16 + digit;
        }
        values[i] = static_cast<float>(byte) / 255.0f;
    }
    if (count <= 2)
        return {values[0], values[0], values[0], count == 2 ? values[1] : 1.0f};
    return {values[0], values[1], values[2], count == 4 ? values[3] : 1.0f};
}

} // namespace v
