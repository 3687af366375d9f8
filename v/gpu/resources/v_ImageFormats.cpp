#include "v/gpu/resources/v_ImageFormats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace v {

namespace {

// What a decoder keeps besides the pixels: tables, a zlib window, a few rows, ancillary chunks.
constexpr uint64_t kDecoderStateBytes = 4ull << 20;
// Segments or chunks before the pixel data; real files have a few dozen.
constexpr int kMaxHeaderSegments = 1024;
// Every scan of a progressive JPEG passes over the whole picture.
constexpr int kMaxJPEGScans = 100;
// A Radiance header is a few lines.
constexpr uint64_t kMaxRadianceHeaderBytes = 64 * 1024;

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

std::string Size(uint64_t width, uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// Reads bytes held in memory.
ImageByteReader MemoryReader(std::string_view bytes)
{
    return [bytes](uint64_t offset, uint8_t* to, size_t count) {
        const size_t n = offset < bytes.size() ? std::min<size_t>(count, bytes.size() - offset) : 0;
        std::memcpy(to, bytes.data() + offset, n);
        return n;
    };
}

// Bounded reads of the file's bytes through the caller's reader.
class HeaderBytes {
public:
    HeaderBytes(const ImageByteReader& read, uint64_t size) : mRead(read), mSize(size) {}

    uint64_t GetSize() const { return mSize; }
    bool Read(uint64_t offset, uint8_t* to, size_t count) const
    {
        return offset <= mSize && count <= mSize - offset && (count == 0 || mRead(offset, to, count) == count);
    }
    bool U8(uint64_t at, uint32_t& value) const
    {
        uint8_t b = 0;
        if (!Read(at, &b, 1))
            return false;
        value = b;
        return true;
    }
    bool U16BE(uint64_t at, uint32_t& value) const { return Int(at, 2, false, value); }
    bool U16LE(uint64_t at, uint32_t& value) const { return Int(at, 2, true, value); }
    bool U32BE(uint64_t at, uint32_t& value) const { return Int(at, 4, false, value); }
    bool U32LE(uint64_t at, uint32_t& value) const { return Int(at, 4, true, value); }

private:
    bool Int(uint64_t at, size_t count, bool little, uint32_t& value) const
    {
        uint8_t b[4] = {};
        if (!Read(at, b, count))
            return false;
        value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(b[little ? i : count - 1 - i]) << (8 * i);
        return true;
    }

    const ImageByteReader& mRead;
    uint64_t mSize;
};

bool Broken(std::string& reason, const char* format, const std::string& what)
{
    reason = std::string("the ") + format + " header " + what;
    return false;
}

// ---- PNG

constexpr uint32_t kPNGPixelData = 0x49444154u; // IDAT
constexpr uint32_t kPNGTransparency = 0x74524e53u; // tRNS
constexpr uint32_t kPNGEnd = 0x49454e44u; // IEND

// A chunk's type as words may quote it: four letters, or nothing for bytes that are none.
std::string PNGChunkName(uint32_t type)
{
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((type >> shift) & 0xff);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return "";
        name += c;
    }
    return name + " ";
}

// Walks the chunks after the size chunk, up to the pixel data (toEnd false: what the header read needs) or to
// the end chunk. A chunk that claims more bytes than the file has left is refused here, before a decoder takes
// or skips what is not there; so is a file of more chunks before its pixels than real files have. A file that
// ends between chunks, or in its pixel data before the header read's size check, is left to that check and to
// the decoder.
bool WalkPNGChunks(const HeaderBytes& in, bool toEnd, bool& transparency, std::string& reason)
{
    uint64_t at = 33;
    bool inPixels = false;
    for (int beforePixels = 0;;) {
        uint32_t length = 0, type = 0;
        if (!in.U32BE(at, length) || !in.U32BE(at + 4, type) || (!toEnd && type == kPNGPixelData))
            return true;
        if (length > 0x7fffffffu) {
            reason = "the PNG's " + PNGChunkName(type) + "chunk claims a length past 2^31";
            return false;
        }
        if (12ull + length > in.GetSize() - at) {
            reason = "the PNG's " + PNGChunkName(type) + "chunk claims " + std::to_string(length) +
                     " bytes, more than the " + std::to_string(in.GetSize() - at) + " the file has left";
            return false;
        }
        if (type == kPNGPixelData) {
            inPixels = true;
        } else if (!inPixels && ++beforePixels > kMaxHeaderSegments) {
            reason = "the PNG has more than " + std::to_string(kMaxHeaderSegments) + " chunks before its pixels";
            return false;
        }
        if (type == kPNGTransparency && !inPixels)
            transparency = true;
        if (type == kPNGEnd)
            return true;
        at += 12ull + length;
    }
}

bool ReadPNG(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    uint32_t length = 0, type = 0, width = 0, height = 0, depth = 0, colour = 0, compression = 0, filter = 0,
             interlace = 0;
    if (!in.U32BE(8, length) || !in.U32BE(12, type) || !in.U32BE(16, width) || !in.U32BE(20, height) ||
        !in.U8(24, depth) || !in.U8(25, colour) || !in.U8(26, compression) || !in.U8(27, filter) ||
        !in.U8(28, interlace))
        return Broken(reason, "PNG", "ends early");
    if (length != 13 || type != 0x49484452u)
        return Broken(reason, "PNG", "does not start with its size chunk");
    // Samples a pixel has in the file, and the depths each colour type allows.
    int samples = 0;
    bool depthKnown = false;
    switch (colour) {
    case 0:
        samples = 1;
        depthKnown = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 3:
        samples = 1;
        depthKnown = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2:
    case 4:
    case 6:
        samples = colour == 2 ? 3 : colour == 4 ? 2 : 4;
        depthKnown = depth == 8 || depth == 16;
        break;
    default:
        break;
    }
    if (!depthKnown || compression != 0 || filter != 0 || interlace > 1)
        return Broken(reason, "PNG", "names a pixel layout that does not exist");
    if (width > 0x7fffffffu || height > 0x7fffffffu)
        return Broken(reason, "PNG", "gives a size past 2^31");

    // A transparency chunk before the pixel data adds an alpha component.
    bool transparency = false;
    if (!WalkPNGChunks(in, false, transparency, reason))
        return false;
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = static_cast<int32_t>(height);
    header.mComponents = colour == 0 ? 1 + transparency : colour == 4 ? 2 : colour == 6 ? 4 : 3 + transparency;
    // Scanlines with their filter byte, as deflate must give them; deflate codes at best 258 bytes in 2 bits.
    const uint64_t rowBytes = 1 + CeilDiv(static_cast<uint64_t>(width) * samples * depth, 8);
    header.mLeastFileBytes = CeilDiv(rowBytes * height, 1032);
    // The pixels, and the decoder's current and previous row at the file's depth.
    header.mDecodeBytes = static_cast<uint64_t>(width) * height * header.mComponents + 2 * rowBytes;
    return true;
}

// ---- JPEG

bool IsJPEGStandalone(uint32_t marker)
{
    return marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

bool ReadJPEG(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    uint64_t at = 2;
    uint32_t width = 0, height = 0, components = 0;
    uint32_t hMax = 1, vMax = 1;
    std::array<uint32_t, 4> hSampling{}, vSampling{};
    bool frame = false;
    bool progressive = false;
    for (int segment = 0;; ++segment) {
        if (segment == kMaxHeaderSegments)
            return Broken(reason, "JPEG", "has more than " + std::to_string(kMaxHeaderSegments) + " segments");
        uint32_t byte = 0, marker = 0;
        if (!in.U8(at, byte) || byte != 0xff)
            return Broken(reason, "JPEG", frame ? "ends before its first scan" : "ends before its size");
        // Fill bytes may stand before a marker.
        do {
            ++at;
            if (!in.U8(at, marker))
                return Broken(reason, "JPEG", "ends before its size");
        } while (marker == 0xff);
        ++at;
        if (IsJPEGStandalone(marker))
            continue;
        if (marker == 0xd9)
            return Broken(reason, "JPEG", "ends before its first scan");
        uint32_t length = 0;
        if (!in.U16BE(at, length) || length < 2)
            return Broken(reason, "JPEG", "has a broken segment");
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            if (frame)
                return Broken(reason, "JPEG", "has two frames");
            if (marker >= 0xc9) {
                reason = "arithmetic-coded JPEG is not read";
                return false;
            }
            if (marker != 0xc0 && marker != 0xc1 && marker != 0xc2) {
                reason = "lossless and hierarchical JPEG are not read";
                return false;
            }
            progressive = marker == 0xc2;
            uint32_t precision = 0;
            if (!in.U8(at + 2, precision) || !in.U16BE(at + 3, height) || !in.U16BE(at + 5, width) ||
                !in.U8(at + 7, components))
                return Broken(reason, "JPEG", "ends in its frame");
            if (precision != 8) {
                reason = "JPEG of " + std::to_string(precision) + " bits a sample is not read";
                return false;
            }
            if (components != 1 && components != 3 && components != 4) {
                reason = "JPEG of " + std::to_string(components) + " components is not read";
                return false;
            }
            if (length != 8 + 3 * components)
                return Broken(reason, "JPEG", "has a broken frame");
            for (uint32_t c = 0; c < components; ++c) {
                uint32_t sampling = 0;
                if (!in.U8(at + 9 + 3 * c, sampling))
                    return Broken(reason, "JPEG", "ends in its frame");
                hSampling[c] = sampling >> 4;
                vSampling[c] = sampling & 15;
                if (hSampling[c] < 1 || hSampling[c] > 4 || vSampling[c] < 1 || vSampling[c] > 4)
                    return Broken(reason, "JPEG", "has a broken frame");
                hMax = std::max(hMax, hSampling[c]);
                vMax = std::max(vMax, vSampling[c]);
            }
            frame = true;
        } else if (marker == 0xda) {
            if (!frame)
                return Broken(reason, "JPEG", "starts a scan before its frame");
            uint32_t inScan = 0;
            if (!in.U8(at + 2, inScan))
                return Broken(reason, "JPEG", "ends in its first scan");
            // All components are kept as coefficients until the last scan when one scan does not hold them all.
            progressive = progressive || inScan < components;
            break;
        }
        at += length;
    }
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = static_cast<int32_t>(height);
    // Four components (CMYK) are turned into three.
    header.mComponents = components == 1 ? 1 : 3;
    // Every 8 x 8 block of the full-resolution component takes at least one bit for its DC code.
    header.mLeastFileBytes = CeilDiv(CeilDiv(width, 8) * CeilDiv(height, 8), 8);
    const uint64_t mcuColumns = CeilDiv(width, 8 * hMax);
    const uint64_t mcuRows = CeilDiv(height, 8 * vMax);
    uint64_t coefficients = 0;
    uint64_t rows = 0;
    for (uint32_t c = 0; c < components; ++c) {
        coefficients += mcuColumns * hSampling[c] * mcuRows * vSampling[c] * 64 * 2;
        // An MCU row of samples, and as much again for upsampling.
        rows += mcuColumns * hSampling[c] * 8 * vSampling[c] * 8 * 2;
    }
    const uint64_t output = static_cast<uint64_t>(width) * height * (components == 4 ? 4 : header.mComponents);
    header.mDecodeBytes = output + rows + (progressive ? coefficients : 0);
    return true;
}

// ---- GIF

bool ReadGIF(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    uint32_t width = 0, height = 0;
    if (!in.U16LE(6, width) || !in.U16LE(8, height))
        return Broken(reason, "GIF", "ends early");
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = static_cast<int32_t>(height);
    header.mComponents = 4;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // The whole canvas is claimed: an LZW code of 12 bits gives at most 4096 pixels.
    header.mLeastFileBytes = CeilDiv(pixels * 12, 4096 * 8);
    // The canvas and a row of the frame's colour indices.
    header.mDecodeBytes = pixels * 4 + width;
    return true;
}

// ---- BMP

// The file header and the 40-byte header that follows it.
constexpr uint64_t kWideBMPHeaderBytes = 14 + 40;

struct BMPLayout {
    uint32_t offset = 0;
    uint32_t headerSize = 0;
    uint32_t bitsPerPixel = 0;
    uint64_t stride = 0;
    int32_t paletteSize = 0;
};

bool ReadBMPLayout(const HeaderBytes& in, ImageHeader& header, BMPLayout& layout, std::string& reason)
{
    uint32_t offset = 0, headerSize = 0, width = 0, height = 0, planes = 0, bits = 0, compress = 0;
    if (!in.U32LE(10, offset) || !in.U32LE(14, headerSize))
        return Broken(reason, "BMP", "ends early");
    if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return Broken(reason, "BMP", "is of an unknown kind");
    const uint64_t at = headerSize == 12 ? 26 : 30;
    const bool small = headerSize == 12;
    if (!(small ? in.U16LE(18, width) && in.U16LE(20, height) : in.U32LE(18, width) && in.U32LE(22, height)) ||
        !in.U16LE(at - 4, planes) || !in.U16LE(at - 2, bits) || (!small && !in.U32LE(at, compress)))
        return Broken(reason, "BMP", "ends early");
    if (offset > 0x7fffffffu || planes != 1)
        return Broken(reason, "BMP", "is broken");
    if (compress == 1 || compress == 2) {
        reason = "run-length coded BMP is not read";
        return false;
    }
    if (compress > 3 || (compress == 3 && bits != 16 && bits != 32))
        return Broken(reason, "BMP", "names a compression that is not read");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Broken(reason, "BMP", "names " + std::to_string(bits) + " bits a pixel");
    // The height's sign only tells the row order; the old header's size is unsigned.
    const int32_t signedHeight = static_cast<int32_t>(height);
    if (signedHeight == INT32_MIN || (!small && width > 0x7fffffffu))
        return Broken(reason, "BMP", "gives a size past 2^31");

    // The alpha mask, as the decoder works it out: it decides whether the pixels have three components or four.
    uint32_t alphaMask = 0;
    if (headerSize == 40 || headerSize == 56) {
        if (bits == 32 && compress == 0)
            alphaMask = 0xff000000u;
    } else if (!small) {
        if (!in.U32LE(66, alphaMask))
            return Broken(reason, "BMP", "ends early");
        if (compress == 0 && bits == 32)
            alphaMask = 0xff000000u;
        else if (compress == 0 && bits != 16)
            alphaMask = 0;
    }
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = std::abs(signedHeight);
    header.mComponents = (bits == 24 && alphaMask == 0xff000000u) || !alphaMask ? 3 : 4;

    layout.offset = offset;
    layout.headerSize = headerSize;
    layout.bitsPerPixel = bits;
    layout.stride = CeilDiv(static_cast<uint64_t>(width) * bits, 32) * 4;
    if (bits < 16) {
        // The palette fills the room between the headers and the pixels: entries of three bytes after the
        // old 12-byte header, of four after the others.
        const int64_t room = static_cast<int64_t>(offset) - 14 - headerSize;
        const int64_t entries = small ? room / 3 : room >> 2;
        if (entries <= 0 || entries > 256)
            return Broken(reason, "BMP", "has no palette of 1 to 256 colours");
        layout.paletteSize = static_cast<int32_t>(entries);
    }
    // Uncompressed rows, padded to four bytes but for the last.
    header.mLeastFileBytes = header.mHeight == 0
                                 ? offset
                                 : offset + layout.stride * (header.mHeight - 1) +
                                       CeilDiv(static_cast<uint64_t>(width) * bits, 8);
    header.mDecodeBytes = static_cast<uint64_t>(width) * header.mHeight * header.mComponents;
    if (small && bits < 16)
        header.mDecodeBytes += kWideBMPHeaderBytes + 4ull * layout.paletteSize + in.GetSize() - std::min<uint64_t>(offset, in.GetSize());
    return true;
}

bool ReadBMP(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    BMPLayout layout;
    return ReadBMPLayout(in, header, layout, reason);
}

// ---- TGA

struct TGALayout {
    uint64_t dataStart = 0;
    uint32_t bytesPerPixel = 0;
    bool runLength = false;
};

bool IsTGA(const uint8_t* b, size_t size)
{
    // As the decoder tells a TGA, having no signature to go by.
    if (size < 18 || b[1] > 1)
        return false;
    if (b[1] == 1) {
        if (b[2] != 1 && b[2] != 9)
            return false;
        if (b[7] != 8 && b[7] != 15 && b[7] != 16 && b[7] != 24 && b[7] != 32)
            return false;
    } else if (b[2] != 2 && b[2] != 3 && b[2] != 10 && b[2] != 11) {
        return false;
    }
    const uint32_t width = b[12] | (b[13] << 8);
    const uint32_t height = b[14] | (b[15] << 8);
    const uint8_t bits = b[16];
    if (width < 1 || height < 1)
        return false;
    if (b[1] == 1 && bits != 8 && bits != 16)
        return false;
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Components of a TGA pixel as the decoder counts them, and whether it reads them as 16-bit RGB.
int TGAComponents(uint32_t bits, bool grey, bool& rgb16)
{
    rgb16 = false;
    switch (bits) {
    case 8:
        return 1;
    case 16:
        if (grey)
            return 2;
        [[fallthrough]];
    case 15:
        rgb16 = true;
        return 3;
    case 24:
    case 32:
        return static_cast<int>(bits / 8);
    default:
        return 0;
    }
}

bool ReadTGALayout(const HeaderBytes& in, ImageHeader& header, TGALayout& layout, std::string& reason)
{
    uint8_t b[18] = {};
    if (!in.Read(0, b, sizeof b))
        return Broken(reason, "TGA", "ends early");
    const bool indexed = b[1] == 1;
    const uint32_t type = b[2] >= 8 ? b[2] - 8 : b[2];
    const uint32_t paletteStart = b[3] | (b[4] << 8);
    const uint32_t paletteLength = b[5] | (b[6] << 8);
    const uint32_t bits = b[16];
    bool rgb16 = false;
    const int components = indexed ? TGAComponents(b[7], false, rgb16) : TGAComponents(bits, type == 3, rgb16);
    if (components == 0)
        return Broken(reason, "TGA", "names a pixel layout that is not read");
    if (indexed && paletteLength == 0)
        return Broken(reason, "TGA", "has an empty palette");
    header.mWidth = static_cast<int32_t>(b[12] | (b[13] << 8));
    header.mHeight = static_cast<int32_t>(b[14] | (b[15] << 8));
    header.mComponents = components;
    layout.runLength = b[2] >= 8;
    layout.bytesPerPixel = indexed ? (bits == 8 ? 1 : 2) : rgb16 ? 2 : static_cast<uint32_t>(components);
    layout.dataStart = 18ull + b[0];
    if (indexed)
        layout.dataStart += paletteStart + static_cast<uint64_t>(paletteLength) * (rgb16 ? 2 : components);
    const uint64_t pixels = static_cast<uint64_t>(header.mWidth) * header.mHeight;
    // Uncompressed: every pixel's bytes; run-length: a packet of one count byte and a pixel gives 128 pixels.
    header.mLeastFileBytes = layout.dataStart + (layout.runLength ? CeilDiv(pixels, 128) * (1 + layout.bytesPerPixel)
                                                                  : pixels * layout.bytesPerPixel);
    header.mDecodeBytes = pixels * components + (indexed ? static_cast<uint64_t>(paletteLength) * components : 0);
    return true;
}

bool ReadTGA(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    TGALayout layout;
    return ReadTGALayout(in, header, layout, reason);
}

// ---- PSD

struct PSDLayout {
    uint64_t dataStart = 0;
    uint32_t channels = 0;
    uint32_t depth = 0;
    bool packBits = false;
};

bool ReadPSDLayout(const HeaderBytes& in, ImageHeader& header, PSDLayout& layout, std::string& reason)
{
    uint32_t version = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    if (!in.U16BE(4, version) || !in.U16BE(12, channels) || !in.U32BE(14, height) || !in.U32BE(18, width) ||
        !in.U16BE(22, depth) || !in.U16BE(24, mode))
        return Broken(reason, "PSD", "ends early");
    if (version != 1)
        return Broken(reason, "PSD", "is of an unknown version");
    if (mode != 3) {
        reason = "a PSD that is not in RGB colour is not read";
        return false;
    }
    if (depth != 8 && depth != 16)
        return Broken(reason, "PSD", "names " + std::to_string(depth) + " bits a sample");
    if (channels < 3 || channels > 16)
        return Broken(reason, "PSD", "names " + std::to_string(channels) + " channels for RGB");
    if (width > 0x7fffffffu || height > 0x7fffffffu)
        return Broken(reason, "PSD", "gives a size past 2^31");
    // Three sections of their own length stand before the pixel data.
    uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {
        uint32_t length = 0;
        if (!in.U32BE(at, length))
            return Broken(reason, "PSD", "ends early");
        at += 4ull + length;
    }
    uint32_t compression = 0;
    if (!in.U16BE(at, compression))
        return Broken(reason, "PSD", "ends before its pixel data");
    if (compression > 1)
        return Broken(reason, "PSD", "names a compression that is not read");
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = static_cast<int32_t>(height);
    header.mComponents = 4;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // The decoder reads at most four channels, one plane after the other.
    const uint64_t planes = std::min<uint64_t>(channels, 4);
    if (compression == 0) {
        header.mLeastFileBytes = at + 2 + planes * pixels * (depth / 8);
    } else {
        // The row-length table, then PackBits: two bytes give at most 128 bytes of a plane.
        header.mLeastFileBytes = at + 2 + static_cast<uint64_t>(height) * channels * 2 + planes * CeilDiv(pixels, 128) * 2;
    }
    header.mDecodeBytes = pixels * 4;
    layout.dataStart = at + 2;
    layout.channels = channels;
    layout.depth = depth;
    layout.packBits = compression == 1;
    return true;
}

bool ReadPSD(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    PSDLayout layout;
    return ReadPSDLayout(in, header, layout, reason);
}

// ---- HDR

// Reads the header's lines as the decoder cuts them.
class RadianceHeader {
public:
    RadianceHeader(const HeaderBytes& in) : mIn(in) {}

    bool AtEnd() const { return mAt >= mIn.GetSize(); }
    uint64_t GetOffset() const { return mAt; }
    bool TooLong() const { return mAt > kMaxRadianceHeaderBytes; }
    std::string Token()
    {
        std::string token;
        char c = Get();
        while (!AtEnd() && c != '\n' && !TooLong()) {
            token += c;
            if (token.size() == 1023) {
                while (!AtEnd() && !TooLong() && Get() != '\n') {
                }
                break;
            }
            c = Get();
        }
        token.resize(std::strlen(token.c_str()));
        return token;
    }

private:
    char Get()
    {
        uint32_t value = 0;
        if (!mIn.U8(mAt, value))
            return 0;
        ++mAt;
        return static_cast<char>(value);
    }

    const HeaderBytes& mIn;
    uint64_t mAt = 0;
};

bool ReadHDR(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    RadianceHeader reader(in);
    reader.Token();
    bool known = false;
    for (std::string token = reader.Token(); !token.empty() && !reader.TooLong(); token = reader.Token())
        known = known || token == "FORMAT=32-bit_rle_rgbe";
    const std::string size = reader.Token();
    if (reader.TooLong())
        return Broken(reason, "Radiance", "is longer than 64 KiB");
    if (!known)
        return Broken(reason, "Radiance", "names no pixel format that is read");
    if (size.compare(0, 3, "-Y ") != 0)
        return Broken(reason, "Radiance", "names a pixel order that is not read");
    char* at = nullptr;
    const long height = std::strtol(size.c_str() + 3, &at, 10);
    while (*at == ' ')
        ++at;
    if (std::strncmp(at, "+X ", 3) != 0)
        return Broken(reason, "Radiance", "names a pixel order that is not read");
    const long width = std::strtol(at + 3, nullptr, 10);
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        reason = "the picture is " + Size(std::max(width, 0L), std::max(height, 0L)) + " pixels; at most " +
                 std::to_string(kMaxImageSide) + " a side and " + std::to_string(kMaxImagePixels) + " in all are read";
        return false;
    }
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = static_cast<int32_t>(height);
    header.mComponents = 3;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // Flat pixels take four bytes; a run-length scanline four bytes of its own and, for each of the four
    // components, two bytes for every run of at most 127.
    const bool runLength = width >= 8 && width < 32768;
    header.mLeastFileBytes =
        reader.GetOffset() + (runLength ? static_cast<uint64_t>(height) * (4 + 4 * 2 * CeilDiv(width, 127)) : pixels * 4);
    // Floats of three components, then the bytes they become, and one scanline.
    header.mDecodeBytes = pixels * 3 * 4 + pixels * 3 + static_cast<uint64_t>(width) * 4;
    return true;
}

// ---- PIC

struct PICPacket {
    uint32_t type = 0;
    uint32_t channels = 0;
};

bool ReadPIC(const HeaderBytes& in, ImageHeader& header, std::string& reason)
{
    uint32_t width = 0, height = 0;
    if (!in.U16BE(92, width) || !in.U16BE(94, height))
        return Broken(reason, "PIC", "ends early");
    uint64_t at = 104;
    std::vector<PICPacket> packets;
    uint32_t all = 0;
    for (uint32_t chained = 1; chained;) {
        if (packets.size() == 10)
            return Broken(reason, "PIC", "has more than 10 packets");
        uint32_t size = 0, type = 0, channels = 0;
        if (!in.U8(at, chained) || !in.U8(at + 1, size) || !in.U8(at + 2, type) || !in.U8(at + 3, channels))
            return Broken(reason, "PIC", "ends early");
        at += 4;
        if (size != 8 || type > 2)
            return Broken(reason, "PIC", "names a packet that is not read");
        // A packet of no channel would claim pixels without a byte of them.
        if ((channels & 0xf0) == 0)
            return Broken(reason, "PIC", "names a packet of no channel");
        packets.push_back({type, channels});
        all |= channels;
    }
    header.mWidth = static_cast<int32_t>(width);
    header.mHeight = static_cast<int32_t>(height);
    header.mComponents = all & 0x10 ? 4 : 3;
    // Per scanline and packet: uncompressed, every channel byte; pure runs, a count and a value for at most
    // 255 pixels; mixed runs, at least a count and a value for at most 65535 pixels. Runs end with the line.
    uint64_t row = 0;
    for (const PICPacket& packet : packets) {
        const uint64_t channels = static_cast<uint64_t>(__builtin_popcount(packet.channels & 0xf0));
        row += packet.type == 0   ? width * channels
               : packet.type == 1 ? CeilDiv(width, 255) * (1 + channels)
                                  : CeilDiv(width, 65535) * (1 + channels);
    }
    header.mLeastFileBytes = at + row * height;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // Four components first, then the ones the file has.
    header.mDecodeBytes = pixels * 4 + (header.mComponents == 4 ? 0 : pixels * 3);
    return true;
}

ImageFormat DetectFormat(const uint8_t* b, size_t size)
{
    const auto starts = [&](const char* magic, size_t length, size_t at = 0) {
        return size >= at + length && std::memcmp(b + at, magic, length) == 0;
    };
    if (starts("\xff\xd8\xff", 3))
        return ImageFormat::JPEG;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return ImageFormat::PNG;
    // The kinds the decoder of the rest tells apart, in the order it tries them.
    if (starts("BM", 2))
        return ImageFormat::BMP;
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return ImageFormat::GIF;
    if (starts("8BPS", 4))
        return ImageFormat::PSD;
    if (starts("\x53\x80\xf6\x34", 4) && starts("PICT", 4, 88))
        return ImageFormat::PIC;
    if (starts("#?RADIANCE\n", 11) || starts("#?RGBE\n", 7))
        return ImageFormat::HDR;
    if (IsTGA(b, size))
        return ImageFormat::TGA;
    return ImageFormat::UNKNOWN;
}

// ---- Data checks over the whole file

// Reads the bytes of a Radiance picture as the decoder does: past the end it gets zeros.
class RadianceReader {
public:
    explicit RadianceReader(std::string_view bytes) : mBytes(bytes) {}

