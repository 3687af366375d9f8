#!/usr/bin/env python3
"""Every text the window shows has its Japanese form in the interface-text table
(src/app/ZTLocalization.cpp). Exit status 1 names each text that lacks one, with its file and line:

- a message (ZTMessage) whose English text is no row of the table;
- an English literal handed to a box, the message area, a status row, a title or a label of the
  application's views, unless it goes through ZTLocalize, ZTMessage or ZTLocalizeText or is one of the fixed
  texts that every language shows as written (FIXED_TEXTS);
- a piece of a reason (why a picture, a model, a video or a project cannot be read) that no row of the
  table holds, in the files where the reasons the window shows are made (REASON_SOURCES).
"""
import argparse
import os
import re
import sys

TABLE = "src/app/ZTLocalization.cpp"

# Calls that put text into the window, with the arguments that are its texts (None: every argument).
WINDOW_SINKS = {
    "ShowMessageBox": None, "SetMessages": None, "SetNotice": None, "AppendEditorMessage": None, "AppendMessage": None,
    "AppendPassMessage": [1], "AddStatusRows": None, "ShowStatusRows": None, "SetTitle": None, "SetMessage": None,
    "SetText": None, "GUILabel": None,
    "AddRow": [1], "AddPopupRow": None, "AddCheckboxRow": [1], "AddTextRow": [1], "AddSliderRow": [1],
    "MakeCheckbox": [0], "AddItem": [0],
}
# Where the application's window texts are made.
WINDOW_SOURCES = ["src/app", "src/ui"]

# Calls and assignments that make a reason the window shows.
REASON_CALLS = ["Broken", "Fail", "Refuse", "Refused", "fail", "malformed", "endsEarly", "png_error",
                "SaveFailed", "ShowOpenError", "Describe", "ReadFileException", "OpenFileException"]
REASON_TARGETS = r"(?:\w*[Rr]eason|\w*Error|error|\w*Message|what|text|refusal)"
# Where those reasons are made: pictures, models, videos, projects and the XML of all files, compiles and the
# recorder, the recovery project and the passes that give way, and the refusal of a file before it is read.
REASON_SOURCES = [
    "v/video", "v/gpu/resources", "v/gpu/meshes", "v/gpu/native", "v/core/xml", "src/project/ZTLoader.cpp",
    "src/app/ZentropeFiles.cpp", "src/app/ZTShaderCompiler.cpp", "src/app/ZentropeRecovery.cpp",
    "src/app/ZentropeSlowPasses.cpp",
    "src/render/ZTRecorder.cpp", "v/core/files/v_Util.cpp",
]
# Pieces of log lines and names that the scan of those files meets.
NOT_SHOWN = {" (pending ", " [debug: ", "the built-in picture"}

# Texts every language shows as written, as the interface's own rules have them: the confirm menu's caption,
# the names of the program and its windows (which window managers and tests look for), the default file name,
# the built-in meshes, and the captions of the recorder and the mapping panels.
FIXED_TEXTS = {
    "Confirm...", "Zentrope", "Zentrope - ", "Output", "Untitled", "Quadrilateral", "Box", "Sphere", "Teapot",
    "Monkey", "Type", "Video", "Image", "Format", "ProRes422", "ProRes4444", "Path", "Start", "Enabled",
    "Show Activity",
}

# A text for people holds a word in lower case; names and codes ("XML", "RGBA8", "OK") are written as they are.
WORD = re.compile(r"[a-z]{2,}")
STRING = re.compile(r'(?:u8|L|u|U)?"((?:[^"\\\n]|\\.)*)"')
PRINTF = re.compile(r"%[-+ #0-9.*]*(?:hh|h|ll|l|L|z|j|t|\?)?[a-zA-Z?]")


