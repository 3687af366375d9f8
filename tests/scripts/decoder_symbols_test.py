#!/usr/bin/env python3
"""Each picture decoder the program calls comes from the library chosen for it. The stbi_ decoder and
encoder are the program's own copy: every stbi_ symbol it calls is defined in it, none is left for the dynamic
linker to take from whichever library exports one, no library of that codec is needed at run time, and the
copy holds no decoder of a format the program leaves to a library or does not offer. png_, jpeg_ and DGif
symbols are left undefined in the program and resolve to Debian's libpng, libjpeg-turbo and giflib. MP3 is
decoded by Debian's libmpg123, and JUCE's own MP3 decoder is not compiled in."""
import subprocess
import sys

# Calls the program makes to its own copy, each of which must be defined in it.
EXPECTED = ["stbi_load_from_memory", "stbi_failure_reason", "stbi_write_png_to_func"]
# Decoders the copy must not hold: PNG, JPEG and GIF go to their libraries, the rest is not offered.
ABSENT = ["stbi__png_load", "stbi__jpeg_load", "stbi__gif_load", "stbi__gif_test", "stbi__pnm_load", "stbi__pnm_test",
          "stbi_info_from_file"]
ABSENT_MESSAGES = ["bad png sig", "bad DQT table", "bad huffman code", "bad SOF len", "illegal code in raster"]
# Parts of the names of JUCE's MP3 decoder.
ABSENT_PARTS = ["4juce10MP3Decoder", "N4juce14MP3AudioFormat"]
# Calls into the libraries, and the shared objects that must provide them.
LIBRARY_CALLS = {
    "libpng16.so.16": ["png_create_read_struct_2", "png_read_row", "png_set_user_limits", "png_set_keep_unknown_chunks"],
    "libjpeg.so.62": ["jpeg_CreateDecompress", "jpeg_read_header", "jpeg_read_scanlines"],
    "libmpg123.so.0": ["mpg123_new", "mpg123_framebyframe_next", "mpg123_read"],
    "libgif.so.7": ["DGifOpen", "DGifGetLine", "DGifCloseFile"],
}
DEBIAN_LIBRARY_FOLDERS = ("/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/")


def lines(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()


def names(command):
    return {line.split()[-1].split("@")[0] for line in lines(command) if line.strip()}


def main():
    program = sys.argv[1]
    problems = []
    undefined = names(["nm", "--dynamic", "--undefined-only", program])
    defined = names(["nm", "--defined-only", program])
    problems += [f"undefined in the program, resolved from another library: {n}" for n in sorted(undefined)
                 if n.startswith("stbi")]
    problems += [f"not defined in the program: {n}" for n in EXPECTED if n not in defined]
    problems += [f"a decoder the program must not hold is compiled in: {n}" for n in ABSENT if n in defined]
    problems += [f"a decoder the program must not hold is compiled in: {n}" for n in sorted(defined)
                 if any(part in n for part in ABSENT_PARTS)]
    # Functions may be inlined away; the messages of the decoders cannot be.
    texts = set(lines(["strings", "-n", "6", program]))
    problems += [f"a message of a decoder the program must not hold is in it: {t}" for t in ABSENT_MESSAGES
                 if t in texts]
    needed = [line for line in lines(["readelf", "--dynamic", program]) if "(NEEDED)" in line]
    problems += [f"the program needs a codec library: {line.strip()}" for line in needed if "libstb" in line]

    # Where the dynamic linker finds each needed library.
    resolved = {}
    for line in lines(["ldd", program]):
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>":
            resolved[parts[0]] = parts[2]
    for library, calls in LIBRARY_CALLS.items():
        if not any(library in line for line in needed):
            problems.append(f"the program does not name {library} as a library it needs")
        path = resolved.get(library, "")
        if not path.startswith(DEBIAN_LIBRARY_FOLDERS):
            problems.append(f"{library} resolves to '{path}', not to the system's copy")
        for call in calls:
            if call in defined:
                problems.append(f"{call} is defined in the program instead of coming from {library}")
            if call not in undefined:
                problems.append(f"{call} is not called through {library}")
        if path:
            exported = names(["nm", "--dynamic", "--defined-only", path])
            problems += [f"{library} does not define {call}" for call in calls if call not in exported]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
