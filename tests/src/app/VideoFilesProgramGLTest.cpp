// Video files handed to the running program as a desktop's "open with" hands them. Small files whose frames
// claim sizes past the pictures' limits, or that hold no frame, are refused in words while the frames go on;
// what they made the program take comes back, and a stop ends the program.
#include "tests/src/app/ProgramTestSupport.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

struct VideoFilesProgram : ProgramSessionTest {};

// A clip of three 64 x 48 frames of the test pattern made by gst-launch-1.0 with the encoder and muxer given.
std::string MakeClip(const std::string& path, const std::string& encoder, const std::string& muxer)
{
    const int status = zt_test::RunTool({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=3", "!",
                                         "video/x-raw,width=64,height=48,framerate=10/1", "!", encoder, "!", muxer, "!",
                                         "filesink", "location=" + path});
    EXPECT_EQ(status, 0) << encoder << " ! " << muxer;
    return ReadAll(path);
}

// Every frame header that follows the marker gets the size given; the count of headers changed.
int Claim(std::string& bytes, const std::string& marker, const std::string& size)
{
    int changed = 0;
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1), ++changed)
        bytes.replace(at + marker.size(), size.size(), size);
    return changed;
}

// A gap of 250 ms between frames, or twice the longest one of a second without a file on a machine so busy
// that its frames alone take longer.
std::chrono::milliseconds AllowedGap(const zt_test::ProgramProcess& program)
{
    const Watched idle = Watch(program, 1s);
    std::cout << "without a file: longest gap " << idle.longestGap.count() << " ms" << std::endl;
    return std::max<std::chrono::milliseconds>(250ms, 2 * idle.longestGap);
}

