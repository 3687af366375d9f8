#!/usr/bin/env python3
"""Makes the hostile clips beside this script from Debian's encoders' output, as a stranger's file can be
made: frames of an 8192 x 4096 VP9 stream hidden where the header reader once did not look, an MPEG-2
sequence extension that makes 16 x 3904 frames 8208 x 3904 in a later picture, an MPEG-4 object of binary
shape in an AVI file that claims 8192 x 8192. Run by hand; the clips are kept in the repository."""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COLOUR = "foreground-color=0xff3080c0"


def encode(path, width, height, frames, encoder, rest):
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}", "pattern=solid-color", COLOUR,
                    "!", f"video/x-raw,format=I420,width={width},height={height},framerate=25/1", "!", *encoder,
                    "!", *rest, "!", "filesink", f"location={path}"], check=True)
    with open(path, "rb") as f:
        return f.read()


def vint(data, at):
    first = data[at]
    length = 1
    while not first & (0x80 >> (length - 1)):
        length += 1
    value = first & ((0x80 >> (length - 1)) - 1)
    for b in data[at + 1:at + length]:
        value = (value << 8) | b
    return value, length


def webm_blocks(data):
    """A streamable WebM's head (everything before its one cluster of unknown size) and its simple blocks."""
    cluster = data.index(b"\x1f\x43\xb6\x75")
    blocks = []
    at = cluster + 4 + 8
    while at < len(data):
        element = data[at]
        size, length = vint(data, at + 1)
        body = data[at + 1 + length:at + 1 + length + size]
        if element == 0xa3:
            # Track, time and flags, then the frame.
            blocks.append((body[:4], body[4:]))
        at += 1 + length + size
    return data[:cluster], blocks


def webm(head, blocks):
    out = head + b"\x1f\x43\xb6\x75\x01\xff\xff\xff\xff\xff\xff\xff\xe7\x81\x00"
    for header, frame in blocks:
        body = header + frame
        out += b"\xa3\x01" + len(body).to_bytes(7, "big") + body
    return out


def vp9_index(sizes, size_bytes=4):
    marker = bytes([0xc0 | ((size_bytes - 1) << 3) | (len(sizes) - 1)])
    return marker + b"".join(s.to_bytes(size_bytes, "little") for s in sizes) + marker


def main():
    with tempfile.TemporaryDirectory() as tmp:
        vp9 = ["vp9enc", "lag-in-frames=0", "deadline=1", "cpu-used=8"]
        head, small = webm_blocks(encode(f"{tmp}/small.webm", 64, 48, 4, vp9, ["webmmux", "streamable=true"]))
        _, large = webm_blocks(encode(f"{tmp}/large.webm", 8192, 4096, 4, vp9, ["webmmux", "streamable=true"]))
        (key, key_frame), (inter, _), _, _ = small
        large_frames = [frame for _, frame in large]
        assert (large_frames[0][-1] & 0xe0) != 0xc0
        # The large key frame's size, by its superframe's index, runs over the index's own bytes.
        over = key_frame + large_frames[0]
        over += vp9_index([len(key_frame), len(large_frames[0]) + 2 + 2 * 4])
        later = [(inter, frame) for frame in large_frames[1:]]
        clips = {
            "vp9-index-over-itself.webm": [(key, over)] + later,
            # No index: libvpx decodes the large key frame after the small one.
            "vp9-key-frame-in-front.webm": [(key, key_frame + large_frames[0])] + later,
            "vp9-two-frames-in-a-packet.webm": [(key, key_frame), (inter, small[1][1] + large_frames[0])] + later,
        }
        for name, blocks in clips.items():
            with open(os.path.join(HERE, name), "wb") as f:
                f.write(webm(head, blocks))

        # 16 x 3904 frames; after the second picture, a P picture, a group, a sequence extension whose high bits
        # make them 8208 x 3904, and the first picture again, an I picture that libav decodes at the new size.
        # The stream's own headers stay as they were.
        mpeg2 = encode(f"{tmp}/mpeg2.m2v", 16, 3904, 4, ["mpeg2enc", "format=3", "constraints=false"], ["identity"])
        pictures = [i for i in range(len(mpeg2) - 3) if mpeg2[i:i + 4] == b"\0\0\1\0"]
        start = mpeg2.index(b"\0\0\1\xb5\x14")
        extension = bytearray(mpeg2[start:mpeg2.index(b"\0\0\1", start + 3)])
        extension[5] |= 1  # the width's high bits: 2
        group = mpeg2[mpeg2.index(b"\0\0\1\xb8"):][:8]
        third = pictures[2]
        with open(os.path.join(HERE, "mpeg2-late-extension.mpg"), "wb") as f:
            f.write(mpeg2[:third] + group + bytes(extension) + mpeg2[pictures[0]:pictures[1]] + mpeg2[third:])

        # The object layer's shape made binary; the AVI header's and the stream format's sizes 8192 x 8192.
        avi = bytearray(encode(f"{tmp}/mpeg4.avi", 64, 48, 4, ["avenc_mpeg4"], ["avimux"]))
        layer = avi.index(b"\0\0\1\x20") + 4
        bits = "".join(f"{b:08b}" for b in avi[layer:layer + 16])
        at = 1 + 8
        if bits[at] == "1":
            at += 7
        at += 1
        aspect = int(bits[at:at + 4], 2)
        at += 4 + (16 if aspect == 15 else 0)
        # The layer's control: its chroma format and delay, and the buffer's parameters when it has them.
        if bits[at] == "1":
            at += 4 + (79 if bits[at + 4] == "1" else 0)
        at += 1
        assert bits[at:at + 2] == "00"
        avi[layer + (at + 1) // 8] |= 0x80 >> ((at + 1) % 8)
        for chunk, offset in ((b"avih", 8 + 32), (b"strf", 8 + 4)):
            where = avi.index(chunk) + offset
            avi[where:where + 8] = struct.pack("<II", 8192, 8192)
        with open(os.path.join(HERE, "mpeg4-shape.avi"), "wb") as f:
            f.write(avi)
    return 0


if __name__ == "__main__":
    sys.exit(main())
