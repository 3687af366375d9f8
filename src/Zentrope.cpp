/*
 * Runs the application from start to exit around one shared settings object, mConfig. OnInit fills
 * it from defaults, app.cfg and the command line in that order, and the render device and main
 * window are then made from what it holds. While running, notifications switch debug logging and
 * carry file and quit requests. OnExit resets two settings that should not survive a restart and
 * writes the rest, with the window's last place and size, back to app.cfg.
 */
#include "Zentrope.h"

#include "ZTConfigDefaults.h"
#include "ZTNotification.h"
#include "v_ConfigKeys.h"
#include "v_Log.h"
#include "v_Monitor.h"
#include "v_Platform.h"
#include "v_RenderDevice.h"
#include "v_Util.h"

#include <Poco/Format.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <algorithm>
#include <cstdlib>

Zentrope* gZentrope = nullptr;

namespace {

const char* const kContactURL = "https://zentrope.org/contact";

// At PRIO_INFORMATION Poco drops debug and trace messages, while information, notices and warnings
// still pass. Both loggers are set together so that they stay at the same level.
void SetDebugLogging(bool enabled)
{
    const int level = enabled ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_INFORMATION;
    v::GetLogger("v").setLevel(level);
    v::GetLogger("zt").setLevel(level);
}

} // namespace

Zentrope::Zentrope() : mZTLogger(v::GetLogger("zt")) {}

Zentrope::~Zentrope() = default;

// The order matters: a later source overrides an earlier one, and the device and window read their
// settings only after all sources are in.
void Zentrope::OnInit()
{
    mZTLogger.notice("Init...");
    ZTSetConfigDefaults(mConfig);
    mConfig.LoadFromFile(v::JoinPath(GetConfPath(), "app.cfg"), v::GetConfigFormerKeyNames());
    ApplyCommandLine();

    // Read after the file and the command line, so either can turn debug logging on for this
    // start.
    if (mConfig.Get<bool>(v::kConfigGeneralDebug, false)) {
        SetDebugLogging(true);
        mZTLogger.debug("Enabled debug logging.");
    }
    // Reaches the next start only once SaveConfig has written it to app.cfg.
    mConfig.Set<bool>(v::kConfigGeneralFirstRun, false);

    CreateRenderDevice();
    CreateMainDisplay();
    CountRun();
    mZTLogger.notice("Init... DONE!");
}

// Vertex and fragment give 1 + 16 = 17, which is also the answer without a device. Tessellation
// adds 6, geometry 8 and compute 32, so a device with all of them gives 63.
uint32_t Zentrope::GetSupportedStageMask()
{
    uint32_t mask = (1u << 0) | (1u << 4);
    const v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(false);
    if (device == nullptr)
        return mask;
    const v::RenderDeviceCapabilities& caps = device->mCapabilities;
    if (caps.SHADER_TESSELLATION)
        mask |= (1u << 1) | (1u << 2);
    if (caps.SHADER_GEOMETRY)
        mask |= 1u << 3;
    if (caps.SHADER_COMPUTE)
        mask |= 1u << 5;
    return mask;
}

