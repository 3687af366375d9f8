#include "app/Zentrope.h"

#include "app/ZTLocalization.h"
#include "app/ZTShaderCompiler.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "render/ZTRenderer.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/core/files/v_Util.h"
#include "v/gui/logs/v_GUILogView.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Kept in the settings folder beside the recovery project while a pass draws a frame over the bound.
const char* const kSlowPassNoteName = "slow-pass.txt";
// Kept there while a pass draws a new program for the first time.
const char* const kNewProgramNoteName = "new-program.txt";

// What the message area says: the pass's number and label, how long its frame took and the bound, in seconds.
const char* const kSlowPassGoesBackMessage =
    "Pass %s ('%s') took %s s to draw a frame, more than the %s s a frame may take. It draws its last program "
    "that drew in time; the editor keeps the text, and the next edit tries it again.";
const char* const kSlowPassHeldBackMessage =
    "Pass %s ('%s') took %s s to draw a frame, more than the %s s a frame may take. It is held back (not drawn) "
    "until its next edit, or until it is turned on again in the pass list.";
// The pass's number and label, and the bound.
const char* const kNotedPassHeldBackMessage =
    "Pass %s ('%s') is held back (not drawn): the last run ended while it drew a frame for more than %s s. Edit "
    "it, or turn it on again in the pass list, to draw it.";
// The pass's number and label.
const char* const kNotedNewProgramHeldBackMessage =
    "Pass %s ('%s') is held back (not drawn): the last run ended while it drew a new program for the first time. "
    "Edit it, or turn it on again in the pass list, to draw it.";

// Seconds with one decimal, as the messages give them.
std::string Seconds(std::chrono::nanoseconds time)
{
    return Poco::format("%.1f", std::chrono::duration<double>(time).count());
}

} // namespace

void Zentrope::GiveWayToSlowPasses()
{
    ZTDocument* document = GetCurrentDocument();
    if (!mRenderer || !document)
        return;
    for (const ZTRenderer::SlowPass& slow : mRenderer->TakeSlowPasses()) {
        const auto passes = document->GetPasses();
        const auto found =
            std::ranges::find_if(passes, [&](const ZTPass* pass) { return pass->GetSerial() == slow.mPass; });
        if (found == passes.end())
            continue;
        ZTPass* pass = *found;
        const auto passIndex = static_cast<size_t>(found - passes.begin());
        // The renderer held it back already: it draws nothing until the way back is built.
        std::optional<ZTPass::StageTexts> wayBack = pass->TakeWayBack();
        // An edit on its way is not replaced by the way back: it is built first, and the way back only when it is
        // refused.
        if (wayBack && !mPendingCompiles.contains(reinterpret_cast<uintptr_t>(pass)))
            SubmitTexts(document, passIndex, std::move(*wayBack), CompileKind::WAY_BACK);
        const std::string took = Seconds(std::chrono::nanoseconds(slow.mNanoseconds));
        const std::string message =
            Poco::format(wayBack ? kSlowPassGoesBackMessage : kSlowPassHeldBackMessage, std::to_string(passIndex + 1),
                         v::GUILogView::CleanValue(pass->GetLabel()), took, Seconds(ZTShaderCompiler::kFrameBound));
        mZTLogger.warning(Poco::format("Project '%s': %s", v::GUILogView::CleanValue(document->GetName()), message));
        AppendPassMessage(pass, message);
    }
}

void Zentrope::TakeSlowPassNote()
{
    const std::string path = v::JoinPath(GetConfPath(), kSlowPassNoteName);
    const std::string newProgramPath = v::JoinPath(GetConfPath(), kNewProgramNoteName);
    // Both are there when a new program's first frame was slow: that says more.
    mSlowPassNote = ZTFrameWatchdog::ReadNote(path);
    if (!mSlowPassNote)
        mSlowPassNote = ZTFrameWatchdog::ReadNote(newProgramPath);
    // Spent by this start whatever they hold: this run notes its own.
    for (const std::string& spent : {path, newProgramPath}) {
        try {
            Poco::File(spent).remove();
        } catch (const Poco::Exception&) {
        }
    }
    using std::chrono::milliseconds;
    ZTFrameWatchdog::NoteSlowPasses(path, std::chrono::duration_cast<milliseconds>(ZTShaderCompiler::kFrameBound));
    ZTFrameWatchdog::NoteNewPrograms(newProgramPath);
}

void Zentrope::HoldNotedPass(ZTDocument* document, bool restored)
{
    if (!mSlowPassNote)
        return;
    if (!restored && (mSlowPassNote->mProject.empty() || mSlowPassNote->mProject != document->mFilePath))
        return;
    const ZTFrameWatchdog::SlowPassNote note = *std::exchange(mSlowPassNote, std::nullopt);
    const auto passes = document->GetPasses();
    ZTPass* pass = note.mPassNumber <= passes.size() ? passes[note.mPassNumber - 1] : nullptr;
    // The project may have changed since the note: another pass is not held back in its place.
    if (!pass || pass->GetLabel() != note.mPassLabel || !pass->IsEnabled())
        return;
    pass->SetHeldSlow(true);
    mHeldPass.Set(pass);
    const std::string number = std::to_string(note.mPassNumber);
    const std::string label = v::GUILogView::CleanValue(note.mPassLabel);
    mHeldPassMessage = note.mNewProgram
                           ? Poco::format(kNotedNewProgramHeldBackMessage, number, label)
                           : Poco::format(kNotedPassHeldBackMessage, number, label,
                                          Seconds(ZTFrameWatchdog::NotedAfter(ZTShaderCompiler::kFrameBound)));
    mZTLogger.warning(Poco::format("Project '%s': %s",
                                   v::GUILogView::CleanValue(restored ? document->GetName() : note.mProject),
                                   mHeldPassMessage));
}

bool Zentrope::OpenedPassesBuilt() const
{
    // Without the renderer nothing is compiled, and nothing replaces a message.
    if (!mRendererEnabled)
        return true;
    const ZTDocument* document = GetCurrentDocument();
    return document && std::ranges::none_of(document->GetPasses(), [](const ZTPass* pass) {
               return pass->GetBuild() == ZTPass::Build::PENDING;
           });
}

void Zentrope::AppendEditorMessage(ZTEditorShaderStageView* view, const std::string& text)
{
    auto* editor = dynamic_cast<ZTEditorShaderStageTextView*>(view);
    if (!editor)
        return;
    // Texts come in English, as the log has them, and show in the window's language.
    editor->AppendMessage(ZTLocalizeText(text));
}

void Zentrope::AppendPassMessage(ZTPass* pass, const std::string& text)
{
    size_t passIndex = 0;
    ZTDocument* document = FindPassOfDocument(pass, passIndex);
    ZTEditorShaderStageView* own =
        document ? MakeEditorStageView(document, passIndex, pass->GetSelectedShaderStageIndex()) : nullptr;
    AppendEditorMessage(own, text);
    // The message names its pass: said where the person looks too, it is not missed behind another tab.
    if (ZTEditorShaderStageView* front = GetFrontStageEditor(); front != own)
        AppendEditorMessage(front, text);
}
