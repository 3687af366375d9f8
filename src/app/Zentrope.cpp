#include "app/Zentrope.h"
#include "app/ZTUpdater.h"
#include "app/ZTImportSession.h"

#include "mapping/ZTMapping.h"
#include "v/app/input/v_GamePadEventAdapter.h"
#include "v/gui/views/v_GUI.h"

#include "app/ZTConfigDefaults.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTLocalization.h"
#include "app/ZTNotification.h"
#include "app/ZTShaderCompiler.h"
#include "app/ZTSettingsWriter.h"
#include "app/ZTStopSignals.h"
#include "app/ZTWebAddresses.h"
#include "document/ZTComputePass.h"
#include "document/ZTDeferredDeletion.h"
#include "document/ZTDocument.h"
#include "document/ZTFileWatcher.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "parameters/ZTParameterTexture.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "render/ZTRecorder.h"
#include "render/ZTRenderer.h"
#include "render/ZTSharing.h"
#include "ui/dialogs/ZTAboutView.h"
#include "ui/dialogs/ZTDialogComments.h"
#include "ui/dialogs/ZTDialogRendererInfo.h"
#include "ui/editor/ZTEditorDocumentView.h"
#include "ui/editor/ZTEditorPassView.h"
#include "ui/editor/ZTEditorServices.h"
#include "ui/editor/ZTEditorShaderStageView.h"
#include "ui/options/ZTOptionsServices.h"
#include "ui/options/ZTOptionsView.h"
#include "ui/ZTOutputView.h"
#include "ui/ZTRootView.h"
#include "v/app/application/v_Windowing.h"
#include "v/app/displays/v_Monitor.h"
#include "v/app/input/v_GamePad.h"
#include "v/app/platform/v_Platform.h"
#include "v/assets/resources/v_Resources.h"
#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/audio/devices/v_Audio.h"
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_ImageBudget.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/fonts/v_EmbeddedFonts.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/editor/v_CompletionTree.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUIFrameReport.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUITabPanel.h"
#include "v/midi/ports/v_MIDI.h"
#include "v/net/sockets/v_NetworkEvents.h"
#include "v/net/zeroconf/v_ZeroConf.h"
#include "ZentropeShaders.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/RegularExpression.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

Zentrope* gZentrope = nullptr;

namespace {

// The program's own virtual MIDI input port.
const char* const kVirtualMIDIPortName = "Zentrope";
// Device state files are a few kilobytes; anything far larger is not one.
constexpr size_t kMaxDeviceStateSize = 1024 * 1024;
// Every window is cleared to it before its frame.
const v::ColorRGBA kWindowClearColor{0.1f, 0.1f, 0.1f, 1.0f};

// The whole file, or nothing when it is missing, unreadable, too large or no regular file.
std::string ReadDeviceState(const std::string& path, bool* unreadable = nullptr)
{
    try {
        return v::ReadFile(path, kMaxDeviceStateSize);
    } catch (const Poco::FileNotFoundException&) {
    } catch (const Poco::Exception& e) {
        v::GetLogger("zt").warning(Poco::format("Setting aside the device settings: %s. The devices start with their defaults.",
                                                e.displayText()));
        if (unreadable)
            *unreadable = true;
    }
    return {};
}

void SetDebugLogging(bool enabled)
{
    const int level = enabled ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_INFORMATION;
    v::GetLogger("v").setLevel(level);
    v::GetLogger("zt").setLevel(level);
}

// The back ends whose stage texts are GLSL.
bool IsGLSLFamily(const std::string& backEnd)
{
    return backEnd.rfind("GL", 0) == 0 || backEnd.rfind("ES", 0) == 0;
}

// Waited after the latest edit before the delayed evaluation compiles, in microseconds.
constexpr double kCompileDelay = 1000000.0;

// The 1-based line of the first log line that reports an error; 0 when none does or that line names
// no line number (a link error).
int64_t FindErrorLine(const std::string& log)
{
    static const Poco::RegularExpression kNumber("([1-9]\\d*)");
    const Poco::StringTokenizer lines(log, "\n", Poco::StringTokenizer::TOK_TRIM);
    for (const std::string& line : lines) {
        if (Poco::toLower(line).find("error") == std::string::npos)
            continue;
        std::vector<std::string> groups;
        unsigned number = 0;
        if (kNumber.split(line, groups) < 2 || !Poco::NumberParser::tryParseUnsigned(groups[1], number, ','))
            return 0;
        return static_cast<int64_t>(number);
    }
    return 0;
}

// The editor views' way to the application.
class ZentropeEditorServices : public ZTEditorServices {
public:
    explicit ZentropeEditorServices(Zentrope& app) : mApp(app) {}
    v::SyntaxHighlighting* GetHighlighter() override { return mApp.GetHighlighter(); }
    v::CompletionTree* GetCompletionTree() override { return mApp.GetCompletionTree(); }
    int32_t GetCodeFont() override
    {
        const int32_t font = mApp.GetFontId(Zentrope::FONT_MONO);
        return font > 0 ? font : v::Graphics2DResources::sDefaultFontId;
    }
    int32_t GetIconFont() override { return std::max(mApp.GetFontId(Zentrope::FONT_ICONS), 0); }
    v::GUI* GetGUI() override { return mApp.GetGUI(); }
    ZTDocument* GetSelectedDocument() override { return mApp.GetCurrentDocument(); }
    void ShowFileBrowser(bool show) override
    {
        if (auto* root = dynamic_cast<ZTRootView*>(mApp.GetRootView()))
            root->ShowFileBrowser(show);
    }
    void ShowStockBrowser(bool show) override
    {
        if (auto* root = dynamic_cast<ZTRootView*>(mApp.GetRootView()))
            root->ShowStockBrowser(show);
    }
    void SelectDocument(size_t index) override { mApp.SelectDocument(index); }
    void RemoveDocument(size_t index) override { mApp.RemoveDocument(index); }
    void ReselectStage() override { mApp.ReselectStage(); }

    ~ZentropeEditorServices() override
    {
        if (auto* menu = dynamic_cast<v::GUIMenu*>(mBoundMenu.Get()))
            menu->mChooseEvent.RemoveHandler(
                v::EventHandler<ZentropeEditorServices, v::VoidEventArg>(this, &ZentropeEditorServices::OnAddPassChosen));
    }

    // The application's shared menu: the latest caller's callback replaces the one before.
    void ShowAddPassMenu(v::GUIView* anchor, const v::Rectangle<float>& rect,
                         std::function<void(const std::string&)> chosen) override
    {
        v::GUI* gui = mApp.GetGUI();
        v::GUIMenu* menu = mApp.GetAddPassMenu();
        if (!gui || !menu)
            return;
        menu->mChooseEvent.AddHandler(
            v::EventHandler<ZentropeEditorServices, v::VoidEventArg>(this, &ZentropeEditorServices::OnAddPassChosen));
        mBoundMenu.Set(menu);
        mAddPassChosen = std::move(chosen);
        gui->ShowPopup(menu, anchor, rect, 1, false);
    }

    v::GUIMenu* GetConfirmMenu() override { return mApp.GetConfirmMenu(); }

    bool OnAddPassChosen(void* sender, v::VoidEventArg&)
    {
        auto* menu = static_cast<v::GUIMenu*>(sender);
        const int32_t index = menu->GetHighlightedIndex();
        if (index >= 0 && mAddPassChosen)
            mAddPassChosen(menu->GetItemName(static_cast<size_t>(index)));
        return true;
    }

private:
    Zentrope& mApp;
    v::Link<v::GUIView> mBoundMenu;
    std::function<void(const std::string&)> mAddPassChosen;
};

v::AppIdentity ZentropeIdentity()
{
    return {"Zentrope", "org.zentrope.Zentrope", ZT_VERSION, ZTContactURL};
}

// The preferences pages' calls into the application.
class ZentropeOptionsServices : public ZTOptionsServices {
public:
    void CheckForUpdates(bool automatic) override
    {
        if (gZentrope)
            gZentrope->CheckForUpdates(automatic);
    }
    void CloseModal() override
    {
        if (v::GUI* gui = gZentrope ? gZentrope->GetGUI() : nullptr)
            gui->CloseModalView();
    }
    void ShowAboutPage() override
    {
        if (gZentrope)
            gZentrope->ShowAboutPage(ZTAboutView::kTabPrivacy);
    }
};

ZentropeOptionsServices sZentropeOptionsServices;

} // namespace

Zentrope::Zentrope()
    : v::App(ZentropeIdentity()),
      mLatestEditTime(v::GetElapsedMicroseconds()),
      mEditorServices(std::make_unique<ZentropeEditorServices>(*this)),
      mZTLogger(v::GetLogger("zt"))
{
    // Socket, OSC, audio and MIDI events reach their users on the main thread, through the application's queue.
    v::SetNetworkEventQueue(GetEventQueue());
    v::Audio::SetEventQueue(GetEventQueue());
    v::MIDI::SetEventQueue(GetEventQueue());
    // Published services carry it so that browsers can skip the program's own.
    v::SetZeroConfInstanceID(GetInstanceID());
    ZTApplicationServices::Set(this);
    ZTOptionsServices::Set(&sZentropeOptionsServices);
    ZTEditorServices::Set(mEditorServices.get());
    v::GUITheme::Get().SetColor("default.highlight", {0.66f, 0.66f, 0.22f, 0.5f});
    v::GUITheme::Get().SetColor("default.highlight.outline", {1.0f, 1.0f, 0.0f, 1.0f});
    // A removed document may still be on the stack of the call that removed it.
    mDocumentReleaseEvent.SetEventQueue(GetEventQueue());
    mDocumentReleaseEvent.AddHandler(v::EventHandler<Zentrope, ZTDocument*>(this, &Zentrope::OnDocumentRelease));
}

