// The decode path of picture files from outside: the format is found by content, every header is checked
// against the file's size before anything is allocated, known faults of the decoders stay out of reach, and
// what a decode takes is reserved from the picture budget.
#include "tests/v/gpu/AllocationPeak.h"
#include "tests/v/gpu/ImageFileMakers.h"

#include "v/gpu/resources/v_ImageBudget.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/resources/v_ImageFormats.h"
#include "v/gpu/resources/v_ImageLibraryDecoders.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator, which takes the place of malloc's, counts what it holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace zt_images;
using DecodedPixel = std::array<uint8_t, 4>;

class ImageDecode : public testing::Test {
protected:
    void SetUp() override
    {
        mFolder = fs::path(std::getenv("HOME")) / "decode" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(mFolder);
    }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (mFolder / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path mFolder;
    // Large enough for every picture here: rows about the budget say so.
    v::ImageMemoryBudget mBudget{4096ull << 20};
};

Bytes PPM16(int side)
{
    Bytes ppm = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n65535\n";
    return ppm + Bytes(static_cast<size_t>(side) * side * 6, '\x7f');
}

// A JPEG of 8 x 8 pixels whose Huffman table, read before its size, declares 16 x 255 codes.
Bytes OverfullHuffmanJPEG()
{
    Bytes jpeg = MakeJPEG(8, 8, 1, false, [](int, int) { return std::array<uint8_t, 3>{9, 9, 9}; });
    Bytes table("\xff\xc4", 2);
    PutBE(table, 2 + 1 + 16 + 4080, 2);
    table += '\0';
    table += Bytes(16, '\xff');
    table += Bytes(4080, '\x01');
    return jpeg.substr(0, 2) + table + jpeg.substr(2);
}

// The same marker in a frame of its own kind: arithmetic coding.
Bytes ArithmeticJPEG()
{
    Bytes jpeg = MakeJPEG(8, 8, 1, false, [](int, int) { return std::array<uint8_t, 3>{9, 9, 9}; });
    const size_t frame = jpeg.find("\xff\xc0");
    jpeg[frame + 1] = '\xc9';
    return jpeg;
}

// A progressive JPEG without the scans of its DC coefficients: its picture is claimed without its base.
Bytes ProgressiveJPEGWithoutDC(int side)
{
    Bytes jpeg = MakeJPEG(side, side, 3, true, [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 3), 100};
    });
    Bytes kept = jpeg.substr(0, 2);
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        if (marker == 0xd9) {
            kept += jpeg.substr(at);
            break;
        }
        const size_t length = (static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]);
        size_t end = at + 2 + length;
        if (marker == 0xda) {
            while (end + 1 < jpeg.size() && !(static_cast<uint8_t>(jpeg[end]) == 0xff && jpeg[end + 1] != 0 &&
                                              (static_cast<uint8_t>(jpeg[end + 1]) < 0xd0 || static_cast<uint8_t>(jpeg[end + 1]) > 0xd7)))
                ++end;
            const size_t count = static_cast<uint8_t>(jpeg[at + 4]);
            const bool dc = jpeg[at + 5 + 2 * count] == 0;
            if (!dc)
                kept += jpeg.substr(at, end - at);
        } else {
            kept += jpeg.substr(at, end - at);
        }
        at = end;
    }
    return kept;
}

Bytes TinyBMP(int32_t side)
{
    return MakeBMP(side, side, 24, Bytes(), Bytes());
}

Bytes TinyPSD(uint32_t side)
{
    return PSDHeader(side, side, 3, 8, 0);
}

Bytes TinyGIF(uint16_t side)
{
    return MakeGIF(side, side, 1, 1, Bytes("\xff\0\0", 3), {0});
}

// 16 x 16, run-length coded, its sixth scanline cut: long enough for its size, but its runs end early.
Bytes CutRadianceRuns()
{
    Bytes hdr = HDRHeader(16, 16);
    for (int y = 0; y < 16; ++y) {
        hdr += {2, 2, 0, 16};
        for (int c = 0; c < 4; ++c)
            hdr += '\x10' + Bytes(16, '\x40');
    }
    return hdr.substr(0, HDRHeader(16, 16).size() + 5 * 72 + 20);
}

