// Image files handed to the running program as a desktop's "open with" hands them: a second start forwards
// the path. Whatever the file holds, the frame loop turns, memory stays bounded and a stop ends the program.
#include "tests/src/app/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>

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

} // namespace