    bool AtEnd() const { return mAt >= mBytes.size(); }
    uint64_t Left() const { return AtEnd() ? 0 : mBytes.size() - mAt; }
    int Get() { return AtEnd() ? 0 : static_cast<unsigned char>(mBytes[mAt++]); }
    void Skip(uint64_t count) { mAt += static_cast<size_t>(std::min(count, Left())); }
    void SkipTo(uint64_t offset) { mAt = static_cast<size_t>(std::min<uint64_t>(offset, mBytes.size())); }

private:
    std::string_view mBytes;
    size_t mAt = 0;
};

// Walks the pixel data of a Radiance picture the way the decoder reads it, without decoding. Data the
// decoder refuses on its own is left to it; data that ends early is refused here, because the decoder
// reads zeros past the end, and in a run-length scanline a zero count makes no progress: it would loop for
// ever. Flat pixels past the end would be read from memory that holds none. One pass over the bytes.
bool IsRadianceDataComplete(const ImageHeader& header, std::string_view bytes, std::string& error)
{
    RadianceReader reader(bytes);
    {
        const ImageByteReader read = MemoryReader(bytes);
        HeaderBytes in(read, bytes.size());
        RadianceHeader lines(in);
        lines.Token();
        for (std::string token = lines.Token(); !token.empty() && !lines.TooLong(); token = lines.Token()) {
        }
        lines.Token();
        reader.SkipTo(lines.GetOffset());
    }
    const int width = header.mWidth;
    const int height = header.mHeight;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const auto endsEarly = [&](const char* where) {
        error = std::string("the Radiance picture's pixel data ends early, ") + where;
        return false;
    };

    // Too narrow or too wide for run-length scanlines: four bytes a pixel.
    if (width < 8 || width >= 32768)
        return reader.Left() >= pixels * 4 || endsEarly("in its flat pixels");
    for (int row = 0; row < height; ++row) {
        if (reader.Left() < 4)
            return endsEarly("at the start of a scanline");
        const int c1 = reader.Get();
        const int c2 = reader.Get();
        const int high = reader.Get();
        if (c1 != 2 || c2 != 2 || (high & 0x80)) {
            // Not run-length: the decoder takes this pixel and every following one as flat data.
            reader.Get();
            return reader.Left() >= (pixels - 1) * 4 || endsEarly("in its flat pixels");
        }
        if (((high << 8) | reader.Get()) != width)
            return true;
        for (int component = 0; component < 4; ++component) {
            for (int filled = 0; filled < width;) {
                if (reader.AtEnd())
                    return endsEarly("inside a run-length scanline");
                const int count = reader.Get();
                const int length = count > 128 ? count - 128 : count;
                if (length > width - filled)
                    return true;
                if (reader.Left() < static_cast<uint64_t>(count > 128 ? 1 : count))
                    return endsEarly("inside a run-length scanline");
                reader.Skip(count > 128 ? 1 : static_cast<uint64_t>(count));
                filled += length;
            }
        }
    }
    return true;
}

// The decoder takes colours past a short palette from memory that holds none: every index must be in it.
bool AreBMPIndicesInPalette(const BMPLayout& layout, const ImageHeader& header, std::string_view bytes,
                            std::string& reason)
{
    if (layout.bitsPerPixel >= 16 || layout.paletteSize >= (1 << layout.bitsPerPixel))
        return true;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (int64_t y = 0; y < header.mHeight; ++y) {
        const uint64_t row = layout.offset + static_cast<uint64_t>(y) * layout.stride;
        for (int64_t x = 0; x < header.mWidth; ++x) {
            const uint64_t bit = static_cast<uint64_t>(x) * layout.bitsPerPixel;
            const uint64_t at = row + bit / 8;
            if (at >= bytes.size())
                return true;
            const uint32_t shift = 8 - layout.bitsPerPixel - bit % 8;
            const int index = (data[at] >> shift) & ((1 << layout.bitsPerPixel) - 1);
            if (index >= layout.paletteSize) {
                reason = "a BMP pixel names colour " + std::to_string(index) + " of a palette of " +
                         std::to_string(layout.paletteSize);
                return false;
            }
        }
    }
    return true;
}

void PutLE(std::string& out, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Every component must have its DC coefficients in a scan, or the picture is claimed without its data; and
// many scans each pass over the whole picture.
bool AreJPEGScansComplete(const ImageHeader& header, std::string_view bytes, std::string& reason)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    std::vector<uint32_t> components;
    std::vector<uint32_t> withDC;
    uint64_t entropyBytes = 0;
    int scans = 0;
    size_t at = 2;
    while (at + 1 < size) {
        if (b[at] != 0xff)
            break;
        while (at + 1 < size && b[at + 1] == 0xff)
            ++at;
        if (at + 1 >= size)
            break;
        const uint32_t marker = b[at + 1];
        at += 2;
        if (IsJPEGStandalone(marker))
            continue;
        if (marker == 0xd9 || at + 2 > size)
            break;
        const size_t length = (static_cast<size_t>(b[at]) << 8) | b[at + 1];
        if (length < 2 || at + length > size)
            break;
        if (marker >= 0xc0 && marker <= 0xc2 && length >= 8) {
            for (size_t c = 0; c < b[at + 7] && at + 8 + 3 * c < size; ++c)
                components.push_back(b[at + 8 + 3 * c]);
        } else if (marker == 0xda && length >= 3) {
            if (++scans > kMaxJPEGScans) {
                reason = "the JPEG has more than " + std::to_string(kMaxJPEGScans) + " scans";
                return false;
            }
            const size_t inScan = b[at + 2];
            const size_t spectral = at + 3 + 2 * inScan;
            if (spectral + 2 < size && length == 6 + 2 * inScan && b[spectral] == 0 && (b[spectral + 2] >> 4) == 0) {
                for (size_t c = 0; c < inScan; ++c)
                    withDC.push_back(b[at + 3 + 2 * c]);
            }
            // The entropy-coded data runs to the next marker that is not a restart.
            size_t end = at + length;
            while (end + 1 < size && !(b[end] == 0xff && b[end + 1] != 0 && !(b[end + 1] >= 0xd0 && b[end + 1] <= 0xd7)))
                ++end;
            entropyBytes += end - (at + length);
            at = end;
            if (end + 1 >= size)
                break;
            continue;
        }
        at += length;
    }
    for (uint32_t component : components) {
        if (std::find(withDC.begin(), withDC.end(), component) == withDC.end()) {
            reason = "the JPEG has no scan of a component's base";
            return false;
        }
    }
    if (entropyBytes < header.mLeastFileBytes) {
        reason = "the JPEG's " + std::to_string(entropyBytes) + " bytes of scans cannot hold the " +
                 Size(header.mWidth, header.mHeight) + " pixels its header claims";
        return false;
    }
    return true;
}

// One plane of PSD samples as the decoder reads them: raw (the high byte of 16-bit samples) or PackBits, where
// it takes every byte as a sample whatever the depth; zeros past the end.
class PSDPlane {
public:
    PSDPlane(std::string_view bytes, uint64_t at, uint32_t step, bool packBits)
        : mBytes(bytes)
        , mAt(at)
        , mStep(step)
        , mPackBits(packBits)
    {
    }