def unescape(literal):
    """The value of a C string literal's body."""
    out = []
    i = 0
    while i < len(literal):
        c = literal[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        i += 1
        e = literal[i]
        simple = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0", "a": "\a",
                  "b": "\b", "f": "\f", "v": "\v", "?": "?"}
        if e == "x":
            j = i + 1
            while j < len(literal) and literal[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(chr(int(literal[i + 1:j], 16)))
            i = j
        elif e in "01234567" and i + 1 < len(literal) and literal[i + 1] in "01234567":
            j = i
            while j < len(literal) and j < i + 3 and literal[j] in "01234567":
                j += 1
            out.append(chr(int(literal[i:j], 8)))
            i = j
        else:
            out.append(simple.get(e, e))
            i += 1
    # Bytes as written in the source: UTF-8 sequences given as escapes become characters.
    raw = "".join(out)
    try:
        return raw.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return raw


def strip_comments(text):
    """The text with comments blanked (line breaks kept), string and character literals left alone."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def closing(text, start):
    """The index of the parenthesis that closes the one at start, skipping literals."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return len(text)


def argument_of(arguments, offset):
    """The index of the argument at offset in a call's argument text."""
    index = 0
    depth = 0
    i = 0
    while i < offset:
        c = arguments[i]
        if c in "\"'":
            j = i + 1
            while j < len(arguments) and arguments[j] != c:
                j += 2 if arguments[j] == "\\" else 1
            i = j
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            index += 1
        i += 1
    return index


def literals(code):
    """(offset, value) of each run of adjacent string literals: "a" "b" is one text."""
    found = []
    for match in STRING.finditer(code):
        value = unescape(match.group(1))
        if found and code[found[-1][2]:match.start()].strip() == "":
            offset, previous, _ = found[-1]
            found[-1] = (offset, previous + value, match.end())
        else:
            found.append((match.start(), value, match.end()))
    return [(offset, value) for offset, value, _ in found]


def inside(code, offset, calls):
    """Whether the literal at offset is an argument of one of the calls."""
    for match in re.finditer(r"\b(?:" + "|".join(calls) + r")\s*\(", code):
        if match.end() - 1 < offset < closing(code, match.end() - 1):
            return True
    return False


# Calls that give a text its language, and the framework's own string tables that the application fills
# from the table (their arguments are keys).
LOCALIZING = ["ZTLocalize", "ZTMessage", "ZTLocalizeText", "GetString"]



def logged(code, offset):
    """Whether the literal at offset only goes into a log line: an argument of a logger's call, or of a
    format whose result is one."""
    for match in re.finditer(r"(?:\.|->)(?:error|warning|information|debug|notice|fatal|trace)\s*\(", code):
        if match.end() - 1 < offset < closing(code, match.end() - 1):
            return True
    return False


def words(text):
    """The words of a text, each "%s" one token of its own."""
    return re.findall(r"%s|[A-Za-z0-9^']+", text)


def fits(piece, row):
    """Whether the words of a piece of a reason stand in the row's words in a row, where a "%s" of the row may
    stand for one name or number of the piece ("the JPEG decoder" in "the %s decoder"): its words are the
    row's own."""
    def match(p, r, said):
        if p == len(piece):
            return said
        if r == len(row):
            return False
        if row[r] == "%s":
            return match(p, r + 1, said) or (not piece[p].islower() and match(p + 1, r + 1, said))
        return row[r] == piece[p] and match(p + 1, r + 1, True)
    return any(match(0, start, False) for start in range(len(row)))


def shape(text):
    """A text with every printf conversion written as "%s", as the table writes its arguments."""
    return PRINTF.sub("%s", text).replace("%%", "%")


def read_table(root):
    code = strip_comments(open(os.path.join(root, TABLE), encoding="utf-8").read())
    start = code.index("ZTMessageTexts[] = {")
    messages = {}
    for match in re.finditer(r"\{\s*((?:\"(?:[^\"\\\n]|\\.)*\"\s*)+),\s*((?:\"(?:[^\"\\\n]|\\.)*\"\s*)+)\}",
                             code[start:]):
        english = "".join(unescape(m.group(1)) for m in STRING.finditer(match.group(1)))
        japanese = "".join(unescape(m.group(1)) for m in STRING.finditer(match.group(2)))
        messages[english] = japanese
    rows = set()
    table = code[code.index("ZTLocalizedText[ZTText::ROW_COUNT * 2] = {"):start]
    for line in table.splitlines():
        values = [unescape(m.group(1)) for m in STRING.finditer(line)]
        if len(values) == 2:
            rows.add(values[0])
    return rows, messages


def sources(root, folders):
    for folder in folders:
        full = os.path.join(root, folder)
        if os.path.isfile(full):
            yield folder
            continue
        for base, _, files in os.walk(full):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(base, name), root)


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def check(root):
    rows, messages = read_table(root)
    rows_words = [words(shape(text)) for text in messages]
    problems = []

    def holds(piece):
        return any(fits(words(piece), row) for row in rows_words)

    for path in sources(root, WINDOW_SOURCES):
        if path == TABLE or not path.endswith(".cpp"):
            continue
        code = strip_comments(open(os.path.join(root, path), encoding="utf-8").read())
        for match in re.finditer(r"\bZTMessage\s*\(\s*", code):
            found = literals(code[match.end():closing(code, match.end() - 1)])
            text = found[0][1] if found and found[0][0] == 0 else None
            if text is None:
                problems.append(f"{path}:{line_of(code, match.start())}: ZTMessage takes its English text as a literal")
            elif text not in messages:
                problems.append(f"{path}:{line_of(code, match.start())}: no Japanese form: {text!r}")
        for sink, texts in WINDOW_SINKS.items():
            for match in re.finditer(r"\b" + sink + r"\s*\(", code):
                end = closing(code, match.end() - 1)
                for offset, text in literals(code[match.end():end]):
                    if texts is not None and argument_of(code[match.end():end], offset) not in texts:
                        continue
                    if not WORD.search(text) or text in FIXED_TEXTS or inside(code, match.end() + offset, LOCALIZING):
                        continue
                    problems.append(f"{path}:{line_of(code, match.start())}: English text handed to the window "
                                    f"by {sink}: {text!r}")

    reason_start = re.compile(r"(?:\b" + REASON_TARGETS + r"\s*\+?=(?!=)|\b(?:" + "|".join(REASON_CALLS) +
                              r")\w*\s*\(|\breturn\b)")
    for path in sources(root, REASON_SOURCES):
        code = strip_comments(open(os.path.join(root, path), encoding="utf-8").read())
        for match in reason_start.finditer(code):
            end = code.find(";", match.end())
            statement = code[match.end():end if end >= 0 else len(code)]
            is_return = match.group(0) == "return"
            for offset, text in literals(statement):
                if not re.search(r"[a-z]{2,}", text) or text in NOT_SHOWN:
                    continue
                # Markup of the files written, and words returned as names, are no sentences.
                if re.search(r"<[/A-Za-z]", text) or (is_return and " " not in text.strip()):
                    continue
                at = match.end() + offset
                # A format may join several rows ("%sthe driver did not..."): each of its pieces is in one.
                pieces = [piece for piece in shape(text).split("%s") if re.search(r"[a-z]{2,}", piece)]

                if all(holds(piece) for piece in pieces) or inside(code, at, LOCALIZING) or logged(code, at):
                    continue
                problems.append(f"{path}:{line_of(code, match.end() + offset)}: a reason the window shows has no "
                                f"Japanese form: {text!r}")
    return sorted(set(problems))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    problems = check(os.path.abspath(args.root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
