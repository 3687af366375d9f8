/*
 * Fills in the device capabilities for an ES2 context in two steps. One reads numeric limits
 * straight from the driver, so the context must be current; the other turns the extension names it
 * is handed into feature flags.
 */
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

#include <algorithm>

namespace v::es2 {

void PdrRenderDevice::QueryLimits()
{
    RenderDeviceCapabilities& c = mCapabilities;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, c.MAX_VIEWPORT_DIMS);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &c.MAX_RENDERBUFFER_SIZE);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &c.MAX_TEXTURE_SIZE);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &c.MAX_CUBE_MAP_TEXTURE_SIZE);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_FRAGMENT);
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_VERTEX);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &c.MAX_VERTEX_ATTRIBUTES);
    c.MAX_TEXTURE_UNITS = c.MAX_TEXTURE_UNITS_FRAGMENT;
}

// The version numbers are ignored, since nothing here depends on them. Flags not assigned below,
// such as those for compute or geometry shaders, keep the value the caller passed in.
void DetectCapabilities(RenderDeviceCapabilities& c, int, int, const std::vector<std::string>& extensions)
{
    auto listed = [&](const char* name) {
        return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
    };
    c.FRAMEBUFFER_OBJECT = true;
    c.TEXTURE_DEPTH = listed("GL_OES_depth_texture");
    c.TEXTURE_STORAGE = listed("GL_EXT_texture_storage");
    c.INSTANCING_DRAW = listed("GL_EXT_draw_instanced");
    c.DEBUG_MARKER = listed("GL_EXT_debug_marker");
    c.DEBUG_LABEL = listed("GL_EXT_debug_label");
    c.DEBUG_OUTPUT = listed("GL_KHR_debug");
    // Core ES 2.0 writes a single colour output, so this is a constant and not a query.
    c.MAX_DRAW_BUFFERS = 1;
}

} // namespace v::es2