// An uncompressed TGA whose pixel data stops halfway: the decoder would copy none of the rest and leave the
// heap's bytes as pixels.
Bytes CutTGA()
{
    return TGAHeader(2, 64, 64, 24, true) + Bytes(64 * 32 * 3, '\x20');
}

// An RGBA header and a few bytes of pixel data.
Bytes PNGWithoutPixels(uint32_t width, uint32_t height)
{
    Bytes png("\x89PNG\r\n\x1a\n", 8);
    Bytes header;
    PutBE(header, width, 4);
    PutBE(header, height, 4);
    header += Bytes("\x08\x06\0\0\0", 5);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", Bytes(100, '\0'));
    PutChunk(png, "IEND", Bytes());
    return png;
}

// An 8-bit BMP with a palette of two colours whose pixel names colour 200.
Bytes BMPPastPalette()
{
    return MakeBMP(1, 1, 8, Bytes("\0\0\xff\0\0\xff\0\0", 8), Bytes("\xc8\0\0\0", 4));
}

struct RefusedFile {
    const char* name;
    const char* file;
    std::function<Bytes()> make;
    const char* words;
};

TEST_F(ImageDecode, HostileFilesAreRefusedInWordsBeforeAnyDecoderReadsPastThem)
{
    const RefusedFile cases[] = {
        {"16-bit PPM named .png", "x.png", [] { return PPM16(128); },
         "'x.png' is not a picture in a format this program reads (JPEG, PNG, TGA, BMP, PSD, GIF, HDR, PIC)"},
        {"2 x 2 16-bit PPM", "small.png", [] { return PPM16(2); }, "'small.png' is not a picture in a format"},
        {"9-byte JPEG with a Huffman table", "dht.jpg", [] { return Bytes("\xff\xd8\xff\xc4\x10\x13\x00\xff\xff", 9); },
         "the JPEG header"},
        {"JPEG with more than 256 Huffman codes", "codes.jpg", OverfullHuffmanJPEG, "the JPEG decoder refuses it"},
        {"arithmetic-coded JPEG", "arith.jpg", ArithmeticJPEG, "arithmetic-coded JPEG is not read"},
        {"progressive JPEG without its DC scans", "nodc.jpg", [] { return ProgressiveJPEGWithoutDC(64); },
         "no scan of a component's base"},
        {"BMP claiming 8192 x 8192", "big.bmp", [] { return TinyBMP(8192); }, "cannot hold the 8192 x 8192 pixels its BMP"},
        {"TGA claiming 8192 x 8192", "big.tga", [] { return TGAHeader(2, 8192, 8192, 32, false); },
         "cannot hold the 8192 x 8192 pixels its TGA"},
        {"run-length TGA claiming 8192 x 8192", "rle.tga", [] { return TGAHeader(10, 8192, 8192, 32, false) + "\xff\1\2\3\4"; },
         "cannot hold the 8192 x 8192 pixels its TGA"},
        {"TGA whose pixels stop halfway", "cut.tga", CutTGA, "cannot hold the 64 x 64 pixels its TGA"},
        {"PSD claiming 8192 x 8192", "big.psd", [] { return TinyPSD(8192); }, "cannot hold the 8192 x 8192 pixels its PSD"},
        {"PSD of no channel", "none.psd", [] { return PSDHeader(4, 4, 0, 8, 0) + Bytes(64, '\0'); }, "names 0 channels"},
        {"GIF canvas of 8192 x 8192 around one pixel", "canvas.gif", [] { return TinyGIF(8192); },
         "cannot hold the 8192 x 8192 pixels its GIF"},
        {"cut Radiance picture", "cut.hdr", [] { return MakeOneColourHDR(8192, 8192, {128, 128, 128, 129}).substr(0, 75); },
         "cannot hold the 8192 x 8192 pixels its HDR"},
        {"Radiance runs that end early", "runs.hdr", CutRadianceRuns, "the Radiance picture's pixel data ends early"},
        {"PIC packet of no channel", "none.pic", [] { return PICHeader(4, 4, {{8, 0, 0}}) + Bytes(64, '\0'); },
         "a packet of no channel"},
        {"PIC claiming 8192 x 8192", "big.pic", [] { return PICHeader(8192, 8192, {{8, 2, 0xe0}}) + Bytes(64, '\0'); },
         "cannot hold the 8192 x 8192 pixels its PIC"},
        {"PNG claiming 8192 x 8192", "big.png", [] { return PNGWithoutPixels(8192, 8192); },
         "cannot hold the 8192 x 8192 pixels its PNG"},
        {"PNG past the side limit", "wide.png", [] { return PNGWithoutPixels(20000, 1); }, "at most 16384 a side"},
        {"BMP naming a colour past its palette", "palette.bmp", BMPPastPalette, "names colour 200 of a palette of 2"},
        {"empty file", "empty.gif", [] { return Bytes(); }, "'empty.gif' is not a picture"},
        // Found by fuzzing: the PIC decoder converts the null it is left with after a broken scanline.
        {"PIC whose run overruns its scanline", "overrun.pic",
         [] { return PICHeader(4, 1, {{8, 2, 0xe0}}) + Bytes("\x85\x01\x02\x03", 4); },
         "the PIC picture's pixel data ends early or is broken"},
        // The PSD decoder takes the white matte out in floats it turns into bytes unchecked.
        {"PSD colour darker than its alpha", "matte.psd", [] { return PSDHeader(1, 1, 4, 8, 0) + Bytes("\0\0\0\x80", 4); },
         "darker than its alpha allows"},
    };
    for (const RefusedFile& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Write(row.file, row.make());
        const v::DecodedImage image = v::DecodeImageFile(path, 0, mBudget);
        EXPECT_FALSE(image.mPixels);
        EXPECT_NE(image.mError.find(row.words), std::string::npos) << image.mError;
        EXPECT_EQ(mBudget.GetUsed(), 0u) << "a refused picture keeps no share";
    }
}

