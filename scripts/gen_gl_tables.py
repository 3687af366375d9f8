#!/usr/bin/env python3
"""Generates the GL entry-point tables of the four render back ends from the Khronos registry.

Writes, below v/:
  v_renderer_gl/v_GLTypes.h          GL scalar types, one function-pointer type per command, enum values
  v_renderer_<api>/v_GLCommands.inc  the back end's command list and extension list as X-macros

Usage: scripts/gen_gl_tables.py [path/to/gl.xml]   (default: /usr/share/khronos-api/gl.xml)
The output is committed; run this again only when the lists below change.
"""

import os
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DEFAULT_XML = "/usr/share/khronos-api/gl.xml"

# The imaging subset is not loaded; its two blend commands are (they became plain core).
IMAGING_KEPT = {"glBlendColor", "glBlendEquation"}

KHR_DEBUG_ES = ["glDebugMessageCallbackKHR", "glDebugMessageControlKHR", "glDebugMessageInsertKHR",
                "glGetDebugMessageLogKHR", "glGetObjectLabelKHR", "glGetObjectPtrLabelKHR", "glGetPointervKHR",
                "glObjectLabelKHR", "glObjectPtrLabelKHR", "glPopDebugGroupKHR", "glPushDebugGroupKHR"]
KHR_DEBUG_GL = ["glDebugMessageCallback", "glDebugMessageControl", "glDebugMessageInsert", "glGetDebugMessageLog",
                "glGetObjectLabel", "glGetObjectPtrLabel", "glGetPointerv", "glObjectLabel", "glObjectPtrLabel",
                "glPopDebugGroup", "glPushDebugGroup"]
TEX_STORAGE_EXT = ["glTexStorage1DEXT", "glTexStorage2DEXT", "glTexStorage3DEXT", "glTextureStorage1DEXT",
                   "glTextureStorage2DEXT", "glTextureStorage3DEXT"]
DEBUG_MARKER = ["glInsertEventMarkerEXT", "glPopGroupMarkerEXT", "glPushGroupMarkerEXT"]
DEBUG_LABEL = ["glGetObjectLabelEXT", "glLabelObjectEXT"]
VERTEX_ATTRIB_BINDING = ["glBindVertexBuffer", "glVertexAttribBinding", "glVertexAttribFormat",
                         "glVertexAttribIFormat", "glVertexAttribLFormat", "glVertexBindingDivisor"]
DRAW_BUFFERS_BLEND = ["glBlendEquationiARB", "glBlendEquationSeparateiARB", "glBlendFunciARB",
                      "glBlendFuncSeparateiARB"]
SAMPLER_OBJECTS = ["glBindSampler", "glDeleteSamplers", "glGenSamplers", "glGetSamplerParameterIiv",
                   "glGetSamplerParameterIuiv", "glGetSamplerParameterfv", "glGetSamplerParameteriv", "glIsSampler",
                   "glSamplerParameterIiv", "glSamplerParameterIuiv", "glSamplerParameterf", "glSamplerParameterfv",
                   "glSamplerParameteri", "glSamplerParameteriv"]
TEX_STORAGE_ARB = ["glTexStorage1D", "glTexStorage2D", "glTexStorage3D"]

