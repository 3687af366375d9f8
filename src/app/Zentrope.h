#pragma once

#include "app/ZTApplicationServices.h"
#include "app/ZTShellParts.h"
#include "document/ZTOwnedList.h"
#include "document/ZTTargetBudget.h"
#include "parameters/ZTParameterMouse.h"
#include "render/ZTFrameWatchdog.h"

#include "v/app/application/v_App.h"
#include "v/app/displays/v_Display.h"
#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/core/files/v_FileWriter.h"
#include "v/gui/dialogs/v_GUIDialog.h"
#include "v/gpu/device/v_RenderDevice.h"

#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {
class GUI;
class GUIDialogAlert;
class GUIFrameReport;
class GUIMenu;
class GUITextArea;
class GamePadEventAdapter;
class GUIView;
class MIDIEndpoint;
class SyntaxHighlighting;
struct CompletionTree;
}
class ZTAboutView;
class ZTCommentsDialogNotification;
class ZTDialogComments;
class ZTDialogRendererInfo;
class ZTDocument;
class ZTEditorServices;
class ZTEditorShaderStageView;
class ZTMapping;
class ZTExportImageNotification;
class ZTExportProjectXMLNotification;
class ZTFileMenuNotification;
class ZTFindNotification;
class ZTMenubarPanel;
class ZTParameter;
class ZTToggleEditorNotification;
class ZTToggleInterfaceNotification;
class ZTToggleKontrolPanelNotification;
class ZTFileWatcher;
class ZTFileWatcherNotification;
class ZTImportSession;
class ZTSettingsWriter;
class ZTPass;
class ZTRecorder;
class ZTRenderer;
class ZTShaderCompiler;
class ZTSharingServers;
class ZTStockMenuNotification;
class ZTOptionsView;
class ZTToggleMappingPanelNotification;
class ZTUpdater;

// The application: settings, the main window and the output window, the open documents and the
// engine that renders the current one, back-end switches, and the exit sequence.
class Zentrope : public v::App, public ZTOutputPointerSource, public ZTApplicationServices {
public:
    Zentrope();
    ~Zentrope() override;

    void OnInit() override;
    void OnUpdate() override;
    void OnRender(v::Display* display) override;
    void OnExit() override;
    void OnConfigNotification(v::ConfigNotification* notification) override;
    void OnFileNotification(v::FileNotification* notification) override;
    // A dialog's answer acts on the project it was asked for, or on nothing once that was replaced.
    void OnFileRequest(v::FileNotification& request) override;
    // Quits, asking first when the project has unsaved changes.
    void OnQuitNotification(v::QuitNotification* notification) override;
    // Adds the usage-statistics device identifier, when there is one, to the text sent.
    void OnContactNotification(v::ContactNotification* notification) override;
    // A new default project, asking first when the project has unsaved changes.
    void OnNewNotification(v::NewNotification* notification) override;
    // Edit commands go to the focused text view of the main window.
    void OnUndoNotification(v::UndoNotification* notification) override;
    void OnRedoNotification(v::RedoNotification* notification) override;
    void OnSelectAllNotification(v::SelectAllNotification* notification) override;
    void OnDeleteNotification(v::DeleteNotification* notification) override;
    void OnClipboardNotification(v::ClipboardNotification* notification) override;
    void OnHelpNotification(v::HelpNotification* notification) override;
    void OnToggleEditor(ZTToggleEditorNotification* notification);
    void OnToggleKontrolPanel(ZTToggleKontrolPanelNotification* notification);
    void OnToggleInterface(ZTToggleInterfaceNotification* notification);
    // 2 save (as 3 while the project has no file), 3 save as; other codes are the menu bar's own.
    void OnFileMenu(ZTFileMenuNotification* notification);
    // Asks where to write the current project as plain XML.
    void OnExportProjectXML(ZTExportProjectXMLNotification* notification);
    // 0 find bar, 1 find-and-replace bar, 2 next, 3 previous, in the stage editor in front.
    void OnFind(ZTFindNotification* notification);

