#include "app/Zentrope.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTUtil.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "parameters/ZTParameterTexture.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/ZTRootView.h"

#include "v/app/platform/v_Platform.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/video/formats/v_VideoFiles.h"

#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <array>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Texture usage of an image read from a file: sampled, with mipmaps, kept with the document.
constexpr uint32_t kImageFileUsage = 0x34;
const std::string kAutosaveName = "autosave.ztproj";
// Why a file that none of the open commands takes is refused.
const char* const kUnknownKind = "neither its name nor its content is of a kind this program opens (projects, "
                                 "shader texts, pictures, videos, sounds and models)";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool OneOf(const std::string& extension, std::initializer_list<const char*> extensions)
{
    for (const char* candidate : extensions)
        if (extension == candidate)
            return true;
    return false;
}

std::string LowerExtension(const std::string& path)
{
    return Poco::toLower(Poco::Path(path).getExtension());
}

// Binds the image file as the parameter's texture; false when no texture could be made. A file that cannot
// be read (missing, a pipe, refused) is bound all the same, so that the parameter's view says why.
bool BindImageFile(ZTParameterTexture2D* parameter, const std::string& path)
{
    if (!parameter)
        return false;
    v::Texture2D* texture = v::Resources::GetInstance().GetTexture2D(path);
    if (!texture)
        return false;
    if (v::TextureResource* resource = texture->mResource.Get())
        resource->mUsage |= kImageFileUsage;
    parameter->SetOwnedTexture(texture);
    return true;
}

} // namespace

ZTMenubarPanel* Zentrope::GetMenubar() const
{
    auto* root = dynamic_cast<ZTRootView*>(GetRootView());
    return root ? root->mMenubar : nullptr;
}

ZTEditorShaderStageView* Zentrope::GetFrontStageEditor() const
{
    return dynamic_cast<ZTEditorShaderStageView*>(FindEditorStageView(GetCurrentDocument()));
}

bool Zentrope::HasUnsavedChanges() const
{
    ZTDocument* document = GetCurrentDocument();
    if (!document)
        return false;
    if (document->IsModified())
        return true;
    // Text typed but not compiled yet, or refused by the compiler, has not reached the project.
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (const ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot))
                if (editor->DiffersFromStage())
                    return true;
    return false;
}

void Zentrope::RequestAction(int32_t code, const std::string& argument)
{
    if (HasUnsavedChanges()) {
        mPendingAction = code;
        mPendingArgument = argument;
        mZTLogger.information(Poco::format("RequestAction: %d waits for an answer about unsaved changes", code));
        if (!mUnsavedChangesAlert) {
            mUnsavedChangesAlert.reset(new v::GUIDialogAlert());
            mUnsavedChangesAlert->SetTitle(ZTLocalize(ZTText::WARNING));
            mUnsavedChangesAlert->mTextArea->SetText(ZTLocalize(ZTText::PROJECT_MODIFIED_QUESTION));
            mUnsavedChangesAlert->mOKButton->mLabel->SetText(ZTLocalize(ZTText::SAVE_ANSWER));
            mUnsavedChangesAlert->mCancelButton->mLabel->SetText(ZTLocalize(ZTText::CANCEL));
            mUnsavedChangesAlert->mOtherButton->mLabel->SetText(ZTLocalize(ZTText::DONT_SAVE));
            mUnsavedChangesAlert->mOtherButton->SetWidth(80);
            mUnsavedChangesAlert->mButtonEvent.AddHandler(
                v::EventHandler<Zentrope, v::GUIDialogButton::Type>(this, &Zentrope::OnAlertButton));
        }
        // A second request while the alert is up only replaces what waits for the answer.
        if (mGUI && mGUI->GetModalView() != mUnsavedChangesAlert.get())
            mGUI->ShowModal(mUnsavedChangesAlert.get(), false, true);
        return;
    }
    RunAction(code, argument);
}

