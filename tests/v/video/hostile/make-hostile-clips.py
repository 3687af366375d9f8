#!/usr/bin/env python3
"""Makes the hostile clips beside this script from Debian's encoders' output, as a stranger's file can be
made: frames of an 8192 x 4096 VP9 stream hidden where the header reader once did not look, an MPEG-2
sequence extension that makes 16 x 3904 frames 8208 x 3904 in a later picture, an MPEG-4 object of binary
shape in an AVI file that claims 8192 x 8192, an H.264 stream of 2-byte unit lengths whose sixth packet is a
configuration record of 8192 x 4096, a VP9 stream in 4:4:0 and an MPEG-2 stream 4096 pixels wide. Run by hand;
the clips are kept in the repository."""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COLOUR = "foreground-color=0xff3080c0"


def encode(path, width, height, frames, encoder, rest, pixels="I420"):
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={frames}", "pattern=solid-color", COLOUR,
                    "!", f"video/x-raw,format={pixels},width={width},height={height},framerate=25/1", "!", *encoder,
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


class Bits:
    """Reads bits from the most significant down, and H.264's Exp-Golomb codes; writes them the same way."""

    def __init__(self, data=b""):
        self.bits = "".join(f"{b:08b}" for b in data)
        self.at = 0

    def read(self, count):
        value = int(self.bits[self.at:self.at + count] or "0", 2)
        self.at += count
        return value

    def golomb(self):
        zeros = 0
        while self.bits[self.at] == "0":
            zeros += 1
            self.at += 1
        return self.read(zeros + 1) - 1

    def rest(self):
        return self.bits[self.at:]


def golomb(value):
    code = f"{value + 1:b}"
    return "0" * (len(code) - 1) + code


def unescape(unit):
    out = bytearray()
    zeros = 0
    for b in unit:
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        zeros = zeros + 1 if b == 0 else 0
        out.append(b)
    return bytes(out)


def escape(payload):
    out = bytearray()
    zeros = 0
    for b in payload:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        zeros = zeros + 1 if b == 0 else 0
        out.append(b)
    return bytes(out)


def resized_sps(unit, width, height):
    """A baseline sequence parameter set of another size in macroblocks, every other field as it was."""
    bits = Bits(unescape(unit[1:]))
    head = f"{bits.read(24):024b}" + golomb(bits.golomb())
    assert unit[1] == 66
    head += golomb(bits.golomb())
    order = bits.golomb()
    head += golomb(order)
    assert order in (0, 2)
    if order == 0:
        head += golomb(bits.golomb())
    head += golomb(bits.golomb()) + str(bits.read(1))
    bits.golomb()
    bits.golomb()
    out = head + golomb(width // 16 - 1) + golomb(height // 16 - 1) + bits.rest()
    out += "0" * (-len(out) % 8)
    return unit[:1] + escape(bytes(int(out[i:i + 8], 2) for i in range(0, len(out), 8)))


def avc_units(packet, length_bytes=4):
    units = []
    at = 0
    while at < len(packet):
        size = int.from_bytes(packet[at:at + length_bytes], "big")
        units.append(packet[at + length_bytes:at + length_bytes + size])
        at += length_bytes + size
    return units


def avc_record(sps, pps, length_bytes):
    # libav takes a packet for a record only when its compatibility byte is 0.
    return (bytes([1, sps[1], 0, sps[3], 0xfc | (length_bytes - 1), 0xe1]) + len(sps).to_bytes(2, "big") + sps +
            b"\x01" + len(pps).to_bytes(2, "big") + pps)


def h264_record_in_packet(tmp):
    """64 x 48 in 2-byte unit lengths; the sixth packet a configuration record of 8192 x 4096, and the small
    stream's key frame after it, which libav decodes at the record's size."""
    data = encode(f"{tmp}/h264.mkv", 64, 48, 12, ["openh264enc"],
                  ["h264parse", "!", "video/x-h264,stream-format=avc,alignment=au", "!", "matroskamux",
                   "streamable=true"])
    head, blocks = webm_blocks(data)
    private = head.index(b"\x63\xa2")
    size, length = vint(head, private + 2)
    record = head[private + 2 + length:private + 2 + length + size]
    sps = record[8:8 + int.from_bytes(record[6:8], "big")]
    pps_at = 8 + len(sps) + 1
    pps = record[pps_at + 2:pps_at + 2 + int.from_bytes(record[pps_at:pps_at + 2], "big")]
    head = bytearray(head)
    head[private + 2 + length + 4] = 0xfd
    two = [(header, b"".join(len(u).to_bytes(2, "big") + u for u in avc_units(frame))) for header, frame in blocks]
    key = b"".join(len(u).to_bytes(2, "big") + u for u in avc_units(blocks[0][1]) if u[0] & 0x1f not in (7, 8))
    large = avc_record(resized_sps(sps, 8192, 4096), pps, 2)
    # Padded to what its first two bytes say as a unit's length: read as units, the packet is one unit of type 0.
    large += bytes(2 + (large[0] << 8 | large[1]) - len(large))
    out = two[:5] + [(two[5][0], large)] + [(header, key) for header, _ in two[6:]]
    return webm(bytes(head), out)


def mpeg2_4096_wide(tmp):
    """Frames of 4080 x 64 whose sequence header codes a width of 0 and whose extension adds 4096 to it, as a
    stream 4096 wide codes its width; no encoder here makes one."""
    mpeg2 = bytearray(encode(f"{tmp}/wide.m2v", 4080, 64, 4, ["mpeg2enc", "format=3", "constraints=false"],
                             ["identity"]))
    header = mpeg2.index(b"\0\0\1\xb3") + 4
    mpeg2[header] = 0
    mpeg2[header + 1] &= 0x0f
    extension = mpeg2.index(b"\0\0\1\xb5\x14") + 4
    # The width's two high bits straddle the extension's second and third bytes.
    assert mpeg2[extension + 1] & 1 == 0 and mpeg2[extension + 2] & 0x80 == 0
    mpeg2[extension + 2] |= 0x80
    return bytes(mpeg2)


def vp9_440(tmp):
    """Profile 1 key frames whose sampling says 4:4:0: the rows of their chroma halved, the columns whole."""
    head, blocks = webm_blocks(encode(f"{tmp}/444.webm", 64, 48, 4, ["vp9enc", "lag-in-frames=0", "deadline=1"],
                                      ["webmmux", "streamable=true"], "Y444"))
    out = []
    for header, frame in blocks:
        frame = bytearray(frame)
        # A shown key frame of profile 1: its colour space, range and the two subsampling bits follow the sync code.
        if frame[0] >> 4 == 0b1010 and frame[1:4] == b"\x49\x83\x42":
            frame[4] |= 0x04
        out.append((header, bytes(frame)))
    return webm(head, out)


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

        for name, make in (("h264-record-in-packet.mkv", h264_record_in_packet), ("mpeg2-4096-wide.mpg", mpeg2_4096_wide),
                           ("vp9-440.webm", vp9_440)):
            with open(os.path.join(HERE, name), "wb") as f:
                f.write(make(tmp))
    return 0


if __name__ == "__main__":
    sys.exit(main())
