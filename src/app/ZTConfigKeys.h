/*
 * Names the application's settings as string constants, grouped by the dotted words they begin
 * with. The text of a constant is what identifies a stored value, so editing it amounts to
 * renaming the setting: values saved under the old text are then reached only through a row in
 * GetConfigFormerKeyNames. The constants carry no type and no default. One of them takes its text
 * from v::ImageMemoryBudget, so that key is renamed there, and kConfigGeneralRecentFormat is a
 * pattern for ten keys, not a key.
 */
#pragma once

#include "v/core/settings/v_Config.h"
#include "v/gpu/resources/v_ImageBudget.h"

#include <string>

// Every settings key of the application, declared once. Each including file gets its own copy of the strings, so no
// initialisation order between files matters.

const std::string kConfigGeneralFirstRun = "general.first.run";
const std::string kConfigGeneralDebug = "general.debug";
const std::string kConfigGeneralLang = "general.lang";
const std::string kConfigGeneralCommentsShow = "general.comments.show";
// general.update is a key of its own and also the beginning of four longer ones (beta, interval,
// last and url), so code that picks keys by this prefix gets all five.
const std::string kConfigGeneralUpdate = "general.update";
const std::string kConfigGeneralUpdateBeta = "general.update.beta";
const std::string kConfigGeneralUpdateInterval = "general.update.interval";
const std::string kConfigGeneralUpdateLast = "general.update.last";
const std::string kConfigGeneralUsage = "general.usage";
// The release feed's base address, and the usage-statistics server and application key. Both statistics
// values are empty by default: then no session starts and nothing leaves the machine.
const std::string kConfigGeneralUpdateURL = "general.update.url";
const std::string kConfigGeneralUsageServer = "general.usage.server";
const std::string kConfigGeneralUsageKey = "general.usage.key";
const std::string kConfigGeneralAutosaveload = "general.autosaveload";
const std::string kConfigGeneralAutosaveloadPath = "general.autosaveload.path";
const std::string kConfigGeneralRenderer = "general.renderer";
const std::string kConfigGeneralRendererEnable = "general.renderer.enable";
// MiB that the render targets of all passes of all open projects may take together.
const std::string kConfigGeneralRendererTargetsBudget = "general.renderer.targets.budget";
// MiB that all pictures decoded from files may take together, their decoding included.
const std::string kConfigGeneralRendererImagesBudget = v::ImageMemoryBudget::SETTING;
const std::string kConfigGeneralDisplayMode = "general.displayMode";
const std::string kConfigGeneralUiScale = "general.ui.scale";
const std::string kConfigGeneralUiEditor = "general.ui.editor";
const std::string kConfigGeneralUiKontrolpanel = "general.ui.kontrolpanel";
const std::string kConfigGeneralUiKontrolpanelProjectPreviewHeight = "general.ui.kontrolpanel.project.preview.height";
const std::string kConfigGeneralUiKontrolpanelPassPreviewHeight = "general.ui.kontrolpanel.pass.preview.height";
const std::string kConfigGeneralUiMappingpanel = "general.ui.mappingpanel";
// Two sets of four keys follow, with the same endings. They differ only in the word output:
// general.ui.window.size.width and general.ui.window.output.size.width are separate values. All
// are plain strings, so the compiler doesn't notice when one set is used for the other.
const std::string kConfigGeneralUiWindowPositionX = "general.ui.window.position.x";
const std::string kConfigGeneralUiWindowPositionY = "general.ui.window.position.y";
const std::string kConfigGeneralUiWindowSizeWidth = "general.ui.window.size.width";
const std::string kConfigGeneralUiWindowSizeHeight = "general.ui.window.size.height";
const std::string kConfigGeneralUiWindowOutputPositionX = "general.ui.window.output.position.x";
const std::string kConfigGeneralUiWindowOutputPositionY = "general.ui.window.output.position.y";
const std::string kConfigGeneralUiWindowOutputSizeWidth = "general.ui.window.output.size.width";
const std::string kConfigGeneralUiWindowOutputSizeHeight = "general.ui.window.output.size.height";
const std::string kConfigGeneralUiWindowSplit1 = "general.ui.window.split.1";
const std::string kConfigGeneralUiWindowSplit2 = "general.ui.window.split.2";
const std::string kConfigGeneralUiWindowSplit3 = "general.ui.window.split.3";
const std::string kConfigGeneralUiFullscreen = "general.ui.fullscreen";
const std::string kConfigGeneralAudioEnable = "general.audio.enable";
const std::string kConfigGeneralMidiEnable = "general.midi.enable";
const std::string kConfigGeneralGamepadEnable = "general.gamepad.enable";
// The ten slots run from 0 to 9 without a gap, and kConfigGeneralRecentFormat has to spell the
// same names: for slot 3 it must give general.recent.3. A renaming here needs the same change
// there, and an eleventh slot needs a constant of its own.
const std::string kConfigGeneralRecent0 = "general.recent.0";
const std::string kConfigGeneralRecent1 = "general.recent.1";
const std::string kConfigGeneralRecent2 = "general.recent.2";
const std::string kConfigGeneralRecent3 = "general.recent.3";
const std::string kConfigGeneralRecent4 = "general.recent.4";
const std::string kConfigGeneralRecent5 = "general.recent.5";
const std::string kConfigGeneralRecent6 = "general.recent.6";
const std::string kConfigGeneralRecent7 = "general.recent.7";
const std::string kConfigGeneralRecent8 = "general.recent.8";
const std::string kConfigGeneralRecent9 = "general.recent.9";
// The output.ext keys further down are stored apart from the plain output ones: output.scaling and
// output.ext.scaling are two values, and so are the two backgrounds. A change meant for both has
// to name both.
const std::string kConfigOutputScaling = "output.scaling";
const std::string kConfigOutputBackground = "output.background";
const std::string kConfigOutputAa = "output.aa";
const std::string kConfigOutputFilterMin = "output.filter.min";
const std::string kConfigOutputFilterMag = "output.filter.mag";
const std::string kConfigOutputOverscan = "output.overscan";
const std::string kConfigOutputExtType = "output.ext.type";
const std::string kConfigOutputExtScaling = "output.ext.scaling";
const std::string kConfigOutputExtBackground = "output.ext.background";
// The four sharing keys have former names. Their rows in GetConfigFormerKeyNames use these
// constants for the new name, so another renaming here also changes which key the old names lead
// to, and the text given up needs a row as well.
const std::string kConfigOutputSharingServer = "output.sharing.server";
const std::string kConfigOutputSharingServerOutput = "output.sharing.server.output";
const std::string kConfigOutputSharingServerEditor = "output.sharing.server.editor";
const std::string kConfigOutputSharingServerCombined = "output.sharing.server.combined";
// The editor keys that were renamed don't follow one pattern: editor.showTabBar became
// editor.tabbar, but editor.showOutput became editor.messagepanel. An old name can't be worked out
// from the new one, so it has to be looked up in the table.
const std::string kConfigEditorFontSize = "editor.font.size";
const std::string kConfigEditorTabSize = "editor.tab.size";
const std::string kConfigEditorTabbar = "editor.tabbar";
const std::string kConfigEditorMessagepanel = "editor.messagepanel";
const std::string kConfigEditorMessagepanelAuto = "editor.messagepanel.auto";
const std::string kConfigEditorGutter = "editor.gutter";
const std::string kConfigEditorGutterColor = "editor.gutter.color";
const std::string kConfigEditorGutterLineNumbers = "editor.gutter.lineNumbers";
const std::string kConfigEditorLineHighlight = "editor.line.highlight";
const std::string kConfigEditorLineHighlightType = "editor.line.highlight.type";
const std::string kConfigEditorLineHighlightColor = "editor.line.highlight.color";
const std::string kConfigEditorLineHighlightPulse = "editor.line.highlight.pulse";
const std::string kConfigEditorLineError = "editor.line.error";
const std::string kConfigEditorLineErrorColor = "editor.line.error.color";
const std::string kConfigEditorWordWrap = "editor.wordWrap";
const std::string kConfigEditorCodeComplete = "editor.code.complete";
const std::string kConfigEditorCodeHighlight = "editor.code.highlight";
const std::string kConfigEditorTextBackground = "editor.text.background";
const std::string kConfigEditorTextBackgroundType = "editor.text.background.type";
const std::string kConfigEditorTextBackgroundColor = "editor.text.background.color";
const std::string kConfigEditorTextShadow = "editor.text.shadow";
const std::string kConfigEditorTextShadowColor = "editor.text.shadow.color";
const std::string kConfigEditorPaddingTop = "editor.padding.top";
const std::string kConfigEditorPaddingBottom = "editor.padding.bottom";
const std::string kConfigEditorPaddingLeft = "editor.padding.left";
const std::string kConfigEditorPaddingRight = "editor.padding.right";
const std::string kConfigEditorScrollV = "editor.scroll.v";
const std::string kConfigEditorScrollH = "editor.scroll.h";
const std::string kConfigEditorMobileToolbar = "editor.mobile.toolbar";
// This is not the colour behind the text, which is editor.text.background.color. The shorter
// editor.background is listed as the former name of editor.text.background, so a new setting
// mustn't take it: an old file's value would then have two meanings.
const std::string kConfigEditorBackgroundColor = "editor.background.color";
const std::string kConfigShaderEval = "shader.eval";
const std::string kConfigShaderValidatePre = "shader.validate.pre";
// The mapping group has its own enable keys for MIDI and gamepad, stored apart from
// general.midi.enable and general.gamepad.enable. OSC has an enable key only here.
const std::string kConfigMappingMidiEnable = "mapping.midi.enable";
const std::string kConfigMappingMidiInputPort = "mapping.midi.input.port";
const std::string kConfigMappingOscEnable = "mapping.osc.enable";
const std::string kConfigMappingOscUdpPort = "mapping.osc.udp.port";
const std::string kConfigMappingOscUdpAdvertise = "mapping.osc.udp.advertise";
const std::string kConfigMappingGamepadEnable = "mapping.gamepad.enable";
// The digits are part of the key's text. With other digits it is another setting, and a count
// stored under the old name isn't found through this constant.
const std::string kConfigRunCount = "run.count.1.2.9";

// Menus address the recent-file slots through this format.
const std::string kConfigGeneralRecentFormat = "general.recent.%?d";

// Former names of keys, for reading settings files written by older versions.
const v::Config::FormerNames& GetConfigFormerKeyNames();

// The shader-sharing service that JSON descriptions are imported from: its base address, whose host is the only
// one the import talks to, and the key its API asks for (empty: the description is never requested). The
// defaults are the maker's address and an empty key.
const std::string kConfigImportServiceUrl = "import.service.url";
const std::string kConfigImportServiceKey = "import.service.key";
