#!/usr/bin/env python3
"""Builds the stock projects from their sources.

The manifest (JSON) lists the groups of the stock list in order. Every project names its shader
source by a slug of its title inside the group's folder; the script wraps the source into a project
file of the form earlier program versions wrote (a line break after every element), packs each file
with zlib into one blob and writes a header that indexes the blob and holds the whole stock list.

The sources are written for the "GL3" back end. The stock shader tool (one run for every project)
translates each stage for the other back ends and checks that every text compiles; a source with a
"<slug>.gl2.frag" beside it takes that text, written by hand, where translation cannot serve.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import zlib

VERTEX_GL3 = """#version 150

in vec4 a_position;
in vec3 a_normal;
in vec2 a_texcoord;

uniform mat4 mvp;

out vec4 v_position;
out vec3 v_normal;
out vec2 v_texcoord;

void main()
{
    v_position = mvp * a_position;
    v_normal = a_normal;
    v_texcoord = a_texcoord;
    gl_Position = v_position;
}
"""

# What every fragment source of a project gets in front of its own text. The GL2 text, written by hand
# only, also serves the ES2 back end, which needs a default precision.
HEADER_GL3 = """#version 150

in vec4 v_position;
in vec3 v_normal;
in vec2 v_texcoord;

out vec4 fragColor;

"""

HEADER_GL2 = """#ifdef GL_ES
precision highp float;
#endif

varying vec4 v_position;
varying vec3 v_normal;
varying vec2 v_texcoord;

"""

# The program's own uniforms and the centred, aspect-corrected position most projects start from.
UNIFORMS = """uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;

vec2 centered()
{
    float aspect = resolution.y > 0.0 ? resolution.x / resolution.y : 1.0;
    return (2.0 * v_texcoord - 1.0) * vec2(aspect, 1.0);
}

"""

# The sharing service's uniform conventions: the image is made by mainImage from pixel coordinates.
SERVICE_GL3 = """uniform vec2 iResolution;
uniform float iTime;
uniform float iTimeDelta;
uniform int iFrame;
uniform vec4 iMouse;
uniform vec4 iDate;

void mainImage(out vec4 fragColor, in vec2 fragCoord);

void main()
{
    mainImage(fragColor, v_texcoord * iResolution);
}

"""

# Fragment sources of the copy pass that shows a compute pass's image.
SHOW_IMAGE_GL3 = HEADER_GL3 + """uniform sampler2D prevPass;