void Zentrope::RunAction(int32_t code, const std::string& argument)
{
    switch (code) {
    case ACTION_QUIT:
        // The update step quits once they are written.
        if (!WaitForPictures())
            PostNotification(new v::QuitNotification(1));
        break;
    case ACTION_NEW:
        RemoveDocument(0);
        break;
    case ACTION_OPEN:
        OpenFile(argument);
        break;
    case ACTION_STOCK:
        LoadStock(argument);
        break;
    default:
        break;
    }
    ClearPendingAction();
}

void Zentrope::CancelPendingAction()
{
    if (mPendingAction != ACTION_NONE)
        mZTLogger.information(Poco::format("CancelPendingAction: %d", mPendingAction));
    if (mPendingAction == ACTION_QUIT)
        PostNotification(new v::QuitNotification(0));
    ClearPendingAction();
}

void Zentrope::ClearPendingAction()
{
    mPendingAction = ACTION_NONE;
    mPendingArgument.clear();
    // A save dialog that was up beside the alert may have settled its question: the alert goes too.
    if (mGUI && mUnsavedChangesAlert)
        mGUI->CloseModal(mUnsavedChangesAlert.get());
}

bool Zentrope::OnAlertButton(void*, v::GUIDialogButton::Type& type)
{
    switch (type) {
    case v::GUIDialogButton::OK: {
        ZTFileMenuNotification save(2);
        OnFileMenu(&save);
        break;
    }
    case v::GUIDialogButton::OTHER:
        // The changes go only with the project that a replacement removes: an open that yields no
        // document leaves the project as it was, still modified. A quit would ask again.
        if (mPendingAction == ACTION_QUIT) {
            if (ZTDocument* document = GetCurrentDocument())
                document->SetModified(false);
            // What was not saved is given up: nothing of it comes back at the next start. A replacement
            // gives up the recovery project when its own document is kept in its place.
            RemoveRecovery();
            mRecoveryCovered = LatestStageEdit();
        }
        // Editor text the stages do not hold would ask again: the answer covers it too.
        RunAction(mPendingAction, std::string(mPendingArgument));
        break;
    default:
        CancelPendingAction();
        break;
    }
    return true;
}

void Zentrope::RequestSaveDialog(int32_t fileType, const std::string& proposed, bool exportXML)
{
    auto* request = new ZTFileNotification(v::FileNotification::kSave, proposed, fileType);
    if (exportXML)
        request->mProperties["export_xml"] = true;
    PostNotification(request);
}

void Zentrope::OnFileMenu(ZTFileMenuNotification* notification)
{
    const ZTDocument* document = GetCurrentDocument();
    if (!document || (notification->mAction != 2 && notification->mAction != 3))
        return;
    if (notification->mAction == 2 && !document->mFilePath.empty()) {
        SaveDocument(document->mFilePath);
        return;
    }
    const std::string proposed =
        document->mFilePath.empty() ? std::string("Untitled.ztproj") : Poco::Path(document->mFilePath).getFileName();
    RequestSaveDialog(ZTFileType::PROJECT, proposed, false);
}

void Zentrope::OnFileRequest(v::FileNotification& request)
{
    SetFileRequestDocument(request, GetCurrentDocument());
}