    // Pending actions: 0 none, 1 quit, 2 new project, 3 open the file named by the argument, 4 load the
    // stock project named by the argument.
    enum Action : int32_t { ACTION_NONE = 0, ACTION_QUIT = 1, ACTION_NEW = 2, ACTION_OPEN = 3, ACTION_STOCK = 4 };
    // Runs the action, or keeps it pending behind the unsaved-changes alert while there are unsaved changes.
    void RequestAction(int32_t code, const std::string& argument);
    // Drops the pending action; a pending quit is withdrawn from the main loop.
    void CancelPendingAction();
    int32_t GetPendingAction() const { return mPendingAction; }
    bool OnAlertButton(void* sender, v::GUIDialogButton::Type& type);
    // Null until first shown.
    v::GUIDialogAlert* GetUnsavedChangesAlert() const { return mUnsavedChangesAlert.get(); }
    // Opens any file by its extension: projects, shader-service JSON, images, videos, shader text,
    // audio and meshes.
    void OpenFile(const std::string& path);
    // Commits the editors and hands the project to the file writer (".ztproj" appended when missing); false
    // when the target cannot be written. Once it is written, the project counts as saved as it was handed
    // over, is recompiled, and the pending action runs. A failed write keeps the project modified, shows the
    // error, adds no recent file and drops the pending action.
    bool SaveDocument(const std::string& path);
    // Waits for the files being written and takes their results, as the next frame would.
    void FinishWrites();
    // Where the unsaved state of the current project is kept while the program runs: "autosave.ztproj" in
    // the settings folder.
    std::string GetRecoveryPath() const;
    // The current project as plain XML, at the path as given; false (shown) when it cannot be written.
    bool ExportProject(const std::string& path);
    // The text of the stage editor in front.
    bool SaveCurrentBuffer(const std::string& path);
    // The stage editor of the selected stage of the current document's selected pass; null without.
    ZTEditorShaderStageView* GetFrontStageEditor() const;
    // The preferences on the audio page.
    void ShowAudioOptions();
    // Shows the preferences, made on the first request and kept; a request naming a page selects it.
    void OnPreferencesNotification(v::PreferencesNotification* notification) override;
    // Null until the preferences were first asked for.
    ZTOptionsView* GetOptionsView() const { return mOptionsView.get(); }
    void OnFileWatcherNotification(ZTFileWatcherNotification* notification);
    void OnExportImageNotification(ZTExportImageNotification* notification);
    // The message panel of the stage editor in front says where an exported picture went.
    bool OnImageExported(void* sender, std::string& path);
    // There too, why a picture or a recording ended without a file.
    bool OnImageExportFailed(void* sender, std::string& reason);
    // A stock entry chosen in a menu or the stock browser: a link opens in the web browser, a project
    // replaces the open document, a separator does nothing.
    void OnStockMenuNotification(ZTStockMenuNotification* notification);
    // The about box on its first page.
    void OnAboutNotification(v::AboutNotification* notification) override;
    void OnCommentsDialogNotification(ZTCommentsDialogNotification* notification);
    // The about box on the given page (0 credits, 2 privacy policy); made on first use and kept.
    void ShowAboutPage(int32_t tab);
    // The render device's information list; made on first use and kept.
    void ShowRendererInfo();
    ZTAboutView* GetAboutView() const { return mAboutView.get(); }
    ZTDialogComments* GetCommentsDialog() const { return mCommentsDialog.get(); }
    ZTDialogRendererInfo* GetRendererInfoDialog() const { return mRendererInfoDialog.get(); }
    // Flips whether the main window shows the mapping panel.
    void OnToggleMappingPanel(ZTToggleMappingPanelNotification* notification);

    // Imports a shader-service description: its images download while the program runs on, and the
    // document replaces the open one when they are in. A new import cancels one still under way.
    void ImportDescription(const std::string& path);
    // Null before the first import.
    ZTImportSession* GetImportSession() const { return mImportSession.get(); }

    // Replaces the current project by the first document of a project file; false when nothing was read,
    // and then the current project stays as it was. A failure is logged, and shown with its reason when a
    // person asked for the open. A project named "autosave.ztproj" opens untitled.
    bool OpenProject(const std::string& path, bool showFailure = true);
    // Loads an image into a texture parameter or a video into a video parameter named by the
    // request's "parameter" entry; false when no open document holds that parameter.
    // Replaces the open document by the stock project stored under name; false when nothing was loaded.
    bool LoadStock(const std::string& name);

    void SaveConfig();
    // Puts what the run keeps only in views and windows (layout, recent files, window places) into the
    // settings; cheap enough for every turn.
    void GatherSettings();
    // Hands the settings writer a text of the settings when they changed since the last one, or always.
    void KeepSettings(bool always = false);

