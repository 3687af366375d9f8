/*
 * Builds the output page of the preferences, with one section for the internal display and one for
 * the external display. Three helpers make the captioned rows, so the controls of both sections
 * line up, and the constructor binds each control to its config key before calling Observe. Most
 * popups are bound by index, the two filter popups by their title.
 */
#include "ui/options/ZTOptionsView.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"

#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISection.h"

using namespace v::GUISizingMode;

namespace {

// Every row starts with a caption 105 wide, which puts the controls in one column. Pass stretch
// when the row's content needs the full page width, as the wrapping filter row does; otherwise the
// row shrinks to its content.
v::GUIView* AddOutputRow(v::GUIView* parent, const std::string& caption, bool stretch)
{
    v::GUIView* row = ZTAddOptionsRow(parent, {stretch ? STRETCH : FIT, FIT, 1.0f, 1.0f}, 10.0f);
    ZTAddOptionsLabel(row, caption, 105.0f, 20.0f, {v::GUIAlign::END, v::GUIAlign::CENTER});
    return row;
}

v::GUIPopup* AddOutputPopup(v::GUIView* parent, ZTText::Row caption, const std::vector<std::string>& items)
{
    return ZTAddOptionsPopup(AddOutputRow(parent, ZTLocalize(caption) + ":", false), items, 115.0f, 23.0f);
}

v::GUIColorChooser* AddOutputColor(v::GUIView* parent)
{
    return ZTAddOptionsColorChooser(AddOutputRow(parent, ZTLocalize(ZTText::BACKGROUND) + ":", false), 50.0f, 20.0f,
                                    false);
}

} // namespace

ZTOptionsOutputView::ZTOptionsOutputView() : ZTOptionsPage("output")
{
    // Shared by both displays and bound by index: Fit is 0, Fill 1, Stretch 2, Center 3. New
    // entries belong at the end so that saved values keep their meaning.
    const std::vector<std::string> scaling = {ZTLocalize(ZTText::FIT), ZTLocalize(ZTText::FILL),
                                              ZTLocalize(ZTText::STRETCH), ZTLocalize(ZTText::SCALING_CENTER)};

    v::GUISection* section = ZTAddOptionsSection(this, ZTLocalize(ZTText::INTERNAL_DISPLAY));
    mScalingPopup = AddOutputPopup(section->mContent, ZTText::SCALING, scaling);
    Bind(kConfigOutputScaling, ZTOptionBinding::INDEX, mScalingPopup);

    // Minification then magnification, wrapping onto a second line when the page is narrow.
    v::GUIView* row = AddOutputRow(section->mContent, ZTLocalize(ZTText::FILTER) + " - / +:", true);
    // Both popups fit on one line when the holder is at least 115 + 10 + 115 = 240 wide.
    auto* holder = new v::GUIView();
    holder->mBackgroundColor = v::kColorTransparent;
    holder->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutRows();
    layout->SetSpacing({10.0f, 10.0f});
    holder->SetLayout(layout);
    row->AddView(holder);
    holder->Release();
    // Bound by title, so the item's text is itself the value. That is why these names are literals
    // and not localized: translating them would change the setting.
    mFilterMinPopup = ZTAddOptionsPopup(holder, {"NEAREST", "LINEAR"}, 115.0f, 23.0f);
    Bind(kConfigOutputFilterMin, ZTOptionBinding::TITLE, mFilterMinPopup);
    mFilterMagPopup = ZTAddOptionsPopup(holder, {"NEAREST", "LINEAR"}, 115.0f, 23.0f);
    Bind(kConfigOutputFilterMag, ZTOptionBinding::TITLE, mFilterMagPopup);

    mAntiAliasingPopup = AddOutputPopup(section->mContent, ZTText::ANTI_ALIASING, {ZTLocalize(ZTText::DISABLED), "FXAA"});
    Bind(kConfigOutputAa, ZTOptionBinding::INDEX, mAntiAliasingPopup);
    mBackgroundChooser = AddOutputColor(section->mContent);
    Bind(kConfigOutputBackground, ZTOptionBinding::COLOR, mBackgroundChooser);

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::EXTERNAL_DISPLAY));
    mExtTypePopup = AddOutputPopup(section->mContent, ZTText::IMAGE,
                                   {ZTLocalize(ZTText::DISABLED), ZTLocalize(ZTText::OUTPUT_IMAGE),
                                    ZTLocalize(ZTText::EDITOR_IMAGE), ZTLocalize(ZTText::COMBINED)});
    Bind(kConfigOutputExtType, ZTOptionBinding::INDEX, mExtTypePopup);
    mExtScalingPopup = AddOutputPopup(section->mContent, ZTText::SCALING, scaling);
    Bind(kConfigOutputExtScaling, ZTOptionBinding::INDEX, mExtScalingPopup);
    mExtBackgroundChooser = AddOutputColor(section->mContent);
    Bind(kConfigOutputExtBackground, ZTOptionBinding::COLOR, mExtBackgroundChooser);

    Observe();
}
