#pragma once
// Small picture files of every format the program reads, and hostile ones, made in code: the decode tests
// and the image fuzz target's seeds share them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The library's header needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <zlib.h>

namespace zt_images {

using Bytes = std::string;

inline void PutBE(Bytes& out, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

inline void PutLE(Bytes& out, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// ---- PNG

inline void PutChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBE(out, static_cast<uint32_t>(data.size()), 4);
    const size_t start = out.size();
    out += type;
    out += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    PutBE(out, static_cast<uint32_t>(crc), 4);
}

struct PNGSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int depth = 8;
    int colour = 6;
    int interlace = 0;
    Bytes palette;
    Bytes transparency;
    // One scanline without its filter byte; compressed a row at a time, so that large pictures need no
    // buffer of their size.
    std::function<Bytes(uint32_t y)> row;
};

inline Bytes MakePNG(const PNGSpec& spec)
{
    Bytes png("\x89PNG\r\n\x1a\n", 8);
    Bytes header;
    PutBE(header, spec.width, 4);
    PutBE(header, spec.height, 4);
    header += static_cast<char>(spec.depth);
    header += static_cast<char>(spec.colour);
    header += '\0';
    header += '\0';
    header += static_cast<char>(spec.interlace);
    PutChunk(png, "IHDR", header);
    if (!spec.palette.empty())
        PutChunk(png, "PLTE", spec.palette);
    if (!spec.transparency.empty())
        PutChunk(png, "tRNS", spec.transparency);

    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes compressed;
    std::vector<unsigned char> out(1 << 16);
    const auto pump = [&](const Bytes& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    };
    if (!spec.interlace) {
        for (uint32_t y = 0; y < spec.height; ++y)
            pump(Bytes(1, '\0') + spec.row(y), Z_NO_FLUSH);
    } else {
        // Seven passes over a sparser grid each; whole bytes a pixel only.
        const int samples = spec.colour == 2 ? 3 : spec.colour == 4 ? 2 : spec.colour == 6 ? 4 : 1;
        const size_t pixelBytes = static_cast<size_t>(samples * spec.depth / 8);
        const uint32_t starts[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
        const uint32_t steps[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
        for (int pass = 0; pass < 7; ++pass) {
            if (starts[pass][0] >= spec.width)
                continue;
            for (uint32_t y = starts[pass][1]; y < spec.height; y += steps[pass][1]) {
                const Bytes full = spec.row(y);
                Bytes row(1, '\0');
                for (uint32_t x = starts[pass][0]; x < spec.width; x += steps[pass][0])
                    row += full.substr(x * pixelBytes, pixelBytes);
                pump(row, Z_NO_FLUSH);
            }
        }
    }
    pump(Bytes(), Z_FINISH);
    deflateEnd(&stream);
    PutChunk(png, "IDAT", compressed);
    PutChunk(png, "IEND", Bytes());
    return png;
}

// The chunk types libpng reads and the ones of animated PNG, which this libpng does not know; one more of no
// one's, ancillary by its first letter.
inline const std::vector<std::string>& PNGChunkTypes()
{
    static const std::vector<std::string> types = {
        "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "bKGD", "hIST", "pHYs", "oFFs",
        "pCAL", "sCAL", "sPLT", "tIME", "tEXt", "zTXt", "iTXt", "eXIf", "sTER", "acTL", "fcTL", "fdAT", "zzZz"};
    return types;
}

// The PNG with one more chunk after its size chunk: it claims `claimed` bytes and holds `data`, which may be
// fewer, its checksum over what it holds.
inline Bytes WithChunkAfterHeader(const Bytes& png, const std::string& type, uint32_t claimed, const Bytes& data)
{
    // The signature and the size chunk take 33 bytes.
    Bytes out;
    out.reserve(png.size() + 12 + data.size());
    out.append(png, 0, 33);
    PutBE(out, claimed, 4);
    const size_t start = out.size();
    out += type;
    out += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    PutBE(out, static_cast<uint32_t>(crc), 4);
    out.append(png, 33);
    return out;
}

// A 1 x 1 picture of the second colour of a palette of two.
inline Bytes OnePixelPalettePNG()
{
    PNGSpec spec;
    spec.colour = 3;
    spec.palette = Bytes("\x10\x20\x30\xc0\xd0\xe0", 6);
    spec.row = [](uint32_t) { return Bytes(1, '\x01'); };
    return MakePNG(spec);
}

// Four components of 8 bits, every pixel from the function.
inline Bytes MakeRGBAPNG(uint32_t width, uint32_t height, const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& pixel)
{
    PNGSpec spec;
    spec.width = width;
    spec.height = height;
    spec.row = [&](uint32_t y) {
        Bytes row;
        for (uint32_t x = 0; x < width; ++x)
            for (uint8_t c : pixel(x, y))
                row += static_cast<char>(c);
        return row;
    };
    return MakePNG(spec);
}

// ---- JPEG

inline Bytes MakeJPEG(int width, int height, int components, bool progressive,
                      const std::function<std::array<uint8_t, 3>(int, int)>& pixel)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 3> p = pixel(x, y);
            for (int c = 0; c < components; ++c)
                row[static_cast<size_t>(x) * components + c] = p[c];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return jpeg;
}

// ---- BMP: bottom-up rows padded to four bytes; a palette when bits is 8 or less.

// Palette indices of 1, 4 or 8 bits as a BMP stores them, the index of every pixel from the function (row 0
// at the top).
inline Bytes PackBMPRows(int width, int height, int bits, const std::function<int(int, int)>& index)
{
    Bytes rows;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row((static_cast<size_t>(width) * bits + 31) / 32 * 4, '\0');
        for (int x = 0; x < width; ++x) {
            const size_t bit = static_cast<size_t>(x) * bits;
            row[bit / 8] = static_cast<char>(row[bit / 8] | index(x, y) << (8 - bits - bit % 8));
        }
        rows += row;
    }
    return rows;
}

// The file header and the size of the header that follows it.
inline Bytes BMPStart(uint32_t headerSize, const Bytes& palette, const Bytes& pixelData)
{
    const uint32_t offset = 14 + headerSize + static_cast<uint32_t>(palette.size());
    Bytes bmp = "BM";
    PutLE(bmp, offset + static_cast<uint32_t>(pixelData.size()), 4);
    PutLE(bmp, 0, 4);
    PutLE(bmp, offset, 4);
    PutLE(bmp, headerSize, 4);
    return bmp;
}

inline Bytes MakeBMP(int32_t width, int32_t height, int bits, const Bytes& palette, const Bytes& pixelData)
{
    Bytes bmp = BMPStart(40, palette, pixelData);
    PutLE(bmp, static_cast<uint32_t>(width), 4);
    PutLE(bmp, static_cast<uint32_t>(height), 4);
    PutLE(bmp, 1, 2);
    PutLE(bmp, static_cast<uint32_t>(bits), 2);
    PutLE(bmp, 0, 4);
    PutLE(bmp, static_cast<uint32_t>(pixelData.size()), 4);
    PutLE(bmp, 2835, 4);
    PutLE(bmp, 2835, 4);
    PutLE(bmp, static_cast<uint32_t>(palette.size() / 4), 4);
    PutLE(bmp, 0, 4);
    return bmp + palette + pixelData;
}

// The same with the 12-byte header of old: a palette of three-byte entries and a size of two-byte words.
inline Bytes MakeOldBMP(uint16_t width, uint16_t height, int bits, const Bytes& palette, const Bytes& pixelData)
{
    Bytes bmp = BMPStart(12, palette, pixelData);
    PutLE(bmp, width, 2);
    PutLE(bmp, height, 2);
    PutLE(bmp, 1, 2);
    PutLE(bmp, static_cast<uint32_t>(bits), 2);
    return bmp + palette + pixelData;
}

// ---- TGA

inline Bytes TGAHeader(int type, int width, int height, int bits, bool topFirst, int paletteLength = 0, int paletteBits = 0)
{
    Bytes tga;
    tga += '\0';
    tga += static_cast<char>(paletteLength ? 1 : 0);
    tga += static_cast<char>(type);
    PutLE(tga, 0, 2);
    PutLE(tga, static_cast<uint32_t>(paletteLength), 2);
    tga += static_cast<char>(paletteBits);
    PutLE(tga, 0, 2);
    PutLE(tga, 0, 2);
    PutLE(tga, static_cast<uint32_t>(width), 2);
    PutLE(tga, static_cast<uint32_t>(height), 2);
    tga += static_cast<char>(bits);
    tga += static_cast<char>(topFirst ? 0x20 : 0);
    return tga;
}

// ---- PSD: RGB, planes one after the other.

inline Bytes PSDHeader(uint32_t width, uint32_t height, int channels, int depth, int compression)
{
    Bytes psd = "8BPS";
    PutBE(psd, 1, 2);
    psd += Bytes(6, '\0');
    PutBE(psd, static_cast<uint32_t>(channels), 2);
    PutBE(psd, height, 4);
    PutBE(psd, width, 4);
    PutBE(psd, static_cast<uint32_t>(depth), 2);
    PutBE(psd, 3, 2);
    PutBE(psd, 0, 4);
    PutBE(psd, 0, 4);
    PutBE(psd, 0, 4);
    PutBE(psd, static_cast<uint32_t>(compression), 2);
    return psd;
}

// ---- GIF: one frame, LZW coded as real encoders do: most clear the table when it is full, some go on coding
// with the full table (deferClear).

inline Bytes LZW(const std::vector<uint8_t>& indices, int minimumCodeSize, bool deferClear = false)
{
    Bytes out;
    uint32_t bits = 0;
    int bitCount = 0;
    int codeSize = minimumCodeSize + 1;
    const int clear = 1 << minimumCodeSize;
    const auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            out += static_cast<char>(bits & 0xff);
            bits >>= 8;
            bitCount -= 8;
        }
    };
    std::vector<int16_t> next(4096 * 256, -1);
    int nextCode = clear + 2;
    emit(clear);
    int current = -1;
    for (uint8_t index : indices) {
        if (current < 0) {
            current = index;
            continue;
        }
        const int16_t found = next[static_cast<size_t>(current) * 256 + index];
        if (found >= 0) {
            current = found;
            continue;
        }
        emit(current);
        if (nextCode < 4096) {
            next[static_cast<size_t>(current) * 256 + index] = static_cast<int16_t>(nextCode);
            // The decoder makes its entries one code later, and widens once it has made the one that fills
            // the width.
            if (++nextCode > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else if (!deferClear) {
            emit(clear);
            std::fill(next.begin(), next.end(), -1);
            nextCode = clear + 2;
            codeSize = minimumCodeSize + 1;
        }
        current = index;
    }
    if (current >= 0)
        emit(current);
    emit(clear + 1);
    if (bitCount > 0)
        out += static_cast<char>(bits & 0xff);
    // Sub-blocks of at most 255 bytes.
    Bytes blocks;
    blocks += static_cast<char>(minimumCodeSize);
    for (size_t at = 0; at < out.size(); at += 255) {
        const size_t n = std::min<size_t>(255, out.size() - at);
        blocks += static_cast<char>(n);
        blocks += out.substr(at, n);
    }
    blocks += '\0';
    return blocks;
}

// How the frame is coded beyond its pixels.
struct GIFCoding {
    bool deferClear = false;
    // Rows stored every eighth from the first, every eighth from the fifth, every fourth from the third, then
    // every second.
    bool interlaced = false;
    // A graphic control before the frame naming this colour transparent.
    int transparent = -1;
};

inline Bytes MakeGIF(uint16_t canvasWidth, uint16_t canvasHeight, uint16_t width, uint16_t height,
                     const Bytes& palette, const std::vector<uint8_t>& indices, const GIFCoding& coding = {})
{
    Bytes gif = "GIF89a";
    PutLE(gif, canvasWidth, 2);
    PutLE(gif, canvasHeight, 2);
    // A global palette of 2^(n+1) entries.
    int n = 0;
    while ((3u << (n + 1)) < palette.size())
        ++n;
    gif += static_cast<char>(0x80 | n);
    gif += '\0';
    gif += '\0';
    Bytes table = palette;
    table.resize(3u << (n + 1), '\0');
    gif += table;
    if (coding.transparent >= 0)
        gif += Bytes("\x21\xf9\x04\x01\0\0", 6) + static_cast<char>(coding.transparent) + '\0';
    gif += ',';
    PutLE(gif, 0, 2);
    PutLE(gif, 0, 2);
    PutLE(gif, width, 2);
    PutLE(gif, height, 2);
    gif += coding.interlaced ? '\x40' : '\0';
    std::vector<uint8_t> stored = indices;
    if (coding.interlaced && indices.size() == static_cast<size_t>(width) * height) {
        stored.clear();
        for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < height; y += step)
                stored.insert(stored.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
    }
    if (!stored.empty())
        gif += LZW(stored, std::max(2, n + 1), coding.deferClear);
    gif += ';';
    return gif;
}

// ---- HDR

inline Bytes HDRHeader(int width, int height)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n";
}