Zentrope::~Zentrope()
{
    if (ZTSettingsWriter::GetForStop() == mSettingsWriter.get())
        ZTSettingsWriter::SetForStop(nullptr);
    // Its pages leave the notification centre as they go.
    mOptionsView.reset();
    if (mNotificationCenter) {
        mNotificationCenter->RemoveObserver(
            v::NotificationHandler<Zentrope, ZTFileWatcherNotification>(this, &Zentrope::OnFileWatcherNotification));
        mNotificationCenter->RemoveObserver(
            v::NotificationHandler<Zentrope, ZTExportImageNotification>(this, &Zentrope::OnExportImageNotification));
        mNotificationCenter->RemoveObserver(
            v::NotificationHandler<Zentrope, ZTStockMenuNotification>(this, &Zentrope::OnStockMenuNotification));
        mNotificationCenter->RemoveObserver(v::NotificationHandler<Zentrope, ZTCommentsDialogNotification>(
            this, &Zentrope::OnCommentsDialogNotification));
        mNotificationCenter->RemoveObserver(v::NotificationHandler<Zentrope, ZTToggleMappingPanelNotification>(
            this, &Zentrope::OnToggleMappingPanel));
    }
    RegisterCommandHandlers(false);
    mUpdater.reset();
    mImportSession.reset();
    mDocumentReleaseEvent.RemoveHandler(v::EventHandler<Zentrope, ZTDocument*>(this, &Zentrope::OnDocumentRelease));
    DeleteRenderer();
    mRecorder.reset();
    // Before the documents: their targets then find no manager to call.
    DeleteMapping();
    DeleteSharing();
    // The views bound to documents go with their windows, before the documents they point at.
    if (ZTMenubarPanel* menubar = GetMenubar())
        menubar->SetOutputDisplay(nullptr);
    mRootView = nullptr;
    for (v::Display* display : std::vector<v::Display*>(mDisplays)) {
        mDisplays.erase(std::remove(mDisplays.begin(), mDisplays.end(), display), mDisplays.end());
        delete display;
    }
    mMainDisplay = nullptr;
    mOutputDisplay = nullptr;
    mGUI = nullptr;
    DeleteDocuments();
    mReleasedDocuments.clear();
    ZTParameter::SetCurrentDocumentSource(nullptr);
    ZTParameterMouseSimple::SetOutputPointerSource(nullptr);
    ZTOutputView::SetPointerState(nullptr);
    v::SetNetworkEventQueue(nullptr);
    if (&ZTApplicationServices::Get() == this)
        ZTApplicationServices::Set(nullptr);
    ZTOptionsServices::Set(nullptr);
    if (&ZTEditorServices::Get() == mEditorServices.get())
        ZTEditorServices::Set(nullptr);
}

template <class T>
T Zentrope::ReadSetting(const std::string& key, const T& fallback, bool (*valid)(const T&))
{
    std::string problem;
    try {
        const T value = mConfig.Get<T>(key, fallback);
        if (!valid || valid(value))
            return value;
        problem = "out of range";
    } catch (const Poco::Exception& e) {
        problem = e.displayText();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    mZTLogger.warning(Poco::format("Setting '%s' is unusable (%s): using its default", key, problem));
    mConfig.Set<T>(key, fallback);
    return fallback;
}

void Zentrope::OnInit()
{
    mZTLogger.notice("Init...");
    // GStreamer reads its plug-in registry meanwhile, so that the first video opened does not stop the frames.
    v::AVPlayer::StartBackend();
    ZTSetConfigDefaults(mConfig);
    mConfig.LoadFromFile(v::JoinPath(GetConfPath(), "app.cfg"), GetConfigFormerKeyNames());
    // What the file holds needs no write; what changes from here on is written as it changes.
    mSettingsRevision = mConfig.GetRevision();
    mSettingsWriter = std::make_unique<ZTSettingsWriter>(v::JoinPath(GetConfPath(), "app.cfg"));
    ZTSettingsWriter::SetForStop(mSettingsWriter.get());
    ApplyCommandLine();

    if (ReadSetting<bool>(kConfigGeneralDebug, false)) {
        SetDebugLogging(true);
        mZTLogger.debug("Enabled debug logging.");
    }
    mConfig.Set<bool>(kConfigGeneralFirstRun, false);
    // Before the first view is built: views copy their texts when they are made.
    ApplyLanguage();

    CreateRenderDevice();

    // The built-in stage templates must be registered before any pass copies them.
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                      v::embedded::ZentropeShaders_size());
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTExportImageNotification>(this, &Zentrope::OnExportImageNotification));
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTStockMenuNotification>(this, &Zentrope::OnStockMenuNotification));
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTFileWatcherNotification>(this, &Zentrope::OnFileWatcherNotification));
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTCommentsDialogNotification>(this, &Zentrope::OnCommentsDialogNotification));
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTToggleMappingPanelNotification>(this, &Zentrope::OnToggleMappingPanel));
    RegisterCommandHandlers(true);
    ZTParameter::SetCurrentDocumentSource(&Zentrope::CurrentDocumentOfApplication);
    ZTParameterMouseSimple::SetOutputPointerSource(this);
    ZTOutputView::SetPointerState(&mOutputPointer);

    CreateMapping();
    mFileWatcher = &ZTFileWatcher::GetInstance();
    mEvaluationMode =
        ReadSetting<int32_t>(kConfigShaderEval, 1, [](const int32_t& mode) { return mode >= 0 && mode <= 2; });
    mValidateBeforeCompile = ReadSetting<bool>(kConfigShaderValidatePre, false);
    mMarkErrorLines = ReadSetting<bool>(kConfigEditorLineError, true);
    ApplyTargetBudgetSetting();
    ApplyImageBudgetSetting();
    CreateHighlighters();
    v::GUIImage::sDefaultFlipY = 1;

    CreateMainDisplay();
    if (const char* report = std::getenv("ZENTROPE_VIEW_FRAMES"); report && *report)
        mFrameReport = std::make_unique<v::GUIFrameReport>(report);
    LoadFonts();
    const v::Shortcut compile = v::Shortcut::Make(true, false, false, 'R');
    const v::Shortcut compileAlone = v::Shortcut(false, false, false, false, 294);
    const v::EventHandler<Zentrope, v::Shortcut> onShortcut(this, &Zentrope::OnShortcut);
    mMainDisplay->AddShortcutHandler(compile, onShortcut);
    mMainDisplay->AddShortcutHandler(compileAlone, onShortcut);
    for (int32_t digit = '1'; digit <= '9'; ++digit) {
        mMainDisplay->AddShortcutHandler(v::Shortcut::Make(true, false, false, digit), onShortcut);
        mMainDisplay->AddShortcutHandler(v::Shortcut::Make(true, true, false, digit), onShortcut);
        mMainDisplay->AddShortcutHandler(v::Shortcut::Make(true, true, true, digit), onShortcut);
    }

    auto recorder = std::make_unique<ZTRecorderIMG>();
    recorder->mProperties["fmt"] = 0;
    recorder->mProperties["max"] = 1;
    recorder->mFileWrittenEvent.AddHandler(v::EventHandler<Zentrope, std::string>(this, &Zentrope::OnImageExported));
    recorder->mFailedEvent.AddHandler(v::EventHandler<Zentrope, std::string>(this, &Zentrope::OnImageExportFailed));
    mRecorder = std::move(recorder);
    CreateSharing();
    CreateRenderer();
    UpdateSupportedStages();

    // Before the GUI: the menu bar shows the updater's news.
    CreateUpdater();
    CreateGUI();
    CreateSharedMenus();
    ApplyInterfaceScale();

    mFileWriter = std::make_unique<v::FileWriter>();
    TakeSlowPassNote();
    // A project named on the command line replaces the last one a turn later: opening that first would only
    // cost time, and a held-back pass noted by the last run would be held in the wrong document.
    if (!RestoreRecovery() && !mOpensArgumentProject)
        ReopenLastProject();
    // A note of an untitled project belongs to the recovery project alone.
    if (mSlowPassNote && mSlowPassNote->mProject.empty())
        mSlowPassNote.reset();
    if (mDocuments.empty())
        AddDocument(ZTDocument::CreateDefault());
    UpdateTitle();
    mMainDisplay->Show();

    if (ReadSetting<bool>(kConfigGeneralUiFullscreen, false))
        ToggleFullscreen();
    if (!ReadSetting<bool>(kConfigGeneralUiEditor, true))
        if (ZTRootViewInterface* root = GetRootView())
            root->ToggleEditor();
    mRendererEnabled = ReadSetting<bool>(kConfigGeneralRendererEnable, true);
    // The output window of the last run comes back.
    if (ReadSetting<int32_t>(kConfigOutputExtType, 0, [](const int32_t& type) { return type >= 0 && type <= 3; }) != 0)
        OpenOutputDisplay();
    mSharingServers->Start();
    CountRun();
    mZTLogger.notice("Init... DONE!");
}

void Zentrope::ApplyLanguage()
{
    const int32_t language = ReadSetting<int32_t>(kConfigGeneralLang, ZTLanguage::ENGLISH, [](const int32_t& value) {
        return value == ZTLanguage::ENGLISH || value == ZTLanguage::JAPANESE;
    });
    ZTSetLanguage(language);
    v::Platform::Strings = {
        {"error", ZTMessage("Error")},
        {"open_url_failed", ZTMessage("Cannot open web-browser for URL '%s'")},
        {"save_file", ZTMessage("Save File")},
        {"open_file", ZTMessage("Open File")},
    };
}

void Zentrope::LoadFonts()
{
    v::Graphics2DResources& resources = v::Graphics2DResources::GetInstance();
    const auto& fonts = v::GetApplicationFonts();
    for (size_t i = 0; i < fonts.size(); ++i) {
        mFontIds[i] = resources.OpenFontFromMemory(fonts[i].name, fonts[i].data, fonts[i].size);
        if (mFontIds[i] <= 0)
            mZTLogger.error(Poco::format("Cannot load the font '%s'", std::string(fonts[i].name)));
    }
}

