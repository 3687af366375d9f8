#pragma once
// Include after the GL back end's headers: GLFW must not bring its own GL declarations first.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zt::test {

inline bool NoBackEnd(bool)
{
    return true;
}

// Opens GLFW once for the whole test program and registers the back end under test, if any.
// GLFW stays initialised to the end, so Mesa's remaining allocations stay attributable.
template <bool (*Register)(bool) = NoBackEnd>
class GlfwEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        Register(true);
    }
};

} // namespace zt::test
