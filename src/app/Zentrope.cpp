#include "app/Zentrope.h"

#include "mapping/ZTMapping.h"
#include "v/net/osc/v_OSC.h"

#include "document/ZTComputePass.h"
#include "app/ZTConfigDefaults.h"
#include "app/ZTLocalization.h"
#include "app/ZTWebAddresses.h"
#include "document/ZTDocument.h"
#include "document/ZTFileWatcher.h"
#include "app/ZTNotification.h"
#include "parameters/ZTParameter.h"
#include "document/ZTPass.h"
#include "render/ZTRecorder.h"
#include "render/ZTRenderer.h"
#include "ui/ZTOptionsView.h"
#include "document/ZTShaderStage.h"
#include "project/ZTLoader.h"
#include "project/ZTStockProjects.h"
#include "ZentropeShaders.h"
#include "app/ZTConfigKeys.h"
#include "v/core/logging/v_Log.h"
#include "v/app/displays/v_Monitor.h"
#include "v/app/input/v_GamePad.h"
#include "v/app/platform/v_Platform.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/assets/resources/v_Resources.h"
#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/core/files/v_Util.h"
#include "v/net/sockets/v_NetworkEvents.h"
#include "v/net/zeroconf/v_ZeroConf.h"
#include "v/audio/devices/v_Audio.h"
#include "v/midi/ports/v_MIDI.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <algorithm>
#include <cstdlib>

Zentrope* gZentrope = nullptr;

namespace {

// The program's own virtual MIDI input port.
const char* const kVirtualMIDIPortName = "Zentrope";
// Device state files are a few kilobytes; anything far larger is not one.
constexpr size_t kMaxDeviceStateSize = 1024 * 1024;

// The whole file, or nothing when it is missing, unreadable or too large.
std::string ReadDeviceState(const std::string& path)
{
    try {
        if (!v::IsFileReadable(path) || Poco::File(path).getSize() > kMaxDeviceStateSize)
            return {};
        return v::ReadFile(path);
    } catch (const std::exception&) {
        return {};
    }
}

void SetDebugLogging(bool enabled)
{
    const int level = enabled ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_INFORMATION;
    v::GetLogger("v").setLevel(level);
    v::GetLogger("zt").setLevel(level);
}

// Compute sources get the pass's thread counts as defines right after "#version"; the "#line" keeps
// the compiler's line numbers those of the text as written.
std::string InsertLocalSize(const std::string& text, const glm::ivec3& threads)
{
    const size_t first = text.find("#version");
    if (first == std::string::npos)
        return text;
    const size_t last = text.rfind("#version");
    const auto breaks = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(last), '\n');
    size_t lineEnd = text.find('\n', first);
    if (lineEnd == std::string::npos)
        lineEnd = text.size();
    const std::string defines =
        Poco::format("\n#define LOCAL_SIZE_X %d\n#define LOCAL_SIZE_Y %d\n#define LOCAL_SIZE_Z %d\n#line %d", threads.x,
                     threads.y, threads.z, static_cast<int>(breaks + 1));
    std::string result = text;
    result.insert(lineEnd, defines);
    return result;
}

} // namespace

namespace {

v::AppIdentity ZentropeIdentity()
{
    return {"Zentrope", "org.zentrope.Zentrope", ZT_VERSION, ZTContactURL};
}

} // namespace

Zentrope::Zentrope() : v::App(ZentropeIdentity()), mZTLogger(v::GetLogger("zt"))
{
    // Socket, OSC, audio and MIDI events reach their users on the main thread, through the application's queue.
    v::SetNetworkEventQueue(GetEventQueue());
    v::Audio::SetEventQueue(GetEventQueue());
    v::MIDI::SetEventQueue(GetEventQueue());
    // Published services carry it so that browsers can skip the program's own.
    v::SetZeroConfInstanceID(GetInstanceID());
    ZTApplicationServices::Set(this);
}