struct ValidFile {
    const char* name;
    std::function<Bytes()> make;
    int wanted;
    int32_t width;
    int32_t height;
    int32_t components;
    // The first pixel, and the last, in the components asked for.
    DecodedPixel first;
    DecodedPixel last;
    int tolerance = 0;
};

Bytes TwoByTwoBMP()
{
    // Bottom-up: the first row stored is the bottom one. Blue, green, red order; rows padded to 8 bytes.
    return MakeBMP(2, 2, 24, Bytes(), Bytes("\0\0\xff\0\xff\0\0\0" "\xff\0\0\x10\x20\x30\0\0", 16));
}

TEST_F(ImageDecode, OneSmallFileOfEveryFormatDecodesToItsPixels)
{
    const auto twoColours = [](uint32_t x, uint32_t y) {
        return x == 0 && y == 0 ? std::array<uint8_t, 4>{10, 20, 30, 40} : std::array<uint8_t, 4>{200, 150, 100, 255};
    };
    const ValidFile cases[] = {
        {"PNG RGBA", [&] { return MakeRGBAPNG(3, 2, twoColours); }, 0, 3, 2, 4, {10, 20, 30, 40}, {200, 150, 100, 255}},
        {"PNG RGBA asked for one component", [&] { return MakeRGBAPNG(3, 2, twoColours); }, 1, 3, 2, 4,
         {(10 * 77 + 20 * 150 + 30 * 29) >> 8}, {(200 * 77 + 150 * 150 + 100 * 29) >> 8}},
        {"PNG 16-bit grey, interlaced",
         [] {
             PNGSpec spec;
             spec.width = 9;
             spec.height = 9;
             spec.depth = 16;
             spec.colour = 0;
             spec.interlace = 1;
             spec.row = [](uint32_t y) {
                 Bytes row;
                 for (int x = 0; x < 9; ++x)
                     row += {static_cast<char>(y * 20 + x), '\x7f'};
                 return row;
             };
             return MakePNG(spec);
         },
         0, 9, 9, 1, {0}, {168}},
        {"PNG palette with transparency asked for three",
         [] {
             PNGSpec spec;
             spec.width = 2;
             spec.height = 1;
             spec.colour = 3;
             spec.palette = Bytes("\x01\x02\x03\xfa\xfb\xfc", 6);
             spec.transparency = Bytes("\x80", 1);
             spec.row = [](uint32_t) { return Bytes("\0\1", 2); };
             return MakePNG(spec);
         },
         3, 2, 1, 4, {1, 2, 3}, {250, 251, 252}},
        {"JPEG colour", [] { return MakeJPEG(16, 16, 3, false, [](int, int) { return std::array<uint8_t, 3>{200, 40, 90}; }); },
         0, 16, 16, 3, {200, 40, 90}, {200, 40, 90}, 3},
        {"JPEG progressive grey asked for four",
         [] { return MakeJPEG(24, 8, 1, true, [](int, int) { return std::array<uint8_t, 3>{77, 0, 0}; }); }, 4, 24, 8, 1,
         {77, 77, 77, 255}, {77, 77, 77, 255}, 2},
        {"BMP 24-bit", TwoByTwoBMP, 0, 2, 2, 3, {0, 0, 255}, {0, 255, 0}},
        {"BMP 8-bit with a short palette", [] { return MakeBMP(2, 1, 8, Bytes("\x30\x20\x10\0\x60\x50\x40\0", 8), Bytes("\1\0\0\0", 4)); },
         0, 2, 1, 3, {0x40, 0x50, 0x60}, {0x10, 0x20, 0x30}},
        {"TGA uncompressed, top row first",
         [] { return TGAHeader(2, 2, 1, 24, true) + Bytes("\x03\x02\x01\x06\x05\x04", 6); }, 0, 2, 1, 3, {1, 2, 3},
         {4, 5, 6}},
        {"TGA run-length with alpha",
         [] { return TGAHeader(10, 3, 1, 32, true) + Bytes("\x82\x30\x20\x10\xff", 5); }, 0, 3, 1, 4,
         {0x10, 0x20, 0x30, 0xff}, {0x10, 0x20, 0x30, 0xff}},
        {"PSD raw", [] { return PSDHeader(2, 1, 3, 8, 0) + Bytes("\x0a\x0b\x14\x15\x1e\x1f", 6); }, 0, 2, 1, 4,
         {10, 20, 30, 255}, {11, 21, 31, 255}},
        {"PSD with alpha over white", [] { return PSDHeader(1, 1, 4, 8, 0) + Bytes("\xc8\xc8\xc8\x80", 4); }, 0, 1, 1, 4,
         {145, 145, 145, 128}, {145, 145, 145, 128}, 1},
        {"PSD PackBits", [] { return PSDHeader(4, 1, 3, 8, 1) + Bytes(6, '\0') + Bytes("\xfd\x05\xfd\x06\xfd\x07", 6); }, 0,
         4, 1, 4, {5, 6, 7, 255}, {5, 6, 7, 255}},
        {"GIF", [] { return MakeGIF(3, 2, 3, 2, Bytes("\x10\x20\x30\xa0\xb0\xc0", 6), {0, 1, 1, 1, 1, 1}); }, 3, 3, 2, 4,
         {0x10, 0x20, 0x30}, {0xa0, 0xb0, 0xc0}},
        {"HDR run-length of 1.0", [] { return MakeOneColourHDR(16, 2, {128, 128, 128, 129}); }, 0, 16, 2, 3,
         {255, 255, 255}, {255, 255, 255}},
        {"HDR flat", [] { return HDRHeader(2, 1) + Bytes("\x80\0\0\x81\0\x80\0\x81", 8); }, 0, 2, 1, 3, {255, 0, 0},
         {0, 255, 0}},
        {"PIC uncompressed", [] { return PICHeader(2, 1, {{8, 0, 0xe0}}) + Bytes("\x01\x02\x03\x04\x05\x06", 6); }, 0, 2,
         1, 3, {1, 2, 3}, {4, 5, 6}},
        {"PIC mixed runs with alpha", [] { return PICHeader(3, 1, {{8, 2, 0xf0}}) + Bytes("\x82\x09\x08\x07\x06", 5); }, 0,
         3, 1, 4, {9, 8, 7, 6}, {9, 8, 7, 6}},
    };
    for (const ValidFile& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Write("picture", row.make());
        v::DecodedImage image = v::DecodeImageFile(path, row.wanted, mBudget);
        ASSERT_TRUE(image.mPixels) << image.mError;
        EXPECT_EQ(image.mWidth, row.width);
        EXPECT_EQ(image.mHeight, row.height);
        EXPECT_EQ(image.mComponents, row.components);
        const int components = row.wanted ? row.wanted : row.components;
        const uint64_t size = static_cast<uint64_t>(row.width) * row.height * components;
        ASSERT_EQ(image.mSize, size);
        EXPECT_EQ(image.mShare.GetBytes(), size) << "the pixels keep the share of their own size";
        for (int c = 0; c < components; ++c) {
            EXPECT_NEAR(image.mPixels.get()[c], row.first[c], row.tolerance) << "first pixel, component " << c;
            EXPECT_NEAR(image.mPixels.get()[size - components + c], row.last[c], row.tolerance) << "last pixel, component " << c;
        }
    }
}