    // false: a check the person asked for, with the dialog shown; true: the automatic one.
    void CheckForUpdates(bool silent);
    // Null before OnInit and after OnExit.
    ZTUpdater* GetUpdater() const { return mUpdater.get(); }

    // Stage slots the active render device can run: bit 0 vertex, 1 tessellation control,
    // 2 tessellation evaluation, 3 geometry, 4 fragment, 5 compute. Vertex and fragment always.
    uint32_t GetSupportedStageMask() const { return mSupportedStages; }
    void UpdateSupportedStages();
    v::Display* GetMainDisplay() const { return mMainDisplay; }
    // Null while the output window is closed.
    v::Display* GetOutputDisplay() const { return mOutputDisplay; }
    v::GUI* GetGUI() const { return mGUI; }
    // Null until the root view exists and after its GUI let it go.
    ZTRootViewInterface* GetRootView() const { return mRootViewLink.Get() ? mRootView : nullptr; }
    // The full-window output view of the main window, shown while the interface is hidden.
    v::GUIView* GetOutputView() const { return mOutputView.Get(); }
    // Shared context menus: a title, a separator and "OK" to confirm a removal; the kinds of pass to add
    // ("renderpass_add", "computepass_add"). Null before start-up and after exit.
    v::GUIMenu* GetConfirmMenu() const { return mConfirmMenu.get(); }
    v::GUIMenu* GetAddPassMenu() const { return mAddPassMenu.get(); }
    v::SyntaxHighlighting* GetHighlighter() const { return mHighlighter; }
    v::CompletionTree* GetCompletionTree() const { return mCompletionTree; }
    int32_t GetFontId(size_t which) const { return which < mFontIds.size() ? mFontIds[which] : -1; }
    bool IsRendererEnabled() const { return mRendererEnabled; }

    // The list is never empty once OnInit has run.
    auto GetDocuments() const { return ZTPointers(mDocuments); }
    size_t GetCurrentDocumentIndex() const { return mCurrentDocumentIndex; }
    // Null only before OnInit.
    ZTDocument* GetCurrentDocument() const override;
    v::Event<v::VoidEventArg>* GetCurrentDocumentChangedEvent() override { return &mCurrentDocumentChangedEvent; }
    bool HasDocument(const ZTDocument* document) const;
    // Appends the document with its editor tab and switches on again the file watches it stored.
    void AddDocument(std::unique_ptr<ZTDocument> document);
    // Takes the document at index out of the list; the last one is first joined by a new default
    // document. It is deleted at the next dispatch of the event queue.
    void RemoveDocument(size_t index);
    void SelectDocument(size_t index);
    void UpdateTitle();
    void ToggleFullscreen();
    // Hides the whole interface behind the full-window output view, or brings it back.
    void ToggleInterface();
    void ToggleEditor();
    void ToggleKontrolPanel();
    void ToggleMappingPanel();
    // The stage editors' font size; it never shrinks below 8.
    void IncreaseEditorFontSize();
    void DecreaseEditorFontSize();

    ZTFileWatcher* GetFileWatcher() const { return mFileWatcher; }
    ZTRenderer* GetRenderer() const { return mRenderer.get(); }
    ZTRecorder* GetRecorder() const { return mRecorder.get(); }
    // The stage view the code editor shows for the document; none while there is no editor.
    v::GUIView* FindEditorStageView(ZTDocument* document) const;
    // The stage editor of a pass index and stage slot of the document; null when there is none.
    ZTEditorShaderStageView* FindEditorStageView(ZTDocument* document, size_t passIndex, size_t slot) const;
    // The same, with the pass's editor made first when its tab has not been shown yet; made so, it has no edit
    // to compile.
    ZTEditorShaderStageView* MakeEditorStageView(ZTDocument* document, size_t passIndex, size_t slot);
    // Fires the stage selection of the current document's selected pass again.
    void ReselectStage();

