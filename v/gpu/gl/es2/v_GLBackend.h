#pragma once

// What sets this back end apart; the sources in v_renderer_gl read it to build the ES2 back end.
#define V_GL_NAMESPACE es2
#define V_GL_API_ES2 1

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace v::es2::backend {

inline constexpr char KEY[] = "ES2";
inline constexpr char NAMESPACE[] = "es2";
inline constexpr bool ES = true;
inline constexpr int CLIENT_API = GLFW_OPENGL_ES_API;
inline constexpr bool SETS_PROFILE = false;
inline constexpr int PROFILE = GLFW_OPENGL_ANY_PROFILE;
// The context versions the native context asks for, in order, until a window is made.
inline constexpr int CONTEXT_VERSIONS[][2] = {{2, 0}};
inline constexpr int PROBE_VERSION[2] = {2, 0};

} // namespace v::es2::backend
