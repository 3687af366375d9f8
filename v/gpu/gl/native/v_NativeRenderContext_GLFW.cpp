#include "v/gpu/gl/native/v_NativeRenderContext_GLFW.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Format.h>

#include <string>

namespace v::V_GL_NAMESPACE {

namespace {

template <class T>
T Setting(const RenderContextSettings& settings, const char* key, T fallback)
{
    auto it = settings.find(key);
    return it == settings.end() ? fallback : it->second.convert<T>();
}

} // namespace

PdrNativeRenderContext::PdrNativeRenderContext(const RenderContextSettings& settings,
                                               PdrNativeRenderContext* shareWith)
    : mLogger(&GetLogger(std::string("v.") + backend::NAMESPACE + ".PdrNativeRenderContext"))
{
    if (mLogger->debug())
        mLogger->debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    mLogger->notice("Init...");

    // Contexts made before the application object (tests, start-up probes) have no title.
    const std::string title = Setting<std::string>(settings, "title", std::string());
    const bool undecorated = Setting<bool>(settings, "undecorated", false);
    const int stencil = Setting<int>(settings, "stencil", 0);
    const int depth = Setting<int>(settings, "depth", 0);
    const int multisample = Setting<int>(settings, "multisample", 0);
    GLFWwindow* share = shareWith ? shareWith->mWindow : nullptr;

    // Our own zero defaults replace GLFW's 24 depth and 8 stencil bits.
    glfwWindowHint(GLFW_DECORATED, undecorated ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_STENCIL_BITS, stencil);
    glfwWindowHint(GLFW_DEPTH_BITS, depth);
    glfwWindowHint(GLFW_SAMPLES, multisample);
    glfwWindowHint(GLFW_CLIENT_API, backend::CLIENT_API);
    if constexpr (backend::SETS_PROFILE)
        glfwWindowHint(GLFW_OPENGL_PROFILE, backend::PROFILE);
    // A robust context keeps a shader's access out of bounds from taking the driver down with the program, where
    // the driver offers one; contexts that share objects must agree, so a share without it makes one without.
    const bool robust = !share || glfwGetWindowAttrib(share, GLFW_CONTEXT_ROBUSTNESS) != GLFW_NO_ROBUSTNESS;
    for (const int robustness : {GLFW_NO_RESET_NOTIFICATION, GLFW_NO_ROBUSTNESS}) {
        if (robustness != GLFW_NO_ROBUSTNESS && !robust)
            continue;
        glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, robustness);
        for (const auto& version : backend::CONTEXT_VERSIONS) {
            glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, version[0]);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, version[1]);
            mWindow = glfwCreateWindow(2, 2, title.c_str(), nullptr, share);
            if (mWindow)
                break;
        }
        if (mWindow)
            break;
    }
    // Hints stay set: other windows are made without it, as before.
    glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, GLFW_NO_ROBUSTNESS);
    if (!mWindow)
        mLogger->error("ERROR: glfwCreateWindow() failed!");
    else if (!share)
        mLogger->notice(glfwGetWindowAttrib(mWindow, GLFW_CONTEXT_ROBUSTNESS) != GLFW_NO_ROBUSTNESS
                            ? "Robust access to buffers: on"
                            : "Robust access to buffers: not offered");

    glfwMakeContextCurrent(mWindow);
    glfwSwapInterval(0);
    mLogger->notice("Init... DONE!");
}

PdrNativeRenderContext::~PdrNativeRenderContext()
{
    if (mLogger->debug())
        mLogger->debug(Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    if (mWindow)
        glfwDestroyWindow(mWindow);
}

void PdrNativeRenderContext::MakeCurrent()
{
    glfwMakeContextCurrent(mWindow);
}

void PdrNativeRenderContext::SwapBuffers()
{
    // A context whose window creation failed has nothing to present.
    if (mWindow)
        glfwSwapBuffers(mWindow);
}

} // namespace v::V_GL_NAMESPACE
