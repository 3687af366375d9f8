#!/usr/bin/env python3
"""Decodes an 8-bit PNG, TGA or BMP file with nothing but Python's standard library and prints
"width height" and then the pixels as RGBA hex, top row first, one row per line."""
import struct
import sys
import zlib


def png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8, "bit depth"
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def tga(data):
    id_length, _, kind = data[0], data[1], data[2]
    width, height, bits, descriptor = struct.unpack("<HHBB", data[12:18])
    assert kind in (2, 10, 3, 11), "colour type"
    size = bits // 8
    pos, count, pixels = 18 + id_length, width * height, bytearray()
    if kind in (2, 3):
        pixels = bytearray(data[pos:pos + count * size])
    else:
        while len(pixels) < count * size:
            packet = data[pos]
            pos += 1
            n = (packet & 127) + 1
            if packet & 128:
                pixels += data[pos:pos + size] * n
                pos += size
            else:
                pixels += data[pos:pos + n * size]
                pos += n * size
    rows = [bytearray(pixels[y * width * size:(y + 1) * width * size]) for y in range(height)]
    if not descriptor & 32:
        rows.reverse()
    for row in rows:
        if size >= 3:
            for x in range(width):
                row[x * size], row[x * size + 2] = row[x * size + 2], row[x * size]
    return width, height, size, rows


def bmp(data):
    assert data[:2] == b"BM", "not a BMP"
    offset = struct.unpack("<I", data[10:14])[0]
    width, height, _, bits, compression = struct.unpack("<iiHHI", data[18:34])
    size = bits // 8
    masks = struct.unpack("<IIII", data[54:70]) if compression == 3 else None
    stride = (width * size + 3) & ~3
    rows = []
    for y in range(abs(height)):
        line = data[offset + y * stride:offset + y * stride + width * size]
        row = bytearray()
        for x in range(width):
            px = line[x * size:(x + 1) * size]
            if masks:
                value = int.from_bytes(px, "little")
                row += bytes((value & m) >> ((m & -m).bit_length() - 1) if m else 255 for m in masks)
            else:
                row += bytes((px[2], px[1], px[0]) + ((px[3],) if size == 4 else ()))
        rows.append(row)
    if height > 0:
        rows.reverse()
    return width, abs(height), 4 if masks else size, rows


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    name = sys.argv[1].lower()
    width, height, channels, rows = (png if name.endswith(".png") else tga if name.endswith(".tga") else bmp)(data)
    print(width, height)
    for row in rows:
        out = bytearray()
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            out += px if channels == 4 else bytes(px[:3]) + b"\xff" if channels == 3 else bytes((px[0],) * 3) + b"\xff"
        print(out.hex())


main()