// Samples what the allocator holds while a decode runs, for its peak.
class PeakWatch {
public:
    PeakWatch()
        : mBase(Allocated())
        , mThread([this] {
            while (!mStop.load()) {
                mPeak.store(std::max(mPeak.load(), Allocated()));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        })
    {
    }
    uint64_t Stop()
    {
        mStop.store(true);
        mThread.join();
        return mPeak.load() > mBase ? mPeak.load() - mBase : 0;
    }

private:
    static uint64_t Allocated()
    {
#if defined(__SANITIZE_ADDRESS__)
        return __sanitizer_get_current_allocated_bytes();
#else
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
#endif
    }

    const uint64_t mBase;
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mPeak{0};
    std::thread mThread;
};

TEST_F(ImageDecode, OneColourPicturesOfTheLargestSizeOpen)
{
    const Bytes red("\xff\0\0", 3);
    struct Large {
        const char* name;
        std::function<Bytes()> make;
        int wanted;
        // What the file holds: a PNG's scanlines, a GIF's pixels; at least this many a byte.
        double heldBytes;
        double ratio;
    };
    const Large cases[] = {
        {"one-colour 8192 x 8192 PNG",
         [] {
             PNGSpec spec;
             spec.width = 8192;
             spec.height = 8192;
             spec.colour = 2;
             const Bytes row = [] {
                 Bytes r;
                 for (int x = 0; x < 8192; ++x)
                     r += "\x20\x40\x60";
                 return r;
             }();
             spec.row = [row](uint32_t) { return row; };
             return MakePNG(spec);
         },
         0, 8192.0 * (1 + 8192 * 3), 900},
        {"one-colour 8192 x 8192 GIF",
         [&] { return MakeGIF(8192, 8192, 8192, 8192, red, std::vector<uint8_t>(8192ull * 8192, 0)); }, 0,
         8192.0 * 8192.0, 1000},
    };
    for (const Large& row : cases) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = row.make();
        const double ratio = row.heldBytes / static_cast<double>(bytes.size());
        EXPECT_GT(ratio, row.ratio) << bytes.size() << " bytes";
        const std::string path = Write("large", bytes);
        v::DecodedImage image = v::DecodeImageFile(path, row.wanted, mBudget);
        ASSERT_TRUE(image.mPixels) << image.mError;
        EXPECT_EQ(image.mWidth, 8192);
        EXPECT_EQ(image.mHeight, 8192);
        const uint8_t* last = image.mPixels.get() + image.mSize - (row.wanted ? row.wanted : image.mComponents);
        EXPECT_EQ(last[0], image.mPixels.get()[0]);
        EXPECT_EQ(last[1], image.mPixels.get()[1]);
    }
}