Zentrope::~Zentrope()
{
    // Its pages leave the notification centre as they go.
    mOptionsView.reset();
    if (mNotificationCenter) {
        mNotificationCenter->RemoveObserver(
            v::NotificationHandler<Zentrope, ZTFileWatcherNotification>(this, &Zentrope::OnFileWatcherNotification));
        mNotificationCenter->RemoveObserver(
            v::NotificationHandler<Zentrope, ZTExportImageNotification>(this, &Zentrope::OnExportImageNotification));
        mNotificationCenter->RemoveObserver(
            v::NotificationHandler<Zentrope, ZTStockMenuNotification>(this, &Zentrope::OnStockMenuNotification));
    }
    DeleteRenderer();
    mRecorder.reset();
    // Before the documents: their targets then find no manager to call.
    mMapping.reset();
    mMappingOSC.reset();
    DeleteDocuments();
    ZTParameter::SetCurrentDocumentSource(nullptr);
    ZTParameterMouseSimple::SetOutputPointerSource(nullptr);
    v::SetNetworkEventQueue(nullptr);
    if (&ZTApplicationServices::Get() == this)
        ZTApplicationServices::Set(nullptr);
    // The main loop ends in Exit, which never comes here; an application that is destroyed takes its
    // window with it.
    if (mMainDisplay) {
        mDisplays.erase(std::remove(mDisplays.begin(), mDisplays.end(), mMainDisplay), mDisplays.end());
        delete mMainDisplay;
        mMainDisplay = nullptr;
    }
}

void Zentrope::OnInit()
{
    mZTLogger.notice("Init...");
    ZTSetConfigDefaults(mConfig);
    mConfig.LoadFromFile(v::JoinPath(GetConfPath(), "app.cfg"), GetConfigFormerKeyNames());
    ApplyCommandLine();
    // Before the first view is built: views copy their texts when they are made.
    try {
        const int language = mConfig.Get<int>(kConfigGeneralLang, ZTLanguage::ENGLISH);
        if (language != ZTLanguage::ENGLISH && language != ZTLanguage::JAPANESE)
            mZTLogger.warning(Poco::format("Ignoring setting %s: %d", kConfigGeneralLang, language));
        ZTSetLanguage(language);
    } catch (const Poco::Exception& e) {
        mZTLogger.warning(Poco::format("Ignoring setting %s: %s", kConfigGeneralLang, e.displayText()));
    }

    if (mConfig.Get<bool>(kConfigGeneralDebug, false)) {
        SetDebugLogging(true);
        mZTLogger.debug("Enabled debug logging.");
    }
    mConfig.Set<bool>(kConfigGeneralFirstRun, false);

    // The built-in stage templates must be registered before any pass copies them.
    v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::ZentropeShaders(),
                                                      v::embedded::ZentropeShaders_size());
    mFileWatcher = &ZTFileWatcher::GetInstance();
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTFileWatcherNotification>(this, &Zentrope::OnFileWatcherNotification));
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTExportImageNotification>(this, &Zentrope::OnExportImageNotification));
    mNotificationCenter->AddObserver(
        v::NotificationHandler<Zentrope, ZTStockMenuNotification>(this, &Zentrope::OnStockMenuNotification));
    ZTParameter::SetCurrentDocumentSource(&Zentrope::CurrentDocumentOfApplication);
    ZTParameterMouseSimple::SetOutputPointerSource(this);

    CreateRenderDevice();
    CreateMainDisplay();
    auto recorder = std::make_unique<ZTRecorderIMG>();
    recorder->mProperties["fmt"] = 0;
    recorder->mProperties["max"] = 1;
    mRecorder = std::move(recorder);
    CreateRenderer();
    CreateMapping();
    AddDocument(ZTDocument::CreateDefault());
    CountRun();
    mZTLogger.notice("Init... DONE!");
}

void Zentrope::OnRender(v::Display* display)
{
    if (display != mMainDisplay || !mRenderer)
        return;
    ZTDocument* document = GetCurrentDocument();
    if (!document || !document->IsEnabled() || !display->mRenderContext)
        return;
    mRendering = true;
    mRenderer->Render(display->mRenderContext, document);
    mRendering = false;
}

