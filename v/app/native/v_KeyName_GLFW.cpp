#include "v/app/displays/v_Shortcut.h"

#include <GLFW/glfw3.h>

namespace v {

std::string GetPlatformKeyName(int32_t key)
{
    // Asking GLFW about a code that no key has would report an error; those simply have no name.
    if (key < GLFW_KEY_SPACE || key > GLFW_KEY_LAST || glfwGetKeyScancode(key) == -1)
        return {};
    const char* name = glfwGetKeyName(key, 0);
    return name ? name : std::string();
}

} // namespace v
