/*
 * Holds the GUI's default colours and hands them out by string key. The constructor fills a hash
 * map from a fixed table, and Get builds one shared instance the first time it runs. GetColor and
 * SetColor then work on that map in place, and both add a key that is not there yet.
 */
#include "v/gui/views/v_GUITheme.h"

#include <utility>

namespace v {

namespace {

// One level for red, green and blue: Grey(0.15f, 1.0f) gives {0.15, 0.15, 0.15, 1}.
constexpr ColorRGBA Grey(float level, float alpha)
{
    return {level, level, level, alpha};
}

} // namespace

GUITheme::GUITheme()
{
    const std::pair<const char*, ColorRGBA> defaults[] = {
        {"default.background", kColorTransparent},
        {"default.foreground", kColorWhite},
        {"default.hover", Grey(0.15f, 1.0f)},
        {"default.outline", kColorBlack},
        {"default.highlight", {0.22f, 0.22f, 0.66f, 0.66f}},
        {"default.highlight.outline", {0.66f, 0.66f, 1.0f, 1.0f}},
        {"menubar.background", Grey(0.1f, 1.0f)},
        {"menubar.foreground", kColorWhite},
        {"button.background.off", Grey(0.1f, 1.0f)},
        {"button.background.on", Grey(0.8f, 1.0f)},
        {"button.foreground.off", kColorWhite},
        {"button.foreground.on", Grey(0.1f, 1.0f)},
        {"icon.color", kColorWhite},
        {"label.background", Grey(0.1f, 1.0f)},
        {"label.text", kColorWhite},
        {"slider.background", Grey(0.1f, 1.0f)},
        {"slider.value", Grey(0.4f, 1.0f)},
        {"slider.text", kColorWhite},
        {"textField.background", Grey(0.1f, 1.0f)},
        {"textField.outline", kColorWhite},
        {"textField.text", kColorWhite},
        {"textField.cursor", kColorWhite},
        {"textField.selection", Grey(1.0f, 0.3f)},
        {"textArea.background", Grey(0.1f, 1.0f)},
        {"textArea.outline", kColorWhite},
        {"textArea.text", kColorWhite},
        {"textArea.cursor", kColorWhite},
        {"textArea.selection", Grey(1.0f, 0.3f)},
        {"scrollbar.background", Grey(0.1f, 1.0f)},
        {"scrollbar.cursor.on", Grey(0.8f, 1.0f)},
        {"scrollbar.cursor.off", Grey(0.4f, 1.0f)},
        {"stepper.background", Grey(0.1f, 1.0f)},
        {"stepper.text", kColorWhite},
        {"stepper.button.background.on", Grey(0.8f, 1.0f)},
        {"stepper.button.text.on", Grey(0.1f, 1.0f)},
        {"panelList.background", Grey(0.3f, 0.75f)},
        {"panelList.header.background", Grey(0.33f, 0.85f)},
        {"panelList.header.hover", Grey(0.33f, 0.95f)},
        {"panelList.header.text", kColorWhite},
        {"panelList.header.icon", Grey(1.0f, 0.6f)},
        {"tabPanel.content.background", Grey(0.4f, 1.0f)},
        {"tabPanel.header.background.off", Grey(0.1f, 1.0f)},
        {"tabPanel.header.background.on", Grey(0.4f, 1.0f)},
        {"tabPanel.header.text.off", Grey(0.8f, 1.0f)},
        {"tabPanel.header.text.on", kColorWhite},
        {"popup.background", Grey(0.1f, 1.0f)},
        {"popup.text", kColorWhite},
        {"menu.background", Grey(0.1f, 0.97f)},
        {"menu.item.background.on", Grey(0.25f, 0.75f)},
        {"menu.item.text.off", kColorWhite},
        {"menu.item.text.on", kColorWhite},
        {"menu.item.text.disabled", Grey(1.0f, 0.5f)},
        {"menu.item.separator", Grey(0.75f, 0.15f)},
        {"multiSlider.background", Grey(0.1f, 1.0f)},
        {"multiSlider.value", kColorWhite},
        {"rotary.background", Grey(0.1f, 1.0f)},
        {"rotary.foreground", kColorWhite},
    };
    // Counts rows, not distinct keys. Adding or removing a row stops the build until this number
    // is changed with it.
    static_assert(std::size(defaults) == 57);
    // emplace keeps an entry that already exists, so if a key stood twice in the table the first
    // row would win.
    for (const auto& [key, color] : defaults)
        mColors.emplace(key, color);
}

GUITheme& GUITheme::Get()
{
    // The language runs this construction once even with several threads; it does not guard later
    // use of the map.
    static GUITheme theme;
    return theme;
}

ColorRGBA& GUITheme::GetColor(const std::string& key)
{
    // A colour already present is left alone. The reference points into the map and stays valid
    // when later inserts rehash it, so writing through it changes the theme itself.
    return mColors.try_emplace(key, kColorTransparent).first->second;
}

void GUITheme::SetColor(const std::string& key, const ColorRGBA& color)
{
    // An existing entry is assigned in place, so references handed out earlier by GetColor show
    // the new colour.
    mColors.insert_or_assign(key, color);
}

} // namespace v