// The 8192 x 8192 pictures whose decode took a gigabyte: the default budget refuses them only when their
// estimate passes it, and the decode never takes more than it reserved.
TEST_F(ImageDecode, TheDefaultBudgetHoldsTheLargestDecodes)
{
    struct Large {
        const char* name;
        std::function<Bytes()> make;
        int wanted;
    };
    const Large cases[] = {
        // Three components, which the texture asks for as four.
        {"Radiance", [] { return MakeOneColourHDR(8192, 8192, {100, 50, 25, 130}); }, 4},
        {"16-bit PNG",
         [] {
             PNGSpec spec;
             spec.width = 8192;
             spec.height = 8192;
             spec.depth = 16;
             spec.colour = 2;
             const Bytes row(8192 * 6, '\x55');
             spec.row = [row](uint32_t) { return row; };
             return MakePNG(spec);
         },
         0},
    };
    for (const Large& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Write("large", row.make());
        v::ImageHeader header;
        std::string reason;
        bool unreadable = false;
        ASSERT_TRUE(v::ReadImageFileHeader(path, header, reason, unreadable)) << reason;
        const uint64_t estimate = v::EstimateDecodeBytes(header, row.wanted);
        v::ImageMemoryBudget budget;
        PeakWatch watch;
        v::DecodedImage image = v::DecodeImageFile(path, row.wanted, budget);
        const uint64_t peak = watch.Stop();
        std::cout << row.name << ": estimate " << (estimate >> 20) << " MiB, peak " << (peak >> 20) << " MiB" << std::endl;
        if (estimate <= budget.GetLimit()) {
            EXPECT_TRUE(image.mPixels) << image.mError;
            EXPECT_LE(peak, estimate);
        } else {
            EXPECT_FALSE(image.mPixels);
            EXPECT_NE(image.mError.find(v::ImageMemoryBudget::SETTING), std::string::npos) << image.mError;
            EXPECT_LT(peak, 64ull << 20) << "refused before the decode";
        }
    }
}

