/*
 * Starts, polls and ends GLFW for the program. A process-wide flag, once set by
 * LeaveThreadInDriver, is not cleared here and makes TerminateWindowing skip glfwTerminate.
 */
#include "v/app/application/v_Windowing.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <atomic>

namespace v {

namespace {
std::atomic<bool> sThreadLeftInDriver{false};
}

bool InitWindowing(std::string& reason)
{
    if (glfwInit() == GLFW_TRUE)
        return true;
    // Stays null when GLFW has no error to report.
    const char* description = nullptr;
    glfwGetError(&description);
    reason = description ? description : "unknown";
    return false;
}

void PollWindowEvents()
{
    glfwPollEvents();
}

void TerminateWindowing()
{
    if (!sThreadLeftInDriver.load())
        glfwTerminate();
}

void LeaveThreadInDriver()
{
    sThreadLeftInDriver.store(true);
}

bool IsThreadLeftInDriver()
{
    return sThreadLeftInDriver.load();
}

} // namespace v
