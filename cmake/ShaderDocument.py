#!/usr/bin/env python3
"""Builds a compressed shader document from a manifest.

The manifest is a shader document whose "source" elements may name a GLSL file with a "file"
attribute instead of holding text: profile "SPV" gets the file compiled to SPIR-V by
glslangValidator (Base64 in the document), every other profile gets the file's text.

Varyings in the SPIR-V lose their locations (see strip_varying_locations).
"""
import argparse
import base64
import os
import subprocess
import struct
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

STAGES = {"VERTEX": "vert", "TESS_CONTROL": "tesc", "TESS_EVAL": "tese",
          "GEOMETRY": "geom", "FRAGMENT": "frag", "COMPUTE": "comp"}


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;"))


def cdata(text):
    return "<![CDATA[" + text.replace("]]>", "]]]]><![CDATA[>") + "]]>"


def compile_spv(validator, stage, path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.spv")
        result = subprocess.run([validator, "-V", "-S", stage, "-o", out, path],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            sys.exit("glslangValidator failed on %s:\n%s" % (path, result.stdout))
        with open(out, "rb") as f:
            return f.read()


OP_VARIABLE = 59
OP_DECORATE = 71
DECORATION_LOCATION = 30
STORAGE_INPUT = 1
STORAGE_OUTPUT = 3


def strip_varying_locations(spv, shader_type):
    """Drops the Location decorations of the variables that pass values between stages.

    Translated to desktop GLSL 4.10 or later, a located varying only matches a located one, so a
    translated stage could not link with a hand-written text of the same program (which matches by
    name). Vertex inputs and fragment outputs keep their locations.
    """
    words = list(struct.unpack("<%dI" % (len(spv) // 4), spv))
    storage = {}
    pos = 5
    while pos < len(words):
        count, opcode = words[pos] >> 16, words[pos] & 0xFFFF
        if count == 0:
            sys.exit("malformed SPIR-V")
        if opcode == OP_VARIABLE:
            storage[words[pos + 2]] = words[pos + 3]
        pos += count
    varying = set()
    if shader_type != "VERTEX":
        varying.add(STORAGE_INPUT)
    if shader_type != "FRAGMENT":
        varying.add(STORAGE_OUTPUT)
    result = words[:5]
    pos = 5
    while pos < len(words):
        count, opcode = words[pos] >> 16, words[pos] & 0xFFFF
        instruction = words[pos:pos + count]
        pos += count
        if (opcode == OP_DECORATE and instruction[2] == DECORATION_LOCATION
                and storage.get(instruction[1]) in varying):
            continue
        result.extend(instruction)
    return struct.pack("<%dI" % len(result), *result)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--validator", required=True)
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    base = os.path.dirname(os.path.abspath(args.manifest))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<root>"]
    for shader in ET.parse(args.manifest).getroot().iter("shader"):
        shader_type = shader.get("type")
        if shader_type not in STAGES:
            sys.exit("%s: shader %r has no known type" % (args.manifest, shader.get("id")))
        lines.append("<shader id='%s' type='%s'>" % (escape(shader.get("id")), shader_type))
        for parameter in shader.iter("parameter"):
            lines.append("<parameter id='%s' type='%s' name='%s'/>" % (
                escape(parameter.get("id")), escape(parameter.get("type")), escape(parameter.get("name", ""))))
        for source in shader.iter("source"):
            profile = source.get("profile")
            name = source.get("file")
            if name is None:
                text = source.text or ""
            elif profile == "SPV":
                spv = compile_spv(args.validator, STAGES[shader_type], os.path.join(base, name))
                spv = strip_varying_locations(spv, shader_type)
                text = base64.encodebytes(spv).decode("ascii")
            else:
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    text = f.read()
            lines.append("<source profile='%s'>%s</source>" % (escape(profile), cdata(text)))
        lines.append("</shader>")
    lines.append("</root>")
    document = ("\n".join(lines) + "\n").encode("utf-8")
    with open(args.output, "wb") as f:
        f.write(zlib.compress(document, 9))


if __name__ == "__main__":
    main()