TEST_F(ImageDecode, PicturesPastTheBudgetAreRefusedUntilAShareIsGivenBack)
{
    const std::string path = Write("square.png", MakeRGBAPNG(512, 512, [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 4>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255};
    }));
    v::ImageHeader header;
    std::string reason;
    bool unreadable = false;
    ASSERT_TRUE(v::ReadImageFileHeader(path, header, reason, unreadable)) << reason;
    const uint64_t estimate = v::EstimateDecodeBytes(header, 0);
    const uint64_t pixels = 512ull * 512 * 4;
    // Room for one decode, but not for a second beside the first one's pixels.
    v::ImageMemoryBudget budget(estimate + pixels / 2);

    v::DecodedImage first = v::DecodeImageFile(path, 0, budget);
    ASSERT_TRUE(first.mPixels) << first.mError;
    EXPECT_EQ(budget.GetUsed(), pixels);

    v::DecodedImage second = v::DecodeImageFile(path, 0, budget);
    EXPECT_FALSE(second.mPixels);
    EXPECT_NE(second.mError.find("general.renderer.images.budget"), std::string::npos) << second.mError;
    EXPECT_EQ(budget.GetUsed(), pixels);

    first.mShare.Reset();
    second = v::DecodeImageFile(path, 0, budget);
    EXPECT_TRUE(second.mPixels) << second.mError;
    EXPECT_EQ(budget.GetUsed(), pixels);
}

// What one decode cost: its time, and the most its thread held on the heap at once.
struct Cost {
    std::chrono::milliseconds time;
    uint64_t peakBytes;
};

Cost Measure(const std::function<void()>& decode)
{
    const auto start = std::chrono::steady_clock::now();
    zt_images::AllocationPeak peak;
    decode();
    return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start), peak.Bytes()};
}

void ExpectCheap(const Cost& cost, const char* path, uint64_t bytes)
{
    EXPECT_LT(cost.time, std::chrono::seconds(1)) << path;
    if (zt_images::AllocationPeak::IsCounted()) {
        EXPECT_LT(cost.peakBytes, bytes) << path;
    }
}

