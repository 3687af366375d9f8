#pragma once

#include <array>
#include <cstddef>

namespace v {

// A font file compiled into the program, to be opened with Graphics2DResources::OpenFontFromMemory.
struct EmbeddedFont {
    const char* name;
    const unsigned char* data;
    size_t size;
};

// The faces the application loads at start-up, in this order: "DejaVuSansMono" (code),
// "UbuntuRegular" (interface), "NotoSansCJKjp" (CJK), "NotoEmoji" (symbols and emoji) and
// "IcoMoonFree" (icons at the private-use code points the program draws).
const std::array<EmbeddedFont, 5>& GetApplicationFonts();

} // namespace v
