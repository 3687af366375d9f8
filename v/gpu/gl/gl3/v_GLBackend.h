#pragma once

// What sets this back end apart; the sources in v_renderer_gl read it to build the GL3 back end.
#define V_GL_NAMESPACE gl3
#define V_GL_API_GL3 1

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace v::gl3::backend {

inline constexpr char KEY[] = "GL3";
inline constexpr char NAMESPACE[] = "gl3";
inline constexpr bool ES = false;
inline constexpr int CLIENT_API = GLFW_OPENGL_API;
inline constexpr bool SETS_PROFILE = true;
inline constexpr int PROFILE = GLFW_OPENGL_CORE_PROFILE;
// The context versions the native context asks for, in order, until a window is made.
inline constexpr int CONTEXT_VERSIONS[][2] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}};
inline constexpr int PROBE_VERSION[2] = {3, 2};

} // namespace v::gl3::backend
