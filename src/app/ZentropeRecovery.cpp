#include "app/Zentrope.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTShaderCompiler.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "project/ZTLoader.h"
#include "ui/editor/ZTEditorShaderStageView.h"

#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"
#include "v/core/time/v_Clock.h"
#include "v/gui/logs/v_GUILogView.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const char* const kRecoveryName = "autosave.ztproj";
// A new program waits no longer than this for the recovery write: a disk that hangs holds back no frame.
constexpr double kRecoveryWaitLimit = 2000000.0;
// The writer keeps the room of its texts up to this size.
constexpr size_t kKeptWriterRoom = size_t(8) << 20;
// An unreadable recovery project goes aside under the first free one of these names, never over a file.
const char* const kSetAsideName = "autosave-unreadable";
constexpr int kSetAsideNames = 100;

// Renames the file at path to the first free name beside it; the new path, or empty with the reason.
std::string SetAside(const std::string& path, std::string& reason)
{
    const std::string folder = Poco::Path(path).parent().toString();
    for (int n = 1; n <= kSetAsideNames; ++n) {
        const std::string name = std::string(kSetAsideName) + (n == 1 ? "" : "-" + std::to_string(n)) + ".ztproj";
        const std::string target = v::JoinPath(folder, name);
        // Never over an earlier one: that may be the only copy of other work.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST) {
            reason = std::strerror(errno);
            return {};
        }
    }
    reason = std::strerror(EEXIST);
    return {};
}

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
            // Nothing unsaved was left to keep: the writer removed the file.
            mRecoveryOnDisk = result.mRemoved ? !result.mDone && mRecoveryOnDisk : mRecoveryOnDisk || result.mDone;
            // Said once while the writes keep failing, not at every edit; the notice stays in the window
            // until one works.
            if (!result.mDone && !mRecoveryFailing) {
                mZTLogger.error(Poco::format("Cannot write the recovery project '%s': %s",
                                             v::EscapeControlChars(result.mPath), result.mError));
                mRecoveryNotice = ZTMessage("Cannot keep unsaved work in '%s': %s.",
                                            {v::GUILogView::CleanValue(result.mPath),
                                             ZTLocalizeText(v::GUILogView::CleanValue(result.mError))});
            }
            if (result.mDone)
                mRecoveryNotice.clear();
            mRecoveryFailing = !result.mDone;
        } else if (result.mTicket == mRecoveryRemoval) {
            mRecoveryRemoval = 0;
            if (!result.mDone) {
                // The saved project is newer than the copy left behind; a start opens the project.
                mRecoveryOnDisk = true;
                mZTLogger.error(Poco::format("Cannot remove the recovery project '%s' after a save: %s",
                                             v::EscapeControlChars(result.mPath), result.mError));
                mRecoveryNotice = ZTMessage("The project is saved, but its unsaved copy '%s' cannot be removed: %s. "
                                            "The next start opens the saved project.",
                                            {v::GUILogView::CleanValue(result.mPath),
                                             ZTLocalizeText(v::GUILogView::CleanValue(result.mError))});
            }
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
    latest = document->mPropertyEditTime;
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
    if (!document || !mFileWriter || mRecoveryBlocked)
        return;
    // The editors' texts as they stand, compiled or not: that is what a person would lose.
    ZTLoader::SharedStageTexts texts;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (const ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot))
                if (editor->MayDifferFromStage())
                    texts[{passes[i], slot}] = editor->GetSharedText();
    // This is the frame loop: the texts stay shared, and the writer makes, judges and compresses the file.
    auto element = std::make_shared<const ZTLoader::DocumentText>(ZTLoader::WriteSharedDocument(document, texts));
    // Without an editor's text the document's own judgement of a change decides whether anything is kept.
    std::function<bool(const std::string&)> modified;
    if (texts.empty())
        modified = document->TakeModifiedJudge();
    mRecoveryEdit = editTime;
    mRecoverySubmitted = v::GetElapsedMicroseconds();
    mRecoveryTicket = mFileWriter->Write(GetRecoveryPath(), [element, modified]() -> std::optional<std::string> {
        // The writer's texts keep their room from one write to the next: a new text this long is a page fault
        // for each 4 KiB written, which costs more than the copy and takes the frame loop's cores too.
        thread_local std::string text;
        thread_local std::string piece;
        thread_local std::string project;
        struct Trim {
            // Room for a very long project is not kept.
            ~Trim()
            {
                for (std::string* kept : {&text, &piece, &project})
                    if (kept->capacity() > kKeptWriterRoom)
                        std::string().swap(*kept);
            }
        } trim;
        element->JoinInto(text, piece);
        if (modified && !modified(text))
            return std::nullopt;
        ZTLoader::WriteProjectInto(text, project);
        return v::Deflate(project);
    }, v::FileReaders::kUserOnly);
}