void Zentrope::CreateGUI()
{
    mGUI = v::GUI::Get(mMainDisplay);
    if (!mGUI) {
        mZTLogger.error("The main window has no GUI");
        return;
    }
    // Most of the window stays the same from frame to frame while the output moves under it.
    mGUI->SetFrameCached(true, kWindowClearColor);
    auto* layout = new v::GUILayoutStack();
    layout->SetDefaultSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    mGUI->SetLayout(layout);
    // Learning picks its targets from the views of the main window.
    if (mMapping)
        mMapping->SetLearnRoot(mGUI);
    v::Graphics2DResources& resources = v::Graphics2DResources::GetInstance();
    if (mFontIds[FONT_INTERFACE] > 0)
        v::Graphics2DResources::sDefaultFontId = mFontIds[FONT_INTERFACE];
    v::Graphics2DResources::sDefaultFontSize = 12;
    resources.ClearFallbackFonts();
    for (size_t which : {FONT_CJK, FONT_EMOJI, FONT_MONO})
        if (mFontIds[which] > 0)
            resources.AddFallbackFont(mFontIds[which]);

    const ZTShellParts& parts = ZTGetShellParts();
    if (parts.mOutputView) {
        if (v::GUIView* output = parts.mOutputView(false)) {
            output->SetVisible(false);
            // The button is all that brings a hidden interface back to a person with a mouse alone.
            output->SetLayout(new v::GUILayoutStack());
            auto* button = new v::GUIButton();
            button->SetSize(50.0f, 30.0f);
            button->mLabel->SetText("\u2022");
            button->mLabel->SetFontSize(28);
            button->SetAlignment({v::GUIAlign::END, v::GUIAlign::START});
            const v::ColorRGBA grey{0.5f, 0.5f, 0.5f, 1.0f};
            button->SetBackgroundColorOff({0.0f, 0.0f, 0.0f, 0.0f});
            button->SetBackgroundColorOn({0.0f, 0.0f, 0.0f, 0.0f});
            button->SetForegroundColorOff(grey);
            button->SetForegroundColorOn(grey);
            button->mHoverColor = {0.5f, 0.5f, 0.5f, 0.5f};
            button->SetFlag(v::GUIView::FLAG_ROUNDED, true);
            button->SetFlag(v::GUIView::FLAG_SHADE, false);
            button->mActionEvent.AddHandler(v::EventHandler<Zentrope, bool>(this, &Zentrope::OnOutputButton));
            output->AddView(button);
            button->Release();
            mGUI->AddView(output);
            mOutputView.Set(output);
            output->Release();
        }
    }
    if (parts.mRootView) {
        if (ZTRootViewInterface* root = parts.mRootView()) {
            v::GUIView* view = root->GetView();
            mGUI->AddView(view);
            mRootViewLink.Set(view);
            mRootView = root;
            view->Release();
        }
    }
}

void Zentrope::CreateSharedMenus()
{
    mConfirmMenu.reset(new v::GUIMenu());
    mConfirmMenu->AddItem("Confirm...", "", "");
    mConfirmMenu->SetItemEnabled(0, false);
    mConfirmMenu->AddSeparator("");
    mConfirmMenu->AddItem(ZTLocalize(ZTText::OK), "", "");
    mConfirmMenu->SetWidth(150);

    mAddPassMenu.reset(new v::GUIMenu());
    mAddPassMenu->AddItem(ZTLocalize(ZTText::ADD_PASS) + "...", "", "");
    mAddPassMenu->SetItemEnabled(0, false);
    mAddPassMenu->AddSeparator("");
    mAddPassMenu->AddItem(ZTLocalize(ZTText::RENDER), "", "renderpass_add");
    mAddPassMenu->AddItem(ZTLocalize(ZTText::COMPUTE), "", "computepass_add");
    mAddPassMenu->SetWidth(150);
}

void Zentrope::CreateHighlighters()
{
    mHighlighterGLSL = std::make_unique<v::SyntaxHighlightingGLSL>();
    mHighlighterHLSL = std::make_unique<v::SyntaxHighlightingHLSL>();
    mHighlighterMTLSL = std::make_unique<v::SyntaxHighlightingMTLSL>();
    mCompletionGL = v::CreateCompletionTree("GL");
    mCompletionDX = v::CreateCompletionTree("DX");
    mCompletionMTL = v::CreateCompletionTree("MTL");
    SelectHighlighter();
}

void Zentrope::SelectHighlighter()
{
    const std::string name = GetRendererName();
    if (name == "MTL") {
        mHighlighter = mHighlighterMTLSL.get();
        mCompletionTree = mCompletionMTL.get();
    } else if (name == "DX9") {
        mHighlighter = mHighlighterHLSL.get();
        mCompletionTree = mCompletionDX.get();
    } else {
        mHighlighter = mHighlighterGLSL.get();
        mCompletionTree = mCompletionGL.get();
    }
}

void Zentrope::ApplyInterfaceScale()
{
    if (!mConfig.HasKey(kConfigGeneralUiScale))
        return;
    double scale =
        ReadSetting<double>(kConfigGeneralUiScale, 1.0, [](const double& value) { return std::isfinite(value); });
    // Below 1 the interface would not fit its own controls; above 5 it leaves no room for them.
    if (scale < 1.0 || scale == 1.0)
        return;
    scale = std::min(scale, 5.0);
    mZTLogger.information(Poco::format("Setting UI scale to %?f", scale));
    if (mGUI)
        mGUI->SetScale(static_cast<float>(scale));
    mConfig.Set<double>(kConfigGeneralUiScale, scale);
}

void Zentrope::ReopenLastProject()
{
    if (!ReadSetting<bool>(kConfigGeneralAutosaveload, false))
        return;
    const std::string path = ReadSetting<std::string>(kConfigGeneralAutosaveloadPath, "");
    // A project that cannot be opened leaves the default document, which the caller adds; only the log
    // says why, as nobody asked for this open just now.
    if (!path.empty())
        OpenProject(path, false);
}

namespace {
// Marks the step's extent, whichever way it is left.
struct RenderStep {
    explicit RenderStep(bool& flag) : mFlag(flag) { mFlag = true; }
    ~RenderStep() { mFlag = false; }
    RenderStep(const RenderStep&) = delete;
    RenderStep& operator=(const RenderStep&) = delete;
    bool& mFlag;
};
} // namespace

void Zentrope::OnRender(v::Display* display)
{
    static v::ClearState clear = [] {
        v::ClearState state;
        state.mStencilMask = 255;
        return state;
    }();
    clear.mColor = kWindowClearColor;
    if (!display->mRenderContext)
        return;
    display->mRenderContext->Clear(clear);
    // The displays' contexts and the device stay as they are until the step has walked them all.
    const RenderStep step(mRendering);
    if (mRendererEnabled && display == mMainDisplay) {
        CheckRecompile();
        // After the evaluation step: a result it replaced is dropped instead of drawn.
        ApplyCompileResults();
        ShowCompilesUnderWay();
        ZTDocument* document = GetCurrentDocument();
        if (mRenderer && document && document->IsEnabled()) {
            mRenderer->Render(display->mRenderContext, document);
            GiveWayToSlowPasses();
        }
        ReportDocumentBuilt(document);
        if (mSharingServers)
            mSharingServers->Update();
    }
    if (auto* gui = dynamic_cast<v::GUI*>(display->GetRoot())) {
        gui->Draw();
        if (mFrameReport && display == mMainDisplay)
            mFrameReport->Update(*gui);
    }
    if (!mFirstFrameDrawn && display == mMainDisplay) {
        mFirstFrameDrawn = true;
        mZTLogger.debug("First frame drawn");
    }
    if (display == mMainDisplay) {
        UpdateRecovery();
        // After the restore message, which it follows.
        if (!mHeldPassMessage.empty() && OpenedPassesBuilt())
            AppendPassMessage(mHeldPass.Get(), std::exchange(mHeldPassMessage, std::string()));
    }
}

void Zentrope::ReportDocumentBuilt(const ZTDocument* document)
{
    if (!document || document == mBuiltDocumentReported || !mZTLogger.debug())
        return;
    for (const ZTPass* pass : document->GetPasses())
        if (pass->GetBuild() == ZTPass::Build::PENDING)
            return;
    mBuiltDocumentReported = document;
    mZTLogger.debug(Poco::format("Project '%s' drawn with every pass built", document->GetName()));
}

void Zentrope::CreateRenderer()
{
    mRenderer = std::make_unique<ZTRenderer>();
    mRenderer->mEditorTextAreaLookup = &Zentrope::EditorTextAreaOfApplication;
    mRenderer->mSyntaxHighlighter = mHighlighter;
    mRenderer->mCodeFont = mEditorServices->GetCodeFont();
    mRenderer->Init();
    mRenderer->mRecorder = mRecorder.get();
    mRenderer->mFrameBound = ZTShaderCompiler::kFrameBound;
}

void Zentrope::DeleteRenderer()
{
    if (!mRenderer)
        return;
    // Stopping waits for the frames still queued, so a recording is never cut short on disk.
    mRenderer->SetRecording(false);
    mRenderer.reset();
}

ZTDocument* Zentrope::CurrentDocumentOfApplication()
{
    auto* app = dynamic_cast<Zentrope*>(v::App::GetInstance());
    return app ? app->GetCurrentDocument() : nullptr;
}

ZTDocument* Zentrope::GetCurrentDocument() const
{
    return mCurrentDocumentIndex < mDocuments.size() ? mDocuments[mCurrentDocumentIndex].get() : nullptr;
}

bool Zentrope::HasDocument(const ZTDocument* document) const
{
    return document && std::ranges::any_of(mDocuments, [&](const auto& owned) { return owned.get() == document; });
}

void Zentrope::AddDocument(std::unique_ptr<ZTDocument> owned)
{
    if (!owned)
        return;
    mZTLogger.debug("AddDocument...");
    ZTDocument* document = owned.get();
    const ZTDocument* before = GetCurrentDocument();
    HoldNotedPass(document, false);
    // Before its views are made: they show the passes the budget disables as disabled from the start.
    JoinTargetBudget(document);
    mDocuments.push_back(std::move(owned));
    if (ZTRootViewInterface* root = GetRootView())
        root->AddDocumentTab(document);
    CompileOpenedPasses(document);
    if (mDocuments.size() == 1)
        SelectDocument(0);
    // The first document becomes current as soon as it is in the list, before its selection runs.
    NotifyIfCurrentDocumentChanged(before);
    // The watches a project stored start again under this application's watcher.
    for (ZTPass* pass : document->GetPasses()) {
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            ZTShaderStage* stage = pass->GetShaderStage(slot);
            if (!stage || !stage->mFileWatch)
                continue;
            stage->mFileWatch = false;
            pass->SetShaderStageFileWatch(slot, true);
        }
    }
    UpdateTitle();
    mZTLogger.debug("AddDocument... DONE!");
}

