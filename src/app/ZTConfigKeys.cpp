/*
 * Maps current settings keys to the names they had before, so that a value stored under an old
 * name can still be matched to its key.
 */
#include "app/ZTConfigKeys.h"

// Gives the same table at each call. It is built at the first call and kept until the program
// ends, so a caller may hold on to the reference. The first call has to come after this file's own
// copies of the key strings are constructed.
const v::Config::FormerNames& GetConfigFormerKeyNames()
{
    // Each row holds the current key first and the former name second: a file with
    // editor.showTabBar gives a value for editor.tabbar. A swapped row would still compile, since
    // both are strings.
    static const v::Config::FormerNames sNames = {
        {kConfigOutputSharingServer, "general.sharingServer"},
        {kConfigOutputSharingServerOutput, "output.sharingServer.output"},
        {kConfigOutputSharingServerEditor, "output.sharingServer.editor"},
        {kConfigOutputSharingServerCombined, "output.sharingServer.combined"},
        {kConfigEditorFontSize, "editor.fontSize"},
        {kConfigEditorTabSize, "editor.tabSize"},
        {kConfigEditorTabbar, "editor.showTabBar"},
        {kConfigEditorMessagepanel, "editor.showOutput"},
        {kConfigEditorGutter, "editor.showGutter"},
        {kConfigEditorGutterColor, "editor.gutterColor"},
        {kConfigEditorGutterLineNumbers, "editor.showGutterLineNumbers"},
        {kConfigEditorLineHighlight, "editor.lineHighlight"},
        {kConfigEditorLineHighlightType, "editor.lineHighlightType"},
        {kConfigEditorLineHighlightColor, "editor.lineHighlightColor"},
        {kConfigEditorLineHighlightPulse, "editor.lineHighlightPulse"},
        {kConfigEditorLineError, "editor.errorLine"},
        {kConfigEditorLineErrorColor, "editor.errorLineColor"},
        {kConfigEditorTextBackground, "editor.background"},
        {kConfigEditorTextBackgroundType, "editor.backgroundtype"},
        {kConfigEditorTextBackgroundColor, "editor.backgroundcolor"},
        {kConfigEditorTextShadow, "editor.shadow"},
        {kConfigEditorTextShadowColor, "editor.shadowcolor"},
        {kConfigEditorScrollV, "editor.scrollV"},
        {kConfigEditorScrollH, "editor.scrollH"},
        {kConfigShaderEval, "shader.liveEval"},
        {kConfigShaderValidatePre, "shader.pre.validate"},
    };
    return sNames;
}