void Zentrope::OnFileNotification(v::FileNotification* notification)
{
    auto* request = dynamic_cast<ZTFileNotification*>(notification);
    if (!request)
        return;
    if (request->mPath.empty()) {
        // Nobody cancelled: the dialog never showed.
        if (const auto failure = request->mProperties.find("dialog_failure"); failure != request->mProperties.end())
            AppendEditorMessage(ZTMessage("The file dialog cannot be shown: %s. Nothing is saved or opened.",
                                          {ZTLocalizeText(v::GUILogView::CleanValue(failure->second.toString()))}));
        mZTLogger.debug("OnFileNotification: CANCEL");
        if (mPendingAction != ACTION_NONE)
            CancelPendingAction();
        return;
    }
    // A path may come from another process (a second start): its control characters are escaped in the log.
    mZTLogger.information(
        Poco::format("OnFileNotification: %?d '%s'", request->mAction, v::EscapeControlChars(request->mPath)));
    const std::string& path = request->mPath;
    const bool open = request->mAction == v::FileNotification::kOpen;
    const bool watch = request->mProperties.contains("file_watch");
    const bool replacesProject = open && !watch &&
                                 (request->mFileType == ZTFileType::PROJECT ||
                                  (request->mFileType != ZTFileType::IMAGE && request->mFileType != ZTFileType::VIDEO &&
                                   OneOf(LowerExtension(path), {"ztproj", "xml", "json"})));
    // The dialog was up beside the frame loop: a project opened or made meanwhile is not the one the
    // answer was meant for, and must neither be saved under its name nor take its file. A project
    // that is opened replaces whichever is open.
    if (!replacesProject && IsFileRequestForAnotherDocument(*request, GetCurrentDocument())) {
        mZTLogger.warning(Poco::format("OnFileNotification: the project changed while the dialog was up; '%s' is "
                                       "left alone",
                                       v::EscapeControlChars(path)));
        CancelPendingAction();
        return;
    }
    if (open) {
        if (mMainDisplay)
            mMainDisplay->Show();
        if (watch) {
            ZTDocument* document = GetCurrentDocument();
            ZTPass* pass = document ? document->GetSelectedPass() : nullptr;
            if (request->mFileType == ZTFileType::SHADER && pass)
                pass->SetShaderStageFileWatchPath(pass->GetSelectedShaderStageIndex(), path);
        } else if (request->mFileType == ZTFileType::IMAGE) {
            if (auto* parameter = dynamic_cast<ZTParameterTexture2D*>(GetFileRequestParameter(*request)))
                BindImageFile(parameter, path);
        } else if (request->mFileType == ZTFileType::VIDEO) {
            if (auto* parameter = dynamic_cast<ZTParameterAVPlayer*>(GetFileRequestParameter(*request)))
                parameter->SetPath(path);
        } else if (replacesProject) {
            RequestAction(ACTION_OPEN, path);
        } else {
            OpenFile(path);
        }
    } else if (request->mAction == v::FileNotification::kSave) {
        if (request->mFileType == ZTFileType::PROJECT)
            SaveDocument(path);
        else if (request->mProperties.contains("export_xml"))
            ExportProject(path);
        else
            SaveCurrentBuffer(path);
    }
}

void Zentrope::AddToParameterScope(std::unique_ptr<ZTParameter> parameter)
{
    ZTDocument* document = GetCurrentDocument();
    auto* root = dynamic_cast<ZTRootView*>(GetRootView());
    auto* panel = root ? dynamic_cast<v::GUITabPanel*>(root->mKontrolPanel) : nullptr;
    if (!document || !panel)
        return;
    ZTPass* pass = document->GetSelectedPass();
    switch (panel->GetSelectedIndex()) {
    case 0:
        document->AddParameter(std::move(parameter));
        break;
    case 1:
        if (pass)
            pass->AddParameter(std::move(parameter));
        break;
    case 2:
        if (ZTShaderStage* stage = pass ? pass->GetShaderStage(pass->GetSelectedShaderStageIndex()) : nullptr)
            stage->AddParameter(std::move(parameter));
        break;
    default:
        break;
    }
}