void Zentrope::RemoveDocument(size_t index)
{
    mZTLogger.debug("RemoveDocument...");
    if (index < mDocuments.size()) {
        ZTRootViewInterface* root = GetRootView();
        if (root)
            root->SetControlPanelDocument(nullptr);
        // Never drawn again: its passes' targets are free for the documents that stay or come.
        mDocuments[index]->SetTargetBudget(nullptr);
        if (mDocuments.size() == 1)
            AddDocument(ZTDocument::CreateDefault());
        std::unique_ptr<ZTDocument> owned = std::move(mDocuments[index]);
        mDocuments.erase(mDocuments.begin() + static_cast<std::ptrdiff_t>(index));
        if (root)
            root->RemoveDocumentTab(index);
        const size_t selected = mCurrentDocumentIndex;
        mCurrentDocumentIndex = mDocuments.size(); // forces the selection below to take
        SelectDocument(selected != 0 && selected >= index ? selected - 1 : selected);
        ZTDocument* document = owned.get();
        mReleasedDocuments.push_back(std::move(owned));
        mDocumentReleaseEvent.Notify(this, document);
    }
    UpdateTitle();
    mZTLogger.debug("RemoveDocument... DONE!");
}

bool Zentrope::OnDocumentRelease(void*, ZTDocument*& document)
{
    ZTDeletePending(mReleasedDocuments, document);
    // What the program holds once a document is gone: a figure that grows from one replaced project to the
    // next is something the replaced one left behind.
    if (const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false)) {
        const v::RenderDevice::LiveObjects live = device->CountLiveObjects();
        using Figure = Poco::UInt64;
        mZTLogger.information(Poco::format(
            "Document deleted; held now: %Lu textures, %Lu programs, %Lu shaders, %Lu buffers, %z resources",
            Figure(live.textures), Figure(live.programs), Figure(live.shaders), Figure(live.buffers),
            v::Resources::GetInstance().GetResourceCount()));
    }
    return true;
}

void Zentrope::SelectDocument(size_t index)
{
    const ZTDocument* before = GetCurrentDocument();
    if (index < mDocuments.size()) {
        ZTRootViewInterface* root = GetRootView();
        if (root)
            root->SetControlPanelDocument(nullptr);
        mCurrentDocumentIndex = index;
        mBuiltDocumentReported = nullptr;
        ZTDocument* document = mDocuments[index].get();
        if (root) {
            root->SelectDocumentTab(index);
            root->SetControlPanelDocument(document);
        }
        NotifyStageSelection(document);
        NotifyIfCurrentDocumentChanged(before);
    }
    UpdateTitle();
}

void Zentrope::NotifyStageSelection(ZTDocument* document)
{
    if (!document)
        return;
    const auto passes = document->GetPasses();
    if (document->GetSelectedPassIndex() < passes.size()) {
        ZTPass* pass = passes[document->GetSelectedPassIndex()];
        v::VoidEventArg none;
        pass->mSelectedShaderStageEvent.Notify(pass, none);
    }
}

void Zentrope::UpdateTitle()
{
    if (!mMainDisplay)
        return;
    const ZTDocument* document = GetCurrentDocument();
    mMainDisplay->SetTitle(document ? "Zentrope - " + document->GetName() : std::string("Zentrope"));
}

void Zentrope::UpdateSupportedStages()
{
    if (const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false))
        mCapabilities = device->mCapabilities;
    uint32_t mask = (1u << 0) | (1u << 4);
    if (mCapabilities.SHADER_TESSELLATION)
        mask |= (1u << 1) | (1u << 2);
    if (mCapabilities.SHADER_GEOMETRY)
        mask |= 1u << 3;
    if (mCapabilities.SHADER_COMPUTE)
        mask |= 1u << 5;
    mSupportedStages = mask;
}

void Zentrope::NotifyIfCurrentDocumentChanged(const ZTDocument* before)
{
    if (GetCurrentDocument() == before)
        return;
    // The comments dialog shows the texts of the project it was shown for: it closes when another becomes
    // current, and a project opened with comments to show opens it again for itself.
    if (mGUI && mCommentsDialog && mGUI->GetModalView() == mCommentsDialog.get() &&
        mCommentsDialog->GetDocument() != GetCurrentDocument())
        mGUI->CloseModalView();
    mCurrentDocumentChangedEvent.Notify(this, v::VoidEventArg());
}

void Zentrope::DeleteDocuments()
{
    ZTOwnedList<ZTDocument> documents;
    documents.swap(mDocuments);
    mCurrentDocumentIndex = 0;
    if (!documents.empty())
        mCurrentDocumentChangedEvent.Notify(this, v::VoidEventArg());
    documents.clear();
}

v::GUIView* Zentrope::FindEditorStageView(ZTDocument* document) const
{
    ZTRootViewInterface* root = GetRootView();
    return root ? root->FindEditorStageView(document) : nullptr;
}

ZTEditorShaderStageView* Zentrope::FindEditorStageView(ZTDocument* document, size_t passIndex, size_t slot) const
{
    auto* root = dynamic_cast<ZTRootView*>(GetRootView());
    return root ? root->FindEditorStageView(document, passIndex, slot) : nullptr;
}

ZTEditorShaderStageView* Zentrope::MakeEditorStageView(ZTDocument* document, size_t passIndex, size_t slot)
{
    auto* root = dynamic_cast<ZTRootView*>(GetRootView());
    ZTEditorDocumentView* documentView = root ? root->FindEditorDocumentView(document) : nullptr;
    const bool made = documentView && !documentView->GetPassView(passIndex);
    ZTEditorPassView* passView = documentView ? documentView->MakePassView(passIndex) : nullptr;
    if (!passView)
        return nullptr;
    // Made now, its editors hold the stages' own texts, which the opening built: none waits for a compile
    // whose report would replace what the editor is made to show.
    if (made)
        for (size_t stage = 0; stage < ZTPass::STAGE_COUNT; ++stage)
            if (ZTEditorShaderStageView* editor = passView->GetStageView(stage))
                editor->SetChanged(false);
    return passView->GetStageView(slot);
}

v::GUITextArea* Zentrope::EditorTextAreaOfApplication(ZTDocument* document)
{
    auto* app = dynamic_cast<Zentrope*>(v::App::GetInstance());
    auto* editor = app ? dynamic_cast<ZTEditorShaderStageView*>(app->FindEditorStageView(document)) : nullptr;
    return editor ? editor->GetTextArea() : nullptr;
}

void Zentrope::ReselectStage()
{
    NotifyStageSelection(GetCurrentDocument());
}

void Zentrope::CheckRecompile()
{
    const bool newDevice = std::exchange(mCompileForNewDevice, false);
    if (mEvaluationMode == 1 || newDevice) {
        CompileDocument();
    } else if (mEvaluationMode == 2) {
        UpdateLatestEdit();
        if (mLastCompileTime < mLatestEditTime && v::GetElapsedMicroseconds() - mLatestEditTime > kCompileDelay)
            CompileDocument();
    }
}

void Zentrope::UpdateLatestEdit()
{
    ZTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i) {
        if (!passes[i]->WantsProgram())
            continue;
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            if ((mSupportedStages & (1u << slot)) == 0 || !passes[i]->IsShaderStageEnabled(slot))
                continue;
            if (ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot))
                mLatestEditTime = std::max(mLatestEditTime, editor->GetLastEditTime());
        }
    }
}

// The target a render pass draws into, for the worker to test-draw its new program in.
static void SetTestTarget(const ZTPass* pass, ZTShaderCompiler::Job& job)
{
    // A compute pass's cost depends on the dispatch it is given, not on a target.
    const auto* render = pass->GetType() == ZTPass::COMPUTE ? nullptr : dynamic_cast<const ZTRenderPass*>(pass);
    if (!render)
        return;
    job.mTargetWidth = static_cast<int32_t>(std::min<uint32_t>(render->GetRenderTargetWidth(), INT32_MAX));
    job.mTargetHeight = static_cast<int32_t>(std::min<uint32_t>(render->GetRenderTargetHeight(), INT32_MAX));
    job.mTargetFormat = render->mColorFormat;
    if (!render->HasVertexWork())
        return;
    auto indices = std::make_shared<std::vector<uint32_t>>();
    job.mVertices = render->GetDrawnVertices(*indices, ZTShaderCompiler::kSampledIndices);
    if (!indices->empty())
        job.mIndices = std::move(indices);
    job.mInstances = render->mInstanceCount;
    job.mPrimitive = render->mPrimitiveType;
}

void Zentrope::CompileDocument()
{
    ZTDocument* document = GetCurrentDocument();
    if (!document || document->GetPasses().empty())
        return;
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (!device)
        return;
    const bool glslFamily = IsGLSLFamily(device->GetName());
    mLastCompileTime = v::GetElapsedMicroseconds();
    const auto passes = document->GetPasses();
    for (size_t i = 0; i < passes.size(); ++i) {
        ZTPass* pass = passes[i];
        // A pass held back for its drawing time is built again by its next edit.
        if (!pass->WantsProgram() || !HasChangedStageEditor(document, i))
            continue;
        // An opened pass whose texts are not built yet has its stored texts built with the edits.
        const bool opening = pass->GetBuild() == ZTPass::Build::PENDING;
        ZTShaderCompiler::Job job;
        job.mKey = reinterpret_cast<uintptr_t>(pass);
        job.mValidate = glslFamily && mValidateBeforeCompile;
        PendingCompile pending;
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            const ZTShaderStage* stage = pass->GetShaderStage(slot);
            if (!stage || !pass->IsShaderStageEnabled(slot))
                continue;
            const v::Shader* shader = stage->GetShader();
            const v::ShaderResource* resource = shader ? shader->mShaderResource : nullptr;
            ZTShaderCompiler::Stage& part = job.mStages[slot];
            part.mCurrent = resource ? resource->GetSharedSource("") : nullptr;
            part.mDrawn = IsDrawnStage(pass, slot);
            pending.mDrawn[slot] = part.mDrawn;
            ZTEditorShaderStageView* editor = FindEditorStageView(document, i, slot);
            // A text the stage did not take before (it failed, or waits for a partner stage) is tried
            // again with the pass's new ones. The texts go over shared: the worker joins them.
            if (editor && (editor->IsChanged() || (resource && editor->MayDifferFromStage()))) {
                editor->SetChanged(false);
                part.mWritten = editor->GetSharedText();
                pending.mVersions[slot] = editor->GetTextVersion();
            } else if (opening && part.mDrawn && resource) {
                part.mWritten = v::SharedText::Of(part.mCurrent);
            } else {
                continue;
            }
            part.mTried = true;
            pending.mTried[slot] = true;
            part.mDeviceText = DeviceText(pass, glslFamily);
        }
        SetTestTarget(pass, job);
        pending.mPass.Set(pass);
        pending.mSubmitted = v::GetElapsedMicroseconds();
        pending.mTicket = ShaderCompiler()->Submit(std::move(job));
        mPendingCompiles[reinterpret_cast<uintptr_t>(pass)] = std::move(pending);
    }
}

