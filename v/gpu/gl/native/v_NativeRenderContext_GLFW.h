#pragma once

#include V_GL_BACKEND_HEADER

#include "v/gpu/device/v_RenderContext.h"

#include <Poco/Logger.h>

#include <cstdint>

namespace v::V_GL_NAMESPACE {

// Owns one GLFW window with its GL context: the device's hidden one, or a render context's.
class PdrNativeRenderContext {
public:
    // shareWith: a native context of the same back end whose objects the new context shares, or null.
    // On return the new context is current on the calling thread; mWindow is null when GLFW made no window.
    PdrNativeRenderContext(const RenderContextSettings& settings, PdrNativeRenderContext* shareWith);
    PdrNativeRenderContext(const PdrNativeRenderContext&) = delete;
    PdrNativeRenderContext& operator=(const PdrNativeRenderContext&) = delete;
    ~PdrNativeRenderContext();

    void MakeCurrent();
    void SwapBuffers();

    uint32_t mFramebuffer = 0;
    GLFWwindow* mWindow = nullptr;
    Poco::Logger* mLogger;
};

} // namespace v::V_GL_NAMESPACE