void Zentrope::OpenFile(const std::string& path)
{
    mZTLogger.notice(Poco::format("OpenFile: '%s'", v::EscapeControlChars(path)));
    const std::string extension = LowerExtension(path);
    auto kind = [&](const char* name) { mZTLogger.notice(std::string("OpenFile: File is of type: ") + name); };
    ZTDocument* document = GetCurrentDocument();
    const auto openVideo = [&] {
        kind("Video");
        std::unique_ptr<ZTParameter> parameter = ZTParameter::CreateDefault(ZTParameter::CONSTANT_AVPLAYER, document);
        if (auto* player = dynamic_cast<ZTParameterAVPlayer*>(parameter.get())) {
            player->SetPath(path);
            AddToParameterScope(std::move(parameter));
        }
    };
    if (OneOf(extension, {"ztproj", "xml"})) {
        kind("Project");
        OpenProject(path);
    } else if (extension == "json") {
        kind("Shadertoy JSON");
        ImportDescription(path);
    } else if (OneOf(extension, {"jpg", "jpeg", "png", "tga", "bmp", "psd", "gif", "hdr", "pic"})) {
        kind("Image");
        std::unique_ptr<ZTParameter> parameter = ZTParameter::CreateDefault(ZTParameter::CONSTANT_TEXTURE_2D, document);
        // A path that names no readable file makes no parameter.
        if (parameter && v::IsFileReadable(path) && BindImageFile(dynamic_cast<ZTParameterTexture2D*>(parameter.get()), path))
            AddToParameterScope(std::move(parameter));
    } else if (OneOf(extension, {"avi", "m4v", "mov", "mpg", "mpeg", "mp4"})) {
        openVideo();
    } else if (OneOf(extension, {"txt", "glsl", "fs", "fsh", "fragment", "frag", "vs", "vsh", "vertex", "vert"})) {
        kind("Text");
        ZTEditorShaderStageView* editor = GetFrontStageEditor();
        if (!editor)
            return;
        // A stage holds at most what a project may give it; a FIFO or a device is never waited on.
        try {
            editor->SetText(v::ReadFileText(path, ZTLoader::MAX_STAGE_TEXT));
        } catch (const std::exception& e) {
            // The file's own errors name the path first; the box names it already.
            std::string reason = v::FailureReason(e);
            if (reason.starts_with(path + ": "))
                reason.erase(0, path.size() + 2);
            mZTLogger.error("OpenFile: " + v::EscapeControlChars(path) + ": " + v::EscapeControlChars(reason));
            ShowOpenError(path, reason);
        }
    } else if (extension == "ogg" && !v::RecogniseVideoFile(path).empty()) {
        // Ogg holds Theora video as well as sound.
        openVideo();
    } else if (OneOf(extension, {"wav", "aif", "aiff", "flac", "ogg", "mp3"})) {
        kind("Audio");
        if (document)
            document->SetAudioFilePath(path);
    } else if (OneOf(extension, {"obj", "fbx", "dae", "gltf", "glb", "ply", "x"})) {
        kind("Mesh");
        // A compute pass draws no geometry.
        if (auto* pass = dynamic_cast<ZTRenderPass*>(document ? document->GetSelectedPass() : nullptr)) {
            pass->SetPrimitivePath(path);
            pass->SetPrimitiveIndex(ZTRenderPass::MESH_FILE);
        }
    } else if (!v::RecogniseVideoFile(path).empty()) {
        // Any other name: the player tells a video by its content.
        openVideo();
    } else {
        kind("Unknown");
        // A file is refused in words; a path that names none is only logged.
        if (v::IsFileReadable(path)) {
            mZTLogger.warning(Poco::format("OpenFile: '%s': %s", v::EscapeControlChars(path), std::string(kUnknownKind)));
            ShowOpenError(path, kUnknownKind);
        }
    }
}

void Zentrope::ReplaceDocument(std::unique_ptr<ZTDocument> document)
{
    // The new project may take the budget of render targets that the one it replaces held.
    if (!mDocuments.empty())
        mDocuments.front()->SetTargetBudget(nullptr);
    AddDocument(std::move(document));
    if (mDocuments.size() > 1)
        RemoveDocument(0);
}

void Zentrope::PostCommentsIfWanted(const ZTDocument* document)
{
    if (document && (!document->mAuthor.empty() || !document->mComment.empty()) &&
        mConfig.Get<bool>(kConfigGeneralCommentsShow, false))
        GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
}