ZTDocument* Zentrope::FindPassOfDocument(ZTPass* pass, size_t& passIndex) const
{
    ZTDocument* document = pass ? pass->GetDocument() : nullptr;
    if (!HasDocument(document))
        return nullptr;
    const auto passes = document->GetPasses();
    passIndex = static_cast<size_t>(std::ranges::find(passes, pass) - passes.begin());
    return passIndex == passes.size() ? nullptr : document;
}

void Zentrope::ShowCompilesUnderWay()
{
    // Said once a compile has run this long, then again as each whole second passes.
    constexpr int64_t kQuietTime = 500000;
    const int64_t now = v::GetElapsedMicroseconds();
    for (auto& [key, pending] : mPendingCompiles) {
        const int64_t elapsed = now - pending.mSubmitted;
        // The way back of a slow pass is no compile the person asked for: its editor keeps saying why.
        if (elapsed < kQuietTime || pending.mKind == CompileKind::WAY_BACK)
            continue;
        const int64_t seconds = (elapsed + 500000) / 1000000;
        if (seconds == pending.mShownSeconds)
            continue;
        pending.mShownSeconds = seconds;
        size_t passIndex = 0;
        ZTDocument* document = FindPassOfDocument(pending.mPass.Get(), passIndex);
        if (!document)
            continue;
        const std::string message = ZTMessage("Compiling... %s s", {std::to_string(seconds)});
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (pending.mTried[slot])
                if (ZTEditorShaderStageView* editor = FindEditorStageView(document, passIndex, slot))
                    editor->SetMessages(message);
    }
}

bool Zentrope::IsDrawnStage(const ZTPass* pass, uint64_t slot) const
{
    return pass->IsDrawnStage(slot, mSupportedStages);
}

void Zentrope::JoinTargetBudget(ZTDocument* document)
{
    const size_t refused = document->SetTargetBudget(&mTargetBudget);
    if (refused == 0)
        return;
    const uint64_t limit = mTargetBudget.GetLimit() / ZTTargetBudget::MEBIBYTE;
    const size_t passes = document->GetPasses().size();
    mZTLogger.warning(Poco::format("Project '%s': %z of %z passes are disabled: their render targets do not fit in the "
                                   "%Lu MiB budget for render targets (%s)",
                                   document->GetName(), refused, passes, static_cast<Poco::UInt64>(limit),
                                   kConfigGeneralRendererTargetsBudget));
    v::Platform::ShowMessageBox(
        ZTMessage("Warning"),
        ZTMessage("%s of the %s passes of '%s' are disabled: their render targets do not fit in the %s MiB that the "
                  "render targets of all open projects may take.\nThe setting %s holds that budget.",
                  {std::to_string(refused), std::to_string(passes), document->GetName(), std::to_string(limit),
                   kConfigGeneralRendererTargetsBudget}));
}

std::function<std::string(const std::string&)> Zentrope::DeviceText(const ZTPass* pass, bool glslFamily)
{
    // The stage keeps the text as written; the device compiles it with the thread counts.
    if (pass->GetType() != ZTPass::COMPUTE || !glslFamily)
        return {};
    const glm::ivec3 threads = static_cast<const ZTComputePass*>(pass)->GetThreads();
    return [threads](const std::string& text) {
        return ZTComputePass::InsertLocalSize(ZTComputePass::StripLocalSize(text), threads);
    };
}

void Zentrope::CompileOpenedPasses(ZTDocument* document)
{
    const auto passes = document->GetPasses();
    for (size_t passIndex = 0; passIndex < passes.size(); ++passIndex) {
        ZTPass* pass = passes[passIndex];
        // A pass held back for its drawing time is built as well: turned on, it draws at once.
        if (!pass->WantsProgram())
            continue;
        const uint32_t tried = SubmitTexts(document, passIndex, pass->GetStageTexts(), CompileKind::OPENING);
        // Its new editors were loaded with these texts: the job builds them, no edit waits.
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if ((tried & (1u << slot)) != 0)
                if (ZTEditorShaderStageView* editor = FindEditorStageView(document, passIndex, slot))
                    editor->SetChanged(false);
        if (v::RenderDevice::GetDefaultRenderDevice(false))
            pass->SetBuild(ZTPass::Build::PENDING);
    }
}

uint32_t Zentrope::SubmitTexts(ZTDocument* document, size_t passIndex,
                               const std::array<std::shared_ptr<const std::string>, v::ShaderStage::COUNT>& texts,
                               CompileKind kind)
{
    const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (!device)
        return 0;
    const bool glslFamily = IsGLSLFamily(device->GetName());
    ZTPass* pass = document->GetPasses()[passIndex];
    ZTShaderCompiler::Job job;
    job.mKey = reinterpret_cast<uintptr_t>(pass);
    PendingCompile pending;
    pending.mKind = kind;
    uint32_t tried = 0;
    for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
        const ZTShaderStage* stage = pass->GetShaderStage(slot);
        const v::Shader* shader = stage ? stage->GetShader() : nullptr;
        if (!shader || !shader->mShaderResource || !IsDrawnStage(pass, slot))
            continue;
        // Unchecked, as the device would compile them on its first draw. Nothing of the pass draws meanwhile,
        // so a text that fails has no current one to fall back on. Shared, not copied.
        ZTShaderCompiler::Stage& part = job.mStages[slot];
        part.mDrawn = part.mTried = true;
        part.mWritten = v::SharedText::Of(texts[slot] ? texts[slot] : std::make_shared<const std::string>());
        part.mDeviceText = DeviceText(pass, glslFamily);
        pending.mDrawn[slot] = pending.mTried[slot] = true;
        tried |= 1u << slot;
    }
    SetTestTarget(pass, job);
    pending.mPass.Set(pass);
    pending.mSubmitted = v::GetElapsedMicroseconds();
    pending.mTicket = ShaderCompiler()->Submit(std::move(job));
    mPendingCompiles[reinterpret_cast<uintptr_t>(pass)] = std::move(pending);
    return tried;
}

bool Zentrope::HasChangedStageEditor(ZTDocument* document, size_t passIndex) const
{
    ZTPass* pass = document->GetPasses()[passIndex];
    for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
        if (!pass->GetShaderStage(slot) || !pass->IsShaderStageEnabled(slot))
            continue;
        if (const ZTEditorShaderStageView* editor = FindEditorStageView(document, passIndex, slot); editor && editor->IsChanged())
            return true;
    }
    return false;
}

void Zentrope::ApplyCompileResults()
{
    if (!mShaderCompiler)
        return;
    // A new program is drawn only once the texts it came from are safe on disk.
    if (!RecoveryCoversEdits())
        return;
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    for (ZTShaderCompiler::Result& result : mShaderCompiler->TakeResults()) {
        auto pending = mPendingCompiles.find(result.mKey);
        // Results of jobs that a newer one replaced belong to text that is gone.
        if (pending == mPendingCompiles.end() || pending->second.mTicket != result.mTicket)
            continue;
        ZTPass* pass = pending->second.mPass.Get();
        const PendingCompile job = std::move(pending->second);
        mPendingCompiles.erase(pending);
        size_t passIndex = 0;
        ZTDocument* document = FindPassOfDocument(pass, passIndex);
        if (!document)
            continue;

        const v::ShaderResource* resources[v::ShaderStage::COUNT] = {};
        bool stored = false;
        bool refused = false;
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            const ZTShaderStage* stage = pass->GetShaderStage(slot);
            const v::Shader* shader = stage ? stage->GetShader() : nullptr;
            v::ShaderResource* resource = shader ? shader->mShaderResource : nullptr;
            // The program as the device draws it: a stage it leaves out would not find the build.
            resources[slot] = job.mDrawn[slot] ? resource : nullptr;
            if (!job.mTried[slot])
                continue;
            const bool compiled = result.mCompiled[slot];
            // A text that compiles but not with the pass's other stages, or into a program too slow to draw, is
            // treated as a failed compile.
            const bool accepted = compiled && (!result.mLinkChecked || result.mLinked) && !result.mTooSlow;
            // A refusal needs an editor to show its log and mark in, even for a pass whose tab was never shown.
            // The way back of a slow pass reports nothing: its editor keeps the text that was slow, and says so.
            ZTEditorShaderStageView* editor = job.mKind == CompileKind::WAY_BACK ? nullptr
                                              : accepted ? FindEditorStageView(document, passIndex, slot)
                                                         : MakeEditorStageView(document, passIndex, slot);
            // The compiler's and the driver's words stand as they are; the refusal of a slow draw is ours.
            const std::string log = !compiled || accepted ? result.mLogs[slot]
                                    : result.mTooSlow         ? ZTLocalizeText(result.mDrawLog)
                                                              : result.mLinkLog;
            refused = refused || !accepted;
            if (accepted && resource) {
                // The stage may give this text already (as read, or kept for another version of the back
                // end); stored again it would become a text of its own that the project saves as a change.
                // The worker hands back the stage's own object for a text it holds.
                if (const std::shared_ptr<const std::string>& written = result.mWritten[slot];
                    written && resource->GetSharedSource("") != written)
                    resource->SetSharedSource(written, "");
                stored = true;
                if (job.mVersions[slot])
                    if (ZTEditorShaderStageView* held = FindEditorStageView(document, passIndex, slot))
                        held->NoteStageHolds(*job.mVersions[slot]);
            }
            if (!editor)
                continue;
            // The mark follows the latest result: an error without a line leaves none from an earlier one.
            const int64_t line = accepted ? 0 : FindErrorLine(log);
            if (line > 0) {
                editor->SetErrorLine(static_cast<int32_t>(std::min<int64_t>(line - 1, std::numeric_limits<int32_t>::max())));
                editor->SetErrorMarker(mMarkErrorLines);
            } else {
                editor->SetErrorMarker(false);
                editor->SetErrorLine(-1);
            }
            editor->SetMessages(log);
        }
        if (result.mTooSlow)
            mZTLogger.warning(Poco::format("Project '%s', pass %z: %s", document->GetName(), passIndex + 1, result.mDrawLog));
        else if (result.mTileTime > ZTShaderCompiler::Clock::duration::zero() && mZTLogger.debug())
            mZTLogger.debug(Poco::format("Pass %z: test draw ready in %.1f ms, a tile drawn in %.3f ms, a frame in about %.1f ms",
                                         passIndex + 1,
                                         std::chrono::duration<double, std::milli>(result.mPrepareTime).count(),
                                         std::chrono::duration<double, std::milli>(result.mTileTime).count(),
                                         std::chrono::duration<double, std::milli>(result.mFrameEstimate).count()));
        // The program the worker linked draws the stored texts: the device takes it instead of
        // compiling and linking them again.
        if (stored && result.mBuild && device)
            device->AddShaderBuild(std::move(result.mBuild), resources);
        // An opened pass draws once its texts are taken (a device that links nothing on the worker checks no
        // link); one that does not build is left out, as the device would refuse to draw it, until an edit builds.
        if (!refused) {
            pass->SetBuild(ZTPass::Build::READY);
            // A new text, or the way back, draws again; a pass an opened project holds back stays so, and so
            // does one whose texts are built again unchanged.
            if (job.mKind == CompileKind::WAY_BACK ||
                (job.mKind == CompileKind::EDIT && pass->HasNewTextsSinceHeldSlow()))
                pass->SetHeldSlow(false);
        } else if (pass->GetBuild() == ZTPass::Build::PENDING)
            pass->SetBuild(ZTPass::Build::FAILED);
        // A pass that gave way while this build was on its way, and is still held back by it, goes back now.
        if (job.mKind != CompileKind::WAY_BACK && pass->IsHeldSlow())
            if (std::optional<ZTPass::StageTexts> wayBack = pass->TakeWayBack())
                SubmitTexts(document, passIndex, std::move(*wayBack), CompileKind::WAY_BACK);
    }
}