    // Hands every changed stage editor of the current document's enabled passes to the compile worker,
    // one job per pass. Its results arrive with later frames (ApplyCompileResults).
    void CompileDocument();
    // Takes the compile worker's results: text that compiles and links with its pass goes to the stage,
    // the log and the first error line to the editor; the last good program stays otherwise. The main
    // window's frame calls it after the evaluation step, before it draws.
    void ApplyCompileResults();
    // The editors of a pass whose compile has run for a while say so, and for how long.
    void ShowCompilesUnderWay();
    // Logs (debug) the first frame of the current document drawn once none of its passes waits for its
    // program, so that a driver from outside knows when an opened project shows.
    void ReportDocumentBuilt(const ZTDocument* document);
    // The open document that holds the pass, with the pass's index in it; null when either is gone.
    ZTDocument* FindPassOfDocument(ZTPass* pass, size_t& passIndex) const;
    // Null until the first compile and after a back-end switch.
    ZTShaderCompiler* GetShaderCompiler() const { return mShaderCompiler.get(); }
    // What the render targets of every pass of the open documents may take together.
    const ZTTargetBudget& GetTargetBudget() const { return mTargetBudget; }
    // Raises the latest-edit time to the newest edit among the current document's stage editors.
    void UpdateLatestEdit();

    // The active back end's name ("GL3", "GL2", "ES3", "ES2"); empty without a render device.
    std::string GetRendererName() const override;
    // Switches every window and GPU object to the back end registered under name; "GL2" falls back
    // to "ES2" when it is not registered.
    void SetRenderer(const std::string& name) override;
    // The gamepad manager; with create true and the setting "general.gamepad.enable" on it is made on
    // first use. Null otherwise.
    v::GamePads* GetGamePads(bool create) override;

    // Made on the first request with create set, while "general.audio.enable" holds: the saved device
    // state of "audio.cfg" is read first, and capture and looping are switched on.
    v::Audio* GetAudio(bool create) override;
    // Made on the first request with create set, while "general.midi.enable" holds, with the inactive
    // ports of "midi.cfg"; rescans its ports when the audio device changes.
    v::MIDI* GetMIDI(bool create) override;
    ZTMapping* GetMapping() override { return mMapping.get(); }
    v::GUIMenu* GetConfirmationMenu() override { return mConfirmMenu.get(); }

    // The export-image command: with the one-frame recorder one image is written.
    void ToggleRecording();

    const ZTOutputPointer& GetOutputPointer() override { return mOutputPointer; }
    void GetOutputSize(float& width, float& height) override;

    // Written by the output view while it dispatches pointer input.
    ZTOutputPointer mOutputPointer;
    // Fired after the current document was switched; immediate.
    v::Event<v::VoidEventArg> mCurrentDocumentChangedEvent;

