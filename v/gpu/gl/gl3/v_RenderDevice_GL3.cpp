/*
 * Fills in the device capabilities for a desktop GL3 context, which may be anything from 3.2 to
 * 4.6. Limits are queried from the driver; feature flags are constants where 3.2 already
 * guarantees the feature, and otherwise come from the version or from the records the function
 * loader keeps in gl::ext. The loader has to run first, with the context current.
 */
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

namespace v::gl3 {

void PdrRenderDevice::QueryLimits()
{
    RenderDeviceCapabilities& c = mCapabilities;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, c.MAX_VIEWPORT_DIMS);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &c.MAX_RENDERBUFFER_SIZE);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &c.MAX_TEXTURE_SIZE);
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &c.MAX_CUBE_MAP_TEXTURE_SIZE);
    // This is the total over all shader stages, whereas the per-stage limits below bound what one
    // stage may sample.
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &c.MAX_TEXTURE_UNITS);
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
}

void DetectCapabilities(RenderDeviceCapabilities& c, int major, int minor, const std::vector<std::string>&)
{
    using namespace gl::ext;
    c.FRAMEBUFFER_OBJECT = true;
    c.TEXTURE_DEPTH = true;
    c.TEXTURE_ARRAY = true;
    // Swizzle is core from 3.3, geometry shaders from 3.2; the context is never older than 3.2.
    c.TEXTURE_SWIZZLE = major > 3 || minor > 2 || GL_ARB_texture_swizzle.mLoaded;
    c.TEXTURE_SAMPLER = GL_ARB_sampler_objects.mLoaded;
    c.TEXTURE_STORAGE = GL_ARB_texture_storage.mLoaded;
    c.TEXTURE_SHADER_STORE = GL_ARB_shader_image_load_store.mLoaded;
    // The buffer upload needs both the storage and the invalidation commands.
    c.BUFFER_STORAGE = GL_ARB_buffer_storage.mLoaded && GL_ARB_invalidate_subdata.mLoaded;
    c.BUFFER_SHADER_STORE = GL_ARB_shader_storage_buffer_object.mLoaded;
    c.INSTANCING_DRAW = true;
    // Both halves are needed: 3.2 passes on its minor version, while 4.0 has minor 0 and passes
    // only on its major.
    c.SHADER_GEOMETRY = minor > 1 || major > 3;
    // The extension decides here and not the version, so a 3.3 context whose driver lists
    // GL_ARB_tessellation_shader gets the flag too.
    c.SHADER_TESSELLATION = GL_ARB_tessellation_shader.mLoaded;
    c.SHADER_COMPUTE = GL_ARB_compute_shader.mLoaded;
    c.SHADER_SPIRV = GL_ARB_gl_spirv.mLoaded;
    c.TIMER_QUERY = GL_ARB_timer_query.mLoaded;
    c.DEBUG_MARKER = GL_EXT_debug_marker.mLoaded;
    c.DEBUG_LABEL = GL_EXT_debug_label.mLoaded;
    c.DEBUG_OUTPUT = GL_KHR_debug.mLoaded;
}

} // namespace v::gl3
