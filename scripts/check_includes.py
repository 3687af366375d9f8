#!/usr/bin/env python3
"""Rejects an include that goes against the framework's module arrows, window-system or GL headers
outside the GL back ends and the native/ folders, and the application class included by the document
model, the project reader or the renderer. Exit status 1 names each offending line."""
import argparse
import os
import re
import sys

# Module -> the modules it may include directly; what those include is allowed too.
ARROWS = {
    "core": [],
    "gpu": ["core"],
    "gl": ["gpu"],
    "assets": ["gpu"],
    "app": ["assets"],
    "graphics2d": ["assets"],
    # The log panels show OSC and MIDI traffic; the audio device page drives the audio object.
    "gui": ["graphics2d", "app", "net", "midi", "audio"],
    "audio": ["core"],
    "midi": ["core"],
    # The player's frames are textures of the registry, converted with the texture utility.
    "video": ["assets"],
    "net": ["core"],
}
PLATFORM_HEADER = re.compile(r'#\s*include\s*<(GLFW|GL|GLES\d?|EGL|X11)/')
INCLUDE = re.compile(r'#\s*include\s*"(v/[^"]+)"')
# The model, the project reader and the renderer reach the application through its services interface.
APPLICATION_CLASS = re.compile(r'#\s*include\s*"app/Zentrope\.h"')
MODEL_FOLDERS = ("src/document/", "src/parameters/", "src/mapping/", "src/project/", "src/render/")


def module_of(path):
    """The framework module a repository path belongs to, or None outside the framework."""
    parts = path.split("/")
    if len(parts) < 2 or parts[0] != "v":
        return None
    if parts[1] == "gpu" and len(parts) > 2 and parts[2] == "gl":
        return "gl"
    return parts[1] if parts[1] in ARROWS else None


def allowed(module):
    seen, stack = {module}, [module]
    while stack:
        for dep in ARROWS[stack.pop()]:
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def check(root):
    problems = []
    for folder in ("v", "src"):
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                module = module_of(rel)
                native = "/native/" in rel or module == "gl"
                with open(full, encoding="utf-8", errors="replace") as handle:
                    for number, line in enumerate(handle, 1):
                        if PLATFORM_HEADER.search(line) and not native and folder == "v":
                            problems.append(f"{rel}:{number}: platform header outside native/: {line.strip()}")
                        if APPLICATION_CLASS.search(line) and rel.startswith(MODEL_FOLDERS):
                            problems.append(f"{rel}:{number}: the application class is reached through "
                                            f"ZTApplicationServices: {line.strip()}")
                        match = INCLUDE.search(line)
                        if not match or module is None:
                            continue
                        target = module_of(match.group(1))
                        if target and target not in allowed(module):
                            problems.append(f"{rel}:{number}: {module} must not include {target}: {line.strip()}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    problems = check(os.path.abspath(parser.parse_args().root))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
