#!/usr/bin/env python3
"""The program links its own image decoder and encoder: every stbi_ symbol it calls is defined in the
program, none is left undefined for the dynamic linker to take from whichever library exports one, and no
library of the codec is needed at run time."""
import subprocess
import sys

# Calls the program makes, each of which must be defined in it.
EXPECTED = ["stbi_load_from_memory", "stbi_info_from_file", "stbi_image_free", "stbi_write_png_to_func"]


def lines(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()


def main():
    program = sys.argv[1]
    undefined = [line.split()[-1] for line in lines(["nm", "--dynamic", "--undefined-only", program])]
    borrowed = sorted(name for name in undefined if name.startswith("stbi"))
    defined = {line.split()[-1] for line in lines(["nm", "--defined-only", program]) if line.strip()}
    missing = [name for name in EXPECTED if name not in defined]
    needed = [line for line in lines(["readelf", "--dynamic", program]) if "(NEEDED)" in line and "libstb" in line]
    for name in borrowed:
        print(f"undefined in the program, resolved from another library: {name}")
    for name in missing:
        print(f"not defined in the program: {name}")
    for line in needed:
        print(f"the program needs a codec library: {line.strip()}")
    return 1 if borrowed or missing or needed else 0


if __name__ == "__main__":
    sys.exit(main())