void main()
{
    fragColor = texture(prevPass, v_texcoord);
}
"""

# Document parameters by convention, as (kind, display name, variable name, keys of the kind): the
# program's own names, or the sharing service's (its mouse in pixels).
DOCUMENT_PARAMS = {
    "program": [("CLOCK", "Clock", "time", {}),
                ("FRAME_RESOLUTION", "Frame Resolution", "resolution", {"renderPassIndex": -1}),
                ("INPUT_MOUSE_SIMPLE", "Mouse", "mouse", {})],
    "service": [("CLOCK", "Time", "iTime", {}), ("FRAME_DELTA", "Time Delta", "iTimeDelta", {}),
                ("FRAME_NUMBER", "Frame Number", "iFrame", {}),
                ("FRAME_RESOLUTION", "Resolution", "iResolution", {"renderPassIndex": -1}),
                ("INPUT_MOUSE_SIMPLE", "Mouse", "iMouse", {"variant": 1, "normalize": False}),
                ("DATE", "Date", "iDate", {})],
}

# Kinds that carry a texture, with whether their texels are read one by one (state tables).
TEXTURE_KINDS = {"INPUT_MIDI_CHANNEL": True, "INPUT_GAMEPAD_RAW": True, "AUDIO_SPECTRUM_FULL": True,
                 "FRAME_PREV_PASS": False, "FRAME_PREV_FRAME": False}


def slug(title):
    return re.sub(r"[^a-z0-9]+", "_", title.lower()).strip("_")


def cdata(text):
    return "<![CDATA[" + text.replace("]]>", "]]]]><![CDATA[>") + "]]>"


def element(tag, value):
    if isinstance(value, bool):
        return "<%s>%d</%s>" % (tag, 1 if value else 0, tag)
    if isinstance(value, (list, tuple)):
        return "<%s>%s</%s>" % (tag, "".join(element(c, v) for c, v in zip("xyzw", value)), tag)
    if isinstance(value, str):
        return "<%s>%s</%s>" % (tag, cdata(value), tag)
    return "<%s>%s</%s>" % (tag, value, tag)


def param(kind, display, variable, keys=None, image=False):
    """A parameter element; a texture kind is bound as a sampler, or as a write-only image."""
    lines = ["<param type='%s'>" % kind, element("displayName", display), element("variableName", variable),
             element("uiExpanded", False)]
    for key, value in (keys or {}).items():
        lines.append(element(key, value))
    if kind in TEXTURE_KINDS:
        texel_filter = "NEAREST" if TEXTURE_KINDS[kind] else "LINEAR"
        lines += [element("variant", 1 if image else 0),
                  "<samplerState>", element("minFilter", texel_filter), element("magFilter", texel_filter),
                  element("wrapS", "CLAMP"), element("wrapT", "CLAMP"), "</samplerState>",
                  "<imageParams>", element("accessMode", "WRITE_ONLY" if image else "READ_ONLY"), "</imageParams>"]
    lines.append("</param>")
    return lines


def params(entries):
    lines = ["<params>", element("uiExpanded", True)]
    for entry in entries:
        lines += entry
    lines.append("</params>")
    return lines


RENDER_PROFILES = ("GL2", "GL3", "ES3")


class Shaders:
    """Every stage's texts for every profile, made by one run of the stock shader tool.

    Projects are written twice: the first writing only collects the stage sources (and gets them back
    unchanged), the second gets the texts of every profile."""

    def __init__(self):
        self.jobs = []
        self.index = {}
        self.results = None

    def texts(self, name, kind, sources, profiles):
        key = json.dumps([kind, sources, profiles], sort_keys=True)
        if self.results is None:
            if key not in self.index:
                self.index[key] = len(self.jobs)
                self.jobs.append({"name": name, "stage": kind, "sources": sources, "profiles": list(profiles)})
            return dict(sources)
        return self.results[self.index[key]]

    def translate(self, tool):
        with tempfile.TemporaryDirectory() as tmp:
            jobs = os.path.join(tmp, "jobs.json")
            texts = os.path.join(tmp, "texts.json")
            with open(jobs, "w", encoding="utf-8") as f:
                json.dump({"shaders": self.jobs}, f)
            result = subprocess.run([tool, jobs, texts], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if result.returncode != 0:
                sys.exit(result.stdout)
            with open(texts, encoding="utf-8") as f:
                self.results = json.load(f)["shaders"]


def stage(kind, sources, stage_params=()):
    lines = ["<stage type='%s'>" % kind, "<properties>", element("enabled", True), element("hidden", False),
             element("locked", False), element("fileWatch", False), element("fileWatchPath", ""),
             element("uiExpanded", True), "</properties>"]
    lines += params(stage_params)
    lines.append("<shader>")
    for profile in sorted(sources):
        lines.append("<source profile='%s'>%s</source>" % (profile, cdata(sources[profile])))
    lines += ["</shader>", "</stage>"]
    return lines


def render_pass(shaders, name, label, fragments, fragment_params=()):
    """A pass drawing the quad; fragments holds the fragment stage's GL3 text and any written by hand."""
    vertex = shaders.texts("vertex", "VERTEX", {"GL3": VERTEX_GL3}, RENDER_PROFILES)
    fragment = shaders.texts("%s: %s" % (name, label), "FRAGMENT", fragments, RENDER_PROFILES)
    lines = ["<pass type='RENDER'>", "<properties>", element("label", label), element("enabled", True),
             element("selectedShaderStageIndex", 4), element("primitiveIndex", 0),
             element("primitiveType", "TRIANGLES"), element("instanceCount", 1), element("uiExpanded", True),
             "</properties>"]
    lines += params([])
    lines.append("<stages>")
    lines += stage("VERTEX", vertex, [param("TRANSFORM_MVP", "Model View Projection Matrix", "mvp")])
    lines += stage("FRAGMENT", fragment, fragment_params)
    lines += ["</stages>", "</pass>"]
    return lines


def compute_pass(shaders, name, label, source, groups, threads):
    """A pass whose compute stage writes into the colour image of the render pass before it."""
    # The GL2 and ES2 back ends run no compute work: their editor shows the text, and the back end says
    # that it cannot run it.
    compute = shaders.texts("%s: %s" % (name, label), "COMPUTE", {"GL3": source, "GL2": source}, RENDER_PROFILES)
    lines = ["<pass type='COMPUTE'>", "<properties>", element("label", label), element("enabled", True),
             element("selectedShaderStageIndex", 5), element("groups", groups), element("threads", threads),
             "</properties>"]
    lines += params([])
    lines.append("<stages>")
    lines += stage("COMPUTE", compute,
                   [param("FRAME_PREV_PASS", "Previous Pass", "prevPass", {"renderPassIndex": -1, "attachment": 1},
                          image=True)])
    lines += ["</stages>", "</pass>"]
    return lines