bool Zentrope::OpenProject(const std::string& requested, bool showFailure)
{
    // The project's path and the recent files must not depend on the folder the program runs in.
    const std::string path = ZTUtil::AbsolutePath(requested);
    const auto fail = [&](const std::string& reason) {
        mZTLogger.warning(
            Poco::format("Cannot open the project '%s': %s", v::EscapeControlChars(path), v::EscapeControlChars(reason)));
        if (showFailure)
            ShowOpenError(path, reason);
        return false;
    };
    if (!v::IsFileReadable(path)) {
        std::error_code error;
        const bool gone = !std::filesystem::exists(path, error) && !error;
        if (!gone)
            return fail("it is not a file that can be read");
        // A recent entry whose file is gone would fail the same way every time.
        ZTMenubarPanel* menubar = GetMenubar();
        return fail(menubar && menubar->RemoveRecent(path) ? "no such file; it is taken off the recent files"
                                                           : "no such file");
    }
    std::vector<std::unique_ptr<ZTDocument>> documents = ZTLoader::Load(path);
    if (documents.empty())
        return fail(ZTLoader::GetLoadError().empty() ? "it holds no project" : ZTLoader::GetLoadError());
    std::unique_ptr<ZTDocument> document = std::move(documents.front());
    // An autosaved project belongs to no file the person chose: saving it asks for a name.
    if (!EndsWith(path, kAutosaveName))
        document->mFilePath = path;
    // The loader took the digest of what it read, and marked a document it could not read whole as changed.
    if (ZTMenubarPanel* menubar = GetMenubar())
        menubar->AddRecent(path);
    const ZTDocument* opened = document.get();
    ReplaceDocument(std::move(document));
    PostCommentsIfWanted(opened);
    UpdateTitle();
    return true;
}

bool Zentrope::LoadStock(const std::string& name)
{
    mZTLogger.debug(Poco::format("LoadStock: '%s'...", name));
    const auto [data, size] = FindStockProject(name);
    if (!data || size == 0)
        return false;
    std::vector<std::unique_ptr<ZTDocument>> documents;
    try {
        documents = ZTLoader::LoadXML(v::InflateData(data, size, ZTLoader::MAX_XML_SIZE));
    } catch (const Poco::Exception& e) {
        mZTLogger.error(Poco::format("LoadStock: '%s': %s", name, e.displayText()));
        return false;
    }
    if (documents.empty())
        return false;
    std::unique_ptr<ZTDocument> document = std::move(documents.front());
    for (const ZTStockEntry& entry : GetStockProjectList())
        if (entry.file == name)
            document->mTitle = entry.title;
    const ZTDocument* loaded = document.get();
    ReplaceDocument(std::move(document));
    PostCommentsIfWanted(loaded);
    UpdateTitle();
    return true;
}

void Zentrope::ShowWriteError(const std::string& path, const std::string& reason)
{
    v::Platform::ShowMessageBox(ZTMessage("Error"),
                                ZTMessage("Could not write '%s': %s.\nNothing was saved.", {path, ZTLocalizeText(reason)}),
                                v::MessageKind::Error);
}

void Zentrope::ShowOpenError(const std::string& path, const std::string& reason)
{
    v::Platform::ShowMessageBox(ZTMessage("Error"),
                                ZTMessage("Could not open '%s': %s.\nThe open project stays as it was.",
                                          {path, ZTLocalizeText(reason)}),
                                v::MessageKind::Error);
}

bool Zentrope::SaveDocument(const std::string& requested)
{
    ZTDocument* document = GetCurrentDocument();
    if (!document || !mFileWriter)
        return false;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i)
        for (size_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot)) {
                editor->CommitToStage();
                editor->SetChanged(true);
            }
    std::string path = requested;
    bool created = false;
    std::string reason;
    if (!ZTLoader::PrepareTarget(path, created, &reason)) {
        SaveFailed(path, reason);
        return false;
    }
    // The text is taken now; compressing and writing it costs the frames nothing.
    const std::string element = ZTLoader::WriteDocument(document);
    mPendingSave.mDocument.Set(document);
    mPendingSave.mPath = path;
    mPendingSave.mDigest = v::GetMD5Hex(element);
    mPendingSave.mCreated = created;
    mPendingSave.mEditTime = LatestStageEdit();
    mZTLogger.information(Poco::format("SaveDocument: writing '%s'", v::EscapeControlChars(path)));
    mPendingSave.mTicket = mFileWriter->Write(path, ZTLoader::WriteProject(element),
                                              [](const std::string& text) { return v::Deflate(text); });
    return true;
}

void Zentrope::SaveFailed(const std::string& path, const std::string& reason)
{
    // The project stays open and modified, and whatever waited for the save does not happen.
    mZTLogger.error(Poco::format("SaveDocument: cannot write '%s': %s", v::EscapeControlChars(path), reason));
    CancelPendingAction();
    ShowWriteError(path, reason);
    UpdateTitle();
}

