// Makes the default device of one back end and reports through the log on stderr; for tests of the paths
// that end the process. Usage: zt_render_device_helper <key>
#include "v_Log.h"
#include "v_RenderDevice.h"
#include "v_RenderDevice_ES2.h"
#include "v_RenderDevice_ES3.h"
#include "v_RenderDevice_GL2.h"
#include "v_RenderDevice_GL3.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/PatternFormatter.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: zt_render_device_helper <key>\n";
        return 2;
    }
    v::GetLogger("v");
    Poco::AutoPtr<Poco::FormattingChannel> channel(
        new Poco::FormattingChannel(new Poco::PatternFormatter("%s|%t"), new Poco::ConsoleChannel));
    Poco::Logger::setChannel("", channel);
    Poco::Logger::setLevel("", Poco::Message::PRIO_INFORMATION);

    // Without a display GLFW fails to start; the device must then end the process itself.
    glfwInit();
    v::es2::CheckAndRegisterRenderDevice(true);
    v::es3::CheckAndRegisterRenderDevice(true);
    v::gl2::CheckAndRegisterRenderDevice(true);
    v::gl3::CheckAndRegisterRenderDevice(true);
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(argv[1]);
    std::clog << "helper|" << (device ? "DEVICE " + device->mRendererName : std::string("NO DEVICE")) << std::endl;
    return device ? 0 : 3;
}
