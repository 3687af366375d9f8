#include "v/app/platform/v_Platform.h"

#include "v/core/text/v_Text.h"
#include "v/gpu/device/v_RenderContext.h"

#include <Poco/Exception.h>

#include <GLFW/glfw3.h>

#include <cstdint>

namespace v {

namespace {

// The window of the render context current on this thread; none without one.
GLFWwindow* ClipboardWindow()
{
    RenderContext* context = RenderContext::GetCurrent();
    if (!context)
        return nullptr;
    auto window = context->mProperties.find("window");
    if (window == context->mProperties.end())
        return nullptr;
    try {
        return reinterpret_cast<GLFWwindow*>(static_cast<intptr_t>(window->second.convert<Poco::Int64>()));
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}

} // namespace

bool Platform::GetClipboardText(std::string& text)
{
    const char* clipboard = glfwGetClipboardString(ClipboardWindow());
    if (!clipboard)
        return false;
    text = ConvertLineEndingsToLF(clipboard);
    return true;
}

bool Platform::SetClipboardText(const std::string& text)
{
    glfwGetError(nullptr);
    glfwSetClipboardString(ClipboardWindow(), ConvertLineEndingsToNative(text).c_str());
    // A clipboard that was not set (no window system) is not reported as set.
    return glfwGetError(nullptr) == GLFW_NO_ERROR;
}

} // namespace v
