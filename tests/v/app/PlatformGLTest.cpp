/*
 * Runs the clipboard and monitor code on a real GLFW window system, which the fixture starts
 * before each of its tests and ends afterwards. The clipboard test outside the fixture runs
 * without that start and expects both calls to fail, with the caller's text left alone.
 */
#include "v/app/displays/v_Monitor.h"
#include "v/app/platform/v_Platform.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

class WindowSystem : public testing::Test {
protected:
    // A fatal assertion here skips the test's body, which would be useless without a window
    // system.
    void SetUp() override { ASSERT_EQ(glfwInit(), GLFW_TRUE); }
    void TearDown() override { glfwTerminate(); }
};

} // namespace

TEST_F(WindowSystem, ClipboardTurnsLineEndsIntoLineFeeds)
{
    // Holds all three kinds of line end. The pair \r\n must give one line feed, not two.
    glfwSetClipboardString(nullptr, "a\r\nb\rc\n");
    std::string text = "old";
    ASSERT_TRUE(v::Platform::GetClipboardText(text));
    EXPECT_EQ(text, "a\nb\nc\n");

    ASSERT_TRUE(v::Platform::SetClipboardText("x\r\ny\rz"));
    ASSERT_NE(glfwGetClipboardString(nullptr), nullptr);
    EXPECT_EQ(std::string(glfwGetClipboardString(nullptr)), "x\ny\nz");
}

TEST(WindowSystemAbsent, ClipboardReportsFailure)
{
    std::string text = "kept";
    EXPECT_FALSE(v::Platform::GetClipboardText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(v::Platform::SetClipboardText("lost"));
}

TEST_F(WindowSystem, MonitorsFromTheRealWindowSystem)
{
    v::EventQueue queue;
    // Set before the instance is created, because the manager queues its first events while it is
    // being made.
    v::Monitors::SetDefaultEventQueue(&queue);
    v::Monitors* monitors = v::Monitors::GetInstance(true);
    ASSERT_NE(monitors, nullptr);
    EXPECT_EQ(v::Monitors::GetInstance(false), monitors);

    // The private X server has one 1920 x 1080 screen.
    const auto list = monitors->GetMonitors();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->mRect, (v::MonitorRect{0, 0, 1920, 1080}));
    EXPECT_NE(list[0]->mName, "Unknown");
    EXPECT_TRUE(monitors->IsRectOnScreen(100, 100, 800, 600));
    EXPECT_FALSE(monitors->IsRectOnScreen(1920, 0, 800, 600));
    queue.Dispatch();
}
