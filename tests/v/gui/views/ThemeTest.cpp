/*
 * Checks the theme's table of named colours: its built-in entries, how it treats unknown keys and
 * the instance shared by the process. Reading an unknown key inserts it, so the tests watch the
 * size of the table as well as the colours. Tests that write do so on a local GUITheme, which
 * leaves the shared one unchanged for other users.
 */
#include "v/gui/views/v_GUITheme.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GUITheme, EveryBuiltInKeyHasItsColour)
{
    // Key and the colour as written text.
    const std::pair<const char*, const char*> rows[] = {
        {"default.background", "00000000"},
        {"default.foreground", "FFFFFFFF"},
        {"default.hover", "262626FF"},
        {"default.outline", "000000FF"},
        {"default.highlight", "3838A8A8"},
        {"default.highlight.outline", "A8A8FFFF"},
        {"menubar.background", "1A1A1AFF"},
        {"menubar.foreground", "FFFFFFFF"},
        {"button.background.off", "1A1A1AFF"},
        {"button.background.on", "CCCCCCFF"},
        {"button.foreground.off", "FFFFFFFF"},
        {"button.foreground.on", "1A1A1AFF"},
        {"icon.color", "FFFFFFFF"},
        {"label.background", "1A1A1AFF"},
        {"label.text", "FFFFFFFF"},
        {"slider.background", "1A1A1AFF"},
        {"slider.value", "666666FF"},
        {"slider.text", "FFFFFFFF"},
        {"textField.background", "1A1A1AFF"},
        {"textField.outline", "FFFFFFFF"},
        {"textField.text", "FFFFFFFF"},
        {"textField.cursor", "FFFFFFFF"},
        {"textField.selection", "FFFFFF4D"},
        {"textArea.background", "1A1A1AFF"},
        {"textArea.outline", "FFFFFFFF"},
        {"textArea.text", "FFFFFFFF"},
        {"textArea.cursor", "FFFFFFFF"},
        {"textArea.selection", "FFFFFF4D"},
        {"scrollbar.background", "1A1A1AFF"},
        {"scrollbar.cursor.on", "CCCCCCFF"},
        {"scrollbar.cursor.off", "666666FF"},
        {"stepper.background", "1A1A1AFF"},
        {"stepper.text", "FFFFFFFF"},
        {"stepper.button.background.on", "CCCCCCFF"},
        {"stepper.button.text.on", "1A1A1AFF"},
        {"panelList.background", "4D4D4DBF"},
        {"panelList.header.background", "545454D9"},
        {"panelList.header.hover", "545454F2"},
        {"panelList.header.text", "FFFFFFFF"},
        {"panelList.header.icon", "FFFFFF99"},
        {"tabPanel.content.background", "666666FF"},
        {"tabPanel.header.background.off", "1A1A1AFF"},
        {"tabPanel.header.background.on", "666666FF"},
        {"tabPanel.header.text.off", "CCCCCCFF"},
        {"tabPanel.header.text.on", "FFFFFFFF"},
        {"popup.background", "1A1A1AFF"},
        {"popup.text", "FFFFFFFF"},
        {"menu.background", "1A1A1AF7"},
        {"menu.item.background.on", "404040BF"},
        {"menu.item.text.off", "FFFFFFFF"},
        {"menu.item.text.on", "FFFFFFFF"},
        {"menu.item.text.disabled", "FFFFFF80"},
        {"menu.item.separator", "BFBFBF26"},
        {"multiSlider.background", "1A1A1AFF"},
        {"multiSlider.value", "FFFFFFFF"},
        {"rotary.background", "1A1A1AFF"},
        {"rotary.foreground", "FFFFFFFF"},
    };
    v::GUITheme theme;
    // The equal count catches a built-in key that has no row here; the loop below only goes
    // through the rows.
    ASSERT_EQ(theme.GetColors().size(), std::size(rows));
    for (const auto& [key, hex] : rows)
        EXPECT_EQ(v::ColorToHexString(theme.GetColor(key)), hex) << key;
    // A row whose key the theme lacked would have been inserted by the read and raised the count.
    // The colour alone could not always tell, since a missing key reads as transparent, just like
    // default.background.
    EXPECT_EQ(theme.GetColors().size(), std::size(rows)) << "reading known keys adds nothing";
    // Checked as floats because the hex text is rounded: 0.3 * 255 = 76.5 is written as 4D, which
    // is 77.
    EXPECT_EQ(theme.GetColor("textField.selection"), (v::ColorRGBA{1, 1, 1, 0.3f}));
}

TEST(GUITheme, MissingKeyReadsTransparentUntilSet)
{
    v::GUITheme theme;
    // The size is taken before the first read, since that read already changes it.
    const size_t count = theme.GetColors().size();
    EXPECT_EQ(theme.GetColor("no.such.key"), (v::ColorRGBA{0, 0, 0, 0}));
    EXPECT_EQ(theme.GetColors().size(), count + 1) << "the read adds the key";
    // The key exists by now, so this overwrites the transparent entry that the read left behind.
    theme.SetColor("no.such.key", {0.5f, 0, 0, 1});
    EXPECT_EQ(theme.GetColor("no.such.key"), (v::ColorRGBA{0.5f, 0, 0, 1}));

    theme.SetColor("label.text", {0, 1, 0, 1});
    EXPECT_EQ(theme.GetColor("label.text"), (v::ColorRGBA{0, 1, 0, 1}));
    // Still one more than at the start, and that one is the unknown key from above.
    EXPECT_EQ(theme.GetColors().size(), count + 1) << "a known key is replaced, not added";
}

TEST(GUITheme, ProcessTableIsOneAndTheSame)
{
    // Comparing addresses shows that both calls return the same object and not two equal copies.
    EXPECT_EQ(&v::GUITheme::Get(), &v::GUITheme::Get());
    // The same colour as 262626FF in the table above: 0.15 * 255 = 38.25, which rounds to 38, or
    // 26 in hex.
    EXPECT_EQ(v::GUITheme::Get().GetColor("default.hover"), (v::ColorRGBA{0.15f, 0.15f, 0.15f, 1}));
}

} // namespace
