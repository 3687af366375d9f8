// Makes a default device and reports through the log on stderr; for tests of the paths that end the process
// and of machine configurations set through the environment.
// Usage: zt_render_device_helper <key>   registers all four without probing, makes the device of <key>
//        zt_render_device_helper probe   probes all four, makes the device the application would choose
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/PatternFormatter.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: zt_render_device_helper <key>|probe\n";
        return 2;
    }
    v::GetLogger("v");
    Poco::AutoPtr<Poco::FormattingChannel> channel(
        new Poco::FormattingChannel(new Poco::PatternFormatter("%s|%t"), new Poco::ConsoleChannel));
    Poco::Logger::setChannel("", channel);
    Poco::Logger::setLevel("", Poco::Message::PRIO_INFORMATION);

    // Without a display GLFW fails to start; the device must then end the process itself.
    glfwInit();
    const std::string key = argv[1];
    const bool probe = key == "probe";
    v::es2::CheckAndRegisterRenderDevice(!probe);
    v::es3::CheckAndRegisterRenderDevice(!probe);
    v::gl2::CheckAndRegisterRenderDevice(!probe);
    v::gl3::CheckAndRegisterRenderDevice(!probe);
    std::string registered;
    for (const auto& entry : v::RenderDevice::GetFactories())
        registered += " " + entry.first;
    std::clog << "helper|REGISTERED" << registered << std::endl;
    v::RenderDevice* device = nullptr;
    if (probe) {
        v::RenderDevice::sPreferredKeys = {"", "GL3", "GL2"};
        device = v::RenderDevice::GetDefaultRenderDevice(true);
    } else {
        device = v::RenderDevice::CreateDefaultRenderDevice(key);
    }
    std::clog << "helper|" << (device ? "DEVICE " + device->mRendererName : std::string("NO DEVICE")) << std::endl;
    return device ? 0 : 3;
}
