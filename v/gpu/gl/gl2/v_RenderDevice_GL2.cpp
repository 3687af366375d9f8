/*
 * Fills in the device capabilities for a GL2 context: limits come from driver queries, feature
 * flags from the extension records the function loader leaves in gl::ext. The loader therefore has
 * to run, with the context current, before either step.
 */
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

namespace v::gl2 {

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
}

// The extension list is ignored in favour of the loader's records. A set mLoaded means the driver
// advertised the extension; entry points that failed to resolve are counted separately and do not
// clear it.
void DetectCapabilities(RenderDeviceCapabilities& c, int, int, const std::vector<std::string>&)
{
    using namespace gl::ext;
    c.FRAMEBUFFER_OBJECT = GL_EXT_framebuffer_object.mLoaded;
    // Depth textures are core since OpenGL 1.4, below the 2.1 this back end asks for.
    c.TEXTURE_DEPTH = true;
    c.TEXTURE_ARRAY = GL_EXT_texture_array.mLoaded;
    c.TEXTURE_SWIZZLE = GL_EXT_texture_swizzle.mLoaded;
    c.TEXTURE_SAMPLER = GL_ARB_sampler_objects.mLoaded;
    c.TEXTURE_STORAGE = GL_ARB_texture_storage.mLoaded;
    c.INSTANCING_DRAW = GL_ARB_draw_instanced.mLoaded;
    c.TIMER_QUERY = GL_EXT_timer_query.mLoaded;
    c.DEBUG_MARKER = GL_EXT_debug_marker.mLoaded;
    c.DEBUG_LABEL = GL_EXT_debug_label.mLoaded;
    c.DEBUG_OUTPUT = GL_KHR_debug.mLoaded;
}

} // namespace v::gl2