    static constexpr size_t FONT_MONO = 0;
    static constexpr size_t FONT_INTERFACE = 1;
    static constexpr size_t FONT_CJK = 2;
    static constexpr size_t FONT_EMOJI = 3;
    static constexpr size_t FONT_ICONS = 4;

private:
    // The setting as type T; an empty value, one of another type or one that valid refuses is logged
    // and replaced by fallback. app.cfg is edited by hand, so start-up trusts none of it.
    template <class T>
    T ReadSetting(const std::string& key, const T& fallback, bool (*valid)(const T&) = nullptr);
    void ApplyCommandLine();
    void ApplyLanguage();
    void CreateRenderDevice();
    void CreateMainDisplay();
    void LoadFonts();
    void CreateGUI();
    void CreateHighlighters();
    void CreateSharedMenus();
    void SelectHighlighter();
    void ApplyInterfaceScale();
    void ReopenLastProject();
    void CountRun();
    void OpenOutputDisplay();
    void CloseOutputDisplay();
    bool OnDisplayFocus(void* sender, bool& focused);
    bool OnDisplayClose(void* sender, v::VoidEventArg& arg);
    bool OnDisplayResize(void* sender, v::Display::ResizeEventData& data);
    bool OnDisplayDrop(void* sender, std::vector<std::string>& paths);
    bool OnDisplayOrientation(void* sender, v::DisplayOrientation::Type& orientation);
    bool OnShortcut(void* sender, v::Shortcut& shortcut);
    // The "•" button over the full-window output view: a press brings the interface back.
    bool OnOutputButton(void* sender, bool& pressed);
    ZTMenubarPanel* GetMenubar() const;
    // Appends the document and lets go of the one it replaces.
    void ReplaceDocument(std::unique_ptr<ZTDocument> document);
    void PostCommentsIfWanted(const ZTDocument* document);
    // To the document, the current pass or its selected stage, after the control panel's page.
    void AddToParameterScope(std::unique_ptr<ZTParameter> parameter);
    void RequestSaveDialog(int32_t fileType, const std::string& proposed, bool exportXML);
    // In a box of the error kind, with the reason in the system's words.
    void ShowWriteError(const std::string& path, const std::string& reason);
    void ShowOpenError(const std::string& path, const std::string& reason);
    // The current project differs from its saved state, or a stage editor shows text its stage does not
    // hold.
    bool HasUnsavedChanges() const;
    // The save's and the recovery project's writes that ended.
    void TakeWriteResults();
    void OnSaveWritten(const v::FileWriter::Result& result);
    void SaveFailed(const std::string& path, const std::string& reason);
    // The newest edit among the current document's stage editors; microseconds on the program's clock.
    double LatestStageEdit() const;
    // Writes the recovery project when the current project has unsaved changes, and removes it otherwise.
    // Edits up to editTime count as covered once that write has ended.
    void WriteRecovery(double editTime);
    void RemoveRecovery();
    // Each frame of the main window, once it is drawn: takes the results of file writes and keeps the
    // recovery project current.
    void UpdateRecovery();
    void ShowRecoveryNotice();
    // Whether the compile results may be drawn: the texts they came from are in the recovery project, or
    // being written for long enough that a stuck disk holds back no program. Starts that write when due.
    bool RecoveryCoversEdits();
    // The project of the recovery file, left by a run that ended without a quit, opened untitled and
    // modified; false when there is none.
    bool RestoreRecovery();
    // The newest project the settings know of that was written after the recovery file; empty when none was.
    std::string ProjectSavedAfterRecovery();
    // Below the compiler's report in the message area of the stage editor in front.
    void AppendEditorMessage(const std::string& text);
    // The action of a code at once, then nothing pending.
    void RunAction(int32_t code, const std::string& argument);
    // True while a picture asked for is not yet whole on disk, which a quit waits for; the window says so once.
    // A recording without an end, or one whose frame was not drawn in time, is stopped first.
    bool WaitForPictures();
    // Nothing pending, and no alert left asking about it.
    void ClearPendingAction();
    void RegisterCommandHandlers(bool add);
    bool OnDocumentRelease(void* sender, ZTDocument*& document);
    // Lets the views of the document's selected pass show its selected stage.
    static void NotifyStageSelection(ZTDocument* document);
    void CreateRenderer();
    void DeleteRenderer();
    void DeleteDocuments();
    static ZTDocument* CurrentDocumentOfApplication();
    static v::GUITextArea* EditorTextAreaOfApplication(ZTDocument* document);
    // The evaluation-mode step of the main window's frame.
    void CheckRecompile();
    // The passes that find no room in the target budget are disabled, said in the log and a message box.
    void JoinTargetBudget(ZTDocument* document);
    // The enabled passes of an added document are built on the compile worker; each draws nothing until its
    // program is in.
    void CompileOpenedPasses(ZTDocument* document);
    // Builds a pass's program from these texts (by slot) on the compile worker, replacing its job that waits.
    // The slots tried, as bits.
    enum class CompileKind { EDIT, OPENING, WAY_BACK };
    uint32_t SubmitTexts(ZTDocument* document, size_t passIndex,
                         const std::array<std::shared_ptr<const std::string>, v::ShaderStage::COUNT>& texts, CompileKind kind);
    // Each pass the frame found drawing for longer than the frame bound goes back to its last program that
    // drew in time, or stays held back when it has none; its editor says which and how long the frame took.
    void GiveWayToSlowPasses();
    // What the last run noted of a pass that drew over the frame bound as it ended; from now on noted here.
    void TakeSlowPassNote();
    // Holds back the noted pass when the document is the project it was noted for: the restored recovery
    // project, or the project file. The note is then spent.
    void HoldNotedPass(ZTDocument* document, bool restored);
    // The current document's opened passes had their first compile, or get none (the renderer is off): a
    // message put into the editors now is not replaced by its report.
    bool OpenedPassesBuilt() const;
    // Below the compiler's report in the message area of that editor.
    static void AppendEditorMessage(ZTEditorShaderStageView* editor, const std::string& text);
    // In the editor of the pass, made now when its tab has not been shown, and in the editor in front.
    void AppendPassMessage(ZTPass* pass, const std::string& text);
    // The stage takes part in the pass's program as the device draws it.
    bool IsDrawnStage(const ZTPass* pass, uint64_t slot) const;
    // What makes a stage text as the device compiles it, run on the compile worker; none: the text as written.
    static std::function<std::string(const std::string&)> DeviceText(const ZTPass* pass, bool glslFamily);
    void ApplyTargetBudgetSetting();
    void ApplyImageBudgetSetting();
    // An enabled stage of the pass has an editor with the changed flag.
    bool HasChangedStageEditor(ZTDocument* document, size_t passIndex) const;
    // The worker for the default device, made on first use.
    ZTShaderCompiler* ShaderCompiler();
    // Before the device goes: waits for the job in flight and drops every result.
    void DeleteShaderCompiler();