    uint64_t GetOffset() const { return mAt; }
    int Next()
    {
        if (!mPackBits) {
            const int value = Byte();
            mAt += mStep;
            return value;
        }
        while (mLeft == 0) {
            if (mAt >= mBytes.size())
                return 0;
            const int length = Byte();
            ++mAt;
            if (length < 128) {
                mLeft = length + 1;
                mRun = false;
            } else if (length > 128) {
                mLeft = 257 - length;
                mRun = true;
                mValue = Byte();
                ++mAt;
            }
        }
        --mLeft;
        if (mRun)
            return mValue;
        const int value = Byte();
        ++mAt;
        return value;
    }

private:
    int Byte() const { return mAt < mBytes.size() ? static_cast<unsigned char>(mBytes[mAt]) : 0; }

    std::string_view mBytes;
    uint64_t mAt;
    uint32_t mStep;
    bool mPackBits;
    int mLeft = 0;
    bool mRun = false;
    int mValue = 0;
};

// The decoder takes the white matte out of pixels with an alpha channel in floats that it turns into bytes
// unchecked: a colour darker than its alpha allows gives a value no byte holds. Such pixels are refused.
bool IsPSDMatteInRange(const PSDLayout& layout, const ImageHeader& header, std::string_view bytes, std::string& reason)
{
    if (layout.channels < 4)
        return true;
    const uint64_t pixels = static_cast<uint64_t>(header.mWidth) * static_cast<uint64_t>(header.mHeight);
    const uint32_t step = layout.packBits ? 1 : layout.depth / 8;
    uint64_t at = layout.dataStart + (layout.packBits ? static_cast<uint64_t>(header.mHeight) * layout.channels * 2 : 0);
    std::vector<PSDPlane> planes;
    for (int plane = 0; plane < 4; ++plane) {
        planes.emplace_back(bytes, at, step, layout.packBits);
        if (layout.packBits) {
            // Where the next plane starts: after this one's samples.
            PSDPlane skip(bytes, at, step, true);
            for (uint64_t i = 0; i < pixels; ++i)
                skip.Next();
            at = skip.GetOffset();
        } else {
            at += pixels * step;
        }
    }
    for (uint64_t i = 0; i < pixels; ++i) {
        int colour[3];
        for (int c = 0; c < 3; ++c)
            colour[c] = planes[c].Next();
        const int alpha = planes[3].Next();
        if (alpha == 0 || alpha == 255)
            continue;
        // As the decoder computes it.
        const float a = alpha / 255.0f;
        const float ra = 1.0f / a;
        const float inverse = 255.0f * (1 - ra);
        for (int c = 0; c < 3; ++c) {
            const float value = colour[c] * ra + inverse;
            if (!(value > -1.0f && value < 256.0f)) {
                reason = "a PSD pixel's colour is darker than its alpha allows";
                return false;
            }
        }
    }
    return true;
}

// The decoder frees its picture when a PIC's data fails it, and then converts the freed picture's null
// pointer all the same: every scanline must read to its end as the decoder reads it. One pass over the bytes.
bool IsPICDataComplete(const ImageHeader& header, std::string_view bytes, std::string& reason)
{
    size_t at = 104;
    std::vector<std::pair<uint32_t, uint32_t>> packets;
    for (bool chained = true; chained && at + 4 <= bytes.size(); at += 4) {
        chained = bytes[at] != 0;
        packets.emplace_back(static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 3]));
    }
    // As the decoder reads: zeros past the end, and the end noticed only where it looks for it.
    const auto atEnd = [&] { return at >= bytes.size(); };
    const auto get = [&]() -> uint32_t { return atEnd() ? 0 : static_cast<unsigned char>(bytes[at++]); };
    const auto value = [&](uint32_t channels) {
        for (uint32_t mask = 0x80; mask > 0x08; mask >>= 1) {
            if (channels & mask) {
                if (atEnd())
                    return false;
                get();
            }
        }
        return true;
    };
    const auto broken = [&] {
        reason = "the PIC picture's pixel data ends early or is broken";
        return false;
    };
    if (atEnd())
        return broken();
    const int64_t width = header.mWidth;
    for (int32_t y = 0; y < header.mHeight; ++y) {
        for (const auto& [type, channels] : packets) {
            if (type == 0) {
                for (int64_t x = 0; x < width; ++x)
                    if (!value(channels))
                        return broken();
                continue;
            }
            for (int64_t left = width; left > 0;) {
                int64_t count = get();
                if (atEnd())
                    return broken();
                if (type == 1) {
                    count = std::min(count, left);
                    if (!value(channels))
                        return broken();
                } else if (count >= 128) {
                    if (count == 128) {
                        const int64_t high = get();
                        count = high << 8 | get();
                    } else {
                        count -= 127;
                    }
                    if (count > left || !value(channels))
                        return broken();
                } else {
                    if (++count > left)
                        return broken();
                    for (int64_t i = 0; i < count; ++i)
                        if (!value(channels))
                            return broken();
                }
                left -= count;
            }
        }
    }
    return true;
}

} // namespace