ZTShaderCompiler* Zentrope::ShaderCompiler()
{
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (mShaderCompiler && mShaderCompilerDevice != device)
        DeleteShaderCompiler();
    if (!mShaderCompiler) {
        // A worker left with a test draw that overran is replaced by one with a new context of the device.
        mShaderCompiler = std::make_unique<ZTShaderCompiler>(device->CreateShaderCompileContext(),
                                                             [device] { return device->CreateShaderCompileContext(); });
        mShaderCompilerDevice = device;
    }
    return mShaderCompiler.get();
}

void Zentrope::DeleteShaderCompiler()
{
    mShaderCompiler.reset();
    mShaderCompilerDevice = nullptr;
    mPendingCompiles.clear();
    // Without the worker's programs every pass is drawn by the device's own path again.
    for (ZTDocument* document : GetDocuments())
        for (ZTPass* pass : document->GetPasses())
            pass->SetBuild(ZTPass::Build::READY);
}

void Zentrope::ApplyTargetBudgetSetting()
{
    constexpr int32_t kDefault = static_cast<int32_t>(ZTTargetBudget::DEFAULT_LIMIT / ZTTargetBudget::MEBIBYTE);
    const int32_t mebibytes =
        ReadSetting<int32_t>(kConfigGeneralRendererTargetsBudget, kDefault, [](const int32_t& value) { return value > 0; });
    mTargetBudget.SetLimit(static_cast<uint64_t>(mebibytes) * ZTTargetBudget::MEBIBYTE);
}

void Zentrope::ApplyImageBudgetSetting()
{
    constexpr auto kDefault = static_cast<int32_t>(v::ImageMemoryBudget::DEFAULT_LIMIT_MIB);
    const int32_t mebibytes =
        ReadSetting<int32_t>(kConfigGeneralRendererImagesBudget, kDefault, [](const int32_t& value) { return value > 0; });
    v::ImageMemoryBudget::GetInstance().SetLimit(static_cast<uint64_t>(mebibytes) << 20);
}

void Zentrope::GetOutputSize(float& width, float& height)
{
    // The output view shows the current document's master image.
    const ZTDocument* document = GetCurrentDocument();
    width = document ? static_cast<float>(document->GetWidth()) : 0.0f;
    height = document ? static_cast<float>(document->GetHeight()) : 0.0f;
}

std::string Zentrope::GetRendererName() const
{
    const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    return device ? device->GetName() : std::string();
}

v::GamePads* Zentrope::GetGamePads(bool create)
{
    if (!mGamePads && create && mConfig.Get<bool>(kConfigGeneralGamepadEnable, false)) {
        mGamePads = v::GamePads::GetInstance();
        // The manager outlives applications; one made under an earlier application is polled by this one too.
        AddUpdateable(mGamePads);
    }
    return mGamePads;
}

void Zentrope::SetRenderer(const std::string& name)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    const std::string current = GetRendererName();
    if (name == current)
        return;
    if (!v::RenderDevice::GetFactories().contains(name)) {
        if (name == "GL2")
            SetRenderer("ES2");
        return;
    }
    // The render step is walking the displays and their contexts; they cannot be replaced under it.
    if (mRendering) {
        mZTLogger.warning(Poco::format("SetRenderer: '%s' refused while a frame is drawn", name));
        return;
    }
    mZTLogger.notice(Poco::format("SetRenderer: '%s'...", name));
    // Text still in the editors would otherwise be lost with the programs built from it.
    if (ZTRootViewInterface* root = GetRootView())
        root->CommitStageEditors(GetCurrentDocument());
    if (mSharingServers)
        mSharingServers->Stop();
    for (v::Display* display : mDisplays)
        display->Hide();
    DeleteRenderer();
    DeleteShaderCompiler();
    // Every GPU object lives in the device, keyed by the objects that describe it; the new device
    // makes them again on first use.
    v::RenderDevice::DestroyDefaultRenderDevice();
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(name);
    if (!device && !current.empty())
        device = v::RenderDevice::CreateDefaultRenderDevice(current);
    if (!device) {
        mZTLogger.fatal(Poco::format("SetRenderer: no render device for '%s'", name));
        v::Platform::ShowMessageBox(ZTMessage("Error"),
                                    ZTMessage("Failed to initialize renderer!\nPlease contact us at\n%s", {ZTContactURL}),
                                    v::MessageKind::Error);
        std::exit(1);
    }
    for (v::Display* display : mDisplays) {
        display->Recreate();
        display->Show();
    }
    CreateRenderer();
    SelectHighlighter();
    UpdateSupportedStages();
    // A selected stage the new device cannot run would leave its editor showing nothing.
    for (ZTDocument* document : GetDocuments())
        for (ZTPass* pass : document->GetPasses())
            if (!(mSupportedStages & (1u << pass->GetSelectedShaderStageIndex())))
                pass->SetSelectedShaderStageIndex(0);
    if (mSharingServers)
        mSharingServers->Start();
    mConfig.Set<std::string>(kConfigGeneralRenderer, device->GetName());
    mZTLogger.notice(Poco::format("SetRenderer: '%s'... DONE!", device->GetName()));
}

void Zentrope::ApplyCommandLine()
{
    Poco::Util::OptionSet options;
    for (const std::string& key : mConfig.GetKeys())
        options.addOption(Poco::Util::Option(key, "").required(false).repeatable(false).argument("value", true));
    Poco::Util::OptionProcessor processor(options);
    processor.setUnixStyle(true);

    const std::vector<std::string> keys = mConfig.GetKeys();
    // A whole key wins over the longer keys it begins ("general.update" and "general.update.beta"), which
    // the processor's abbreviation matching would call ambiguous.
    auto exactKey = [&keys](const std::string& argument, std::string& name, std::string& value) {
        const size_t separator = argument.find_first_of(":=");
        if (argument.rfind("--", 0) != 0 || separator == std::string::npos)
            return false;
        name = argument.substr(2, separator - 2);
        value = argument.substr(separator + 1);
        return std::find(keys.begin(), keys.end(), name) != keys.end();
    };

    // Argument 0 is the program itself.
    for (size_t i = 1; i < mArguments.size(); ++i) {
        const std::string& argument = mArguments[i];
        try {
            std::string name, value;
            if (exactKey(argument, name, value) || processor.process(argument, name, value)) {
                if (!name.empty())
                    mConfig.SetFromText(name, value);
            } else if (argument.size() >= 7 && argument.compare(argument.size() - 7, 7, ".ztproj") == 0) {
                mOpensArgumentProject = true;
                GetNotificationCenter()->PostNotification(
                    new ZTFileNotification(v::FileNotification::kOpen, argument, 0));
            } else {
                mZTLogger.warning(Poco::format("Ignoring argument: '%s'", argument));
            }
        } catch (const Poco::Exception& e) {
            mZTLogger.warning(Poco::format("Ignoring argument: %s: '%s'", e.displayText(), argument));
        }
    }
}

void Zentrope::CreateRenderDevice()
{
    v::RenderDevice::sPreferredKeys = {mConfig.Get<std::string>(kConfigGeneralRenderer, ""), "GL3", "GL2"};
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    if (!device) {
        mZTLogger.fatal("ERROR: RenderDevice::GetDefaultRenderDevice() failed!");
        v::Platform::ShowMessageBox(ZTMessage("Error"),
                                    ZTMessage("Failed to initialize renderer!\nPlease contact us at\n%s", {ZTContactURL}),
                                    v::MessageKind::Error);
        std::exit(1);
    }
    mConfig.Set<std::string>(kConfigGeneralRenderer, device->mRendererName);
}