# Per back end: the extensions looked for, in table order, each with the entry points its group resolves.
EXTENSIONS = {
    "es2": [
        ("GL_OES_depth_texture", []),
        ("GL_OES_depth24", []),
        ("GL_OES_depth32", []),
        ("GL_OES_packed_depth_stencil", []),
        ("GL_OES_element_index_uint", []),
        ("GL_OES_texture_half_float", []),
        ("GL_EXT_draw_instanced", ["glDrawArraysInstancedEXT", "glDrawElementsInstancedEXT"]),
        ("GL_EXT_shadow_samplers", []),
        ("GL_EXT_discard_framebuffer", ["glDiscardFramebufferEXT"]),
        ("GL_EXT_blend_minmax", []),
        ("GL_EXT_texture_rg", []),
        ("GL_EXT_texture_format_BGRA8888", []),
        ("GL_EXT_texture_storage", TEX_STORAGE_EXT),
        ("GL_EXT_color_buffer_half_float", []),
        ("GL_EXT_debug_marker", DEBUG_MARKER),
        ("GL_EXT_debug_label", DEBUG_LABEL),
        ("GL_APPLE_framebuffer_multisample", ["glRenderbufferStorageMultisampleAPPLE",
                                              "glResolveMultisampleFramebufferAPPLE"]),
        ("GL_APPLE_texture_format_BGRA8888", []),
        ("GL_KHR_debug", KHR_DEBUG_ES),
    ],
    "es3": [
        ("GL_EXT_texture_format_BGRA8888", []),
        ("GL_EXT_texture_storage", TEX_STORAGE_EXT),
        ("GL_EXT_debug_marker", DEBUG_MARKER),
        ("GL_EXT_debug_label", DEBUG_LABEL),
        ("GL_NV_polygon_mode", ["glPolygonModeNV"]),
        ("GL_NV_fill_rectangle", []),
        ("GL_EXT_geometry_shader", ["glFramebufferTextureEXT"]),
        ("GL_OES_geometry_shader", ["glFramebufferTextureOES"]),
        ("GL_EXT_tessellation_shader", ["glPatchParameteriEXT"]),
        ("GL_OES_tessellation_shader", ["glPatchParameteriOES"]),
        ("GL_EXT_shader_io_blocks", []),
        ("GL_OES_shader_io_blocks", []),
        ("GL_KHR_debug", KHR_DEBUG_ES),
    ],
    "gl2": [
        ("GL_ARB_vertex_attrib_binding", VERTEX_ATTRIB_BINDING),
        ("GL_KHR_debug", [n for n in KHR_DEBUG_GL if n != "glGetPointerv"]),
        ("GL_ARB_texture_storage", TEX_STORAGE_ARB),
        ("GL_ARB_draw_buffers_blend", DRAW_BUFFERS_BLEND),
        ("GL_EXT_texture_swizzle", []),
        ("GL_EXT_timer_query", ["glGetQueryObjecti64vEXT", "glGetQueryObjectui64vEXT"]),
        ("GL_ARB_sampler_objects", SAMPLER_OBJECTS),
        ("GL_ARB_sync", ["glClientWaitSync", "glDeleteSync", "glFenceSync", "glGetInteger64v", "glGetSynciv",
                         "glIsSync", "glWaitSync"]),
        ("GL_ARB_texture_rectangle", []),
        ("GL_ARB_draw_instanced", ["glDrawArraysInstancedARB", "glDrawElementsInstancedARB"]),
        ("GL_EXT_texture_array", ["glFramebufferTextureLayerEXT"]),
        ("GL_EXT_framebuffer_object", ["glBindFramebufferEXT", "glBindRenderbufferEXT",
                                       "glCheckFramebufferStatusEXT", "glDeleteFramebuffersEXT",
                                       "glDeleteRenderbuffersEXT", "glFramebufferRenderbufferEXT",
                                       "glFramebufferTexture1DEXT", "glFramebufferTexture2DEXT",
                                       "glFramebufferTexture3DEXT", "glGenFramebuffersEXT", "glGenRenderbuffersEXT",
                                       "glGenerateMipmapEXT", "glGetFramebufferAttachmentParameterivEXT",
                                       "glGetRenderbufferParameterivEXT", "glIsFramebufferEXT",
                                       "glIsRenderbufferEXT", "glRenderbufferStorageEXT"]),
        ("GL_EXT_framebuffer_blit", ["glBlitFramebufferEXT"]),
        ("GL_EXT_framebuffer_multisample", ["glRenderbufferStorageMultisampleEXT"]),
        ("GL_EXT_draw_buffers2", ["glColorMaskIndexedEXT", "glDisableIndexedEXT", "glEnableIndexedEXT",
                                  "glGetBooleanIndexedvEXT", "glGetIntegerIndexedvEXT", "glIsEnabledIndexedEXT"]),
        ("GL_EXT_packed_depth_stencil", []),
        ("GL_ARB_texture_float", []),
        ("GL_ARB_texture_rg", []),
        ("GL_ARB_half_float_pixel", []),
        ("GL_EXT_debug_marker", DEBUG_MARKER),
        ("GL_EXT_debug_label", DEBUG_LABEL),
        ("GL_EXT_texture_compression_s3tc", []),
        ("GL_EXT_texture_sRGB", []),
        ("GL_EXT_texture_filter_anisotropic", []),
    ],
    "gl3": [
        ("GL_ARB_gl_spirv", ["glSpecializeShaderARB"]),
        ("GL_ARB_buffer_storage", ["glBufferStorage"]),
        ("GL_ARB_compute_shader", ["glDispatchCompute", "glDispatchComputeIndirect"]),
        ("GL_ARB_shader_storage_buffer_object", ["glShaderStorageBlockBinding"]),
        ("GL_ARB_vertex_attrib_binding", VERTEX_ATTRIB_BINDING),
        ("GL_ARB_invalidate_subdata", ["glInvalidateBufferData", "glInvalidateBufferSubData",
                                       "glInvalidateFramebuffer", "glInvalidateSubFramebuffer",
                                       "glInvalidateTexImage", "glInvalidateTexSubImage"]),
        ("GL_KHR_debug", KHR_DEBUG_GL),
        ("GL_ARB_shader_image_load_store", ["glBindImageTexture", "glMemoryBarrier"]),
        ("GL_ARB_shader_atomic_counters", ["glGetActiveAtomicCounterBufferiv"]),
        ("GL_ARB_texture_storage", TEX_STORAGE_ARB),
        ("GL_ARB_tessellation_shader", ["glPatchParameterfv", "glPatchParameteri"]),
        ("GL_ARB_draw_buffers_blend", DRAW_BUFFERS_BLEND),
        ("GL_ARB_timer_query", ["glGetQueryObjecti64v", "glGetQueryObjectui64v", "glQueryCounter"]),
        ("GL_ARB_texture_swizzle", []),
        ("GL_ARB_sampler_objects", SAMPLER_OBJECTS),
        ("GL_NV_fill_rectangle", []),
        ("GL_EXT_debug_marker", DEBUG_MARKER),
        ("GL_EXT_debug_label", DEBUG_LABEL),
        ("GL_EXT_texture_compression_s3tc", []),
        ("GL_EXT_texture_sRGB", []),
        ("GL_EXT_texture_filter_anisotropic", []),
    ],
}

