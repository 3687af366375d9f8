/*
 * Carries the application from start to end: construction reaches the window system, works out
 * names and folders, opens the log and makes the event queue; Update and Render make up a turn,
 * and Exit ends the process. Update polls window events first and drains the event queue near its
 * end, so their handlers run later in the same turn. Turns and changes to the display and
 * updateable lists hold mMutex; Poco's Mutex is recursive, so code called inside a turn may still
 * add or remove displays.
 */
#include "v/app/application/v_App.h"
#include "v/app/application/v_Windowing.h"

#include "v/app/displays/v_Display.h"
#include "v/core/logging/v_Log.h"
#include "v/app/displays/v_Monitor.h"
#include "v/app/platform/v_FileDialogThread.h"
#include "v/app/platform/v_Platform.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/meshes/v_ModelReader.h"
#include "v/assets/resources/v_Resources.h"
#include "v/core/files/v_Util.h"

#include <VShaders.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <Poco/UUIDGenerator.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace v {

namespace {

App* sInstance = nullptr;

// The moment this source was compiled: a build that recompiles other sources but not this one
// keeps showing the earlier time.
const char* const kBuildDate = __DATE__ " " __TIME__;
const char* const kBuildType = "Release";

struct KernelInfo {
    std::string mSystem, mRelease;
    KernelInfo()
    {
        utsname u{};
        if (uname(&u) == 0) {
            mSystem = u.sysname;
            mRelease = u.release;
        }
    }
};

void CreateDirectory(Poco::Logger& logger, const std::string& path)
{
    try {
        Poco::File dir(path);
        if (!dir.exists())
            dir.createDirectories();
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("Cannot create directories '%s': %s", path, e.displayText()));
    }
}

} // namespace

App* App::GetInstance()
{
    return sInstance;
}

App::App(const AppIdentity& identity) : mLogger(GetLogger("v.App")), mIdentity(identity)
{
    mInstanceID = Poco::UUIDGenerator::defaultGenerator().createOne().toString();
    mLogger.information("Creating instance...");
    sInstance = this;

    std::string reason;
    // The process ends here with status 1 when no window system can be reached. The reason goes to
    // the log; the user sees a general message.
    if (!InitWindowing(reason)) {
        mLogger.fatal("ERROR: glfwInit() failed!");
        mLogger.fatal("Window system: " + reason);
        Platform::ShowMessageBox("Error",
                                 std::string("Failed to initialize application!\nPlease contact us at ") + mIdentity.mContactURL);
        std::exit(1);
    }

    SetUpIdentityAndPaths();
    // Windows the render device opens carry the application's name.
    RenderDevice::sDefaultContextSettings["title"] = mIdentity.mName;

    mEventQueue = new EventQueue();
    Monitors::SetDefaultEventQueue(mEventQueue);
    mConfig.AddNotificationCenter(mNotificationCenter.get());
    // Deferred through the queue, so RemoveDisplay can still hide the display and take it off the
    // list before OnDisplayRemoved deletes it.
    mDisplayRemovedEvent.SetEventQueue(mEventQueue);
    mDisplayRemovedEvent.AddHandler(EventHandler<App, Display*>(this, &App::OnDisplayRemoved));
    mLogger.information("Creating instance... DONE!");
}

App::~App()
{
    // A dialog's answer must not outlive the centre it goes to.
    FileDialogThread::Close();
    mConfig.RemoveNotificationCenter(mNotificationCenter.get());
    if (mMainLoopCenter)
        mConfig.RemoveNotificationCenter(mMainLoopCenter);
    // Monitors made later must not post into the queue deleted here.
    Monitors::SetDefaultEventQueue(nullptr);
    delete mEventQueue;
    mEventQueue = nullptr;
    // A later instance may have taken over the pointer and set its own title; then both stay as
    // they are.
    if (sInstance == this) {
        sInstance = nullptr;
        RenderDevice::sDefaultContextSettings.erase("title");
    }
}

