// Image files handed to the running program as a desktop's "open with" hands them: a second start forwards
// the path. Whatever the file holds, the frame loop turns, memory stays bounded and a stop ends the program.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

struct ImageFilesProgram : ProgramSessionTest {};

// The first bytes of an 8192 x 8192 Radiance picture of one colour, its scanlines run-length coded: the
// header and the start of the first scanline, cut inside its runs.
std::string CutRadiancePicture(size_t length)
{
    const int side = 8192;
    std::string bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n";
    bytes += {2, 2, static_cast<char>(side >> 8), static_cast<char>(side & 0xff)};
    for (int left = side; left > 0 && bytes.size() < length; left -= std::min(left, 127))
        bytes += {static_cast<char>(128 + std::min(left, 127)), static_cast<char>(128)};
    return bytes.substr(0, length);
}

TEST_F(ImageFilesProgram, ACutRadiancePictureIsRefusedInWordsWhileFramesGoOn)
{
    const std::string home = mHome.path();
    const std::string picture = home + "/cut.hdr";
    WriteText(picture, CutRadiancePicture(75));
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    ASSERT_TRUE(Forward(program, picture));
    ASSERT_TRUE(mSession.WaitUntil("the picture is opened as an image", [&] {
        return program.Output().find("OpenFile: File is of type: Image") != std::string::npos;
    }));

    const Watched watched = Watch(program, 5s);
    std::cout << watched.frames << " frames in 5 s, longest gap " << watched.longestGap.count() << " ms, peak "
              << (watched.peakBytes >> 20) << " MiB" << std::endl;
    EXPECT_LT(watched.longestGap, 2s) << watched.frames << " frames";
    EXPECT_GT(watched.frames, 0u);
    EXPECT_LT(watched.peakBytes, 1536ull << 20);
    EXPECT_TRUE(mSession.WaitUntil("the refusal is logged", [&] {
        return program.Output().find("'" + picture + "' cannot be read: the file's 75 bytes cannot hold the 8192 x "
                                     "8192 pixels its HDR header claims") != std::string::npos;
    }));
    mSession.Screenshot("images-cut-radiance-refused");

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    std::cout << "ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    EXPECT_LT(*stopped, 2s);
}

std::string LittleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::string BigEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// Headers that claim 8192 x 8192 pixels in front of next to no data.
std::string TinyBMP()
{
    return "BM" + LittleEndian(54, 4) + LittleEndian(0, 4) + LittleEndian(54, 4) + LittleEndian(40, 4) +
           LittleEndian(8192, 4) + LittleEndian(8192, 4) + LittleEndian(1, 2) + LittleEndian(24, 2) +
           std::string(24, '\0');
}

std::string TinyTGA()
{
    return std::string("\0\0\2", 3) + std::string(9, '\0') + LittleEndian(8192, 2) + LittleEndian(8192, 2) + "\x18" +
           std::string(1, '\0');
}

std::string TinyPSD()
{
    return "8BPS" + BigEndian(1, 2) + std::string(6, '\0') + BigEndian(3, 2) + BigEndian(8192, 4) + BigEndian(8192, 4) +
           BigEndian(8, 2) + BigEndian(3, 2) + std::string(12, '\0') + BigEndian(0, 2);
}

// One pixel in an 8192 x 8192 canvas.
std::string TinyGIF()
{
    return "GIF89a" + LittleEndian(8192, 2) + LittleEndian(8192, 2) + std::string("\x80\0\0", 3) +
           std::string("\0\0\0\xff\xff\xff", 6) + "," + std::string(4, '\0') + LittleEndian(1, 2) +
           LittleEndian(1, 2) + std::string(1, '\0') + std::string("\x02\x02\x44\x01\0;", 6);
}

// A 16-bit binary portable pixmap: the format the program does not offer, named as one it does.
std::string DeepPortablePixmap()
{
    return "P6\n128 128\n65535\n" + std::string(128 * 128 * 6, '\x40');
}

// A JPEG whose Huffman table claims more codes than a table can hold.
std::string OverlongHuffmanTable()
{
    return std::string("\xff\xd8\xff\xc4\x00\x13\x00\xff\xff", 9);
}

std::string Chunk(const std::string& type, const std::string& data)
{
    std::string chunk = BigEndian(static_cast<uint32_t>(data.size()), 4) + type + data;
    const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data() + 4);
    return chunk + BigEndian(static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(chunk.size() - 4))), 4);
}

// An 8192 x 8192 PNG of one colour: every row after the first repeats the one above.
std::string LargePNG()
{
    const uint32_t side = 8192;
    z_stream stream{};
    deflateInit(&stream, 9);
    std::string compressed;
    std::vector<unsigned char> row(1 + side * 4);
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y < side; ++y) {
        if (y == 0) {
            for (uint32_t x = 0; x < side; ++x)
                std::copy_n(std::begin({200, 100, 50, 255}), 4, row.begin() + 1 + x * 4);
        } else {
            std::fill(row.begin(), row.end(), 0);
            row[0] = 2; // the "up" filter
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const std::string header = BigEndian(side, 4) + BigEndian(side, 4) + std::string("\x08\x06\0\0\0", 5);
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", compressed) + Chunk("IEND", "");
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The first line of the output that names the path other than to say it is opened, or "".
std::string LineAbout(const std::string& text, const std::string& path)
{
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + 1)) {
        const size_t begin = text.rfind('\n', at) + 1;
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(begin, end == std::string::npos ? end : end - begin);
        if (line.find("OpenFile") == std::string::npos && line.find("OnFileNotification") == std::string::npos)
            return line;
    }
    return "";
}

