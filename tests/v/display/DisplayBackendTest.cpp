#include "v/app/native/v_Display_GLFW.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

namespace {

// A display on a real back end: the context's window becomes the display's window.
class DisplayOnGL3 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
        v::RenderDevice::sPreferredKeys = {"GL3"};
    }

    // GLFW stays up: glfwTerminate would unload Mesa's driver, which then leaks out of sight.
    void TearDown() override { v::RenderDevice::DestroyDefaultRenderDevice(); }

    v::EventQueue mQueue;
};

TEST_F(DisplayOnGL3, WindowOfTheRenderContextIsAdoptedAndReplacedOnRecreate)
{
    v::PdrDisplay display(320, 200, &mQueue);
    ASSERT_NE(display.mRenderContext, nullptr);
    ASSERT_NE(display.mWindow, nullptr);
    EXPECT_EQ(glfwGetWindowUserPointer(display.mWindow), &display);
    EXPECT_EQ(glfwGetCurrentContext(), display.mWindow);
    EXPECT_EQ(glfwGetWindowAttrib(display.mWindow, GLFW_VISIBLE), 0);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(display.mWindow, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);

    display.SetTitle("Output");
    // The new context may reuse the old one's address: the old one is told apart by a property.
    display.mRenderContext->mProperties["replaced"] = true;
    display.Recreate();
    ASSERT_NE(display.mWindow, nullptr);
    EXPECT_EQ(display.mRenderContext->mProperties.count("replaced"), 0u);
    EXPECT_EQ(glfwGetWindowUserPointer(display.mWindow), &display);
    glfwGetWindowSize(display.mWindow, &width, &height);
    EXPECT_EQ(width, 320);

    display.Show();
    EXPECT_EQ(glfwGetWindowAttrib(display.mWindow, GLFW_VISIBLE), 1);
    EXPECT_TRUE(display.mRenderContext->BeginFrame());
    display.mRenderContext->EndFrame();
    display.mRenderContext->SwapBuffers();
}

} // namespace
