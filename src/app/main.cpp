#include "app/NotificationHelperImpl.h"
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "app/ZTSingleInstance.h"
#include "app/ZTStopSignals.h"
#include "render/ZTFrameWatchdog.h"
#include "ui/ZTShellViews.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTUsageStatistics.h"
#include "app/ZTUtil.h"
#include "icon.h"
#include "v/app/displays/v_Display.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>


namespace {

// Tests override the product name so that parallel runs take their own lock and socket.
std::string ProductName()
{
    const char* name = std::getenv("ZENTROPE_INSTANCE_NAME");
    return name && *name ? name : "Zentrope";
}

void DecodeIcon(Poco::Logger& logger)
{
    // The windows take four channels, whatever the file holds.
    v::DecodedImage image = v::DecodeImageMemory(v::embedded::icon(), v::embedded::icon_size(), 4);
    if (!image.mPixels) {
        logger.error(Poco::format("Cannot decode the window icon: %s", image.mError));
        return;
    }
    // Kept for the life of the process.
    v::Display::WindowIcon& icon = v::Display::GetWindowIcon();
    icon.width = image.mWidth;
    icon.height = image.mHeight;
    icon.pixels = image.mPixels.release();
}

// Opens the forwarded path that waits longest, if any.
void OpenForwardedPath(ZTSingleInstance& instance, Zentrope& app)
{
    const std::optional<std::string> path = instance.Receive();
    if (!path)
        return;
    app.GetNotificationCenter()->PostNotification(new ZTFileNotification(v::FileNotification::kOpen, *path, 0));
    if (v::Display* display = app.GetMainDisplay())
        display->Show();
}

bool IsSettingArgument(const std::string& argument)
{
    return argument.rfind("--", 0) == 0 && argument.find('=', 2) != std::string::npos;
}

// The running instance opens what it receives as a file: a "--key=value" setting is meant for this
// start alone, so the first argument that is none goes.
void ForwardToRunningInstance(const std::vector<std::string>& arguments, const std::string& socketPath)
{
    if (arguments.size() < 2)
        return;
    const auto path = std::find_if_not(arguments.begin() + 1, arguments.end(), IsSettingArgument);
    if (path == arguments.end())
        return;
    // The running instance has a working folder of its own.
    const std::string refusal = ZTSingleInstance::Forward(ZTUtil::AbsolutePath(*path), socketPath);
    if (!refusal.empty())
        std::fprintf(stderr, "Cannot open the path in the running instance: %s\n", refusal.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // A replaced project, a finished compile or a closed picture frees megabytes at once. With its threshold
    // pinned, glibc serves every block from 128 KiB up from its own mapping and unmaps it when freed; left
    // to itself it raises the threshold after the first such free, and the blocks that follow stay in the
    // heap for good.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The software driver frees and takes back small blocks every frame. With the default threshold glibc
    // hands the heap's top back to the kernel each time, which then stops every core running one of our
    // threads to flush its address cache: thousands of faults a second, and a frame that costs more
    // whenever the compile worker runs. Up to this much stays in the heap.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
    std::vector<std::string> arguments(argv, argv + argc);
    const std::string productName = ProductName();

    // The instance is the user's own: a folder that is not theirs alone leaves this start on its own.
    std::string notShared;
    const std::string instanceFolder = ZTSingleInstance::GetFolder(notShared);
    const std::string socketPath = ZTSingleInstance::GetSocketPath(instanceFolder, productName);
    const ZTSingleInstance::Lock lock =
        instanceFolder.empty()
            ? ZTSingleInstance::Lock::kUnavailable
            : ZTSingleInstance::TakeLock(ZTSingleInstance::GetLockPath(instanceFolder, productName), notShared);
    if (lock == ZTSingleInstance::Lock::kHeld) {
        ForwardToRunningInstance(arguments, socketPath);
        return 0;
    }
    if (lock == ZTSingleInstance::Lock::kUnavailable) {
        notShared = "This program runs on its own, and a second start opens another: " + notShared + ".";
        std::fprintf(stderr, "%s\n", notShared.c_str());
    }

    // Before anything that can stall: a stop ends start-up as well.
    ZTStopSignals::Install();
    // Listening before start-up, which takes a while: a path forwarded meanwhile waits until the loop runs.
    std::unique_ptr<ZTSingleInstance> instance =
        lock == ZTSingleInstance::Lock::kTaken ? ZTSingleInstance::Bind(socketPath) : nullptr;
    ZTInstallShellViews();
    gZentrope = new Zentrope();
    Poco::Logger& logger = v::GetLogger("zt.main");
    DecodeIcon(logger);

    const bool noProbe = v::RenderDevice::TakeNoProbeArgument(arguments);
    v::es2::CheckAndRegisterRenderDevice(noProbe);
    v::es3::CheckAndRegisterRenderDevice(noProbe);
    v::gl2::CheckAndRegisterRenderDevice(noProbe);
    v::gl3::CheckAndRegisterRenderDevice(noProbe);

    auto* mainLoop = new NotificationHelperImpl();
    // The main loop lives until the process ends; the font system leaves its faces to an ending process.
    v::Graphics2DResources::SetQuitQuery([mainLoop] { return mainLoop->IsQuitting(); });
    gZentrope->SetNotificationCenter(mainLoop->GetNotificationCenter());
    gZentrope->Init(arguments);
    // The log file exists from here on.
    if (lock == ZTSingleInstance::Lock::kUnavailable)
        logger.warning(notShared);
    ZTStartUsageStatistics(gZentrope->GetConfig(), gZentrope->GetConfPath(), gZentrope->GetVersionString(),
                           gZentrope->GetProperties());

    ZTFrameWatchdog::Start();
    try {
        while (!mainLoop->IsQuitting() && !ZTStopSignals::IsRequested()) {
            ZTFrameWatchdog::Turned();
            mainLoop->GetNotificationCenter()->Dispatch();
            gZentrope->Update();
            gZentrope->Render();
            if (instance)
                OpenForwardedPath(*instance, *gZentrope);
        }
    } catch (const std::exception& e) {
        logger.fatal(Poco::format("Unhandled exception in the main loop: %s", std::string(e.what())));
        v::Platform::CloseMessageBoxes();
        return 1;
    }
    ZTFrameWatchdog::Stop();
    ZTStopSignals::MainLoopEnded();
    ZTStopUsageStatistics();
    gZentrope->Exit();
}