// A 79-byte PNG whose sCAL claimed 1 GiB took that and 40 s before it was refused. Every chunk type libpng reads,
// and some it does not know, claiming far more than the file holds: the program's walk over the chunks
// refuses it at once, and libpng by itself (without that walk) refuses it without taking the claim.
TEST_F(ImageDecode, PNGChunksClaimingGigabytesAreRefusedAtOnceWithoutTheirMemory)
{
    const Bytes picture = OnePixelPalettePNG();
    v::ImageHeader header;
    std::string reason;
    ASSERT_TRUE(v::ReadImageHeader(picture, header, reason)) << reason;
    // What a decode of the picture leaves libpng beside its pixels and its file.
    const uint64_t libraryShare = v::EstimateDecodeBytes(header, 0) - 3 - header.mFileBytes;
    for (const std::string& type : PNGChunkTypes()) {
        for (const uint32_t claimed : {1u << 30, 0x7fffffffu}) {
            SCOPED_TRACE(type + " claiming " + std::to_string(claimed) + " bytes");
            const Bytes bytes = WithChunkAfterHeader(picture, type, claimed, Bytes());
            const std::string path = Write("claim.png", bytes);
            v::DecodedImage image;
            const Cost whole = Measure([&] { image = v::DecodeImageFile(path, 0, mBudget); });
            EXPECT_FALSE(image.mPixels);
            EXPECT_NE(image.mError.find("chunk claims " + std::to_string(claimed) + " bytes, more than the"),
                      std::string::npos)
                << image.mError;
            ExpectCheap(whole, "the decode path", 16ull << 20);

            std::string refusal;
            v::DecoderWarnings warnings;
            uint8_t* pixels = nullptr;
            const Cost library = Measure([&] { pixels = v::DecodePNG(bytes, header, libraryShare, refusal, warnings); });
            EXPECT_EQ(pixels, nullptr);
            std::free(pixels);
            EXPECT_NE(refusal, "");
            ExpectCheap(library, "libpng alone", 16ull << 20);
        }
    }
}

// Chunks that the pixels do not need, holding what they claim, are skipped as they are read: the picture opens
// and libpng never holds them.
TEST_F(ImageDecode, PNGChunksThePixelsDoNotNeedAreSkippedWithoutBeingHeld)
{
    const Bytes picture = OnePixelPalettePNG();
    const Bytes data(2u << 20, 'z');
    for (const std::string& type : PNGChunkTypes()) {
        // Critical chunks, and the transparency the pixels need, are read.
        if (std::isupper(static_cast<unsigned char>(type[0])) || type == "tRNS")
            continue;
        SCOPED_TRACE(type);
        const Bytes bytes = WithChunkAfterHeader(picture, type, static_cast<uint32_t>(data.size()), data);
        v::DecodedImage image;
        const Cost cost = Measure([&] { image = v::DecodeImageBytes(bytes, "held.png", 4, nullptr); });
        ASSERT_TRUE(image.mPixels) << image.mError;
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(image.mPixels.get()), 4), Bytes("\xc0\xd0\xe0\xff", 4));
        ExpectCheap(cost, "the decode of bytes in memory", 1u << 20);
    }
}

struct EveryPixel {
    const char* name;
    std::function<Bytes()> make;
    int32_t width;
    int32_t height;
    // Four components a pixel, row 0 at the top.
    std::function<DecodedPixel(int, int)> pixel;
};

// The colour of index i in the palettes below.
DecodedPixel PaletteColour(int i)
{
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 255};
}

// Entries of three bytes, blue first, as a BMP stores them, or red first as a GIF does.
Bytes Palette(int count, bool blueFirst)
{
    Bytes palette;
    for (int i = 0; i < count; ++i) {
        const DecodedPixel c = PaletteColour(i);
        palette += {static_cast<char>(c[blueFirst ? 2 : 0]), static_cast<char>(c[1]), static_cast<char>(c[blueFirst ? 0 : 2])};
    }
    return palette;
}