void Zentrope::CreateRenderer()
{
    mRenderer = std::make_unique<ZTRenderer>();
    mRenderer->Init();
    mRenderer->mRecorder = mRecorder.get();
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
    ZTDocument* document = owned.get();
    mDocuments.push_back(std::move(owned));
    // The editor panel of the document comes with the editor; the watches a project stored start here.
    for (ZTPass* pass : document->GetPasses()) {
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            ZTShaderStage* stage = pass->GetShaderStage(slot);
            if (!stage || !stage->mFileWatch)
                continue;
            stage->mFileWatch = false;
            pass->SetShaderStageFileWatch(slot, true);
        }
    }
}

void Zentrope::RemoveDocument(size_t index)
{
    if (index >= mDocuments.size())
        return;
    if (mDocuments.size() == 1)
        AddDocument(ZTDocument::CreateDefault());
    std::unique_ptr<ZTDocument> document = std::move(mDocuments[index]);
    mDocuments.erase(mDocuments.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < mCurrentDocumentIndex || mCurrentDocumentIndex >= mDocuments.size())
        --mCurrentDocumentIndex;
    document.reset();
}

void Zentrope::SetCurrentDocumentIndex(size_t index)
{
    if (index < mDocuments.size())
        mCurrentDocumentIndex = index;
}

void Zentrope::DeleteDocuments()
{
    ZTOwnedList<ZTDocument> documents;
    documents.swap(mDocuments);
    mCurrentDocumentIndex = 0;
    documents.clear();
}

v::GUIView* Zentrope::FindEditorStageView(ZTDocument*) const
{
    return nullptr;
}

void Zentrope::GetOutputSize(float& width, float& height)
{
    // The output view shows the current document's master image.
    const ZTDocument* document = GetCurrentDocument();
    width = document ? static_cast<float>(document->GetWidth()) : 0.0f;
    height = document ? static_cast<float>(document->GetHeight()) : 0.0f;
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
    if (notification->mKind == 0)
        CompileStageText(pass, slot, notification->mText);
}

bool Zentrope::CompileStageText(ZTPass* pass, uint64_t slot, const std::string& text)
{
    ZTShaderStage* stage = pass->GetShaderStage(slot);
    v::Shader* shader = stage ? stage->GetShader() : nullptr;
    v::ShaderResource* resource = shader ? shader->mShaderResource : nullptr;
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (!resource || !device)
        return false;

    std::string source = text;
    const std::string& backEnd = device->GetName();
    if (pass->GetType() == ZTPass::COMPUTE && (backEnd.rfind("GL", 0) == 0 || backEnd.rfind("ES", 0) == 0))
        source = InsertLocalSize(source, static_cast<ZTComputePass*>(pass)->GetThreads());

    const v::ShaderStage::Type type = v::ShaderStage::TypeOfSlot(static_cast<int64_t>(slot));
    std::string log;
    bool accepted = true;
    if (mConfig.Get<bool>(kConfigShaderValidatePre, false)) {
        sc::SPIRVCross validator;
        accepted = validator.Validate(sc::SPIRVCross::StageFromShaderStageType(type), source, log);
    }
    if (accepted)
        accepted = device->CompileShader(static_cast<int>(slot), source, log);
    if (!accepted) {
        mZTLogger.warning(Poco::format("Stage %d of pass '%s' keeps its source: %s", static_cast<int>(type),
                                       pass->GetLabel(), log));
        return false;
    }
    // The text as written is stored; the defines are inserted again at every compile.
    resource->SetSource(text, "");
    return true;
}

void Zentrope::OnExportImageNotification(ZTExportImageNotification*)
{
    ToggleRecording();
}

