#!/usr/bin/env python3
"""The include-direction check passes a tree that follows the arrows and fails one planted wrong include."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_includes.py")

CASES = [
    # (file, text, passes)
    ("v/gpu/device/a.cpp", '#include "v/core/events/v_Event.h"\n', True),
    ("v/gui/views/a.cpp", '#include "v/app/displays/v_Display.h"\n#include "v/core/xml/v_XML.h"\n', True),
    ("v/app/native/a.cpp", "#include <GLFW/glfw3.h>\n", True),
    ("src/app/a.cpp", '#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"\n', True),
    ("v/core/events/a.h", '#include "v/gpu/device/v_RenderDevice.h"\n', False),
    ("v/gpu/gl/a.cpp", '#include "v/app/displays/v_Display.h"\n', False),
    ("v/graphics2d/a.cpp", '#include "v/app/application/v_App.h"\n', False),
    ("v/assets/a.cpp", '#include "v/graphics2d/atlas/v_TextureAtlas.h"\n', False),
    ("v/app/displays/a.cpp", "#include <GLFW/glfw3.h>\n", False),
    ("v/video/native/a.cpp", '#include "v/assets/textures/v_TextureUtil.h"\n', True),
    ("v/video/player/a.cpp", '#include "v/app/application/v_App.h"\n', False),
    ("src/app/a.cpp", '#include "app/Zentrope.h"\n', True),
    ("src/project/a.cpp", '#include "app/ZTApplicationServices.h"\n', True),
    ("src/document/a.cpp", '#include "app/Zentrope.h"\n', False),
    ("src/render/a.h", '#include "app/Zentrope.h"\n', False),
]


def main():
    failures = 0
    for path, text, passes in CASES:
        with tempfile.TemporaryDirectory() as root:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full))
            with open(full, "w") as handle:
                handle.write(text)
            result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
            if (result.returncode == 0) != passes:
                failures += 1
                print(f"FAIL {path}: expected {'pass' if passes else 'fail'}, got {result.returncode}: {result.stdout}")
    # And the repository itself follows the arrows.
    result = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
    if result.returncode != 0:
        failures += 1
        print("FAIL repository:\n" + result.stdout)
    print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
