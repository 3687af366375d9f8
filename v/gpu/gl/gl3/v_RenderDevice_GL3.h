#pragma once

namespace v::gl3 {

// Tests whether GLFW can make a context of this back end's API (unless noProbe) and registers the back end
// under "GL3". True when it is registered after the call. GLFW must be initialised.
bool CheckAndRegisterRenderDevice(bool noProbe);

} // namespace v::gl3
