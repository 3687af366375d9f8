#include "v/app/application/v_Windowing.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace v {

bool InitWindowing()
{
    return glfwInit() == GLFW_TRUE;
}

void PollWindowEvents()
{
    glfwPollEvents();
}

void TerminateWindowing()
{
    glfwTerminate();
}

} // namespace v