# Counts the lists must come to; a registry that disagrees stops the generator.
EXPECTED = {
    "es2": (142, 19, 7, 27),
    "es3": (314, 13, 9, 27),
    "gl2": (551, 24, 15, 79),
    "gl3": (316, 21, 16, 62),
}

SCALAR_TYPES = [
    ("GLenum", "unsigned int"), ("GLboolean", "unsigned char"), ("GLbitfield", "unsigned int"),
    ("GLvoid", "void"), ("GLbyte", "std::int8_t"), ("GLubyte", "std::uint8_t"), ("GLshort", "std::int16_t"),
    ("GLushort", "std::uint16_t"), ("GLint", "int"), ("GLuint", "unsigned int"), ("GLclampx", "std::int32_t"),
    ("GLsizei", "int"), ("GLfloat", "float"), ("GLclampf", "float"), ("GLdouble", "double"),
    ("GLclampd", "double"), ("GLchar", "char"), ("GLhalf", "std::uint16_t"), ("GLfixed", "std::int32_t"),
    ("GLintptr", "std::intptr_t"), ("GLsizeiptr", "std::intptr_t"), ("GLint64", "std::int64_t"),
    ("GLuint64", "std::uint64_t"), ("GLint64EXT", "std::int64_t"), ("GLuint64EXT", "std::uint64_t"),
    ("GLsync", "struct __GLsync*"), ("GLeglImageOES", "void*"),
]
CALLBACK_TYPES = [
    "using GLDEBUGPROC = void (*)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, "
    "const GLchar* message, const void* userParam);",
    "using GLDEBUGPROCKHR = GLDEBUGPROC;",
]


def feature_commands(reg, api, max_version, profile=None):
    """Commands required by the features of `api` up to `max_version`, less those the profile removes."""
    required, removed = [], set()
    for feature in reg.findall("feature"):
        if feature.get("api") != api or float(feature.get("number")) > max_version:
            continue
        for block in feature:
            block_profile = block.get("profile")
            if block_profile and profile and block_profile != profile:
                continue
            names = [c.get("name") for c in block.findall("command")]
            if block.tag == "require":
                required += [n for n in names if n not in required]
            elif block.tag == "remove" and profile:
                removed.update(names)
    return [n for n in required if n not in removed]


def extension_commands(reg, name):
    for ext in reg.find("extensions").findall("extension"):
        if ext.get("name") == name:
            return {c.get("name") for block in ext.findall("require") for c in block.findall("command")}
    raise SystemExit(f"extension {name} not in the registry")


def command_prototypes(reg):
    protos = {}
    for cmd in reg.find("commands").findall("command"):
        proto = cmd.find("proto")
        name = proto.find("name").text
        ret = "".join(t for t in proto.itertext() if t != name).strip()
        params = []
        for p in cmd.findall("param"):
            pname = p.find("name").text
            params.append(" ".join("".join(t for t in p.itertext() if t != pname).split()))
        protos[name] = (ret, params)
    return protos


def enum_values(reg, wanted):
    values = {}
    for group in reg.findall("enums"):
        for e in group.findall("enum"):
            name = e.get("name")
            if name not in wanted or name in values or e.get("api") not in (None, "gl", "gles2"):
                continue
            values[name] = (e.get("value"), e.get("type"))
    return values