void Zentrope::OnSaveWritten(const v::FileWriter::Result& result)
{
    const PendingSave save = std::exchange(mPendingSave, PendingSave());
    if (!result.mDone) {
        // The write went through a temporary file: a target made empty for it goes, an old one stays whole.
        if (save.mCreated)
            ::unlink(save.mPath.c_str());
        SaveFailed(result.mPath, result.mError);
        return;
    }
    mZTLogger.information(Poco::format("SaveDocument: wrote '%s'", v::EscapeControlChars(result.mPath)));
    ZTDocument* document = save.mDocument.Get();
    if (!HasDocument(document)) {
        ClearPendingAction();
        return;
    }
    // Saved as it was handed over: a change made while the file was written still counts as unsaved.
    document->mSavedDigest = save.mDigest;
    document->mFilePath = save.mPath;
    // Into the settings now: a start that finds a recovery project older than this save opens the project.
    if (ZTMenubarPanel* menubar = GetMenubar()) {
        menubar->AddRecent(save.mPath);
        menubar->SaveRecent();
    }
    CompileDocument();
    if (document == GetCurrentDocument() && save.mEditTime >= LatestStageEdit()) {
        RemoveRecovery();
        mRecoveryCovered = save.mEditTime;
    }
    // An open may switch the back end, which the render step that took this result cannot have.
    mResumePendingAction = mPendingAction != ACTION_NONE;
    UpdateTitle();
}
void Zentrope::OnExportProjectXML(ZTExportProjectXMLNotification*)
{
    if (const ZTDocument* document = GetCurrentDocument())
        RequestSaveDialog(ZTFileType::NONE, document->GetName() + ".xml", true);
}

bool Zentrope::ExportProject(const std::string& path)
{
    mZTLogger.notice(Poco::format("ExportProject: '%s'", path));
    ZTDocument* document = GetCurrentDocument();
    if (!document)
        return false;
    try {
        v::WriteFileText(ZTLoader::WriteExport(document), path);
    } catch (const std::exception& e) {
        const std::string reason = v::FailureReason(e);
        mZTLogger.error(Poco::format("ExportProject: cannot write '%s': %s", path, reason));
        ShowWriteError(path, reason);
        return false;
    }
    return true;
}

bool Zentrope::SaveCurrentBuffer(const std::string& path)
{
    mZTLogger.notice(Poco::format("SaveCurrentBuffer: '%s'", path));
    const ZTEditorShaderStageView* editor = GetFrontStageEditor();
    if (!editor)
        return false;
    try {
        v::WriteFileText(editor->GetText(), path);
    } catch (const std::exception& e) {
        const std::string reason = v::FailureReason(e);
        mZTLogger.error(Poco::format("SaveCurrentBuffer: cannot write '%s': %s", path, reason));
        ShowWriteError(path, reason);
        return false;
    }
    return true;
}

void Zentrope::OnFileWatcherNotification(ZTFileWatcherNotification* notification)
{
    ZTDocument* document = notification->mDocument.Get();
    ZTPass* pass = notification->mPass.Get();
    if (!HasDocument(document))
        return;
    if (!pass || !std::ranges::any_of(document->GetPasses(), [&](const ZTPass* owned) { return owned == pass; }))
        return;
    if (notification->mStageIndex < 0 || !pass->GetShaderStage(static_cast<uint64_t>(notification->mStageIndex)))
        return;
    const auto slot = static_cast<uint64_t>(notification->mStageIndex);
    if (notification->mKind == 1) {
        pass->SetShaderStageFileWatch(slot, false);
        return;
    }
    if (notification->mKind != 0)
        return;
    const auto passes = document->GetPasses();
    const auto passIndex = static_cast<size_t>(std::ranges::find(passes, pass) - passes.begin());
    // The text is compiled from the pass's editor, which is made now when its tab has not been shown yet.
    if (ZTEditorShaderStageView* editor = MakeEditorStageView(document, passIndex, slot))
        editor->SetText(notification->mText);
}