void Zentrope::CreateMainDisplay()
{
    int32_t x = ReadSetting<int32_t>(kConfigGeneralUiWindowPositionX, 0);
    int32_t y = ReadSetting<int32_t>(kConfigGeneralUiWindowPositionY, 0);
    int32_t width = std::clamp(ReadSetting<int32_t>(kConfigGeneralUiWindowSizeWidth, 0), 640, 8000);
    int32_t height = std::clamp(ReadSetting<int32_t>(kConfigGeneralUiWindowSizeHeight, 0), 480, 8000);
    v::Monitors* monitors = v::Monitors::GetInstance(true);
    if (!monitors || !monitors->IsRectOnScreen(x, y, width, height)) {
        x = 100;
        y = 50;
        width = 1280;
        height = 720;
    }
    mMainDisplay = CreateDisplay(640, 480);
    mMainDisplay->SetMinimumSize(640, 480);
    mMainDisplay->SetTitle("Zentrope");
    mMainDisplay->SetPosition(x, y);
    mMainDisplay->SetSize(width, height);
    mMainDisplay->mFocusEvent.AddHandler(v::EventHandler<Zentrope, bool>(this, &Zentrope::OnDisplayFocus));
    mMainDisplay->mCloseEvent.AddHandler(v::EventHandler<Zentrope, v::VoidEventArg>(this, &Zentrope::OnDisplayClose));
    mMainDisplay->mResizeEvent.AddHandler(
        v::EventHandler<Zentrope, v::Display::ResizeEventData>(this, &Zentrope::OnDisplayResize));
    mMainDisplay->mDropEvent.AddHandler(
        v::EventHandler<Zentrope, std::vector<std::string>>(this, &Zentrope::OnDisplayDrop));
    mMainDisplay->mOrientationEvent.AddHandler(
        v::EventHandler<Zentrope, v::DisplayOrientation::Type>(this, &Zentrope::OnDisplayOrientation));
}

void Zentrope::CountRun()
{
    const unsigned count = ReadSetting<unsigned>(kConfigRunCount, 0u) + 1;
    mConfig.Set<unsigned>(kConfigRunCount, count);
    if (count % 7 == 0)
        v::Platform::PromptForReview();
}

bool Zentrope::OnDisplayFocus(void*, bool& focused)
{
    if (focused)
        NotifyStageSelection(GetCurrentDocument());
    return false;
}

bool Zentrope::OnDisplayClose(void* sender, v::VoidEventArg&)
{
    if (sender == mMainDisplay)
        GetNotificationCenter()->PostNotification(new v::QuitNotification(1));
    else if (sender && sender == mOutputDisplay)
        mConfig.Set<int32_t>(kConfigOutputExtType, 0);
    return false;
}

bool Zentrope::OnDisplayResize(void* sender, v::Display::ResizeEventData& data)
{
    if (auto* display = static_cast<v::Display*>(sender))
        if (auto* gui = dynamic_cast<v::GUI*>(display->GetRoot()))
            gui->SetSize(static_cast<float>(data.width), static_cast<float>(data.height));
    return false;
}

bool Zentrope::OnDisplayDrop(void*, std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        GetNotificationCenter()->PostNotification(new ZTFileNotification(v::FileNotification::kOpen, path, 0));
    return true;
}

bool Zentrope::OnDisplayOrientation(void*, v::DisplayOrientation::Type&)
{
    return false;
}

void Zentrope::OpenOutputDisplay()
{
    if (mOutputDisplay)
        return;
    int32_t x = ReadSetting<int32_t>(kConfigGeneralUiWindowOutputPositionX, 0);
    int32_t y = ReadSetting<int32_t>(kConfigGeneralUiWindowOutputPositionY, 0);
    int32_t width = std::clamp(ReadSetting<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, 0), 160, 8000);
    int32_t height = std::clamp(ReadSetting<int32_t>(kConfigGeneralUiWindowOutputSizeHeight, 0), 80, 8000);
    v::Monitors* monitors = v::Monitors::GetInstance(true);
    if (!monitors || !monitors->IsRectOnScreen(x, y, width, height)) {
        x = 150;
        y = 100;
        width = 640;
        height = 320;
    }
    mOutputDisplay = CreateDisplay(width, height);
    if (!mOutputDisplay)
        return;
    mOutputDisplay->SetMinimumSize(160, 80);
    mOutputDisplay->SetTitle("Output");
    mOutputDisplay->SetPosition(x, y);
    mOutputDisplay->SetSize(width, height);
    mOutputDisplay->mResizeEvent.AddHandler(
        v::EventHandler<Zentrope, v::Display::ResizeEventData>(this, &Zentrope::OnDisplayResize));
    mOutputDisplay->mCloseEvent.AddHandler(v::EventHandler<Zentrope, v::VoidEventArg>(this, &Zentrope::OnDisplayClose));
    // Full screen for this window alone.
    if (ZTMenubarPanel* menubar = GetMenubar())
        menubar->SetOutputDisplay(mOutputDisplay);
    if (v::GUI* gui = v::GUI::Get(mOutputDisplay)) {
        auto* layout = new v::GUILayoutStack();
        layout->SetDefaultSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
        gui->SetLayout(layout);
        if (const auto& makeOutputView = ZTGetShellParts().mOutputView) {
            if (v::GUIView* view = makeOutputView(true)) {
                gui->AddView(view);
                view->Release();
            }
        }
    }
    mOutputDisplay->Show();
}

void Zentrope::CloseOutputDisplay()
{
    if (!mOutputDisplay)
        return;
    mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputPositionX, mOutputDisplay->mX);
    mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputPositionY, mOutputDisplay->mY);
    mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, mOutputDisplay->mWidth);
    mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputSizeHeight, mOutputDisplay->mHeight);
    v::Display* display = mOutputDisplay;
    mOutputDisplay = nullptr;
    if (ZTMenubarPanel* menubar = GetMenubar())
        menubar->SetOutputDisplay(nullptr);
    RemoveDisplay(display);
}

void Zentrope::OnConfigNotification(v::ConfigNotification* notification)
{
    if (notification->mKey == kConfigShaderEval) {
        mEvaluationMode = ReadSetting<int32_t>(kConfigShaderEval, 1, [](const int32_t& mode) { return mode >= 0 && mode <= 2; });
        return;
    }
    if (notification->mKey == kConfigGeneralRenderer) {
        mCompileForNewDevice = true;
        return;
    }
    if (notification->mKey == kConfigShaderValidatePre) {
        mValidateBeforeCompile = ReadSetting<bool>(kConfigShaderValidatePre, false);
        return;
    }
    if (notification->mKey == kConfigEditorLineError) {
        mMarkErrorLines = ReadSetting<bool>(kConfigEditorLineError, true);
        return;
    }
    if (notification->mKey == kConfigGeneralRendererTargetsBudget) {
        ApplyTargetBudgetSetting();
        return;
    }
    if (notification->mKey == kConfigGeneralRendererImagesBudget) {
        ApplyImageBudgetSetting();
        return;
    }
    if (notification->mKey == kConfigOutputExtType) {
        const int32_t type = ReadSetting<int32_t>(kConfigOutputExtType, 0);
        if (type >= 1 && type <= 3)
            OpenOutputDisplay();
        else
            CloseOutputDisplay();
        return;
    }
    if (notification->mKey == kConfigMappingOscEnable || notification->mKey == kConfigMappingOscUdpPort ||
        notification->mKey == kConfigMappingOscUdpAdvertise) {
        ApplyOSCInputSettings();
        return;
    }
    if (notification->mKey == kConfigMappingMidiInputPort) {
        if (v::MIDI* midi = GetMIDI(true)) {
            if (mConfig.Get<bool>(kConfigMappingMidiInputPort, false))
                midi->CreateInput(kVirtualMIDIPortName);
            else
                midi->DestroyInput(kVirtualMIDIPortName);
        }
        return;
    }
    if (notification->mKey != kConfigGeneralDebug)
        return;
    if (mConfig.Get<bool>(kConfigGeneralDebug, false)) {
        SetDebugLogging(true);
        mZTLogger.debug("Enabled debug logging.");
    } else {
        SetDebugLogging(false);
        mZTLogger.information("Disabled debug logging.");
    }
}

void Zentrope::OnPreferencesNotification(v::PreferencesNotification* notification)
{
    if (!mOptionsView)
        mOptionsView.reset(new ZTOptionsView());
    if (notification)
        mOptionsView->SelectPage(notification->mPage);
    mOptionsView->Show();
}

void Zentrope::OnExit()
{
    mZTLogger.notice("Exit...");
    // Neither is meant to outlast the run.
    mConfig.SetNotificationsEnabled(false);
    mConfig.Set<bool>(kConfigGeneralDebug, false);
    mConfig.Set<bool>(kConfigGeneralUiFullscreen, false);
    mConfig.SetNotificationsEnabled(true);
    // Saved first: after a stop signal the rest of the exit has little time. A quit gets here only once the
    // person has answered for the unsaved changes, so the next start opens no recovery project; a stop signal
    // asked nobody, and an exit cut short never gets here: both leave it for that start.
    SaveConfig();
    if (!ZTStopSignals::IsRequested())
        RemoveRecovery();
    FinishWrites();
    ZTStopSignals::SettingsSaved();
    // Controllers are left at zero rather than at the last values.
    if (mMapping)
        mMapping->ResetFeedback();
    if (mSharingServers)
        mSharingServers->Stop();
    if (ZTStopSignals::IsRequested()) {
        // A picture still being written is left as no file rather than waited for.
        if (mRenderer && mRenderer->mRecorder)
            mRenderer->mRecorder->Abandon();
        if (mRecorder)
            mRecorder->Abandon();
        // A stop has little time, and what is left only takes down what the system takes down at once; a
        // llvmpipe device and its contexts alone can take a second to go on a busy machine.
        mZTLogger.notice("Exit... DONE!");
        EndWithoutTeardown();
        return;
    }
    // A check or a download in flight is cancelled and its worker joined while the process is still whole.
    mUpdater.reset();
    mImportSession.reset();
    mConfirmMenu.reset();
    mAddPassMenu.reset();
    // The dialogs hold textures and observers: they go while the device and the centre exist.
    mAboutView.reset();
    mCommentsDialog.reset();
    mRendererInfoDialog.reset();
    mUnsavedChangesAlert.reset();
    // Its audio page is bound to the audio object, which goes below.
    mOptionsView.reset();
    // GPU objects go while the GL libraries are still loaded: the function-local statics that outlive
    // this step release nothing once the device is gone.
    if (const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false))
        mZTLogger.debug(Poco::format("Exit after %d frames", static_cast<int>(device->mFrame)));
    DeleteRenderer();
    // A quit that did not wait for the pictures still leaves each one whole.
    if (auto* images = dynamic_cast<ZTRecorderIMG*>(mRecorder.get()))
        images->Finish();
    // The driver's compile of a very long text cannot be cut short, nor can a test draw: a worker still in the
    // driver keeps the compiler and the device, which the process takes down without their teardown.
    if (mShaderCompiler && !mShaderCompiler->Stop()) {
        mZTLogger.notice("Exit: the compile worker is still in the driver and is left to the end of the process");
        static_cast<void>(mShaderCompiler.release());
        v::LeaveThreadInDriver();
        mZTLogger.notice("Exit... DONE!");
        EndWithoutTeardown();
        return;
    }
    DeleteShaderCompiler();
    DeleteDocuments();
    mReleasedDocuments.clear();
    v::RenderDevice::DestroyDefaultRenderDevice();
    // The device closes before the windowing library goes.
    mAudio = nullptr;
    v::Audio::deleteInstance();
    mZTLogger.notice("Exit... DONE!");
}

