// libFuzzer entry points for the picture decode path: every input is read as a file's header the way the
// registry reads one, then decoded the way the image worker decodes a file, with the components the texture
// asks for. A header that passes must give the decode the same size and components. A decode that takes more
// memory than its estimate reserves, or more than a few seconds, is a finding as much as a crash: a small file
// must not cost a gigabyte or ten seconds.

#include "tests/fuzz/FuzzArguments.h"
#include "tests/v/gpu/AllocationPeak.h"
#include "tests/v/gpu/ImageFileMakers.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/resources/v_ImageBudget.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/resources/v_ImageFormats.h"

#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace zt_images;

// Small enough that every input runs quickly, large enough for the seeds.
v::ImageMemoryBudget* gBudget = nullptr;

// Beyond its estimate a decode may take the decoders' fixed state that the estimate leaves out; past that,
// or past this time, the input is a finding.
constexpr uint64_t kPeakSlackBytes = 8ull << 20;
constexpr std::chrono::milliseconds kMostTime{10000};

// The costliest decode of the run, told at its end.
struct Costliest {
    uint64_t peakBytes = 0;
    uint64_t estimateBytes = 0;
    std::chrono::milliseconds time{0};
};
Costliest gCostliest;

void TellCostliest()
{
    std::fprintf(stderr, "zt_image_fuzz: the most one decode held at once: %llu KiB (its estimate %llu KiB); "
                         "the longest decode: %lld ms\n",
                 static_cast<unsigned long long>(gCostliest.peakBytes >> 10),
                 static_cast<unsigned long long>(gCostliest.estimateBytes >> 10),
                 static_cast<long long>(gCostliest.time.count()));
}

// Seeds of PNG chunks: each type libpng reads or knows of, holding a few bytes, and claiming 1 GiB and 2^31 - 1
// bytes that the file does not hold.
void AddChunkSeeds(std::vector<std::pair<std::string, Bytes>>& files)
{
    const Bytes picture = OnePixelPalettePNG();
    for (const std::string& type : PNGChunkTypes()) {
        files.emplace_back("chunk-" + type + ".png", WithChunkAfterHeader(picture, type, 8, Bytes("\0\1\2\3\4\5\6\7", 8)));
        files.emplace_back("chunk-" + type + "-1g.png", WithChunkAfterHeader(picture, type, 1u << 30, Bytes()));
        files.emplace_back("chunk-" + type + "-2g.png", WithChunkAfterHeader(picture, type, 0x7fffffffu, Bytes()));
    }
}