    v::RefOwner<v::GUIMenu> mConfirmMenu;
    v::RefOwner<ZTAboutView> mAboutView;
    v::RefOwner<ZTDialogComments> mCommentsDialog;
    v::RefOwner<ZTDialogRendererInfo> mRendererInfoDialog;
    v::RefOwner<v::GUIMenu> mAddPassMenu;
    v::Display* mMainDisplay = nullptr;
    v::Display* mOutputDisplay = nullptr;
    v::GUI* mGUI = nullptr;
    ZTRootViewInterface* mRootView = nullptr;
    // Reads null once the GUI released the root view's view, and with it the root view.
    v::Link<v::GUIView> mRootViewLink;
    v::Link<v::GUIView> mOutputView;
    int32_t mPendingAction = ACTION_NONE;
    std::string mPendingArgument;
    // When a quit began to wait for the pictures being written.
    std::optional<double> mQuitWaitStart;
    // A save that a pending action waited for was written: the action goes on at the next update step, as the
    // render step that takes the write's result cannot have its device or contexts replaced.
    bool mResumePendingAction = false;
    v::RefOwner<v::GUIDialogAlert> mUnsavedChangesAlert;
    // The render step walks the displays and their contexts.
    bool mRendering = false;
    bool mRendererEnabled = true;
    bool mFirstFrameDrawn = false;
    // The current document whose built frame was reported; cleared when another becomes current.
    const ZTDocument* mBuiltDocumentReported = nullptr;
    // Where the main window's views stand, for tests that drive the program from outside.
    std::unique_ptr<v::GUIFrameReport> mFrameReport;
    // Before the documents, which give their reservations back when they go.
    ZTTargetBudget mTargetBudget;
    ZTOwnedList<ZTDocument> mDocuments;
    size_t mCurrentDocumentIndex = 0;
    // Removed documents wait here for the queued release.
    ZTOwnedList<ZTDocument> mReleasedDocuments;
    v::Event<ZTDocument*> mDocumentReleaseEvent;
    v::RenderDeviceCapabilities mCapabilities;
    uint32_t mSupportedStages = (1u << 0) | (1u << 4);
    std::unique_ptr<v::SyntaxHighlighting> mHighlighterGLSL;
    std::unique_ptr<v::SyntaxHighlighting> mHighlighterHLSL;
    std::unique_ptr<v::SyntaxHighlighting> mHighlighterMTLSL;
    v::SyntaxHighlighting* mHighlighter = nullptr;
    std::unique_ptr<v::CompletionTree> mCompletionGL;
    std::unique_ptr<v::CompletionTree> mCompletionDX;
    std::unique_ptr<v::CompletionTree> mCompletionMTL;
    v::CompletionTree* mCompletionTree = nullptr;
    std::array<int32_t, 5> mFontIds = {-1, -1, -1, -1, -1};
    int32_t mEvaluationMode = 1;
    bool mValidateBeforeCompile = false;
    bool mMarkErrorLines = true;
    // A new render device: the editors, loaded again with its texts on the same notification, go through
    // the compile step at the next frame in every evaluation mode. It alone gives a compute stage its
    // thread counts, which the device cannot add to the stored text.
    bool mCompileForNewDevice = false;
    // Microseconds on the program's clock.
    double mLastCompileTime = 0.0;
    double mLatestEditTime;
    std::unique_ptr<ZTShaderCompiler> mShaderCompiler;
    const v::RenderDevice* mShaderCompilerDevice = nullptr;
    // The newest job of each pass, by the pass's key, with what its editors held when it was made.
    struct PendingCompile {
        uint64_t mTicket = 0;
        v::Link<ZTPass> mPass;
        // The stages of the program as the device draws it.
        std::array<bool, v::ShaderStage::COUNT> mDrawn{};
        std::array<bool, v::ShaderStage::COUNT> mTried{};
        // The version of the editor's text tried, for the stages whose text came from their editor.
        std::array<std::optional<uint64_t>, v::ShaderStage::COUNT> mVersions;
        // When it was handed to the worker (the clock's microseconds), and the seconds its editors last showed.
        int64_t mSubmitted = 0;
        int64_t mShownSeconds = -1;
        CompileKind mKind = CompileKind::EDIT;
    };
    std::unordered_map<uintptr_t, PendingCompile> mPendingCompiles;
    // Saves and the recovery project are written away from the frame loop.
    std::unique_ptr<v::FileWriter> mFileWriter;
    std::unique_ptr<ZTSettingsWriter> mSettingsWriter;
    // The settings' revision last handed to the writer.
    uint64_t mSettingsRevision = 0;
    // The command line names a project to open.
    bool mOpensArgumentProject = false;
    // The save in flight: what it will have written, for the document it was taken from.
    struct PendingSave {
        uint64_t mTicket = 0;
        v::Link<ZTDocument> mDocument;
        std::string mPath;
        std::string mDigest;
        // The target was made empty for the save and goes again when the write fails.
        bool mCreated = false;
        double mEditTime = 0.0;
    };
    PendingSave mPendingSave;
    // The recovery write in flight (0 none), when it was handed over, and the edit time it covers.
    uint64_t mRecoveryTicket = 0;
    double mRecoverySubmitted = 0.0;
    double mRecoveryEdit = 0.0;
    // Edits up to this time are in the recovery project, or there was nothing unsaved to keep.
    double mRecoveryCovered = -1.0;
    // The recovery file may exist.
    bool mRecoveryOnDisk = false;
    // The removal of the recovery file in flight (0 none).
    uint64_t mRecoveryRemoval = 0;
    // The last recovery write failed.
    bool mRecoveryFailing = false;
    // Under the messages of the current project's editors while the recovery writes fail.
    std::string mRecoveryNotice;
    bool mRecoveryNoticeShown = false;
    // An unreadable recovery project that could not be set aside: nothing is written over it.
    bool mRecoveryBlocked = false;
    // The document the recovery state was last checked for: another one is checked at once.
    const ZTDocument* mRecoveryDocument = nullptr;
    // Said in the message area once the restored project has its programs.
    std::string mRecoveryMessage;
    // The pass the last run noted as drawing over the frame bound when it ended, until it is held back or cannot be.
    std::optional<ZTFrameWatchdog::SlowPassNote> mSlowPassNote;
    // Said in the message area after the restore message, about this pass.
    std::string mHeldPassMessage;
    v::Link<ZTPass> mHeldPass;
    // What the editor views ask of the application.
    std::unique_ptr<ZTEditorServices> mEditorServices;
    ZTFileWatcher* mFileWatcher = nullptr;
    v::Audio* mAudio = nullptr;
    v::MIDI* mMIDI = nullptr;
    // What the MIDI ports started with after setting a refused "midi.cfg" aside: the file keeps what it holds
    // until the person changes the set-up.
    std::optional<std::string> mMIDIStartSetup;
    std::unique_ptr<ZTRenderer> mRenderer;
    std::unique_ptr<ZTRecorder> mRecorder;
    // The process-wide manager once asked for; not owned.
    v::GamePads* mGamePads = nullptr;
    std::unique_ptr<ZTSharingServers> mSharingServers;
    // One per gamepad slot, feeding the mapping manager.
    std::vector<std::unique_ptr<v::GamePadEventAdapter>> mGamePadAdapters;
    std::unique_ptr<ZTMapping> mMapping;
    v::RefOwner<ZTOptionsView> mOptionsView;
    std::unique_ptr<ZTUpdater> mUpdater;
    std::unique_ptr<ZTImportSession> mImportSession;
    void CreateUpdater();
    Poco::Logger& mZTLogger;
    void CreateMapping();
    void DeleteMapping();
    // Opens, moves or closes the mapping's OSC input as the "mapping.osc." settings say.
    void ApplyOSCInputSettings();
    void CreateSharing();
    void DeleteSharing();
    bool OnMIDIEndpointAdded(void* sender, v::MIDIEndpoint*& endpoint);
    bool OnMIDIEndpointChanged(void* sender, v::MIDIEndpoint*& endpoint);
    void NotifyIfCurrentDocumentChanged(const ZTDocument* before);
};

// The one application object, set by main right after construction.
extern Zentrope* gZentrope;