def required_enums(reg, ext_names):
    wanted = set()
    for feature in reg.findall("feature"):
        if feature.get("api") in ("gl", "gles2"):
            for block in feature.findall("require"):
                wanted.update(e.get("name") for e in block.findall("enum"))
    for ext in reg.find("extensions").findall("extension"):
        if ext.get("name") in ext_names:
            for block in ext.findall("require"):
                wanted.update(e.get("name") for e in block.findall("enum"))
    return wanted


def main():
    reg = ET.parse(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_XML).getroot()
    imaging = extension_commands(reg, "GL_ARB_imaging") - IMAGING_KEPT
    lists = {
        "es2": feature_commands(reg, "gles2", 2.0),
        "es3": feature_commands(reg, "gles2", 3.1),
        "gl2": [n for n in feature_commands(reg, "gl", 2.1) if n not in imaging],
        "gl3": feature_commands(reg, "gl", 3.2, "core"),
    }
    protos = command_prototypes(reg)
    used = set()
    for api, commands in lists.items():
        exts = EXTENSIONS[api]
        entries = [n for _, group in exts for n in group]
        got = (len(commands), len(exts), sum(1 for _, g in exts if g), len(entries))
        if got != EXPECTED[api]:
            raise SystemExit(f"{api}: lists come to {got}, expected {EXPECTED[api]}")
        if set(commands) & set(entries) or len(set(entries)) != len(entries):
            raise SystemExit(f"{api}: an entry point is listed twice")
        for n in commands + entries:
            if n not in protos:
                raise SystemExit(f"{api}: {n} is not in the registry")
        used.update(commands + entries)
        write_list(api, commands, exts)
    all_exts = {name for exts in EXTENSIONS.values() for name, _ in exts}
    write_types(protos, sorted(used), enum_values(reg, required_enums(reg, all_exts)))


def write(path, text):
    with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
        f.write(text)


HEADER = "// Generated by scripts/gen_gl_tables.py from the Khronos registry (gl.xml); do not edit.\n"


def write_list(api, commands, exts):
    out = [HEADER.rstrip("\n"),
           "// V_GL_COMMAND(name): one command of the command list.",
           "// V_GL_EXTENSION(name): a listed extension without entry points.",
           "// V_GL_EXTENSION_GROUP(name, entries): a listed extension whose group resolves",
           "//     entries, a run of V_GL_ENTRY(name).",
           "// Every macro that is not defined by the includer expands to nothing.", ""]
    for macro, params in (("V_GL_COMMAND", "(n)"), ("V_GL_EXTENSION", "(n)"),
                          ("V_GL_EXTENSION_GROUP", "(n, entries)"), ("V_GL_ENTRY", "(n)")):
        out += [f"#ifndef {macro}", f"#define {macro}{params}", f"#define V_GL_UNDEF_{macro}", "#endif"]
    out.append("")
    out += [f"V_GL_COMMAND({n})" for n in commands]
    out.append("")
    for name, group in exts:
        if group:
            entries = " ".join(f"V_GL_ENTRY({n})" for n in group)
            out.append(f"V_GL_EXTENSION_GROUP({name}, {entries})")
        else:
            out.append(f"V_GL_EXTENSION({name})")
    out.append("")
    for macro in ("V_GL_COMMAND", "V_GL_EXTENSION", "V_GL_EXTENSION_GROUP", "V_GL_ENTRY"):
        out += [f"#ifdef V_GL_UNDEF_{macro}", f"#undef {macro}", f"#undef V_GL_UNDEF_{macro}", "#endif"]
    write(f"v/v_renderer_{api}/v_GLCommands.inc", "\n".join(out) + "\n")


def write_types(protos, commands, enums):
    out = ["#pragma once", HEADER.rstrip("\n"), "", "#include <cstddef>", "#include <cstdint>", "",
           "namespace v::glc {", ""]
    out += [f"using {n} = {t};" for n, t in SCALAR_TYPES]
    out += CALLBACK_TYPES
    out += ["", "// One function-pointer type per command of any back end."]
    for n in commands:
        ret, params = protos[n]
        out.append(f"using PFN_{n} = {ret} (*)({', '.join(params) if params else 'void'});")
    out += ["", "// Enum values of every GL and GL ES version and of the listed extensions."]
    for n in sorted(enums):
        value, kind = enums[n]
        ctype = "unsigned long long" if kind == "ull" else ("int" if value.startswith("-") else "unsigned int")
        out.append(f"inline constexpr {ctype} {n} = {value};")
    out += ["", "} // namespace v::glc", ""]
    write("v/v_renderer_gl/v_GLTypes.h", "\n".join(out))


if __name__ == "__main__":
    main()
