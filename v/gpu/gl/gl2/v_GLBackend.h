#pragma once

// What sets this back end apart; the sources in v_renderer_gl read it to build the GL2 back end.
#define V_GL_NAMESPACE gl2
#define V_GL_API_GL2 1

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace v::gl2::backend {

inline constexpr char KEY[] = "GL2";
inline constexpr char NAMESPACE[] = "gl2";
inline constexpr bool ES = false;
inline constexpr int CLIENT_API = GLFW_OPENGL_API;
inline constexpr bool SETS_PROFILE = true;
inline constexpr int PROFILE = GLFW_OPENGL_ANY_PROFILE;
// The context versions the native context asks for, in order, until a window is made.
inline constexpr int CONTEXT_VERSIONS[][2] = {{2, 1}};
inline constexpr int PROBE_VERSION[2] = {2, 1};

} // namespace v::gl2::backend
