/*
 * Builds the general page of the preferences: language, interface scale, window layout, updates,
 * usage statistics and debug logging. Most controls are tied to a config key through Bind and need
 * no code of their own after Observe. The check-now button and the privacy link stand for actions
 * instead of settings, so their events are handled here, in OnButton and OnValueChanged. Both act
 * through ZTOptionsServices, which also supplies the log folder for the second link.
 */
#include "ui/options/ZTOptionsView.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "ui/options/ZTOptionsParts.h"
#include "ui/options/ZTOptionsServices.h"

#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISection.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"
#include "v/gui/widgets/v_GUIStepper.h"

#include <Poco/Format.h>

using namespace v::GUISizingMode;

namespace {

// The section title followed by "(Requires restart)" in translucent white.
std::string RestartTitle(ZTText::Row row)
{
    // Octal 33 is the escape character; a colour code between two of them starts a colour, and the
    // bare c ends it. For "Language" only the bracketed part is tinted, with alpha 0x77, about 47
    // percent. The title itself stays outside the codes and keeps its normal colour.
    return Poco::format("%s \33cffffff77\33(%s)\33c\33", ZTLocalize(row), ZTLocalize(ZTText::REQUIRES_RESTART));
}

v::GUIHyperlink* AddLink(v::GUIView* parent, const std::string& text)
{
    auto* link = new v::GUIHyperlink(text, 11, {v::GUIAlign::START, v::GUIAlign::CENTER});
    link->SetURL("");
    link->mBackgroundColor = v::kColorTransparent;
    link->mForegroundColor = {1.0f, 1.0f, 1.0f, 0.25f};
    link->SetFitWidth(true);
    link->SetHeight(18.0f);
    parent->AddView(link);
    // Gives up the reference from new. It has to follow AddView, after which the parent keeps the
    // link alive and the returned pointer stays valid.
    link->Release();
    return link;
}

} // namespace