// Makes each settings key an option that needs a value, so a setting can be overridden for a run
// by its key name. Relies on the defaults and app.cfg being in mConfig already, since GetKeys
// supplies the names.
void Zentrope::ApplyCommandLine()
{
    Poco::Util::OptionSet options;
    for (const std::string& key : mConfig.GetKeys())
        options.addOption(Poco::Util::Option(key, "").required(false).repeatable(false).argument("value", true));
    // One processor serves the whole loop because it carries state from one argument to the next,
    // such as having seen the "--" that ends the options.
    Poco::Util::OptionProcessor processor(options);
    processor.setUnixStyle(true);

    // Argument 0 is the program itself.
    for (size_t i = 1; i < mArguments.size(); ++i) {
        // The suffix test below checks for at least 7 characters first, as size() - 7 would wrap
        // round on a shorter argument. "a.ztproj" has 8, so the comparison starts at index 1. Case
        // counts.
        const std::string& argument = mArguments[i];
        // Caught per argument, so an unknown option or a bad value costs a warning and the
        // remaining arguments are still handled.
        try {
            std::string name, value;
            if (processor.process(argument, name, value)) {
                // The processor can accept an argument without naming an option, as it does for
                // "--"; there is then nothing to set.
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
    // Must be filled before the device is requested. The configured name goes first, and GL3 and
    // GL2 follow as fallbacks.
    v::RenderDevice::sPreferredKeys = {mConfig.Get<std::string>(v::kConfigGeneralRenderer, ""), "GL3", "GL2"};
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    if (!device) {
        mZTLogger.fatal("ERROR: RenderDevice::GetDefaultRenderDevice() failed!");
        v::Platform::ShowMessageBox("Error",
                                    std::string("Failed to initialize renderer!\nPlease contact us at\n") + kContactURL);
        std::exit(1);
    }
    // Stores the back end actually obtained, which may be a fallback, so the next start tries that
    // one first.
    mConfig.Set<std::string>(v::kConfigGeneralRenderer, device->mRendererName);
}

void Zentrope::CreateMainDisplay()
{
    int x = mConfig.Get<int>(v::kConfigGeneralUiWindowPositionX, 0);
    int y = mConfig.Get<int>(v::kConfigGeneralUiWindowPositionY, 0);
    // Clamped before the screen check, so the check sees the size that will be used: a stored
    // width of 300 is tested as 640.
    int width = std::clamp(mConfig.Get<int>(v::kConfigGeneralUiWindowSizeWidth, 0), 640, 8000);
    int height = std::clamp(mConfig.Get<int>(v::kConfigGeneralUiWindowSizeHeight, 0), 480, 8000);
    v::Monitors* monitors = v::Monitors::GetInstance(true);
    // A rectangle that is off screen, for instance after a monitor was unplugged, is replaced as a
    // whole, position and size together.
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
    // Connected before Show, so the handler is in place by the time the window can be closed.
    mMainDisplay->mCloseEvent.AddHandler(v::EventHandler<Zentrope, v::VoidEventArg>(this, &Zentrope::OnDisplayClose));
    mMainDisplay->Show();
}

// Prompts on every seventh start: a stored 6 becomes 7 and prompts, a stored 7 becomes 8 and does
// not.
void Zentrope::CountRun()
{
    const unsigned count = mConfig.Get<unsigned>(v::kConfigRunCount, 0u) + 1;
    mConfig.Set<unsigned>(v::kConfigRunCount, count);
    if (count % 7 == 0)
        v::Platform::PromptForReview();
}

// Closing the window only posts a request; the value 1 is the one
// NotificationHelperImpl::OnQuitNotification takes as a quit.
bool Zentrope::OnDisplayClose(void*, v::VoidEventArg&)
{
    GetNotificationCenter()->PostNotification(new v::QuitNotification(1));
    return false;
}

void Zentrope::OnConfigNotification(v::ConfigNotification* notification)
{
    if (notification->mKey != v::kConfigGeneralDebug)
        return;
    // The level goes up before the debug line is logged, or the line would be filtered out. The
    // message for switching off is at information level, so it passes at the lower setting too.
    if (mConfig.Get<bool>(v::kConfigGeneralDebug, false)) {
        SetDebugLogging(true);
        mZTLogger.debug("Enabled debug logging.");
    } else {
        SetDebugLogging(false);
        mZTLogger.information("Disabled debug logging.");
    }
}

void Zentrope::OnFileNotification(v::FileNotification* notification)
{
    // File notifications of another type give null here and are ignored.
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
    // %?d accepts any integer or enum type, where %d expects an int.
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

void Zentrope::OnExit()
{
    mZTLogger.notice("Exit...");
    // Posting is off so that these resets only shape the saved file and do not set off
    // OnConfigNotification during shutdown.
    mConfig.SetNotificationsEnabled(false);
    mConfig.Set<bool>(v::kConfigGeneralDebug, false);
    mConfig.Set<bool>(v::kConfigGeneralUiFullscreen, false);
    mConfig.SetNotificationsEnabled(true);
    SaveConfig();
    mZTLogger.notice("Exit... DONE!");
}

void Zentrope::SaveConfig()
{
    // Without a window the stored position and size are kept as they were.
    if (mMainDisplay) {
        mConfig.Set<int>(v::kConfigGeneralUiWindowPositionX, mMainDisplay->mX);
        mConfig.Set<int>(v::kConfigGeneralUiWindowPositionY, mMainDisplay->mY);
        mConfig.Set<int>(v::kConfigGeneralUiWindowSizeWidth, mMainDisplay->mWidth);
        mConfig.Set<int>(v::kConfigGeneralUiWindowSizeHeight, mMainDisplay->mHeight);
    }
    mConfig.SaveToFile(v::JoinPath(GetConfPath(), "app.cfg"));
}
