/*
 * Fills a v::Config with the application's default settings, from window geometry and editor look
 * to the address and key of the import service. The values sit in a static table whose rows name a
 * key by address and hold a value in a variant. ZTSetConfigDefaults silences change notifications,
 * sends the rows to Config::Set one after another and lets notifications resume on the way out. To
 * add a setting, add a row; the loop needs no change.
 */
#include "app/ZTConfigDefaults.h"

#include "app/ZTConfigKeys.h"

#include <string>
#include <variant>
#include <vector>

namespace {

// Pairs a key with its default. The literal in a row decides the type, so take care when editing
// one: changing 0u to 0 would turn an unsigned setting into an int one, and 140.0 to 140 a double
// into an int.
struct Default {
    // Not owned. The key must be an object with static lifetime, since the table keeps this
    // address for the rest of the run.
    const std::string* mKey;
    // Strings need the explicit std::string in the rows: older variant rules prefer the conversion
    // from a literal's pointer to bool, which would store true in place of the text.
    std::variant<bool, int, unsigned int, double, std::string> mValue;
};

// In the order the keys are set. Colours are stored as their RRGGBBAA text.
const std::vector<Default>& GetDefaults()
{
    // Initialised once, on the first call; C++ makes other threads wait if they arrive meanwhile.
    // The vector is const, so the defaults cannot be altered through the returned reference. In
    // FF000080 the last pair is the alpha: 0x80 is 128 of 255, a red at about half strength.
    static const std::vector<Default> sDefaults = {
        {&kConfigGeneralFirstRun, true},
        {&kConfigGeneralLang, 0},
        {&kConfigGeneralCommentsShow, true},
        {&kConfigGeneralUiScale, 1.0},
        {&kConfigGeneralUiEditor, true},
        {&kConfigGeneralUiKontrolpanel, true},
        {&kConfigGeneralUiKontrolpanelProjectPreviewHeight, 140.0},
        {&kConfigGeneralUiKontrolpanelPassPreviewHeight, 140.0},
        {&kConfigGeneralUiMappingpanel, false},
        {&kConfigGeneralUiWindowPositionX, 100},
        {&kConfigGeneralUiWindowPositionY, 50},
        {&kConfigGeneralUiWindowSizeWidth, 1280},
        {&kConfigGeneralUiWindowSizeHeight, 720},
        {&kConfigGeneralUiWindowOutputPositionX, 150},
        {&kConfigGeneralUiWindowOutputPositionY, 100},
        {&kConfigGeneralUiWindowOutputSizeWidth, 640},
        {&kConfigGeneralUiWindowOutputSizeHeight, 320},
        {&kConfigGeneralUiWindowSplit1, 0.5},
        {&kConfigGeneralUiWindowSplit2, 0.75},
        {&kConfigGeneralUiWindowSplit3, 0.65},
        {&kConfigGeneralUiFullscreen, false},
        {&kConfigGeneralAutosaveload, true},
        {&kConfigGeneralAutosaveloadPath, std::string()},
        {&kConfigGeneralDebug, false},
        {&kConfigGeneralUpdate, true},
        {&kConfigGeneralUpdateBeta, false},
        {&kConfigGeneralUpdateInterval, 86400u},
        {&kConfigGeneralUpdateLast, 0u},
        {&kConfigGeneralUsage, true},
        // Empty: no release feed is asked until one is set.
        {&kConfigGeneralUpdateURL, std::string()},
        {&kConfigGeneralUsageServer, std::string()},
        {&kConfigGeneralUsageKey, std::string()},
        {&kConfigGeneralDisplayMode, 0},
        {&kConfigGeneralRendererEnable, true},
        {&kConfigGeneralRendererTargetsBudget, 1024},
        {&kConfigGeneralRendererImagesBudget, 1024},
        {&kConfigGeneralAudioEnable, true},
        {&kConfigGeneralMidiEnable, true},
        {&kConfigGeneralGamepadEnable, true},
        {&kConfigGeneralRenderer, std::string()},
        {&kConfigGeneralRecent0, std::string()},
        {&kConfigGeneralRecent1, std::string()},
        {&kConfigGeneralRecent2, std::string()},
        {&kConfigGeneralRecent3, std::string()},
        {&kConfigGeneralRecent4, std::string()},
        {&kConfigGeneralRecent5, std::string()},
        {&kConfigGeneralRecent6, std::string()},
        {&kConfigGeneralRecent7, std::string()},
        {&kConfigGeneralRecent8, std::string()},
        {&kConfigGeneralRecent9, std::string()},
        {&kConfigOutputScaling, 1},
        {&kConfigOutputAa, 0},
        {&kConfigOutputFilterMin, std::string("LINEAR")},
        {&kConfigOutputFilterMag, std::string("LINEAR")},
        {&kConfigOutputBackground, std::string("000000FF")},
        {&kConfigOutputExtType, 0},
        {&kConfigOutputExtScaling, 0},
        {&kConfigOutputExtBackground, std::string("000000FF")},
        {&kConfigOutputOverscan, 2},
        {&kConfigOutputSharingServer, false},
        {&kConfigOutputSharingServerOutput, true},
        {&kConfigOutputSharingServerEditor, false},
        {&kConfigOutputSharingServerCombined, false},
        {&kConfigEditorFontSize, 13},
        {&kConfigEditorTabSize, 4},
        {&kConfigEditorTabbar, true},
        {&kConfigEditorMessagepanelAuto, false},
        {&kConfigEditorMessagepanel, true},
        {&kConfigEditorGutter, true},
        {&kConfigEditorGutterColor, std::string("000000BF")},
        {&kConfigEditorGutterLineNumbers, true},
        {&kConfigEditorLineHighlight, true},
        {&kConfigEditorLineHighlightType, false},
        {&kConfigEditorLineHighlightColor, std::string("FFFFFF26")},
        {&kConfigEditorLineHighlightPulse, true},
        {&kConfigEditorLineError, true},
        {&kConfigEditorLineErrorColor, std::string("FF000080")},
        {&kConfigEditorWordWrap, false},
        {&kConfigEditorCodeComplete, true},
        {&kConfigEditorCodeHighlight, true},
        {&kConfigEditorScrollV, 0},
        {&kConfigEditorScrollH, 0},
        {&kConfigEditorTextBackground, true},
        {&kConfigEditorTextBackgroundType, false},
        {&kConfigEditorTextBackgroundColor, std::string("000000BF")},
        {&kConfigEditorTextShadow, true},
        {&kConfigEditorTextShadowColor, std::string("000000FF")},
        {&kConfigEditorPaddingTop, 0},
        {&kConfigEditorPaddingBottom, 0},
        {&kConfigEditorPaddingLeft, 2},
        {&kConfigEditorPaddingRight, 0},
        {&kConfigEditorMobileToolbar, true},
        {&kConfigEditorBackgroundColor, std::string("545454FF")},
        {&kConfigShaderEval, 1},
        {&kConfigShaderValidatePre, false},
        {&kConfigMappingMidiEnable, false},
        {&kConfigMappingMidiInputPort, false},
        {&kConfigMappingOscEnable, false},
        {&kConfigMappingOscUdpPort, 12321},
        {&kConfigMappingOscUdpAdvertise, true},
        {&kConfigMappingGamepadEnable, false},
        {&kConfigRunCount, 0u},
        // The shader-sharing service: its address, and its key, empty until the person enters one.
        // Empty: imported descriptions fetch no images until a service is set.
        {&kConfigImportServiceUrl, std::string()},
        {&kConfigImportServiceKey, std::string()},
    };
    return sDefaults;
}

} // namespace

// Passes every row to Set without first looking at what config holds, so it belongs before saved
// or user-given values are loaded.
void ZTSetConfigDefaults(v::Config& config)
{
    // Has to precede the loop, so that setting the whole table does not send observers a stream of
    // changes.
    config.SetNotificationsEnabled(false);
    // Posting comes back on even when a held value refuses conversion to a default's type.
    struct Reenable {
        // A reference, so the guard acts on the caller's object. The guard is destroyed before the
        // function returns, while config is still alive.
        v::Config& mConfig;
        // Tied to scope exit instead of a call after the loop, because an exception from Set would
        // skip such a call and leave the settings silent. It switches posting on whatever the
        // state was on entry.
        ~Reenable() { mConfig.SetNotificationsEnabled(true); }
    } reenable{config};
    // The lambda is generic and is compiled once for each type in the variant, so Set gets the
    // real type without a switch: the budget 1024 arrives as int, 0.65 as double. An exception
    // ends the walk, leaving the earlier rows set and the later ones untouched.
    for (const Default& entry : GetDefaults())
        std::visit([&](const auto& value) { config.Set(*entry.mKey, value); }, entry.mValue);
}