// Fills the property map first, then makes the folders through the getters that read it. With HOME
// at /home/user and the name Demo, settings and log go to /home/user/.Demo, and documents to
// /home/user/Documents/Demo if /home/user/Documents is a directory, else to the working directory.
void App::SetUpIdentityAndPaths()
{
    mProperties["appID"] = mIdentity.mIdentifier;
    mProperties["appName"] = mIdentity.mName;
    mProperties["appVersion"] = Version(mIdentity.mVersion);

    const char* homeEnv = std::getenv("HOME");
    const std::string home = homeEnv ? homeEnv : ".";
    const std::string confPath = JoinPath(home, "." + mIdentity.mName);
    const std::string resPath = Poco::Path::current();
    const std::string documents = JoinPath(home, "Documents");
    bool hasDocuments = false;
    try {
        // isDirectory throws on a path that does not exist, so exists is asked first; a failure of
        // either leaves hasDocuments false.
        Poco::File file(documents);
        hasDocuments = file.exists() && file.isDirectory();
    } catch (const Poco::Exception&) {
    }
    const std::string docPath = hasDocuments ? JoinPath(documents, mIdentity.mName) : resPath;

    mProperties["confPath"] = confPath;
    mProperties["logPath"] = confPath;
    mProperties["docPath"] = docPath;
    mProperties["resPath"] = resPath;

    // Asked before the folder is made, since afterwards a first run would look like a later one. A
    // check that throws counts as missing. FIRST_RUN is absent from the map on later runs, so
    // readers need a default.
    bool confExists = false;
    try {
        confExists = Poco::File(GetConfPath()).exists();
    } catch (const Poco::Exception&) {
    }
    if (!confExists) {
        mProperties["FIRST_RUN"] = true;
        CreateDirectory(mLogger, GetConfPath());
    }
    CreateDirectory(mLogger, GetLogPath());
    CreateDirectory(mLogger, GetDocPath());

    const std::string logFile = JoinPath(GetLogPath(), "app.log");
    try {
        // Opened here so that a file that cannot be opened throws into the catch below and
        // start-up goes on without this channel. duplicate adds a reference for AddLogChannel, as
        // the AutoPtr drops its own at the end of the block.
        Poco::AutoPtr<LogFileChannel> channel(new LogFileChannel(logFile, 256 * 1024));
        channel->open();
        AddLogChannel(channel.duplicate());
    } catch (const Poco::Exception& e) {
        mLogger.error(Poco::format("Cannot access log file at '%s': %s", logFile, e.displayText()));
    }
    // Writes killed before their rename leave their temporary files; this is the one process using the folder.
    for (const std::string& stale : RemoveStaleTemporaryFiles(GetConfPath()))
        mLogger.information(Poco::format("Removed a temporary file left by an earlier run: '%s'", stale));

    if (mLogger.notice())
        LogBanner();
}

void App::LogBanner()
{
    const std::string separator(80, '/');
    const KernelInfo kernel;
    const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
    mLogger.notice(separator);
    // %s in Poco's format needs a std::string and throws on a character pointer, hence the
    // conversion; %?d further down takes integers of different widths and signs.
    mLogger.notice(Poco::format("BUILD DATE       : %s", std::string(kBuildDate)));
    mLogger.notice(Poco::format("BUILD TYPE       : %s", std::string(kBuildType)));
    mLogger.notice(separator);
    mLogger.notice(Poco::format("OS NAME          : %s (%s)", Platform::GetPlatformName(), kernel.mSystem));
    mLogger.notice(Poco::format("OS VERSION       : %s (%s)", Platform::GetOSDescription(), kernel.mRelease));
    mLogger.notice(Poco::format("OS ARCH          : %s", Platform::GetArchitecture()));
    mLogger.notice(Poco::format("OS LANG          : %s", Platform::GetSystemLocale()));
    mLogger.notice(Poco::format("CPU COUNT        : %?d", cpus));
    mLogger.notice(separator);
    mLogger.notice(Poco::format("APP ID           : '%s'", GetAppID()));
    mLogger.notice(Poco::format("APP NAME         : '%s'", GetAppName()));
    mLogger.notice(Poco::format("APP VERSION      : '%s'", GetVersionString()));
    mLogger.notice(Poco::format("CONFIG DIRECTORY : '%s'", GetConfPath()));
    mLogger.notice(Poco::format("LOG DIRECTORY    : '%s'", GetLogPath()));
    mLogger.notice(Poco::format("DOC DIRECTORY    : '%s'", GetDocPath()));
    mLogger.notice(Poco::format("RES DIRECTORY    : '%s'", GetResPath()));
    mLogger.notice(separator);
}

