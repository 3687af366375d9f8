#pragma once

#include <cstddef>
#include <string>

namespace zt::test {

// An ASCII text in a wider encoding: each character padded with zero bytes, after the byte-order mark
// given.
inline std::string Widened(const std::string& text, size_t width, bool bigEndian, const std::string& mark = "")
{
    std::string out = mark;
    for (char c : text) {
        std::string unit(width, '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

// UTF-16 (little-endian) with its byte-order mark.
inline std::string Utf16LE(const std::string& text)
{
    return Widened(text, 2, false, "\xFF\xFE");
}

} // namespace zt::test