// Run-length scanlines of one RGBE colour.
inline Bytes MakeOneColourHDR(int width, int height, const std::array<uint8_t, 4>& rgbe)
{
    Bytes hdr = HDRHeader(width, height);
    for (int y = 0; y < height; ++y) {
        hdr += {2, 2, static_cast<char>(width >> 8), static_cast<char>(width & 0xff)};
        for (int c = 0; c < 4; ++c) {
            for (int left = width; left > 0; left -= std::min(left, 127))
                hdr += {static_cast<char>(128 + std::min(left, 127)), static_cast<char>(rgbe[c])};
        }
    }
    return hdr;
}

// ---- PIC: the header, then packets of (chained, size, type, channels).

inline Bytes PICHeader(int width, int height, const std::vector<std::array<uint8_t, 3>>& packets)
{
    Bytes pic("\x53\x80\xf6\x34", 4);
    pic += Bytes(84, '\0');
    pic += "PICT";
    PutBE(pic, static_cast<uint32_t>(width), 2);
    PutBE(pic, static_cast<uint32_t>(height), 2);
    PutBE(pic, 0, 4);
    PutBE(pic, 0, 2);
    PutBE(pic, 0, 2);
    for (size_t i = 0; i < packets.size(); ++i) {
        pic += static_cast<char>(i + 1 < packets.size() ? 1 : 0);
        pic += static_cast<char>(packets[i][0]);
        pic += static_cast<char>(packets[i][1]);
        pic += static_cast<char>(packets[i][2]);
    }
    return pic;
}

} // namespace zt_images
