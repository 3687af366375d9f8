/*
 * Builds the page that chooses when edited shader source is recompiled and whether it is validated
 * before the driver. Bind ties both controls to their keys, so the base class writes what the user
 * changes. The settings notification that follows comes back to OnConfigNotification, which reads
 * the key again and updates the control and, for the mode, the explaining line. Observe is called
 * last because that handler uses the controls the constructor makes.
 */
#include "ui/options/ZTOptionsView.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"
#include "ui/options/ZTOptionsServices.h"

#include "v/core/settings/v_Config.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISection.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

using namespace v::GUISizingMode;

namespace {

// The grey that several views give their text; the batch packs each channel's low byte.
constexpr v::ColorRGBA kDescriptionColor{75.0f, 75.0f, 75.0f, 1.0f};

// Gives 0 without a config, for a missing key and for a value that does not convert, so callers
// need no error path. 0 is also the first mode and the unchecked box.
int32_t ReadInt(const std::string& key)
{
    v::Config* config = ZTOptionsServices::Get().GetConfig();
    try {
        return config ? config->Get<int>(key, 0) : 0;
    } catch (const Poco::Exception&) {
        return 0;
    }
}

} // namespace

std::string ZTOptionsShaderView::GetModeDescription(int32_t mode)
{
    switch (mode) {
    case 0:
        // Poco's %s takes a std::string, hence the explicit conversion here and std::to_string for
        // the delay below.
        return Poco::format(ZTLocalize(ZTText::RECOMPILE_ON_KEY), std::string("Ctrl+R / F5"));
    case 1:
        return ZTLocalize(ZTText::RECOMPILE_IMMEDIATELY);
    case 2:
        return Poco::format(ZTLocalize(ZTText::RECOMPILE_DELAYED), std::to_string(1));
    default:
        return std::string();
    }
}

ZTOptionsShaderView::ZTOptionsShaderView() : ZTOptionsPage("shader")
{
    v::GUISection* section = ZTAddOptionsSection(this, ZTLocalize(ZTText::EVALUATION));
    auto* holder = new v::GUIView();
    holder->mBackgroundColor = v::kColorTransparent;
    holder->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* layout = new v::GUILayoutVertical();
    layout->SetSpacing({8.0f, 8.0f});
    holder->SetLayout(layout);
    section->mContent->AddView(holder);
    holder->Release();

    mEvaluationPopup = ZTAddOptionsPopup(holder,
                                         {ZTLocalize(ZTText::MANUAL), ZTLocalize(ZTText::IMMEDIATE),
                                          ZTLocalize(ZTText::DELAYED)},
                                         200.0f, 25.0f);
    mDescriptionLabel = new v::GUILabel();
    mDescriptionLabel->mBackgroundColor = v::kColorTransparent;
    mDescriptionLabel->mForegroundColor = kDescriptionColor;
    mDescriptionLabel->SetHeight(25.0f);
    mDescriptionLabel->SetSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    holder->AddView(mDescriptionLabel);
    mDescriptionLabel->Release();
    Bind(kConfigShaderEval, ZTOptionBinding::INDEX, mEvaluationPopup);
    ShowMode();

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::VALIDATION));
    // The escapes are octal because \33 ends before the letter c; a hexadecimal \x1b would take
    // the following c and f digits into the number.
    const std::string caption = ZTLocalize(ZTText::PRE_DRIVER_VALIDATION) + " \33cffffff77\33(" +
                                ZTLocalize(ZTText::EXPERIMENTAL) + ")\33c\33";
    mValidationCheckbox = ZTAddOptionsCheckbox(section->mContent, caption, 200.0f, 18.0f);
    Bind(kConfigShaderValidatePre, ZTOptionBinding::CHECK, mValidationCheckbox);
    // Replaces the state Bind has just shown from a bool read: the key read as an integer decides,
    // and any nonzero value checks the box.
    mValidationCheckbox->SetChecked(ReadInt(kConfigShaderValidatePre) != 0);

    Observe();
}

void ZTOptionsShaderView::ShowMode()
{
    // One read serves both controls, so the popup and its text agree. A stored 7 gives an empty
    // description.
    const int32_t mode = ReadInt(kConfigShaderEval);
    mEvaluationPopup->SetSelectedIndex(mode);
    mDescriptionLabel->SetText(GetModeDescription(mode));
}

// Takes the place of the base handler, which would refresh the popup but leave the description of
// the old mode standing.
void ZTOptionsShaderView::OnConfigNotification(v::ConfigNotification* notification)
{
    if (!notification)
        return;
    if (notification->mKey == kConfigShaderEval)
        ShowMode();
    else if (notification->mKey == kConfigShaderValidatePre)
        mValidationCheckbox->SetChecked(ReadInt(kConfigShaderValidatePre) != 0);
}