ZTOptionsGeneralView::ZTOptionsGeneralView() : ZTOptionsPage("general")
{
    v::GUISection* section = ZTAddOptionsSection(this, RestartTitle(ZTText::LANGUAGE));
    // The two language names are shown as written in either language.
    mLanguagePopup = ZTAddOptionsPopup(section->mContent, {"English", "日本語"}, 200.0f, 25.0f);
    Bind(kConfigGeneralLang, ZTOptionBinding::INDEX, mLanguagePopup);

    section = ZTAddOptionsSection(this, RestartTitle(ZTText::USER_INTERFACE_SCALE));
    // With the step of 0.5 set below, the range offers nine scales: 1.0, 1.5, 2.0 and so on up to
    // 5.0.
    mScaleStepper = ZTAddOptionsStepper<double>(section->mContent, 1.0, 5.0, 100.0f, 22.0f);
    mScaleStepper->SetStep(0.5);
    mScaleStepper->SetDigits(2);
    Bind(kConfigGeneralUiScale, ZTOptionBinding::DOUBLE, mScaleStepper);

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::WINDOW_LAYOUT));
    mLayoutPopup = ZTAddOptionsPopup(section->mContent,
                                     {ZTLocalize(ZTText::STACK), ZTLocalize(ZTText::SPLIT_VERTICAL),
                                      ZTLocalize(ZTText::SPLIT_HORIZONTAL)},
                                     200.0f, 25.0f);
    Bind(kConfigGeneralDisplayMode, ZTOptionBinding::INDEX, mLayoutPopup);

    section = ZTAddOptionsSection(this, ZTLocalize(ZTText::UPDATES));
    mUpdateCheckbox =
        ZTAddOptionsCheckbox(section->mContent, ZTLocalize(ZTText::AUTOMATICALLY_CHECK_FOR_UPDATES), 200.0f, 18.0f);
    Bind(kConfigGeneralUpdate, ZTOptionBinding::CHECK, mUpdateCheckbox);
    v::GUIView* row = ZTAddOptionsRow(section->mContent, {STRETCH, FIT, 1.0f, 1.0f}, 5.0f);
    row->GetLayout()->SetDefaultAlignment({v::GUIAlign::START, v::GUIAlign::CENTER});
    ZTAddOptionsLabel(row, ZTLocalize(ZTText::CHANNEL) + ":", 73.0f, 20.0f, {v::GUIAlign::END, v::GUIAlign::CENTER});
    mChannelPopup = ZTAddOptionsPopup(row, {"Stable", "Beta"}, 80.0f, 23.0f);
    // The final 1 is the index of the item meaning true: Beta sets the flag, Stable, at index 0,
    // clears it.
    Bind(kConfigGeneralUpdateBeta, ZTOptionBinding::BOOL_ITEM, mChannelPopup, 1);
    mCheckNowButton = new v::GUIButton();
    mCheckNowButton->mLabel->SetText("");
    mCheckNowButton->SetFlag(v::GUIView::FLAG_ROUNDED, true);
    mCheckNowButton->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
    mCheckNowButton->SetSize(30.0f, 23.0f);
    auto* icon = new v::GUIStandardIcon(15);
    for (float& inset : icon->mInsets)
        inset = 2.5f;
    mCheckNowButton->AddView(icon);
    icon->Release();
    mCheckNowButton->mActionEvent.AddHandler(v::EventHandler<ZTOptionsGeneralView, bool>(this, &ZTOptionsGeneralView::OnButton));
    row->AddView(mCheckNowButton);
    mCheckNowButton->Release();

    section = ZTAddOptionsSection(this, "");
    row = ZTAddOptionsRow(section->mContent, {FIT, FIT, 1.0f, 1.0f}, 8.0f);
    mUsageCheckbox =
        ZTAddOptionsCheckbox(row, ZTLocalize(ZTText::SEND_ANONYMOUS_USAGE_STATISTICS), 207.0f, 18.0f);
    // The caption's font decides its width: the link comes after it, never over it.
    mUsageCheckbox->SetFitWidth(true);
    Bind(kConfigGeneralUsage, ZTOptionBinding::CHECK, mUsageCheckbox);
    mPrivacyLink = AddLink(row, ZTLocalize(ZTText::PRIVACY_POLICY));
    // The handler names the base class's method, but the call arrives in this class's override,
    // which tells the link from the bound controls by its sender.
    mPrivacyLink->mClickEvent.AddHandler(
        v::EventHandler<ZTOptionsPage, v::VoidEventArg>(this, &ZTOptionsPage::OnValueChanged));
    row = ZTAddOptionsRow(section->mContent, {FIT, FIT, 1.0f, 1.0f}, 8.0f);
    mDebugCheckbox = ZTAddOptionsCheckbox(row, ZTLocalize(ZTText::ENABLE_DEBUG_LOGGING), 145.0f, 18.0f);
    mDebugCheckbox->SetFitWidth(true);
    Bind(kConfigGeneralDebug, ZTOptionBinding::CHECK, mDebugCheckbox);
    mLogsLink = AddLink(row, ZTLocalize(ZTText::SHOW_LOGS));
    // The link opens the folder by itself; the page has nothing to do on that click.
    mLogsLink->SetURL(ZTOptionsServices::Get().GetLogPath());

    Observe();
}

bool ZTOptionsGeneralView::OnValueChanged(void* sender, v::VoidEventArg& arg)
{
    // The link has no setting behind it, so its click stops here; every other sender goes on to
    // the base page.
    if (sender == mPrivacyLink) {
        ZTOptionsServices::Get().ShowAboutPage();
        return true;
    }
    return ZTOptionsPage::OnValueChanged(sender, arg);
}

bool ZTOptionsGeneralView::OnButton(void* sender, bool& pressed)
{
    // Acts when the button is let go, not when it goes down. Closing comes last because it may
    // take this page with it, so nothing after it touches a member.
    if (!pressed && sender == mCheckNowButton) {
        ZTOptionsServices::Get().CheckForUpdates(false);
        ZTOptionsServices::Get().CloseModal();
    }
    return true;
}