const char* GetImageFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::JPEG:
        return "JPEG";
    case ImageFormat::PNG:
        return "PNG";
    case ImageFormat::TGA:
        return "TGA";
    case ImageFormat::BMP:
        return "BMP";
    case ImageFormat::PSD:
        return "PSD";
    case ImageFormat::GIF:
        return "GIF";
    case ImageFormat::HDR:
        return "HDR";
    case ImageFormat::PIC:
        return "PIC";
    case ImageFormat::UNKNOWN:
        break;
    }
    return "unknown";
}

std::string DescribeUnknownFormat(const std::string& path)
{
    return "'" + std::filesystem::path(path).filename().string() +
           "' is not a picture in a format this program reads (JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC)";
}

bool ReadImageHeader(const ImageByteReader& read, uint64_t fileSize, ImageHeader& header, std::string& reason)
{
    header = ImageHeader();
    const HeaderBytes in(read, fileSize);
    uint8_t start[92] = {};
    const size_t startSize = static_cast<size_t>(std::min<uint64_t>(fileSize, sizeof start));
    if (!in.Read(0, start, startSize)) {
        reason = "the file cannot be read";
        return false;
    }
    const ImageFormat format = DetectFormat(start, startSize);
    bool known = false;
    switch (format) {
    case ImageFormat::PNG:
        known = ReadPNG(in, header, reason);
        break;
    case ImageFormat::JPEG:
        known = ReadJPEG(in, header, reason);
        break;
    case ImageFormat::GIF:
        known = ReadGIF(in, header, reason);
        break;
    case ImageFormat::BMP:
        known = ReadBMP(in, header, reason);
        break;
    case ImageFormat::TGA:
        known = ReadTGA(in, header, reason);
        break;
    case ImageFormat::PSD:
        known = ReadPSD(in, header, reason);
        break;
    case ImageFormat::HDR:
        known = ReadHDR(in, header, reason);
        break;
    case ImageFormat::PIC:
        known = ReadPIC(in, header, reason);
        break;
    case ImageFormat::UNKNOWN:
        reason = "not a picture in a format this program reads (JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC)";
        return false;
    }
    header.mFormat = format;
    if (!known)
        return false;
    if (!CheckImageSize(header.mWidth, header.mHeight, reason))
        return false;
    if (fileSize < header.mLeastFileBytes) {
        reason = "the file's " + std::to_string(fileSize) + " bytes cannot hold the " +
                 Size(header.mWidth, header.mHeight) + " pixels its " + GetImageFormatName(format) +
                 " header claims (that takes at least " + std::to_string(header.mLeastFileBytes) + " bytes)";
        return false;
    }
    // The file is held whole while it is decoded.
    header.mFileBytes = fileSize;
    header.mDecodeBytes += kDecoderStateBytes + fileSize;
    return true;
}

