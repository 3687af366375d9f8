/*
 * Fills in the device capabilities for an ES3 context: numeric limits come from the driver,
 * feature flags from the minor version and the extension names. The limits are read through the GL
 * entry points and need the context current, while the flags are worked out from the arguments
 * alone.
 */
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

#include <algorithm>

namespace v::es3 {

void PdrRenderDevice::QueryLimits()
{
    RenderDeviceCapabilities& c = mCapabilities;
    // This query returns two values, width then height, so the target has to be an array of at
    // least two ints.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, c.MAX_VIEWPORT_DIMS);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &c.MAX_RENDERBUFFER_SIZE);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &c.MAX_TEXTURE_SIZE);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &c.MAX_CUBE_MAP_TEXTURE_SIZE);
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_VERTEX);
    glGetIntegerv(GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_TESS_CONTROL);
    glGetIntegerv(GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_TESS_EVAL);
    glGetIntegerv(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_GEOMETRY);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_FRAGMENT);
    glGetIntegerv(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS_COMPUTE);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &c.MAX_VERTEX_ATTRIBUTES);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &c.MAX_DRAW_BUFFERS);
    glGetIntegerv(GL_MAX_SAMPLES, &c.MAX_SAMPLES);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &c.TEXTURE_ARRAY_MAX_LAYERS);
    // The general unit count is the fragment stage's own limit, not the sum over all stages.
    c.MAX_TEXTURE_UNITS = c.MAX_TEXTURE_UNITS_FRAGMENT;
}

// The major version is ignored, so minor is compared as a 3.x number. A 3.1 context gets compute
// from its version alone, but geometry shaders only if an extension name is in the list.
void DetectCapabilities(RenderDeviceCapabilities& c, int, int minor, const std::vector<std::string>& extensions)
{
    auto listed = [&](const char* name) {
        return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
    };
    // ES 3.1 brings compute, image load/store, storage buffers and texture storage; ES 3.2 geometry and
    // tessellation. Older contexts take what their extensions offer.
    c.FRAMEBUFFER_OBJECT = true;
    c.TEXTURE_DEPTH = true;
    c.TEXTURE_ARRAY = true;
    c.TEXTURE_SWIZZLE = true;
    c.TEXTURE_SAMPLER = true;
    c.TEXTURE_STORAGE = minor >= 1 || listed("GL_EXT_texture_storage");
    c.TEXTURE_SHADER_STORE = minor >= 1;
    c.BUFFER_SHADER_STORE = minor >= 1;
    c.INSTANCING_DRAW = true;
    // Either spelling of the extension is enough: minor 1 with only GL_OES_geometry_shader listed
    // gives true.
    c.SHADER_GEOMETRY = minor >= 2 || listed("GL_EXT_geometry_shader") || listed("GL_OES_geometry_shader");
    c.SHADER_TESSELLATION =
        minor >= 2 || listed("GL_EXT_tessellation_shader") || listed("GL_OES_tessellation_shader");
    c.SHADER_COMPUTE = minor >= 1;
    c.DEBUG_MARKER = listed("GL_EXT_debug_marker");
    c.DEBUG_LABEL = listed("GL_EXT_debug_label");
    c.DEBUG_OUTPUT = listed("GL_KHR_debug");
}

} // namespace v::es3