TEST_F(VideoFilesProgram, FramesPastThePicturesLimitsOrNoneAreRefusedInWordsWhileFramesGoOn)
{
    const std::string home = mHome.path();
    // A JPEG frame's header: its start, length and precision, then height and width.
    const std::string jpegFrame("\xff\xc0\x00\x11\x08", 5);
    std::string huge = MakeClip(home + "/jpeg.avi", "jpegenc", "avimux");
    std::string empty = huge;
    ASSERT_EQ(Claim(huge, jpegFrame, std::string("\x40\x00\x40\x00", 4)), 3);
    ASSERT_EQ(Claim(empty, jpegFrame, std::string(4, '\0')), 3);
    // A VP8 key frame's start code, then its width and height in 14 bits.
    std::string keyFrame = MakeClip(home + "/vp8.webm", "vp8enc", "webmmux");
    ASSERT_EQ(Claim(keyFrame, "\x9d\x01\x2a", "\xff\x3f\xff\x3f"), 1);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(home + "/claims-16384-" + std::to_string(i) + ".mp4");
    for (int i = 0; i < 4; ++i)
        paths.push_back(home + "/key-frame-16383-" + std::to_string(i) + ".mp4");
    paths.push_back(home + "/no-frame.avi");
    for (size_t i = 0; i < paths.size(); ++i)
        WriteText(paths[i], i < 3 ? huge : i < 7 ? keyFrame : empty);

    // Without the sanitizer's quarantine, which holds what the program frees, the resident memory is what it
    // uses.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}),
                                    Environment({"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    // Counted from when the started program's memory has settled.
    uint64_t settled = 0;
    ASSERT_TRUE(WaitUntilMemorySettles(mSession, program, settled));
    const uint64_t before = ResidentBytes(program.Pid());
    const std::chrono::milliseconds allowed = AllowedGap(program);

    const auto refusal = [&](const std::string& path) { return "'" + path + "' cannot be played: "; };
    const auto allRefused = [&] {
        const std::string output = program.Output();
        for (const std::string& path : paths)
            if (output.find(refusal(path)) == std::string::npos)
                return false;
        return true;
    };
    // The rest follow the first one a file every 50 ms, while the frames are watched.
    ASSERT_TRUE(Forward(program, paths[0]));
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Net::SocketAddress address("127.0.0.1", PortOf(mInstance));
    size_t sent = 1;
    const Watched watched = WatchUntil(program, [&] {
        if (sent == paths.size())
            return allRefused();
        socket.sendTo(paths[sent].data(), static_cast<int>(paths[sent].size()), address);
        ++sent;
        return false;
    }, 60s);
    const std::string output = program.Output();
    std::cout << watched.frames << " frames, longest gap " << watched.longestGap.count() << " ms, peak "
              << (watched.peakBytes >> 20) << " MiB (" << (before >> 20) << " MiB before)" << std::endl;
    for (const std::string& path : paths) {
        const size_t at = output.find(refusal(path));
        EXPECT_NE(at, std::string::npos) << path << " is not refused in the log";
        if (at != std::string::npos)
            std::cout << output.substr(at, output.find('\n', at) - at) << std::endl;
    }
    // The reasons in words: the pictures' limits for the frame headers, and the missing frame.
    EXPECT_NE(output.find(refusal(paths[0]) + "the picture is 16384 x 16384 pixels; at most 16384 a side"),
              std::string::npos);
    EXPECT_NE(output.find(refusal(paths[3]) + "the picture is 16383 x 16383 pixels; at most 16384 a side"),
              std::string::npos);
    EXPECT_NE(output.find(refusal(paths[7])), std::string::npos);
    // The last video's view is at the end of the project's parameters.
    const std::optional<zt_test::Box> place = window.Place();
    ASSERT_TRUE(place);
    const std::string x = std::to_string(place->x + place->width - 120);
    const std::string y = std::to_string(place->y + place->height / 2);
    EXPECT_TRUE(mSession.WaitUntil("the view says that the file cannot be played", [&] {
        zt_test::RunTool({"xdotool", "mousemove", x, y, "click", "--repeat", "10", "5"});
        return program.Places().Text("This file cannot be played").has_value();
    }));
    // And the reason below it.
    zt_test::RunTool({"xdotool", "mousemove", x, y, "click", "--repeat", "3", "5"});
    EXPECT_TRUE(window.Frames(3));
    mSession.Screenshot("video-files-refused");
    EXPECT_LT(watched.longestGap, allowed) << watched.frames << " frames";
    EXPECT_GT(watched.frames, 0u);
    // Within the picture budget (1024 MiB by default) and 300 MB.
    EXPECT_LT(watched.peakBytes, (1024ull << 20) + 300'000'000ull);

    // The failed pipelines close on threads of their own; their memory comes back.
    uint64_t after = 0;
    const bool returned = mSession.WaitUntil("the memory comes back", [&] {
        after = ResidentBytes(program.Pid());
        return after < before + 50'000'000ull;
    }, 20s);
    std::cout << "memory " << (before >> 20) << " MiB before, " << (after >> 20) << " MiB after" << std::endl;
    EXPECT_TRUE(returned);

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    std::cout << "ended " << stopped->count() << " ms after SIGTERM" << std::endl;
    EXPECT_LT(*stopped, 2s);
}

// GStreamer reads its plug-in registry, which a fresh home does not have yet, while the program starts: the
// first video opened does not wait for it on the frame loop.
TEST_F(VideoFilesProgram, AVideoOpenedRightAfterTheStartPlaysWithoutStoppingTheFrames)
{
    const std::string home = mHome.path();
    const std::string clip = home + "/clip.mp4";
    MakeClip(clip, "theoraenc", "oggmux");
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    const std::chrono::milliseconds allowed = AllowedGap(program);
    ASSERT_TRUE(Forward(program, clip));
    const Watched watched = Watch(program, 3s);
    std::cout << watched.frames << " frames in 3 s, longest gap " << watched.longestGap.count() << " ms" << std::endl;
    EXPECT_NE(program.Output().find("OpenFile: File is of type: Video"), std::string::npos);
    EXPECT_EQ(program.Output().find("cannot be played"), std::string::npos);
    EXPECT_LT(watched.longestGap, allowed) << watched.frames << " frames";
    EXPECT_GT(watched.frames, 0u);
}

} // namespace
