#pragma once

#include "tests/support/XSession.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zt_test {

// What the test device puts under "window" in each new context.
enum class WindowEntry { HANDLE, MISSING, EMPTY, NO_CONTEXT };

// A render context as the back ends make it: a hidden GLFW window, current, swap interval 0,
// its handle published under "window". Draws nothing.
class WindowContext : public v::RenderContext {
public:
    WindowContext(v::RenderDevice* device, WindowEntry entry);
    ~WindowContext() override;

    void UpdateVertexBuffer(v::VertexBuffer*) override {}
    void UpdateIndexBuffer(v::IndexBuffer*) override {}
    void UpdateTexture(v::TextureResource*, int, int, int, int, int, v::TextureFormat, const void*) override {}
    void UpdateTextureRegion(v::TextureResource*, int, int, int, int, int, v::TextureFormat, const void*) override {}
    void SwapBuffers() override;
    void Draw(v::PrimitiveType, int, int, v::DrawState*, int) override {}
    void Clear(const v::ClearState&) override {}

    GLFWwindow* mWindow = nullptr;
};

class WindowDevice : public v::RenderDevice {
public:
    WindowDevice() : v::RenderDevice("DisplayTest") {}

    v::RenderContext* CreateRenderContext(const v::RenderContextSettings&) override;
    void ReleaseAll() override {}
    void ReleaseVertexBuffer(v::VertexBuffer*) override {}
    void ReleaseIndexBuffer(v::IndexBuffer*) override {}
    void ReleaseTexture(v::TextureResource*) override {}
    void ReleaseShader(v::ShaderResource*) override {}
    void ReleaseRenderTarget(v::RenderTarget*) override {}
    void ReleaseVertexFormat(v::VertexFormat*) override {}
    bool CompileShader(int, const std::string&, std::string&) override { return false; }
    bool CompileProgram(const std::string (&)[6], std::string (&)[6], std::string&) override { return false; }

    static WindowEntry sWindowEntry;
    static bool sRefuseDevice;
    static int sContextsCreated;
};

// Initialises GLFW and makes the test device the default render device for one test.
class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Polls GLFW until the condition holds or the deadline passes.
    template <class F>
    bool PollUntil(F condition)
    {
        const auto end = std::chrono::steady_clock::now() + Deadline();
        while (std::chrono::steady_clock::now() < end) {
            glfwPollEvents();
            if (condition())
                return true;
            glfwWaitEventsTimeout(0.01);
        }
        glfwPollEvents();
        return condition();
    }

    // Runs a program while GLFW keeps polling, so that timed input arrives as it happens.
    int RunWhilePolling(const std::vector<std::string>& arguments);

    v::EventQueue mQueue;
};

} // namespace zt_test
