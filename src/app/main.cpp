#include "app/NotificationHelperImpl.h"
#include "app/Zentrope.h"
#include "app/ZTNotification.h"
#include "app/ZTStopSignals.h"
#include "ui/ZTShellViews.h"

#include "app/ZTConfigKeys.h"
#include "app/ZTUsageStatistics.h"
#include "icon.h"
#include "v/app/displays/v_Display.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"

#include <Poco/Format.h>
#include <Poco/NamedMutex.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>


namespace {

// Tests override the product name so that parallel runs take their own lock and port.
std::string ProductName()
{
    const char* name = std::getenv("ZENTROPE_INSTANCE_NAME");
    return name && *name ? name : "Zentrope";
}

uint16_t SingleInstancePort(const std::string& productName)
{
    return static_cast<uint16_t>(v::HashDJB2(productName.c_str()) % 55500u + 10035u);
}

constexpr int kMaxDatagram = 255;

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

// Only datagrams from this machine may open files.
std::unique_ptr<Poco::Net::DatagramSocket> BindSingleInstanceSocket(uint16_t port, Poco::Logger& logger)
{
    try {
        auto socket = std::make_unique<Poco::Net::DatagramSocket>(Poco::Net::SocketAddress::IPv4);
        socket->setReuseAddress(true);
        socket->setReusePort(true);
        socket->bind(Poco::Net::SocketAddress("127.0.0.1", port), true, true);
        socket->setBlocking(false);
        return socket;
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("Cannot bind the single-instance port %hu: %s", port, e.displayText()));
        return nullptr;
    }
}

// Takes at most one datagram out of the socket; an empty one or one from elsewhere is dropped.
void PollSingleInstanceSocket(Poco::Net::DatagramSocket& socket, char* buffer, Zentrope& app)
{
    if (!socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ))
        return;
    Poco::Net::SocketAddress sender;
    int received = 0;
    try {
        received = socket.receiveFrom(buffer, kMaxDatagram, sender);
    } catch (const Poco::Exception&) {
        return;
    }
    if (received <= 0 || !sender.host().isLoopback())
        return;
    app.GetNotificationCenter()->PostNotification(
        new ZTFileNotification(v::FileNotification::kOpen, std::string(buffer, static_cast<size_t>(received)), 0));
    if (v::Display* display = app.GetMainDisplay())
        display->Show();
}

bool IsSettingArgument(const std::string& argument)
{
    return argument.rfind("--", 0) == 0 && argument.find('=', 2) != std::string::npos;
}

// The running instance opens what it receives as a file: a "--key=value" setting is meant for this
// start alone, so the first argument that is none goes.
void ForwardToRunningInstance(const std::vector<std::string>& arguments, uint16_t port)
{
    if (arguments.size() < 2)
        return;
    const auto path = std::find_if_not(arguments.begin() + 1, arguments.end(), IsSettingArgument);
    if (path == arguments.end())
        return;
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress::IPv4);
    socket.sendTo(path->data(), static_cast<int>(path->size()), Poco::Net::SocketAddress("127.0.0.1", port));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    const std::string productName = ProductName();
    const uint16_t port = SingleInstancePort(productName);

    static Poco::NamedMutex instanceLock(productName);
    if (!instanceLock.tryLock()) {
        try {
            ForwardToRunningInstance(arguments, port);
        } catch (const Poco::Exception& e) {
            std::fprintf(stderr, "Cannot reach the running instance: %s\n", e.displayText().c_str());
        }
        return 0;
    }

    // Before anything that can stall: a stop ends start-up as well.
    ZTStopSignals::Install();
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
    ZTStartUsageStatistics(gZentrope->GetConfig(), gZentrope->GetConfPath(), gZentrope->GetVersionString(),
                           gZentrope->GetProperties());

    std::unique_ptr<Poco::Net::DatagramSocket> socket = BindSingleInstanceSocket(port, logger);
    std::vector<char> buffer(kMaxDatagram);

    try {
        while (!mainLoop->IsQuitting() && !ZTStopSignals::IsRequested()) {
            mainLoop->GetNotificationCenter()->Dispatch();
            gZentrope->Update();
            gZentrope->Render();
            if (socket)
                PollSingleInstanceSocket(*socket, buffer.data(), *gZentrope);
        }
    } catch (const std::exception& e) {
        logger.fatal(Poco::format("Unhandled exception in the main loop: %s", std::string(e.what())));
        return 1;
    }
    ZTStopSignals::MainLoopEnded();
    ZTStopUsageStatistics();
    gZentrope->Exit();
}
