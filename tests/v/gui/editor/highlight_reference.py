"""Reference GLSL highlighter on Python's re engine, byte patterns (ASCII word characters).

Reads the lines of the file named by the first argument and writes each highlighted line, one per line.
"""
import re
import sys

ESC = b"\x1b"
SUB = b"\x1a"
RESET = ESC + b"c" + ESC


def markup(colour):
    return ESC + b"c" + colour + ESC


NUMBERS = re.compile(rb"\b([0-9]*\.[0-9]+|[0-9]+)\b")
COMMENTS = re.compile(rb"(\#|//)(.*)$")
PUNCTUATION = re.compile(rb"(;|,)")
KEYWORDS = re.compile(rb"\b(attribute|const|uniform|varying|continue|do|for|while|switch|case|break|default|if|else"
                      rb"|true|false|discard|return|lowp|mediump|highp|precision|in|out|layout|struct)\b")
TYPES = re.compile(rb"\b(void|int|float|bool|vec[234]|[ib]vec[234]|mat[234]|mat[234]x[234]|sampler[123]D"
                   rb"|sampler[12]DShadow|samplerCube|image[123]D)\b")
BUILT_INS = re.compile(
    rb"\b(sin|cos|tan|main|atan|atan2|abs|mod|fract|step|saturate|mix|dot|cross|radians|degrees|asin|acos|pow"
    rb"|exp|log|log2|exp2|sqrt|inversesqrt|sign|floor|ceil|min|max|clamp|smoothstep|length|distance|normalize"
    rb"|reflect|refract|any|all|not|dFdx|dFdy|fwidth|texture|texture[123]D|texelFetch|imageLoad|imageStore"
    rb"|gl_Position|gl_PointSize|gl_ClipVertex|gl_FragColor|gl_FragCoord|gl_FragData|gl_FragDepth|gl_VertexID"
    rb"|gl_InstanceID|gl_DrawID|gl_BaseVertex|gl_BaseInstance|gl_InvocationID|gl_GlobalInvocationID"
    rb"|gl_TessLevelInner|gl_TessLevelOuter|gl_TessCoord|push_constant|binding|location|readonly|writeonly"
    rb"|coherent|volatile|restrict|local_size_x|local_size_y|local_size_z|EmitVertex|EndPrimitive)\b")


def colour(text, expression, colour_text, group):
    # Searches on after each inserted replacement, in the rewritten text.
    position = 0
    while True:
        match = expression.search(text, position)
        if not match:
            return text
        replacement = markup(colour_text) + match.group(group) + RESET
        text = text[:match.start()] + replacement + text[match.end():]
        position = match.start() + len(replacement)


def highlight(line):
    spans = []
    position = 0
    while position < len(line):
        match = COMMENTS.search(line, position)
        if not match:
            break
        spans.append(match.group(0))
        line = line[:match.start()] + SUB + line[match.end():]
        position = match.start()
    line = colour(line, NUMBERS, b"AE81FFFF", 0)
    line = colour(line, KEYWORDS, b"ffff00ff", 1)
    line = colour(line, TYPES, b"ee61c9ff", 1)
    line = colour(line, PUNCTUATION, b"ffff00ff", 1)
    line = colour(line, BUILT_INS, b"66D9EFFF", 0)
    position = 0
    for span in spans:
        position = line.find(SUB, position)
        if position < 0:
            break
        line = line[:position] + markup(b"78c76aff") + span + RESET + line[position + 1:]
    return line


with open(sys.argv[1], "rb") as source:
    lines = source.read().split(b"\n")
sys.stdout.buffer.write(b"\n".join(highlight(line) for line in lines))