// Must run on the thread that will call Update: JUCE takes the thread that creates its message
// manager as the message thread, and Update runs the dispatch loop there. Shaders and arguments
// are in place before OnInit, which may use them.
void App::Init(const std::vector<std::string>& arguments)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    mLogger.notice("Init...");
    Resources::GetInstance().LoadShadersFromMemory(embedded::VShaders(), embedded::VShaders_size());
    juce::MessageManager::getInstance();
    mArguments = arguments;
    OnInit();
    mLogger.notice("Init... DONE!");
}

void App::Update()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    const double now = GetElapsedMilliseconds();

    PollWindowEvents();

    // A negative value means that no turn has run yet: the first turn just starts the clock. If it
    // comes at 500 ms, the monitors are first refreshed in a turn later than 3500 ms.
    if (mLastMonitorRefresh < 0.0)
        mLastMonitorRefresh = now;
    if (now - mLastMonitorRefresh > 3000.0) {
        mLastMonitorRefresh = now;
        if (Monitors* monitors = Monitors::GetInstance(true))
            monitors->Update();
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    Platform::UpdateMessageBoxes();
    // Images decoded off the frame loop since the last frame reach their textures, and models read since
    // then their passes.
    TextureResource::DeliverDecodedImages();
    ModelReader::DeliverReadModels();

    // By index, re-reading the size: an updateable may add or remove updateables.
    for (size_t i = 0; i < mUpdateables.size(); ++i) {
        Updateable* updateable = mUpdateables[i];
        // An interval of 100 last run at 1000 is due from 1100; if the turn comes at 1130, the
        // next is due from 1230, so lost time is not caught up.
        if (updateable->mUpdateInterval <= 0.0 || now - updateable->mLastUpdateTime >= updateable->mUpdateInterval) {
            // The time is stored before the call and the pointer is not touched after it, so an
            // updateable may remove and delete itself inside its Update.
            updateable->mLastUpdateTime = now;
            updateable->Update();
        }
    }

    mNotificationCenter->Dispatch();
    mEventQueue->Dispatch();
    OnUpdate();
}

// Draws the displays in list order. The current display is put back afterwards, while the
// rendering display stays the last one set.
void App::Render()
{
    Poco::Mutex::ScopedLock lock(mMutex);
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false);
    if (!device)
        return;
    Display* previous = Display::GetCurrentDisplay();
    ++device->mFrame;
    device->BeginFrame();
    for (size_t i = 0; i < mDisplays.size(); ++i) {
        Display* display = mDisplays[i];
        Display::SetCurrentDisplay(display);
        Display::SetRenderingDisplay(display);
        RenderContext* context = display->mRenderContext;
        if (!context)
            continue;
        // A context that refuses the frame skips just the drawing; EndFrame and SwapBuffers still
        // run.
        if (context->BeginFrame())
            OnRender(display);
        context->EndFrame();
        context->SwapBuffers();
    }
    device->EndFrame();
    Display::SetCurrentDisplay(previous);
}

void App::Exit()
{
    // Set before waiting for the mutex, so other threads can see it through IsExiting while a turn
    // is still finishing.
    mIsExiting.store(true);
    mMutex.lock(); // never released: the process ends holding it
    mLogger.notice("Exit...");
    // A file dialog left up goes with the program.
    FileDialogThread::Close();
    OnExit();
    // So do the message boxes, with any that the exit showed.
    Platform::CloseMessageBoxes();
    if (!mEndWithoutTeardown)
        TerminateWindowing();
    mLogger.notice("Exit... DONE!");
    Platform::RestoreThreadPriorities();
    if (mEndWithoutTeardown || IsThreadLeftInDriver()) {
        // Without the teardown, or with a thread still inside the driver, under which the destructors of the
        // driver's libraries and of this program's statics would run: the process ends without them, its
        // output written out first.
        mLogger.notice(mEndWithoutTeardown ? "Calling _exit(): the system takes down the rest"
                                           : "Calling _exit(): a thread is still inside the driver");
        // The C++ streams go first, as cout may hand its text to stdout's buffer, which fflush
        // then writes; _exit itself flushes nothing.
        std::cout.flush();
        std::clog.flush();
        std::fflush(nullptr);
        ::_exit(0);
    }
    mLogger.notice("Calling exit()...");
    std::exit(0);
}

Display* App::CreateDisplay(int32_t width, int32_t height)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    Display* display = Display::Create(width, height);
    if (display)
        mDisplays.push_back(display);
    return display;
}