void Zentrope::OnStockMenuNotification(ZTStockMenuNotification* notification)
{
    const std::string& name = notification->mEntry;
    if (name == "separator")
        return;
    if (name.rfind("http", 0) == 0) {
        v::Platform::OpenURL(name);
        return;
    }
    LoadStock(name);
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
    document->SetModified(false);
    const bool hasNotes = !document->mAuthor.empty() || !document->mComment.empty();
    AddDocument(std::move(document));
    if (mDocuments.size() > 1)
        RemoveDocument(0);
    if (hasNotes && mConfig.Get<bool>(kConfigGeneralCommentsShow, false))
        GetNotificationCenter()->PostNotification(new ZTCommentsDialogNotification());
    return true;
}

void Zentrope::ToggleRecording()
{
    if (mRenderer)
        mRenderer->SetRecording(!mRenderer->mRecording);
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
    DeleteRenderer();
    // Every GPU object lives in the device, keyed by the objects that describe it; the new device
    // makes them again on first use.
    v::RenderDevice::DestroyDefaultRenderDevice();
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(name);
    if (!device && !current.empty())
        device = v::RenderDevice::CreateDefaultRenderDevice(current);
    if (!device) {
        mZTLogger.fatal(Poco::format("SetRenderer: no render device for '%s'", name));
        v::Platform::ShowMessageBox("Error",
                                    std::string("Failed to initialize renderer!\nPlease contact us at\n") + ZTContactURL);
        std::exit(1);
    }
    for (v::Display* display : mDisplays)
        display->Recreate();
    CreateRenderer();
    mZTLogger.notice(Poco::format("SetRenderer: '%s'... DONE!", device->GetName()));
}

uint32_t Zentrope::GetSupportedStageMask()
{
    return ZTApplicationServices::GetDeviceStageMask();
}