void Zentrope::RemoveRecovery()
{
    // A write in flight is followed by the removal, which replaces one that waits.
    const bool written = mRecoveryOnDisk || mRecoveryTicket != 0;
    mRecoveryTicket = 0;
    mRecoveryOnDisk = false;
    // Nothing is left to keep.
    mRecoveryFailing = false;
    mRecoveryNotice.clear();
    if (mFileWriter && written)
        mRecoveryRemoval = mFileWriter->Remove(GetRecoveryPath());
}

// One recovery write at a time, the next as soon as the one before it ended: an edit waits for at most the
// write in flight and its own, whatever the length of the text.
void Zentrope::UpdateRecovery()
{
    if (!mFileWriter)
        return;
    TakeWriteResults();
    ShowRecoveryNotice();
    // After the compiler's first report of the restored passes, which would replace the message.
    if (!mRecoveryMessage.empty() && OpenedPassesBuilt())
        AppendEditorMessage(std::exchange(mRecoveryMessage, std::string()));
    const double latest = LatestStageEdit();
    const bool otherDocument = GetCurrentDocument() != mRecoveryDocument;
    if (mRecoveryTicket != 0 || (!otherDocument && latest <= mRecoveryCovered))
        return;
    WriteRecovery(latest);
}

void Zentrope::ShowRecoveryNotice()
{
    // Each frame only while there is one: the editors of a pass shown for the first time get it too.
    if (mRecoveryNotice.empty() && !mRecoveryNoticeShown)
        return;
    mRecoveryNoticeShown = !mRecoveryNotice.empty();
    ZTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot))
                editor->SetNotice(mRecoveryNotice);
}

bool Zentrope::RecoveryCoversEdits()
{
    if (!mFileWriter || !mShaderCompiler || !mShaderCompiler->IsBusy() || mRecoveryBlocked)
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

std::string Zentrope::ProjectSavedAfterRecovery()
{
    struct stat recovery {};
    if (::stat(GetRecoveryPath().c_str(), &recovery) != 0)
        return {};
    const auto later = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    std::string newest;
    timespec newestTime = recovery.st_mtim;
    // Only the project last opened or saved: an older one of the recent list that another program touched since
    // says nothing about the unsaved work.
    for (const std::string& project : {ReadSetting<std::string>(kConfigGeneralAutosaveloadPath, ""),
                                       ReadSetting<std::string>(kConfigGeneralRecent0, "")}) {
        struct stat status {};
        if (!project.empty() && ::stat(project.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            later(status.st_mtim, newestTime)) {
            newest = project;
            newestTime = status.st_mtim;
        }
    }
    return newest;
}

bool Zentrope::RestoreRecovery()
{
    const std::string path = GetRecoveryPath();
    if (!Poco::File(path).exists())
        return false;
    // A save after the copy's last write could not remove it: the saved project is the newer work. The copy
    // stays for a person who wants it.
    if (const std::string saved = ProjectSavedAfterRecovery(); !saved.empty()) {
        mRecoveryMessage = ZTMessage("The unsaved project of the last run, '%s', is older than '%s', saved after it, "
                                     "which opens instead. The older copy is left where it is.",
                                     {v::GUILogView::CleanValue(path), v::GUILogView::CleanValue(saved)});
        mZTLogger.warning(Poco::format("The recovery project '%s' is older than '%s', saved after it; that opens "
                                       "instead",
                                       v::EscapeControlChars(path), v::EscapeControlChars(saved)));
        if (!mOpensArgumentProject)
            OpenProject(saved, false);
        return true;
    }
    std::vector<std::unique_ptr<ZTDocument>> documents = ZTLoader::Load(path);
    if (documents.empty()) {
        // Set aside for a person who wants to look at it; the next unsaved change must not replace it.
        const std::string loadError = ZTLoader::GetLoadError().empty() ? "it holds no project" : ZTLoader::GetLoadError();
        std::string reason;
        const std::string kept = SetAside(path, reason);
        mRecoveryBlocked = kept.empty();
        const std::string shownPath = v::GUILogView::CleanValue(path);
        const std::string shownError = ZTLocalizeText(v::GUILogView::CleanValue(loadError));
        mRecoveryMessage = kept.empty()
                               ? ZTMessage("The unsaved project of the last run, '%s', cannot be read: %s. It cannot be "
                                           "kept under another name either (%s), so unsaved work is not kept.",
                                           {shownPath, shownError, ZTLocalizeText(v::GUILogView::CleanValue(reason))})
                               : ZTMessage("The unsaved project of the last run, '%s', cannot be read: %s. It is kept "
                                           "as '%s'.",
                                           {shownPath, shownError, v::GUILogView::CleanValue(kept)});
        mZTLogger.warning(Poco::format("The unsaved project of the last run, '%s', cannot be read: %s; set aside as "
                                       "'%s'",
                                       v::EscapeControlChars(path), loadError,
                                       kept.empty() ? std::string("(nowhere: ") + reason + ")" : kept));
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