// A display not in the list is ignored, so a second call before the queue is drained does not
// delete it twice. Callers must not use the pointer after that drain.
void App::RemoveDisplay(Display* display)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    const auto it = std::find(mDisplays.begin(), mDisplays.end(), display);
    if (it == mDisplays.end())
        return;
    mDisplayRemovedEvent.Notify(this, display);
    display->Hide();
    mDisplays.erase(it);
    if (!mDisplays.empty())
        mDisplays.front()->Show();
}

bool App::OnDisplayRemoved(void*, Display*& display)
{
    delete display;
    display = nullptr;
    return true;
}

void App::AddUpdateable(Updateable* updateable)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    if (std::find(mUpdateables.begin(), mUpdateables.end(), updateable) == mUpdateables.end())
        mUpdateables.push_back(updateable);
}

void App::RemoveUpdateable(Updateable* updateable)
{
    Poco::Mutex::ScopedLock lock(mMutex);
    const auto it = std::find(mUpdateables.begin(), mUpdateables.end(), updateable);
    if (it != mUpdateables.end())
        mUpdateables.erase(it);
}

void App::SetNotificationCenter(NotificationCenter* center)
{
    if (mMainLoopCenter)
        mConfig.RemoveNotificationCenter(mMainLoopCenter);
    mMainLoopCenter = center;
    if (center)
        mConfig.AddNotificationCenter(center);
}

// Uses up the caller's reference on both paths. OnFileRequest comes first, on the caller's thread,
// because the notification may be served and gone once it is posted.
void App::PostNotification(Notification* notification)
{
    if (auto* request = dynamic_cast<FileNotification*>(notification))
        OnFileRequest(*request);
    if (mMainLoopCenter)
        mMainLoopCenter->PostNotification(notification);
    else
        notification->Release();
}

void App::OnQuitNotification(QuitNotification*)
{
    PostNotification(new QuitNotification(1));
}

// For these texts a missing key gives the empty default, but a key stored with an empty value
// makes GetProperty throw.
std::string App::GetAppID() const { return GetProperty<std::string>(mProperties, "appID", ""); }
std::string App::GetAppName() const { return GetProperty<std::string>(mProperties, "appName", ""); }
std::string App::GetConfPath() const { return GetProperty<std::string>(mProperties, "confPath", ""); }
std::string App::GetLogPath() const { return GetProperty<std::string>(mProperties, "logPath", ""); }
std::string App::GetDocPath() const { return GetProperty<std::string>(mProperties, "docPath", ""); }
std::string App::GetResPath() const { return GetProperty<std::string>(mProperties, "resPath", ""); }
// extract needs the exact type: an appVersion stored as anything but a Version throws, where the
// texts above would be converted.
Version App::GetVersion() const { return GetProperty<Version>(mProperties, "appVersion", Version()); }
std::string App::GetVersionString() const { return GetVersion().ToString(); }

std::string App::GetSystemInfo() const
{
    std::string info = Poco::format("%s %s %s %s\n", GetAppID(), GetVersionString(), std::string(kBuildType),
                                    std::string(kBuildDate));
    info += Poco::format("%s %s %s %?d-bit %s\n", Platform::GetPlatformName(), Platform::GetOSDescription(),
                         Platform::GetArchitecture(), Platform::GetArchitectureBits(), Platform::GetSystemLocale());
    std::string name;
    std::unordered_map<std::string, std::string> values;
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true)) {
        name = device->mRendererName;
        // A copy, so that looking up a missing key below adds its empty entry here and not to the
        // device's own map.
        values = device->mInfo;
    }
    info += Poco::format("%s %s %s %s %s", name, values["VERSION"], values["RENDERER"], values["MTLDevice"],
                         values["ADAPTER"]);
    return info;
}

// addQueryParameter percent-encodes, so the line breaks in the text survive the trip through the
// URL. Poco::URI throws on a malformed address, so mContactURL must be one it can parse.
void App::OnContactNotification(ContactNotification* notification)
{
    std::string text = GetSystemInfo();
    if (!notification->mText.empty())
        text = Poco::format("%s\n%s", text, notification->mText);
    Poco::URI uri(mIdentity.mContactURL);
    uri.addQueryParameter("app", Poco::toLower(GetAppName()));
    uri.addQueryParameter("os", Poco::toLower(Platform::GetPlatformName()));
    uri.addQueryParameter("hw", text);
    Platform::OpenURL(uri.toString());
}

} // namespace v