// Indices of every colour of the palette, the last ones included, in a pattern of their own.
int Index(int x, int y, int colours)
{
    return (x * 5 + y * 3) % colours;
}

int Scattered(int x, int y)
{
    uint32_t v = static_cast<uint32_t>(y * 128 + x) * 2654435761u;
    v ^= v >> 15;
    return static_cast<int>(v % 256);
}

// Valid pictures that other writers make and other readers show, which the decode path refused: a GIF whose
// encoder goes on with a full code table instead of clearing it ("too many codes"), and BMPs with the 12-byte
// header of old and a palette, whose palette was sized 12 bytes short.
TEST_F(ImageDecode, ValidPicturesOfOtherWritersDecodeToEveryPixel)
{
    const auto oldBMP = [](int bits, int width, int height) {
        const int colours = 1 << bits;
        return MakeOldBMP(static_cast<uint16_t>(width), static_cast<uint16_t>(height), bits, Palette(colours, true),
                          PackBMPRows(width, height, bits, [=](int x, int y) { return Index(x, y, colours); }));
    };
    const EveryPixel cases[] = {
        {"GIF with a deferred clear code",
         [] {
             std::vector<uint8_t> indices;
             for (int y = 0; y < 128; ++y)
                 for (int x = 0; x < 128; ++x)
                     indices.push_back(static_cast<uint8_t>(Scattered(x, y)));
             return MakeGIF(128, 128, 128, 128, Palette(256, false), indices, {.deferClear = true});
         },
         128, 128, [](int x, int y) { return PaletteColour(Scattered(x, y)); }},
        {"old BMP of 1 bit", [&] { return oldBMP(1, 9, 3); }, 9, 3, [](int x, int y) { return PaletteColour(Index(x, y, 2)); }},
        {"old BMP of 4 bits", [&] { return oldBMP(4, 7, 5); }, 7, 5, [](int x, int y) { return PaletteColour(Index(x, y, 16)); }},
        {"old BMP of 8 bits", [&] { return oldBMP(8, 64, 9); }, 64, 9,
         [](int x, int y) { return PaletteColour(Index(x, y, 256)); }},
        {"GIF interlaced, with a transparent colour",
         [] {
             std::vector<uint8_t> indices;
             for (int y = 0; y < 11; ++y)
                 for (int x = 0; x < 3; ++x)
                     indices.push_back(static_cast<uint8_t>(Index(x, y, 8)));
             return MakeGIF(3, 11, 3, 11, Palette(8, false), indices, {.interlaced = true, .transparent = 2});
         },
         3, 11,
         [](int x, int y) { return Index(x, y, 8) == 2 ? DecodedPixel{0, 0, 0, 0} : PaletteColour(Index(x, y, 8)); }},
        // What the first frame leaves of its canvas stays transparent.
        {"GIF whose first frame is smaller than its canvas",
         [] { return MakeGIF(4, 3, 2, 2, Palette(4, false), {0, 1, 2, 3}); }, 4, 3,
         [](int x, int y) { return x < 2 && y < 2 ? PaletteColour(y * 2 + x) : DecodedPixel{0, 0, 0, 0}; }},
    };
    for (const EveryPixel& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Write("picture", row.make());
        const v::DecodedImage image = v::DecodeImageFile(path, 4, mBudget);
        if (!image.mPixels || image.mWidth != row.width || image.mHeight != row.height) {
            ADD_FAILURE() << "decoded " << image.mWidth << " x " << image.mHeight << ": " << image.mError;
            continue;
        }
        int wrong = 0;
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < row.width; ++x) {
                const uint8_t* p = image.mPixels.get() + (static_cast<size_t>(y) * row.width + x) * 4;
                const DecodedPixel expected = row.pixel(x, y);
                if (DecodedPixel{p[0], p[1], p[2], p[3]} != expected && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << +p[0] << " " << +p[1] << " " << +p[2] << " "
                                  << +p[3] << ", not " << +expected[0] << " " << +expected[1] << " " << +expected[2] << " "
                                  << +expected[3];
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels wrong";
    }
}

} // namespace
