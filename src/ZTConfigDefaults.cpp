/*
 * Gives a v::Config its starting values. A table local to one function pairs the address of a key
 * constant with a typed value, and ZTSetConfigDefaults walks it from top to bottom, passing each
 * value to Config::Set in the type the row holds. Change notifications are off during the walk and
 * on afterwards. Zentrope::OnInit runs this first, then loads app.cfg and applies the command
 * line, so both of those act on settings that already have defaults.
 */
#include "ZTConfigDefaults.h"

#include "v_ConfigKeys.h"

#include <string>
#include <variant>
#include <vector>

namespace {

// One row of the table. The type held matters as much as the value, because it picks the type Set
// is called with: 1.0 is held as double, 0 as int and 0u as unsigned int.
struct Default {
    // Points at the key constant instead of copying it, so the constant must live as long as the
    // table. Building a row takes only the address; the text is read when the row is applied.
    const std::string* mKey;
    // The rows wrap text in std::string because a bare literal is a pointer, which under the older
    // variant rules converts to bool instead of string.
    std::variant<bool, int, unsigned int, double, std::string> mValue;
};

// In the order the keys are set. Colours are stored as their RRGGBBAA text.
const std::vector<Default>& GetDefaults()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A colour such as 000000BF is black with alpha 0xBF, that is 191 of 255 or about 75
    // percent.
    static const std::vector<Default> sDefaults = {
        {&v::kConfigGeneralFirstRun, true},
        {&v::kConfigGeneralLang, 0},
        {&v::kConfigGeneralCommentsShow, true},
        {&v::kConfigGeneralUiScale, 1.0},
        {&v::kConfigGeneralUiEditor, true},
        {&v::kConfigGeneralUiKontrolpanel, true},
        {&v::kConfigGeneralUiKontrolpanelProjectPreviewHeight, 140.0},
        {&v::kConfigGeneralUiKontrolpanelPassPreviewHeight, 140.0},
        {&v::kConfigGeneralUiMappingpanel, false},
        {&v::kConfigGeneralUiWindowPositionX, 100},
        {&v::kConfigGeneralUiWindowPositionY, 50},
        {&v::kConfigGeneralUiWindowSizeWidth, 1280},
        {&v::kConfigGeneralUiWindowSizeHeight, 720},
        {&v::kConfigGeneralUiWindowOutputPositionX, 150},
        {&v::kConfigGeneralUiWindowOutputPositionY, 100},
        {&v::kConfigGeneralUiWindowOutputSizeWidth, 640},
        {&v::kConfigGeneralUiWindowOutputSizeHeight, 320},
        {&v::kConfigGeneralUiWindowSplit1, 0.5},
        {&v::kConfigGeneralUiWindowSplit2, 0.75},
        {&v::kConfigGeneralUiWindowSplit3, 0.65},
        {&v::kConfigGeneralUiFullscreen, false},
        {&v::kConfigGeneralAutosaveload, true},
        {&v::kConfigGeneralAutosaveloadPath, std::string()},
        {&v::kConfigGeneralDebug, false},
        {&v::kConfigGeneralUpdate, true},
        {&v::kConfigGeneralUpdateBeta, false},
        {&v::kConfigGeneralUpdateInterval, 86400u},
        {&v::kConfigGeneralUpdateLast, 0u},
        {&v::kConfigGeneralUsage, true},
        {&v::kConfigGeneralDisplayMode, 0},
        {&v::kConfigGeneralRendererEnable, true},
        {&v::kConfigGeneralAudioEnable, true},
        {&v::kConfigGeneralMidiEnable, true},
        {&v::kConfigGeneralGamepadEnable, true},
        {&v::kConfigGeneralRenderer, std::string()},
        {&v::kConfigGeneralRecent0, std::string()},
        {&v::kConfigGeneralRecent1, std::string()},
        {&v::kConfigGeneralRecent2, std::string()},
        {&v::kConfigGeneralRecent3, std::string()},
        {&v::kConfigGeneralRecent4, std::string()},
        {&v::kConfigGeneralRecent5, std::string()},
        {&v::kConfigGeneralRecent6, std::string()},
        {&v::kConfigGeneralRecent7, std::string()},
        {&v::kConfigGeneralRecent8, std::string()},
        {&v::kConfigGeneralRecent9, std::string()},
        {&v::kConfigOutputScaling, 1},
        {&v::kConfigOutputAa, 0},
        {&v::kConfigOutputFilterMin, std::string("LINEAR")},
        {&v::kConfigOutputFilterMag, std::string("LINEAR")},
        {&v::kConfigOutputBackground, std::string("000000FF")},
        {&v::kConfigOutputExtType, 0},
        {&v::kConfigOutputExtScaling, 0},
        {&v::kConfigOutputExtBackground, std::string("000000FF")},
        {&v::kConfigOutputOverscan, 2},
        {&v::kConfigOutputSharingServer, false},
        {&v::kConfigOutputSharingServerOutput, true},
        {&v::kConfigOutputSharingServerEditor, false},
        {&v::kConfigOutputSharingServerCombined, false},
        {&v::kConfigEditorFontSize, 13},
        {&v::kConfigEditorTabSize, 4},
        {&v::kConfigEditorTabbar, true},
        {&v::kConfigEditorMessagepanelAuto, false},
        {&v::kConfigEditorMessagepanel, true},
        {&v::kConfigEditorGutter, true},
        {&v::kConfigEditorGutterColor, std::string("000000BF")},
        {&v::kConfigEditorGutterLineNumbers, true},
        {&v::kConfigEditorLineHighlight, true},
        {&v::kConfigEditorLineHighlightType, false},
        {&v::kConfigEditorLineHighlightColor, std::string("FFFFFF26")},
        {&v::kConfigEditorLineHighlightPulse, true},
        {&v::kConfigEditorLineError, true},
        {&v::kConfigEditorLineErrorColor, std::string("FF000080")},
        {&v::kConfigEditorWordWrap, false},
        {&v::kConfigEditorCodeComplete, true},
        {&v::kConfigEditorCodeHighlight, true},
        {&v::kConfigEditorScrollV, 0},
        {&v::kConfigEditorScrollH, 0},
        {&v::kConfigEditorTextBackground, true},
        {&v::kConfigEditorTextBackgroundType, false},
        {&v::kConfigEditorTextBackgroundColor, std::string("000000BF")},
        {&v::kConfigEditorTextShadow, true},
        {&v::kConfigEditorTextShadowColor, std::string("000000FF")},
        {&v::kConfigEditorPaddingTop, 0},
        {&v::kConfigEditorPaddingBottom, 0},
        {&v::kConfigEditorPaddingLeft, 2},
        {&v::kConfigEditorPaddingRight, 0},
        {&v::kConfigEditorMobileToolbar, true},
        {&v::kConfigEditorBackgroundColor, std::string("545454FF")},
        {&v::kConfigShaderEval, 1},
        {&v::kConfigShaderValidatePre, false},
        {&v::kConfigMappingMidiEnable, false},
        {&v::kConfigMappingMidiInputPort, false},
        {&v::kConfigMappingOscEnable, false},
        {&v::kConfigMappingOscUdpPort, 12321},
        {&v::kConfigMappingOscUdpAdvertise, true},
        {&v::kConfigMappingGamepadEnable, false},
        {&v::kConfigRunCount, 0u},
    };
    return sDefaults;
}

} // namespace

void ZTSetConfigDefaults(v::Config& config)
{
    // Switched off before the first Set, so that observers are not told of changes while the
    // settings are only partly filled.
    config.SetNotificationsEnabled(false);
    // Posting comes back on even when a held value refuses conversion to a default's type.
    struct Reenable {
        v::Config& mConfig;
        // Runs on a normal return and on an exception alike. The earlier state is not remembered:
        // posting ends up on even if the caller had switched it off.
        ~Reenable() { mConfig.SetNotificationsEnabled(true); }
    } reenable{config};
    // std::visit calls the lambda with the type the row holds, so 86400u reaches Set as unsigned
    // int and 140.0 as double. If Set throws, the rows after it are not applied and the exception
    // goes on to the caller.
    for (const Default& entry : GetDefaults())
        std::visit([&](const auto& value) { config.Set(*entry.mKey, value); }, entry.mValue);
}