bool WriteSeeds(const std::string& folder)
{
    const std::filesystem::path seeds = std::filesystem::path(folder) / "seeds";
    std::filesystem::create_directories(seeds);
    const auto gradient = [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 90, 200};
    };
    const auto colour = [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 30), 60};
    };
    PNGSpec palette;
    palette.width = 5;
    palette.height = 3;
    palette.depth = 4;
    palette.colour = 3;
    palette.interlace = 1;
    palette.palette = Bytes("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9);
    palette.transparency = Bytes("\x00\x80", 2);
    palette.row = [](uint32_t y) { return Bytes{static_cast<char>(0x01 + y), 0x12, 0x20}; };
    // A palette of 256 colours, and indices that fill a GIF's code table before the picture ends.
    Bytes deep;
    for (int i = 0; i < 256; ++i)
        deep += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 7)};
    std::vector<uint8_t> scattered;
    for (uint32_t i = 0; i < 96 * 96; ++i)
        scattered.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
    std::vector<std::pair<std::string, Bytes>> files = {
        {"rgba.png", MakeRGBAPNG(6, 5, gradient)},
        {"palette.png", MakePNG(palette)},
        {"baseline.jpg", MakeJPEG(16, 16, 3, false, colour)},
        {"progressive.jpg", MakeJPEG(17, 9, 3, true, colour)},
        {"grey.jpg", MakeJPEG(8, 8, 1, false, colour)},
        {"rgb.bmp", MakeBMP(2, 2, 24, Bytes(), Bytes("\0\0\xff\0\xff\0\0\0\xff\0\0\x10\x20\x30\0\0", 16))},
        {"palette.bmp", MakeBMP(3, 2, 4, Bytes("\x30\x20\x10\0\x60\x50\x40\0", 8), Bytes("\x01\x00\0\0\x10\x10\0\0", 8))},
        {"raw.tga", TGAHeader(2, 2, 1, 24, true) + Bytes("\x03\x02\x01\x06\x05\x04", 6)},
        {"rle.tga", TGAHeader(10, 3, 2, 32, false) + Bytes("\x82\x30\x20\x10\xff\x02\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 18)},
        {"palette.tga", TGAHeader(1, 2, 1, 8, true, 2, 24) + Bytes("\x01\x02\x03\x04\x05\x06\x01\x00", 8)},
        {"raw.psd", PSDHeader(2, 1, 4, 8, 0) + Bytes("\x0a\x0b\x14\x15\x1e\x1f\xff\x80", 8)},
        {"packbits.psd", PSDHeader(4, 1, 3, 8, 1) + Bytes("\0\x02\0\x02\0\x02", 6) + Bytes("\xfd\x05\xfd\x06\xfd\x07", 6)},
        {"two.gif", MakeGIF(3, 2, 3, 2, Bytes("\x10\x20\x30\xa0\xb0\xc0", 6), {0, 1, 1, 0, 1, 1})},
        {"rle.hdr", MakeOneColourHDR(9, 2, {128, 64, 32, 129})},
        {"flat.hdr", HDRHeader(2, 1) + Bytes("\x80\0\0\x81\0\x80\0\x81", 8)},
        {"raw.pic", PICHeader(2, 1, {{8, 0, 0xe0}}) + Bytes("\x01\x02\x03\x04\x05\x06", 6)},
        {"mixed.pic", PICHeader(3, 2, {{8, 2, 0xe0}, {8, 1, 0x10}}) + Bytes("\x82\x09\x08\x07\x02\x05\x06\x03\x01\x02\x03\x03\x04", 13)},
        {"small-frame.gif", MakeGIF(4, 3, 2, 2, Bytes("\x10\x20\x30\xa0\xb0\xc0", 6), {0, 1, 1, 0})},
        {"deferred-clear.gif", MakeGIF(96, 96, 96, 96, deep, scattered, {.deferClear = true})},
        {"interlaced.gif", MakeGIF(3, 9, 3, 9, deep.substr(0, 24), std::vector<uint8_t>(27, 5), {.interlaced = true, .transparent = 1})},
        {"old-1.bmp", MakeOldBMP(9, 2, 1, Bytes("\0\0\0\xff\xff\xff", 6), PackBMPRows(9, 2, 1, [](int x, int y) { return (x + y) % 2; }))},
        {"old-4.bmp", MakeOldBMP(5, 4, 4, deep.substr(0, 48), PackBMPRows(5, 4, 4, [](int x, int y) { return (x * 4 + y) % 16; }))},
        {"old-8.bmp", MakeOldBMP(16, 16, 8, deep, PackBMPRows(16, 16, 8, [](int x, int y) { return y * 16 + x; }))},
    };
    AddChunkSeeds(files);
    for (const auto& [name, bytes] : files) {
        std::ofstream file(seeds / name, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "zt_image_fuzz: cannot write %s\n", name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    WriteSeedsWhenAsked(*argc, *argv, WriteSeeds);
    // Warnings of the decoders are composed but go nowhere.
    v::GetLogger("v.ImageFuzz");
    Poco::Logger::setChannel("", new Poco::NullChannel);
    gBudget = new v::ImageMemoryBudget(256ull << 20);
    std::atexit(TellCostliest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    v::ImageHeader header;
    std::string reason;
    const bool known = v::ReadImageHeader(bytes, header, reason);
    // The texture asks for the file's own components, or four for two or three.
    for (int wanted : {0, 4}) {
        v::DecodedImage image;
        const auto start = std::chrono::steady_clock::now();
        uint64_t peak = 0;
        {
            const zt_images::AllocationPeak watch;
            image = v::DecodeImageBytes(bytes, "input", wanted, gBudget);
            peak = watch.Bytes();
        }
        const auto time =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const uint64_t estimate = known ? v::EstimateDecodeBytes(header, wanted) : 0;
        if (peak > gCostliest.peakBytes) {
            gCostliest.peakBytes = peak;
            gCostliest.estimateBytes = estimate;
        }
        gCostliest.time = std::max(time, gCostliest.time);
        if (peak > estimate + kPeakSlackBytes || time > kMostTime) {
            std::fprintf(stderr, "zt_image_fuzz: a decode to %d components held %llu KiB at once (its estimate %llu KiB) "
                                 "and took %lld ms (%s)\n",
                         wanted, static_cast<unsigned long long>(peak >> 10), static_cast<unsigned long long>(estimate >> 10),
                         static_cast<long long>(time.count()), image.mPixels ? "decoded" : image.mError.c_str());
            std::abort();
        }
        if (image.mPixels && (!known || image.mWidth != header.mWidth || image.mHeight != header.mHeight ||
                              image.mComponents != header.mComponents)) {
            std::fprintf(stderr, "zt_image_fuzz: decoded %dx%dx%d, the header said %dx%dx%d (%s)\n", image.mWidth,
                         image.mHeight, image.mComponents, header.mWidth, header.mHeight, header.mComponents,
                         known ? "passed" : reason.c_str());
            std::abort();
        }
        if (gBudget->GetUsed() != (image.mPixels ? image.mShare.GetBytes() : 0)) {
            std::fprintf(stderr, "zt_image_fuzz: the budget holds %llu bytes beside the picture's share\n",
                         static_cast<unsigned long long>(gBudget->GetUsed()));
            std::abort();
        }
    }
    return 0;
}