bool CheckImageSize(int64_t width, int64_t height, std::string& reason)
{
    if (width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxImagePixels)
        return true;
    reason = "the picture is " + Size(static_cast<uint64_t>(std::max<int64_t>(width, 0)),
                                      static_cast<uint64_t>(std::max<int64_t>(height, 0))) +
             " pixels; at most " + std::to_string(kMaxImageSide) + " a side and " + std::to_string(kMaxImagePixels) +
             " in all are read";
    return false;
}

bool ReadImageHeader(std::string_view bytes, ImageHeader& header, std::string& reason)
{
    return ReadImageHeader(MemoryReader(bytes), bytes.size(), header, reason);
}

bool ReadImageFileHeader(const std::string& path, ImageHeader& header, std::string& reason, bool& unreadable)
{
    unreadable = false;
    // Opened without blocking, so that a pipe never waits for a writer; the checks hold for what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        unreadable = true;
        reason = "the file cannot be opened: " + std::string(std::strerror(errno));
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        unreadable = true;
        reason = "not a regular file";
        return false;
    }
    // Headers are read a few bytes at a time: through one block of the file at a time.
    struct Block {
        uint64_t offset = 0;
        std::vector<uint8_t> bytes;
    };
    auto block = std::make_shared<Block>();
    const auto fill = [fd, block](uint64_t offset) {
        block->offset = offset;
        block->bytes.resize(64 * 1024);
        size_t done = 0;
        while (done < block->bytes.size()) {
            const ssize_t n = ::pread(fd, block->bytes.data() + done, block->bytes.size() - done,
                                      static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        block->bytes.resize(done);
    };
    const ImageByteReader read = [block, fill](uint64_t offset, uint8_t* to, size_t count) {
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            if (at < block->offset || at >= block->offset + block->bytes.size()) {
                fill(at);
                if (block->bytes.empty())
                    break;
            }
            const size_t n = std::min<size_t>(count - done, block->offset + block->bytes.size() - at);
            std::memcpy(to + done, block->bytes.data() + (at - block->offset), n);
            done += n;
        }
        return done;
    };
    if (ReadImageHeader(read, static_cast<uint64_t>(status.st_size), header, reason))
        return true;
    if (header.mFormat == ImageFormat::UNKNOWN)
        reason = DescribeUnknownFormat(path);
    return false;
}

