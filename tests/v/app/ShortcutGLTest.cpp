/*
 * Checks key names and their reverse lookup against the live keyboard layout, so GLFW has to be
 * initialised first, which the registered global environment provides. A callback counts GLFW
 * errors in a file-level counter while the lookups run, and the test requires it to stay at zero.
 */
#include "v/app/displays/v_Shortcut.h"

#include "tests/support/GlfwTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<>);

// GLFW's error callback carries no user pointer, so the count lives at namespace scope.
int sGlfwErrors = 0;

void CountError(int, const char*)
{
    ++sGlfwErrors;
}

// The X server's keyboard layout names the keys (Xvfb starts with a US layout).
TEST(ShortcutKeyNames, ComeFromTheKeyboardLayout)
{
    // The callback is shared by the whole process, so the earlier one is kept and put back at the
    // end.
    GLFWerrorfun previous = glfwSetErrorCallback(&CountError);
    EXPECT_EQ(v::Shortcut::GetKeyName(65), "a");
    EXPECT_EQ(v::Shortcut::GetKeyName(49), "1");
    EXPECT_EQ(v::Shortcut::GetKeyName(290), "F1");
    EXPECT_EQ(v::Shortcut::GetKeyName(256), "") << "Escape is not printable";
    EXPECT_EQ(v::Shortcut::GetKeyName(315), "") << "no key has this code";
    EXPECT_EQ(v::Shortcut::GetKeyName(-1), "");
    EXPECT_EQ(v::Shortcut::GetKeyName(4096), "");
    EXPECT_EQ(v::Shortcut::KeyFromName("S", 0), 83);
    EXPECT_EQ(v::Shortcut::KeyFromName("r", 0), 82);
    EXPECT_EQ(v::Shortcut(true, false, false, true, 83).ToString(), "Shift+Ctrl+S");
    EXPECT_EQ(sGlfwErrors, 0) << "codes without a key are not passed to GLFW";
    glfwSetErrorCallback(previous);
}

} // namespace