TEST_F(ImageFilesProgram, HostilePicturesAreRefusedInWordsAndALargeOneArrivesWhileFramesGoOn)
{
    const std::string home = mHome.path();
    struct File {
        std::string name;
        std::string bytes;
    };
    std::vector<File> hostile = {{"deep.png", DeepPortablePixmap()}, {"overlong.jpg", OverlongHuffmanTable()}};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        hostile.push_back({"tiny" + n + ".bmp", TinyBMP()});
        hostile.push_back({"tiny" + n + ".tga", TinyTGA()});
        hostile.push_back({"tiny" + n + ".psd", TinyPSD()});
        hostile.push_back({"tiny" + n + ".gif", TinyGIF()});
    }
    for (const File& file : hostile)
        WriteText(home + "/" + file.name, file.bytes);
    const std::string large = home + "/large.png";
    WriteText(large, LargePNG());

    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    const std::string opened = "OpenFile: File is of type: Image";
    size_t handed = 0;
    auto hand = [&](const std::string& path) {
        ASSERT_TRUE(Forward(program, path));
        ++handed;
        ASSERT_TRUE(mSession.WaitUntil("'" + path + "' is opened as an image",
                                       [&] { return Count(program.Output(), opened) >= handed; }));
    };
    for (const File& file : hostile)
        hand(home + "/" + file.name);
    const Watched refusing = Watch(program, 3s);
    hand(large);
    const Watched arriving = Watch(program, 8s);
    std::cout << "hostile files: longest gap " << refusing.longestGap.count() << " ms, peak "
              << (refusing.peakBytes >> 20) << " MiB; large picture: " << arriving.frames << " frames in 8 s, longest gap "
              << arriving.longestGap.count() << " ms, peak " << (arriving.peakBytes >> 20) << " MiB" << std::endl;
    mSession.Screenshot("images-hostile-and-large");
    for (const Watched& watched : {refusing, arriving}) {
        EXPECT_LT(watched.longestGap, 2s) << watched.frames << " frames";
        EXPECT_GT(watched.frames, 0u);
        EXPECT_LT(watched.peakBytes, 1536ull << 20);
    }
    const std::string output = program.Output();
    for (const File& file : hostile) {
        const std::string line = LineAbout(output, home + "/" + file.name);
        EXPECT_NE(line, "") << file.name << " is refused in the log";
        std::cout << line << std::endl;
    }
    EXPECT_EQ(LineAbout(output, large), "") << "the large picture is refused";

    int status = 0;
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program, 20s, SIGTERM, &status);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    std::cout << "ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    // What the exit logged tells where a slow one spent its time.
    EXPECT_LT(*stopped, 2s) << program.Output().substr(output.size());
    EXPECT_EQ(status, 0) << "the program died rather than ended";
}

// A PNG of one pixel whose chunk before the pixels claims `claimed` bytes, none of which the file holds.
std::string PNGClaiming(const std::string& type, uint32_t claimed)
{
    const unsigned char row[] = {0, 200, 100, 50};
    unsigned char compressed[64];
    uLongf length = sizeof compressed;
    compress(compressed, &length, row, sizeof row);
    const std::string header = BigEndian(1, 4) + BigEndian(1, 4) + std::string("\x08\x02\0\0\0", 5);
    const std::string claim = BigEndian(claimed, 4) + type +
                              BigEndian(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4)), 4);
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + claim +
           Chunk("IDAT", std::string(reinterpret_cast<const char*>(compressed), length)) + Chunk("IEND", "");
}

// libpng took and filled what such a chunk claimed before it refused the file: gigabytes, and most of a minute
// during which every other picture waited.
TEST_F(ImageFilesProgram, PNGChunksClaimingGigabytesAreRefusedInWordsAtOnce)
{
    const std::string home = mHome.path();
    struct Claim {
        std::string type;
        uint32_t claimed;
    };
    const Claim claims[] = {{"sCAL", 1u << 30}, {"pCAL", 0x7fffffffu}};
    // Without the sanitizer's quarantine, which holds what the program frees, the resident memory is what it
    // uses.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}),
                                    Environment({"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    // Counted from when the started program's memory has settled.
    uint64_t before = 0;
    ASSERT_TRUE(WaitUntilMemorySettles(mSession, program, before));
    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.type);
        const std::string path = home + "/" + claim.type + ".png";
        WriteText(path, PNGClaiming(claim.type, claim.claimed));
        ASSERT_TRUE(Forward(program, path));
        const auto forwarded = std::chrono::steady_clock::now();
        std::string line;
        const bool refused = mSession.WaitUntil(
            "the refusal is logged", [&] { return !(line = LineAbout(program.Output(), path)).empty(); }, 5s);
        std::cout << claim.type << ": after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - forwarded).count()
                  << " ms: " << line << std::endl;
        EXPECT_TRUE(refused) << "no refusal within 5 s";
        EXPECT_NE(line.find("cannot be read: the PNG's " + claim.type + " chunk claims " + std::to_string(claim.claimed) +
                            " bytes, more than the"),
                  std::string::npos)
            << line;
    }
    const uint64_t growth = PeakResidentBytes(program.Pid()) - before;
    std::cout << "peak memory grew by " << (growth >> 20) << " MiB" << std::endl;
    EXPECT_LT(growth, 64ull << 20);
    mSession.Screenshot("images-claiming-chunks-refused");
}

} // namespace
