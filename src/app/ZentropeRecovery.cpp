#include "app/Zentrope.h"

#include "app/ZTShaderCompiler.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "project/ZTLoader.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"
#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/logs/v_GUILogView.h"

#include <Poco/File.h>
#include <Poco/Format.h>

#include <algorithm>

namespace {

const char* const kRecoveryName = "autosave.ztproj";
// Edits wait at most this long for the recovery write that keeps them, in microseconds: with the time the
// write takes, well within two seconds.
constexpr double kRecoveryInterval = 1000000.0;
// A new program waits no longer than this for the recovery write: a disk that hangs holds back no frame.
constexpr double kRecoveryWaitLimit = 2000000.0;

} // namespace

std::string Zentrope::GetRecoveryPath() const
{
    return v::JoinPath(GetConfPath(), kRecoveryName);
}

void Zentrope::FinishWrites()
{
    if (!mFileWriter)
        return;
    mFileWriter->Wait();
    TakeWriteResults();
}

void Zentrope::TakeWriteResults()
{
    for (const v::FileWriter::Result& result : mFileWriter->TakeResults()) {
        if (result.mTicket == mPendingSave.mTicket) {
            OnSaveWritten(result);
        } else if (result.mTicket == mRecoveryTicket) {
            mRecoveryTicket = 0;
            // A failed write holds nothing back; the next edit tries again.
            mRecoveryCovered = std::max(mRecoveryCovered, mRecoveryEdit);
            mRecoveryOnDisk = mRecoveryOnDisk || result.mDone;
            // Said once while the writes keep failing, not at every edit.
            if (!result.mDone && !mRecoveryFailing)
                mZTLogger.error(Poco::format("Cannot write the recovery project '%s': %s",
                                             v::EscapeControlChars(result.mPath), result.mError));
            mRecoveryFailing = !result.mDone;
        } else if (!result.mDone) {
            mZTLogger.error(
                Poco::format("Cannot write '%s': %s", v::EscapeControlChars(result.mPath), result.mError));
        }
    }
}

double Zentrope::LatestStageEdit() const
{
    ZTDocument* document = GetCurrentDocument();
    double latest = 0.0;
    if (!document)
        return latest;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (const ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot))
                latest = std::max(latest, editor->GetLastEditTime());
    return latest;
}

void Zentrope::WriteRecovery(double editTime)
{
    ZTDocument* document = GetCurrentDocument();
    mRecoveryDocument = document;
    if (!document || !mFileWriter)
        return;
    // The editors' texts as they stand, compiled or not: that is what a person would lose.
    ZTLoader::StageTexts texts;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (const ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot))
                if (editor->DiffersFromStage())
                    texts[{passes[i], slot}] = editor->GetText();
    // The document's own judgement of a change: the control panel's page it shows is none.
    if (texts.empty() && !document->IsModified()) {
        RemoveRecovery();
        mRecoveryCovered = editTime;
        return;
    }
    const std::string element = ZTLoader::WriteDocument(document, texts);
    mRecoveryEdit = editTime;
    mRecoverySubmitted = v::GetElapsedMicroseconds();
    mRecoveryTicket = mFileWriter->Write(GetRecoveryPath(), ZTLoader::WriteProject(element),
                                         [](const std::string& text) { return v::Deflate(text); });
}

void Zentrope::RemoveRecovery()
{
    // A write in flight is followed by the removal, which replaces one that waits.
    const bool written = mRecoveryOnDisk || mRecoveryTicket != 0;
    mRecoveryTicket = 0;
    mRecoveryOnDisk = false;
    if (mFileWriter && written)
        mFileWriter->Remove(GetRecoveryPath());
}

// Edits are in the recovery project within two seconds.
void Zentrope::UpdateRecovery()
{
    if (!mFileWriter)
        return;
    TakeWriteResults();
    // After the compiler's first report of the restored passes, which would replace the message.
    if (!mRecoveryMessage.empty() && OpenedPassesBuilt())
        AppendEditorMessage(std::exchange(mRecoveryMessage, std::string()));
    const double latest = LatestStageEdit();
    const bool otherDocument = GetCurrentDocument() != mRecoveryDocument;
    if (mRecoveryTicket != 0 || (!otherDocument && latest <= mRecoveryCovered))
        return;
    if (otherDocument || v::GetElapsedMicroseconds() - mRecoverySubmitted >= kRecoveryInterval)
        WriteRecovery(latest);
}

bool Zentrope::RecoveryCoversEdits()
{
    if (!mFileWriter || !mShaderCompiler || !mShaderCompiler->IsBusy())
        return true;
    if (mRecoveryTicket != 0 && mFileWriter->IsPending(mRecoveryTicket))
        return v::GetElapsedMicroseconds() - mRecoverySubmitted > kRecoveryWaitLimit;
    // A write that ended covers its edits already; the frame takes its result.
    const double covered = mRecoveryTicket != 0 ? std::max(mRecoveryCovered, mRecoveryEdit) : mRecoveryCovered;
    const double latest = LatestStageEdit();
    if (latest <= covered && GetCurrentDocument() == mRecoveryDocument)
        return true;
    WriteRecovery(latest);
    return mRecoveryTicket == 0;
}

bool Zentrope::RestoreRecovery()
{
    const std::string path = GetRecoveryPath();
    if (!Poco::File(path).exists())
        return false;
    std::vector<std::unique_ptr<ZTDocument>> documents = ZTLoader::Load(path);
    if (documents.empty()) {
        // Left as it is until the next unsaved change replaces it, for a person who wants to look at it.
        mZTLogger.warning(Poco::format("Cannot read the recovery project '%s'", v::EscapeControlChars(path)));
        return false;
    }
    // The file stays until its project is saved or given up: a second crash still finds it.
    mRecoveryOnDisk = true;
    std::unique_ptr<ZTDocument> document = std::move(documents.front());
    document->mFilePath.clear();
    document->SetModified(true);
    const size_t passes = document->GetPasses().size();
    HoldNotedPass(document.get(), true);
    ReplaceDocument(std::move(document));
    UpdateTitle();
    mRecoveryMessage = Poco::format("Restored the unsaved project of the last run, which ended without a quit: %z "
                                    "%s, from '%s'. Save it to keep it.",
                                    passes, std::string(passes == 1 ? "pass" : "passes"),
                                    v::GUILogView::CleanValue(path));
    mZTLogger.notice(mRecoveryMessage);
    return true;
}

void Zentrope::AppendEditorMessage(const std::string& text)
{
    AppendEditorMessage(GetFrontStageEditor(), text);
}
