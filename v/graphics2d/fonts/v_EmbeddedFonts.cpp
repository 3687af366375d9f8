#include "v/graphics2d/fonts/v_EmbeddedFonts.h"

#include "font_cjk.h"
#include "font_icons.h"
#include "font_mono.h"
#include "font_sans.h"
#include "font_symbols.h"

namespace v {

const std::array<EmbeddedFont, 5>& GetApplicationFonts()
{
    // Stand-ins under the names the program asks for: Noto Sans serves as the interface face,
    // Symbola as the emoji face, and the icon font is built from Fork Awesome's glyphs.
    static const std::array<EmbeddedFont, 5> sFonts = {{
        {"DejaVuSansMono", embedded::font_mono(), embedded::font_mono_size()},
        {"UbuntuRegular", embedded::font_sans(), embedded::font_sans_size()},
        {"NotoSansCJKjp", embedded::font_cjk(), embedded::font_cjk_size()},
        {"NotoEmoji", embedded::font_symbols(), embedded::font_symbols_size()},
        {"IcoMoonFree", embedded::font_icons(), embedded::font_icons_size()},
    }};
    return sFonts;
}

} // namespace v