void Zentrope::SaveConfig()
{
    if (v::Audio* audio = GetAudio(false)) {
        // JUCE keeps a state only once a device was chosen: a set-aside file stays until then.
        try {
            if (std::unique_ptr<juce::XmlElement> state = audio->mDeviceManager->createStateXml())
                v::WriteFile(state->toString().toStdString(), v::JoinPath(GetConfPath(), "audio.cfg"));
        } catch (const std::exception& e) {
            mZTLogger.error(Poco::format("Can't save audio device state: '%s'", std::string(e.what())));
        }
    }
    // Without a manager this run learnt nothing new: the stored inactive ports stay as they are.
    if (mMIDI) {
        try {
            if (const std::string setup = mMIDI->GetDeviceSetup(); setup != mMIDIStartSetup)
                v::WriteFile(setup, v::JoinPath(GetConfPath(), "midi.cfg"));
        } catch (const std::exception& e) {
            mZTLogger.error(Poco::format("Can't save MIDI device set-up: '%s'", std::string(e.what())));
        }
    }
    if (!mSettingsWriter)
        return;
    Poco::Logger& logger = v::GetLogger("v.Config");
    const std::string path = v::JoinPath(GetConfPath(), "app.cfg");
    logger.notice(Poco::format("Saving Config: '%s'...", path));
    // Written again even when unchanged: a write that failed before gets another try.
    KeepSettings(true);
    // A stop's watchdog bounds the wait; a quit waits as long as a disk may take.
    if (mSettingsWriter->Flush(std::chrono::seconds(10))) {
        logger.notice("Saving Config: DONE!");
    } else {
        const std::string error = mSettingsWriter->GetLastError();
        logger.error(Poco::format("Saving Config: FAILED: '%s'", error.empty() ? std::string("the disk did not answer") : error));
    }
}

void Zentrope::GatherSettings()
{
    if (ReadSetting<bool>(kConfigGeneralAutosaveload, false))
        if (const ZTDocument* document = GetCurrentDocument())
            mConfig.Set<std::string>(kConfigGeneralAutosaveloadPath, document->mFilePath);
    if (ZTRootViewInterface* root = GetRootView())
        root->SaveLayout();
    if (mMainDisplay) {
        mConfig.Set<int32_t>(kConfigGeneralUiWindowPositionX, mMainDisplay->mX);
        mConfig.Set<int32_t>(kConfigGeneralUiWindowPositionY, mMainDisplay->mY);
        mConfig.Set<int32_t>(kConfigGeneralUiWindowSizeWidth, mMainDisplay->mWidth);
        mConfig.Set<int32_t>(kConfigGeneralUiWindowSizeHeight, mMainDisplay->mHeight);
    }
    if (mOutputDisplay) {
        mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputPositionX, mOutputDisplay->mX);
        mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputPositionY, mOutputDisplay->mY);
        mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputSizeWidth, mOutputDisplay->mWidth);
        mConfig.Set<int32_t>(kConfigGeneralUiWindowOutputSizeHeight, mOutputDisplay->mHeight);
    }
}

void Zentrope::KeepSettings(bool always)
{
    if (!mSettingsWriter)
        return;
    GatherSettings();
    const uint64_t revision = mConfig.GetRevision();
    if (revision == mSettingsRevision && !always)
        return;
    mSettingsRevision = revision;
    try {
        // Neither is meant to outlast the run.
        mSettingsWriter->Hand(mConfig.SaveToString(
            {{kConfigGeneralDebug, Poco::Dynamic::Var(false)}, {kConfigGeneralUiFullscreen, Poco::Dynamic::Var(false)}}));
    } catch (const std::exception& e) {
        mZTLogger.error(Poco::format("Cannot save the settings: %s", v::FailureReason(e)));
    }
}

void Zentrope::OnUpdate()
{
    // Before the frame draws: a frame that stalls, and a stop that cannot wait for it, find them on disk.
    KeepSettings();
    if (mQuitWaitStart && !WaitForPictures()) {
        mQuitWaitStart.reset();
        PostNotification(new v::QuitNotification(1));
    }
    if (std::exchange(mResumePendingAction, false) && mPendingAction != ACTION_NONE)
        RequestAction(mPendingAction, std::string(mPendingArgument));
}

v::Audio* Zentrope::GetAudio(bool create)
{
    if (!mConfig.Get<bool>(kConfigGeneralAudioEnable, true))
        return nullptr;
    if (mAudio || !create)
        return mAudio;
    const std::string state = ReadDeviceState(v::JoinPath(GetConfPath(), "audio.cfg"));
    if (!state.empty())
        v::Audio::sSettings["deviceSetup"] = state;
    mAudio = v::Audio::getInstance();
    if (mAudio) {
        mAudio->SetLooping(true);
        mAudio->SetCaptureEnabled(true);
    }
    return mAudio;
}

v::MIDI* Zentrope::GetMIDI(bool create)
{
    if (mMIDI || !create || !mConfig.Get<bool>(kConfigGeneralMidiEnable, true))
        return mMIDI;
    bool unreadable = false;
    v::MIDI::sSettings["deviceSetup"] = ReadDeviceState(v::JoinPath(GetConfPath(), "midi.cfg"), &unreadable);
    mMIDI = &v::MIDI::GetInstance();
    if (unreadable || mMIDI->IsSetupSetAside())
        mMIDIStartSetup = mMIDI->GetDeviceSetup();
    mMIDI->mEndpointAdded.AddHandler(v::EventHandler<Zentrope, v::MIDIEndpoint*>(this, &Zentrope::OnMIDIEndpointAdded));
    mMIDI->mEndpointChanged.AddHandler(
        v::EventHandler<Zentrope, v::MIDIEndpoint*>(this, &Zentrope::OnMIDIEndpointChanged));
    for (v::MIDIEndpoint* endpoint : mMIDI->GetInputEndpoints())
        OnMIDIEndpointAdded(mMIDI, endpoint);
    for (v::MIDIEndpoint* endpoint : mMIDI->GetOutputEndpoints())
        OnMIDIEndpointAdded(mMIDI, endpoint);
    // A new audio device can bring MIDI ports of its own.
    if (v::Audio* audio = GetAudio(true))
        if (auto* ports = dynamic_cast<v::PdrMIDI*>(mMIDI))
            audio->mDeviceChangedEvent.AddHandler(
                v::EventHandler<v::PdrMIDI, v::VoidEventArg>(ports, &v::PdrMIDI::OnAudioDeviceChanged));
    return mMIDI;
}

void Zentrope::CreateMapping()
{
    mMapping = std::make_unique<ZTMapping>();
    if (GetGamePads(true)) {
        for (int32_t slot = 0; slot < v::GamePadSlot::COUNT; ++slot) {
            mGamePadAdapters.push_back(std::make_unique<v::GamePadEventAdapter>(slot));
            mMapping->AttachGamePadAdapter(mGamePadAdapters.back().get());
        }
    }
    ApplyOSCInputSettings();
}

void Zentrope::ApplyOSCInputSettings()
{
    if (mMapping)
        mMapping->SetOSCInput(ReadSetting<bool>(kConfigMappingOscEnable, false),
                              ReadSetting<int32_t>(kConfigMappingOscUdpPort, 12321),
                              ReadSetting<bool>(kConfigMappingOscUdpAdvertise, true));
}

void Zentrope::CreateSharing()
{
    mSharingServers = std::make_unique<ZTSharingServers>();
    // The registry outlives the application; its events wait in this application's queue meanwhile.
    ZTSharingClients::GetInstance(true)->SetEventQueue(GetEventQueue());
}

void Zentrope::DeleteSharing()
{
    mSharingServers.reset();
    if (ZTSharingClients* clients = ZTSharingClients::GetInstance(false))
        clients->SetEventQueue(nullptr);
}

void Zentrope::DeleteMapping()
{
    // The MIDI manager outlives the application: it must not call back into it.
    if (mMIDI) {
        mMIDI->mEndpointAdded.RemoveHandler(
            v::EventHandler<Zentrope, v::MIDIEndpoint*>(this, &Zentrope::OnMIDIEndpointAdded));
        mMIDI->mEndpointChanged.RemoveHandler(
            v::EventHandler<Zentrope, v::MIDIEndpoint*>(this, &Zentrope::OnMIDIEndpointChanged));
    }
    // The manager's OSC input goes with it, after the views it lets go of have dropped the socket.
    mMapping.reset();
    mGamePadAdapters.clear();
}

bool Zentrope::OnMIDIEndpointAdded(void*, v::MIDIEndpoint*& endpoint)
{
    if (mMapping)
        mMapping->AttachMIDIEndpoint(this, endpoint);
    return false;
}

// A port that has just opened: an output gets the current values, an input is listened to.
bool Zentrope::OnMIDIEndpointChanged(void* sender, v::MIDIEndpoint*& endpoint)
{
    if (endpoint && endpoint->mActive.load())
        OnMIDIEndpointAdded(sender, endpoint);
    return false;
}