void Zentrope::ApplyCommandLine()
{
    Poco::Util::OptionSet options;
    for (const std::string& key : mConfig.GetKeys())
        options.addOption(Poco::Util::Option(key, "").required(false).repeatable(false).argument("value", true));
    Poco::Util::OptionProcessor processor(options);
    processor.setUnixStyle(true);

    // Argument 0 is the program itself.
    for (size_t i = 1; i < mArguments.size(); ++i) {
        const std::string& argument = mArguments[i];
        try {
            std::string name, value;
            if (processor.process(argument, name, value)) {
                if (!name.empty())
                    mConfig.SetFromText(name, value);
            } else if (argument.size() >= 7 && argument.compare(argument.size() - 7, 7, ".ztproj") == 0) {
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
        v::Platform::ShowMessageBox("Error",
                                    std::string("Failed to initialize renderer!\nPlease contact us at\n") + ZTContactURL);
        std::exit(1);
    }
    mConfig.Set<std::string>(kConfigGeneralRenderer, device->mRendererName);
}

void Zentrope::CreateMainDisplay()
{
    int x = mConfig.Get<int>(kConfigGeneralUiWindowPositionX, 0);
    int y = mConfig.Get<int>(kConfigGeneralUiWindowPositionY, 0);
    int width = std::clamp(mConfig.Get<int>(kConfigGeneralUiWindowSizeWidth, 0), 640, 8000);
    int height = std::clamp(mConfig.Get<int>(kConfigGeneralUiWindowSizeHeight, 0), 480, 8000);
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
    mMainDisplay->mCloseEvent.AddHandler(v::EventHandler<Zentrope, v::VoidEventArg>(this, &Zentrope::OnDisplayClose));
    mMainDisplay->Show();
}

void Zentrope::CountRun()
{
    const unsigned count = mConfig.Get<unsigned>(kConfigRunCount, 0u) + 1;
    mConfig.Set<unsigned>(kConfigRunCount, count);
    if (count % 7 == 0)
        v::Platform::PromptForReview();
}

bool Zentrope::OnDisplayClose(void*, v::VoidEventArg&)
{
    GetNotificationCenter()->PostNotification(new v::QuitNotification(1));
    return false;
}

void Zentrope::OnConfigNotification(v::ConfigNotification* notification)
{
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

void Zentrope::OnFileNotification(v::FileNotification* notification)
{
    auto* request = dynamic_cast<ZTFileNotification*>(notification);
    if (!request)
        return;
    if (request->mPath.empty()) {
        mZTLogger.debug("OnFileNotification: CANCEL");
        if (mQuitPending) {
            mQuitPending = false;
            PostNotification(new v::QuitNotification(0));
        }
        return;
    }
    mZTLogger.information(Poco::format("OnFileNotification: %?d '%s'", request->mAction, request->mPath));
}

void Zentrope::OnQuitNotification(v::QuitNotification*)
{
    PostNotification(new v::QuitNotification(1));
}

void Zentrope::OnContactNotification(v::ContactNotification* notification)
{
    v::App::OnContactNotification(notification);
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
    mConfig.SetNotificationsEnabled(false);
    mConfig.Set<bool>(kConfigGeneralDebug, false);
    mConfig.Set<bool>(kConfigGeneralUiFullscreen, false);
    mConfig.SetNotificationsEnabled(true);
    SaveConfig();
    // Controllers are left at zero rather than at the last values.
    if (mMapping)
        mMapping->ResetFeedback();
    // GPU objects go while the GL libraries are still loaded: the function-local statics that outlive
    // this step release nothing once the device is gone.
    DeleteRenderer();
    DeleteDocuments();
    v::RenderDevice::DestroyDefaultRenderDevice();
    // The device closes before the windowing library goes.
    mAudio = nullptr;
    v::Audio::deleteInstance();
    mZTLogger.notice("Exit... DONE!");
}

void Zentrope::SaveConfig()
{
    if (mMainDisplay) {
        mConfig.Set<int>(kConfigGeneralUiWindowPositionX, mMainDisplay->mX);
        mConfig.Set<int>(kConfigGeneralUiWindowPositionY, mMainDisplay->mY);
        mConfig.Set<int>(kConfigGeneralUiWindowSizeWidth, mMainDisplay->mWidth);
        mConfig.Set<int>(kConfigGeneralUiWindowSizeHeight, mMainDisplay->mHeight);
    }
    mConfig.SaveToFile(v::JoinPath(GetConfPath(), "app.cfg"));
    if (v::Audio* audio = GetAudio(false)) {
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
            v::WriteFile(mMIDI->GetDeviceSetup(), v::JoinPath(GetConfPath(), "midi.cfg"));
        } catch (const std::exception& e) {
            mZTLogger.error(Poco::format("Can't save MIDI device set-up: '%s'", std::string(e.what())));
        }
    }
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
    v::MIDI::sSettings["deviceSetup"] = ReadDeviceState(v::JoinPath(GetConfPath(), "midi.cfg"));
    mMIDI = &v::MIDI::GetInstance();
    mMIDI->mEndpointAdded.AddHandler(v::EventHandler<Zentrope, v::MIDIEndpoint*>(this, &Zentrope::OnMIDIEndpointAdded));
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
    if (!mConfig.Get<bool>(kConfigMappingOscEnable, false))
        return;
    const int port = mConfig.Get<int>(kConfigMappingOscUdpPort, 12321);
    if (port <= 0 || port > 65535) {
        mZTLogger.warning(Poco::format("Ignoring setting %s: %d", kConfigMappingOscUdpPort, port));
        return;
    }
    try {
        mMappingOSC = std::make_unique<v::OSCUDPSocket>(static_cast<Poco::UInt16>(port), Poco::Net::IPAddress::IPv4);
    } catch (const Poco::Exception& e) {
        mZTLogger.warning(Poco::format("Mapping OSC port %d not opened: %s", port, e.displayText()));
        return;
    }
    mMappingOSC->mMessageEvent.AddHandler(
        v::EventHandler<ZTMapping, Poco::SharedPtr<v::OSCReceivedMessage>>(mMapping.get(), &ZTMapping::OnOSCMessage));
    mMapping->SetOSCSocket(mMappingOSC.get());
}

bool Zentrope::OnMIDIEndpointAdded(void*, v::MIDIEndpoint*& endpoint)
{
    if (mMapping)
        mMapping->AttachMIDIEndpoint(this, endpoint);
    return false;
}