def project_text(shaders, project, base, group, key):
    """The XML text of one project file."""
    folder = os.path.join(base, group["folder"])
    name = slug(project["title"])
    convention = project.get("convention", "program")
    document_params = [param(*entry) for entry in DOCUMENT_PARAMS[convention]]
    fragment_params = [param(p["type"], p["display"], p["variable"], p.get("keys")) for p in project.get("params", [])]
    size = project.get("size", [640, 360])

    passes = []
    if project.get("compute"):
        with open(os.path.join(folder, name + ".comp"), encoding="utf-8") as f:
            compute = f.read()
        threads = [8, 8, 1]
        groups = [(size[0] + 7) // 8, (size[1] + 7) // 8, 1]
        passes += render_pass(shaders, key, "Canvas", {"GL3": HEADER_GL3 + "void main() { fragColor = vec4(0.0); }\n"})
        passes += compute_pass(shaders, key, "Compute", compute, groups, threads)
        passes += render_pass(shaders, key, "Show", {"GL3": SHOW_IMAGE_GL3},
                              [param("FRAME_PREV_PASS", "Previous Pass", "prevPass",
                                     {"renderPassIndex": -1, "attachment": 1})])
    else:
        headers = {"GL3": HEADER_GL3 + (SERVICE_GL3 if convention == "service" else UNIFORMS),
                   "GL2": HEADER_GL2 + UNIFORMS}
        fragments = {}
        for profile, suffix in (("GL3", ".frag"), ("GL2", ".gl2.frag")):
            path = os.path.join(folder, name + suffix)
            if os.path.exists(path):
                if profile == "GL2" and convention == "service":
                    sys.exit("stock project '%s': a GL2 text by hand takes the program's uniforms" % project["title"])
                with open(path, encoding="utf-8") as f:
                    fragments[profile] = headers[profile] + f.read()
        if "GL3" not in fragments:
            sys.exit("stock project '%s' has no source %s" % (project["title"], os.path.join(folder, name + ".frag")))
        passes += render_pass(shaders, key, "Image", fragments, fragment_params)

    properties = ["<properties>", element("creator", "org.zentrope.Zentrope"), element("creatorVersion", "0.9.0.0"),
                  element("versionMajor", 1), element("versionMinor", 0), element("versionPatch", 0),
                  element("author", project.get("author", group["name"])), element("comment", project["comment"]),
                  element("enabled", True), element("size", size), element("format", "RGBA8"),
                  element("clearColor", [0.0, 0.0, 0.0, 1.0]), element("selectedRenderPassIndex", 0),
                  element("uiExpandedProperties", True), "</properties>"]
    lines = ["<?xml version='1.0' encoding='UTF-8'?>"]
    back_end = project.get("backEnd")
    lines.append("<ztxml v='%d'%s>" % (project.get("version", 18), " a='%s'" % back_end if back_end else ""))
    lines += ["<document>"] + properties + params(document_params) + ["<passes>"] + passes
    lines += ["</passes>", "</document>", "</ztxml>", ""]
    return "\n".join(lines)


def c_string(text):
    # Octal escapes always take three digits, so a following digit cannot join them.
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else "\\%03o" % b
                         for b in text.encode("utf-8")) + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--blob", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--translator", required=True, help="the stock shader tool")
    args = parser.parse_args()
    base = os.path.dirname(os.path.abspath(args.manifest))
    with open(args.manifest, encoding="utf-8") as f:
        manifest = json.load(f)

    entries = []
    projects = []
    for group in manifest["groups"]:
        for link in group.get("links", []):
            entries.append((link["title"], link["url"], group["name"]))
        if "separator" in group:
            entries.append((group["separator"], "separator", group["name"]))
        for number, project in enumerate(group["projects"], start=1):
            if group.get("numbered"):
                key = "%s - %03d - %s.ztproj" % (group["prefix"], number, project["title"])
            else:
                key = "%s - %s.ztproj" % (group["prefix"], project["title"])
            if any(key == known for known, _, _ in projects):
                sys.exit("duplicate stock key '%s'" % key)
            projects.append((key, project, group))
            entries.append((project["title"], key, group["name"]))

    shaders = Shaders()
    for key, project, group in projects:
        project_text(shaders, project, base, group, key)
    shaders.translate(args.translator)
    blobs = []
    blob = bytearray()
    for key, project, group in projects:
        packed = zlib.compress(project_text(shaders, project, base, group, key).encode("utf-8"))
        blobs.append((key, len(blob), len(packed)))
        blob += packed

    with open(args.blob, "wb") as f:
        f.write(bytes(blob))
    out = ["// Generated from the stock manifest; do not edit.", "#pragma once", "#include <cstdint>", "",
           "struct ZTStockListRow {", "    const char* title;", "    const char* file;", "    const char* group;",
           "};", "struct ZTStockBlobRow {", "    const char* key;", "    uint32_t offset;", "    uint32_t size;",
           "};", "", "inline constexpr ZTStockListRow kStockListRows[] = {"]
    out += ["    {%s, %s, %s}," % (c_string(t), c_string(f), c_string(g)) for t, f, g in entries]
    out += ["};", "inline constexpr ZTStockBlobRow kStockBlobRows[] = {"]
    out += ["    {%s, %du, %du}," % (c_string(k), o, s) for k, o, s in blobs]
    out += ["};", ""]
    with open(args.header, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
