#pragma once

// What sets this back end apart; the sources in v_renderer_gl read it to build the ES3 back end.
#define V_GL_NAMESPACE es3
#define V_GL_API_ES3 1

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace v::es3::backend {

inline constexpr char KEY[] = "ES3";
inline constexpr char NAMESPACE[] = "es3";
inline constexpr bool ES = true;
inline constexpr int CLIENT_API = GLFW_OPENGL_ES_API;
inline constexpr bool SETS_PROFILE = false;
inline constexpr int PROFILE = GLFW_OPENGL_ANY_PROFILE;
// The context versions the native context asks for, in order, until a window is made.
inline constexpr int CONTEXT_VERSIONS[][2] = {{3, 0}};
inline constexpr int PROBE_VERSION[2] = {3, 0};

} // namespace v::es3::backend
