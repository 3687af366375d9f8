#pragma once

namespace v::es2 {

// Tests whether GLFW can make a context of this back end's API (unless noProbe) and registers the back end
// under "ES2". True when it is registered after the call. GLFW must be initialised.
bool CheckAndRegisterRenderDevice(bool noProbe);

} // namespace v::es2