uint64_t EstimateDecodeBytes(const ImageHeader& header, int wanted)
{
    const uint64_t pixels = static_cast<uint64_t>(header.mWidth) * static_cast<uint64_t>(header.mHeight);
    // More components than the file's are made in a larger buffer the pixels may be copied into, once the
    // decoder's own buffers are gone.
    if (wanted > header.mComponents) {
        return std::max(header.mDecodeBytes,
                        header.mFileBytes + kDecoderStateBytes + pixels * header.mComponents + pixels * wanted);
    }
    return header.mDecodeBytes;
}

std::string WidenOldBMPHeader(const ImageHeader& header, std::string_view bytes)
{
    if (header.mFormat != ImageFormat::BMP)
        return {};
    const ImageByteReader read = MemoryReader(bytes);
    const HeaderBytes in(read, bytes.size());
    ImageHeader again;
    BMPLayout layout;
    std::string reason;
    // A file too short for its palette is refused by its size check before it gets here.
    if (!ReadBMPLayout(in, again, layout, reason) || layout.headerSize != 12 || layout.bitsPerPixel >= 16 ||
        layout.offset > bytes.size())
        return {};
    const size_t pixelsAt = layout.offset;
    const uint32_t offset = static_cast<uint32_t>(kWideBMPHeaderBytes) + 4u * static_cast<uint32_t>(layout.paletteSize);
    std::string wide = "BM";
    PutLE(wide, static_cast<uint32_t>(offset + (bytes.size() - pixelsAt)), 4);
    PutLE(wide, 0, 4);
    PutLE(wide, offset, 4);
    PutLE(wide, 40, 4);
    PutLE(wide, static_cast<uint32_t>(again.mWidth), 4);
    // Positive: rows from the bottom up, as the old header always has them.
    PutLE(wide, static_cast<uint32_t>(again.mHeight), 4);
    PutLE(wide, 1, 2);
    PutLE(wide, layout.bitsPerPixel, 2);
    // No compression, no stated image size or resolution; the palette's entries, none of them preferred.
    PutLE(wide, 0, 4);
    PutLE(wide, 0, 4);
    PutLE(wide, 0, 4);
    PutLE(wide, 0, 4);
    PutLE(wide, static_cast<uint32_t>(layout.paletteSize), 4);
    PutLE(wide, 0, 4);
    for (int32_t i = 0; i < layout.paletteSize; ++i) {
        wide += bytes.substr(26 + 3 * static_cast<size_t>(i), 3);
        wide += '\0';
    }
    wide += bytes.substr(pixelsAt);
    return wide;
}

bool CheckImageData(const ImageHeader& header, std::string_view bytes, std::string& reason)
{
    const ImageByteReader read = MemoryReader(bytes);
    const HeaderBytes in(read, bytes.size());
    switch (header.mFormat) {
    case ImageFormat::HDR:
        return IsRadianceDataComplete(header, bytes, reason);
    case ImageFormat::BMP: {
        ImageHeader again;
        BMPLayout layout;
        return !ReadBMPLayout(in, again, layout, reason) || AreBMPIndicesInPalette(layout, again, bytes, reason);
    }
    case ImageFormat::JPEG:
        return AreJPEGScansComplete(header, bytes, reason);
    case ImageFormat::PNG: {
        bool transparency = false;
        return WalkPNGChunks(in, true, transparency, reason);
    }
    case ImageFormat::PIC:
        return IsPICDataComplete(header, bytes, reason);
    case ImageFormat::PSD: {
        ImageHeader again;
        PSDLayout layout;
        return !ReadPSDLayout(in, again, layout, reason) || IsPSDMatteInRange(layout, again, bytes, reason);
    }
    default:
        // TGA's uncompressed data, which the decoder copies without looking, is held whole by the size check.
        return true;
    }
}

} // namespace v
