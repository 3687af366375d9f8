// Video files handed to the running program as a desktop's "open with" hands them. Small files whose frames
// claim sizes past the pictures' limits, or that hold no frame, are refused in words while the frames go on;
// what they made the program take comes back, and a stop ends the program.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/v/video/VideoFileEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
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
                                         "video/x-raw,format=I420,width=64,height=48,framerate=10/1", "!", encoder, "!",
                                         muxer, "!", "filesink", "location=" + path});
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

// A gap of half a second between frames, or twice the longest one of two seconds without a file on a machine
// so busy that its frames alone take longer: a decode in the frame loop stalls it for seconds, while the
// machine's other work makes a gap of a few frames now and then.
std::chrono::milliseconds AllowedGap(const zt_test::ProgramProcess& program)
{
    const Watched idle = Watch(program, 2s);
    std::cout << "without a file: longest gap " << idle.longestGap.count() << " ms" << std::endl;
    return std::max<std::chrono::milliseconds>(500ms, 2 * idle.longestGap);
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
    const std::string socket = InstanceSocket(mInstance);
    size_t sent = 1;
    const Watched watched = WatchUntil(program, [&] {
        if (sent == paths.size())
            return allRefused();
        SendToInstance(socket, paths[sent], false);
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

// The program started as the memory tests start it: without the sanitizer's quarantine, which holds what the
// program frees, the resident memory is what it uses.
struct MeasuredProgram {
    explicit MeasuredProgram(VideoFilesProgram& test, const std::vector<std::string>& environment = {})
        : program(ZT_PROGRAM_PATH, test.mHome.path(), VideoFilesProgram::Arguments({}),
                  test.Environment([&] {
                      std::vector<std::string> all = environment;
                      all.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0");
                      return all;
                  }())),
          window(test.mSession, program, "Zentrope - Untitled")
    {
    }
    zt_test::ProgramProcess program;
    zt_test::ProgramWindow window;
};

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the log names the file as one that cannot be played; npos while it does not.
size_t RefusalOf(const std::string& output, const std::string& path)
{
    return output.find("'" + path + "' cannot be played: ");
}

std::string RefusalLine(const std::string& output, const std::string& path)
{
    const size_t at = RefusalOf(output, path);
    return at == std::string::npos ? "(not refused)" : output.substr(at, output.find('\n', at) - at);
}

// Theora and VP9 files whose headers claim frames that their decoders would hold more memory for than the
// budget has, though the container says 64 x 48, each named as a video the open commands know: each is refused in words before its decoder takes it, or
// plays within the budget, and the program never holds more than the budget beside what it held before.
TEST_F(VideoFilesProgram, DecodersAreHeldToThePictureBudgetByTheirStreamsHeaders)
{
    const std::string home = mHome.path();
    std::string theora = MakeClip(home + "/theora.ogv", "theoraenc", "oggmux");
    ASSERT_TRUE(videoedit::ClaimTheoraFrame(theora, 5792, 5792, 5792, 5792));
    std::string vp9 = MakeClip(home + "/vp9.webm", "vp9enc", "webmmux");
    ASSERT_TRUE(videoedit::ClaimVP9KeyFrame(vp9, 16384, 16384));
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(home + "/claims-5792-" + std::to_string(i) + ".mp4");
        WriteText(paths.back(), theora);
    }
    const std::string keyFrame = home + "/key-frame-16384.mp4";
    WriteText(keyFrame, vp9);
    std::cout << "Theora files of " << theora.size() << " bytes, a WebM of " << vp9.size() << " bytes" << std::endl;

    MeasuredProgram run(*this);
    ASSERT_TRUE(run.window.WaitUntilShown());
    uint64_t settled = 0;
    ASSERT_TRUE(WaitUntilMemorySettles(mSession, run.program, settled));
    const uint64_t before = ResidentBytes(run.program.Pid());
    const uint64_t budget = 1024ull << 20;

    // The WebM first, alone: its decoder would have taken a gigabyte.
    ASSERT_TRUE(Forward(run.program, keyFrame));
    const Watched key = WatchUntil(run.program, [&] { return RefusalOf(run.program.Output(), keyFrame) != std::string::npos; },
                                   30s);
    const std::string keyRefusal = RefusalLine(run.program.Output(), keyFrame);
    std::cout << keyRefusal << "; peak " << (key.peakBytes >> 20) << " MiB (" << (before >> 20) << " MiB before)"
              << std::endl;
    EXPECT_NE(keyRefusal.find("the picture is 16384 x 16384 pixels; at most 16384 a side"), std::string::npos);
    EXPECT_LT(key.peakBytes, before + 100'000'000ull);

    // The three Theora files at once. Each is refused, or shows its frame within the budget; a program that
    // went far past it is not left to take the machine.
    for (const std::string& path : paths)
        ASSERT_TRUE(Forward(run.program, path));
    size_t playing = 0;
    const Watched watched = WatchUntil(run.program, [&] {
        if (PeakResidentBytes(run.program.Pid()) > before + 2 * budget)
            return true;
        const std::string output = run.program.Output();
        playing = 0;
        size_t settled = 0;
        for (const std::string& path : paths) {
            if (output.find("'" + path + "' shows its first frame") != std::string::npos)
                ++playing;
            else if (RefusalOf(output, path) != std::string::npos)
                ++settled;
        }
        return playing + settled == paths.size();
    }, 120s);
    const std::string output = run.program.Output();
    std::cout << watched.frames << " frames, longest gap " << watched.longestGap.count() << " ms, peak "
              << (watched.peakBytes >> 20) << " MiB (" << (before >> 20) << " MiB before), " << playing
              << " playing" << std::endl;
    for (const std::string& path : paths)
        std::cout << RefusalLine(output, path) << std::endl;
    mSession.Screenshot("video-files-decoders-held-to-the-budget");
    EXPECT_EQ(output.find("Could not open"), std::string::npos);
    EXPECT_LT(watched.peakBytes, before + budget);
    EXPECT_GT(watched.frames, 0u);
    // One takes what the budget holds; the others are refused for it.
    size_t overBudget = 0;
    for (const std::string& path : paths)
        overBudget += RefusalLine(output, path).find("(general.renderer.images.budget)") != std::string::npos;
    EXPECT_GE(overBudget, paths.size() - 1);
    EXPECT_LE(playing, 1u);
    // What the failed ones took is back.
    const auto settledAt = std::chrono::steady_clock::now();
    uint64_t after = 0;
    const bool returned = mSession.WaitUntil("the memory comes back", [&] {
        after = ResidentBytes(run.program.Pid());
        return playing == 1 || after < before + 50'000'000ull;
    }, 60s);
    std::cout << (playing == 1 ? "one plays; " : "") << "memory " << (after >> 20) << " MiB "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - settledAt).count()
              << " ms after the last message" << std::endl;
    EXPECT_TRUE(returned);

    const std::optional<std::chrono::milliseconds> stopped = StopTime(run.program);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    EXPECT_LT(*stopped, 2s);
}

// Theora files whose 64 x 48 pictures lie in frames of 16384 x 16384, one after another: each fails, and what
// it made the program take is back within 2 s of the message.
TEST_F(VideoFilesProgram, AFailedStreamGivesItsMemoryBackWithinTwoSecondsOfTheMessage)
{
    const std::string home = mHome.path();
    std::string theora = MakeClip(home + "/theora.ogv", "theoraenc", "oggmux");
    ASSERT_TRUE(videoedit::ClaimTheoraFrame(theora, 16384, 16384, 64, 48));

    MeasuredProgram run(*this);
    ASSERT_TRUE(run.window.WaitUntilShown());
    uint64_t settled = 0;
    ASSERT_TRUE(WaitUntilMemorySettles(mSession, run.program, settled));
    for (int i = 0; i < 3; ++i) {
        const std::string path = home + "/frame-around-picture-" + std::to_string(i) + ".mp4";
        SCOPED_TRACE(path);
        WriteText(path, theora);
        const uint64_t before = ResidentBytes(run.program.Pid());
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(Forward(run.program, path));
        // A deadline of 10 s passes before a file that gives no frame fails.
        const Watched opened = WatchUntil(run.program, [&] { return RefusalOf(run.program.Output(), path) != std::string::npos; },
                                          30s);
        const auto message = std::chrono::steady_clock::now();
        const uint64_t atMessage = ResidentBytes(run.program.Pid());
        ASSERT_NE(RefusalOf(run.program.Output(), path), std::string::npos) << "no message in 30 s";
        uint64_t after = 0;
        const Watched back = WatchUntil(run.program, [&] {
            after = ResidentBytes(run.program.Pid());
            return after < before + 50'000'000ull;
        }, 5s);
        const auto returned = std::chrono::steady_clock::now();
        const auto toMessage = std::chrono::duration_cast<std::chrono::milliseconds>(message - sent);
        const auto toReturn = std::chrono::duration_cast<std::chrono::milliseconds>(returned - message);
        std::cout << RefusalLine(run.program.Output(), path) << std::endl
                  << "message after " << toMessage.count() << " ms; memory " << (before >> 20) << " MiB before, "
                  << (atMessage >> 20) << " MiB at the message, peak " << (std::max(opened.peakBytes, back.peakBytes) >> 20)
                  << " MiB, " << (after >> 20) << " MiB " << toReturn.count() << " ms after it" << std::endl;
        EXPECT_LT(after, before + 50'000'000ull);
        EXPECT_LT(toReturn, 2s);
        EXPECT_NE(RefusalLine(run.program.Output(), path).find("coded in frames of 16384 x 16384 pixels"),
                  std::string::npos);
    }

    const std::optional<std::chrono::milliseconds> stopped = StopTime(run.program);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    EXPECT_LT(*stopped, 2s);
}

// Clips made from encoders' output whose frames hide where a header reader that failed open did not look
// (tests/v/video/hostile), each forwarded to a program whose picture budget is 300 MiB: each is refused in
// words, or its hidden frames are cut off and it plays no larger than was counted, one after another and three
// at once; the program never holds more than the budget beside what it held without them.
TEST_F(VideoFilesProgram, FramesTheHeadersCannotAccountForAreNeverDecoded)
{
    const std::string home = mHome.path();
    const auto copy = [&](const std::string& name, const std::string& as) {
        WriteText(home + "/" + as, ReadBytes(std::string(ZT_HOSTILE_VIDEOS) + "/" + name));
        return home + "/" + as;
    };
    const struct {
        std::string path;
        // Empty for a clip whose hidden frame is cut off.
        std::string reason;
    } rows[] = {
        {copy("vp9-index-over-itself.webm", "vp9-index-over-itself.webm"),
         "its VP9 frames cannot all be counted before they are decoded: its frames' lengths run past their data"},
        {copy("vp9-key-frame-in-front.webm", "vp9-key-frame-in-front.webm"), ""},
        {copy("vp9-two-frames-in-a-packet.webm", "vp9-two-frames-in-a-packet.webm"), ""},
        {copy("mpeg2-late-extension.mpg", "mpeg2-late-extension.mpg"),
         "decoding its MPEG-1/2 frames of 8208 x 3904 pixels: the picture needs "},
        {copy("mpeg4-shape.avi", "mpeg4-shape.avi"),
         "its MPEG-4 part 2 frames cannot all be counted before they are decoded: its frames are of a shape or mode "
         "the player does not decode"},
    };
    std::vector<std::string> atOnce;
    for (int i = 0; i < 3; ++i)
        atOnce.push_back(copy("vp9-index-over-itself.webm", "at-once-" + std::to_string(i) + ".webm"));

    const uint64_t budget = 300ull << 20;
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--general.renderer.images.budget=300"}),
                                    Environment({"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    uint64_t settled = 0;
    ASSERT_TRUE(WaitUntilMemorySettles(mSession, program, settled));
    const uint64_t before = PeakResidentBytes(program.Pid());
    // The refusal, or for a clip that is not refused the line that says it shows its first frame; the MPEG-2
    // clip shows its small frames before the buffer that makes them large.
    const auto outcome = [&](const std::string& path, bool refused) {
        const std::string output = program.Output();
        if (refused)
            return RefusalOf(output, path) == std::string::npos ? std::string() : RefusalLine(output, path);
        const size_t shown = output.find("'" + path + "' shows its first frame");
        return shown == std::string::npos ? std::string() : output.substr(shown, output.find('\n', shown) - shown);
    };
    // A program that went far past the budget is not left to take the machine.
    const auto pastBudget = [&] { return PeakResidentBytes(program.Pid()) > before + 2 * budget; };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(Forward(program, row.path));
        WatchUntil(program, [&] { return pastBudget() || !outcome(row.path, !row.reason.empty()).empty(); }, 60s);
        const std::string result = outcome(row.path, !row.reason.empty());
        std::cout << (result.empty() ? "(nothing said of " + row.path + ")" : result) << "; peak "
                  << (PeakResidentBytes(program.Pid()) >> 20) << " MiB (" << (before >> 20) << " MiB before)"
                  << std::endl;
        if (row.reason.empty())
            EXPECT_NE(result.find("shows its first frame: 64 x 48"), std::string::npos) << result;
        else
            EXPECT_NE(result.find("cannot be played: " + row.reason), std::string::npos) << result;
    }
    for (const std::string& path : atOnce)
        ASSERT_TRUE(Forward(program, path));
    const Watched watched = WatchUntil(program, [&] {
        if (pastBudget())
            return true;
        for (const std::string& path : atOnce)
            if (outcome(path, true).empty())
                return false;
        return true;
    }, 60s);
    for (const std::string& path : atOnce)
        EXPECT_NE(outcome(path, true).find("cannot be played: " + rows[0].reason), std::string::npos)
            << outcome(path, true);
    // Down the control panel to the last videos' views, which say why they cannot be played.
    const std::optional<zt_test::Box> place = window.Place();
    ASSERT_TRUE(place);
    const std::string x = std::to_string(place->x + place->width - 120);
    const std::string y = std::to_string(place->y + place->height / 2);
    EXPECT_TRUE(mSession.WaitUntil("the last video's view says in the window that it cannot be played", [&] {
        zt_test::RunTool({"xdotool", "mousemove", x, y, "click", "--repeat", "10", "5"});
        const std::optional<zt_test::Box> said = program.Places().Text("This file cannot be played");
        return said && said->y + said->height < place->height;
    }));
    // The cut-off clips play on; none shows its hidden frames.
    EXPECT_TRUE(window.Frames(10));
    mSession.Screenshot("video-files-hidden-frames");
    const std::string output = program.Output();
    EXPECT_EQ(output.find("shows its first frame: 8"), std::string::npos);
    EXPECT_EQ(output.find("more than the"), std::string::npos);
    const uint64_t peak = PeakResidentBytes(program.Pid());
    std::cout << watched.frames << " frames, longest gap " << watched.longestGap.count() << " ms; peak "
              << (peak >> 20) << " MiB, " << (before >> 20) << " MiB before" << std::endl;
    EXPECT_LT(peak, before + budget);

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    EXPECT_LT(*stopped, 2s);
}

// Waits until the file forwarded last shows its first frame, or is refused; then presses the play button of its
// view, which a new file's view is the last of: down the control panel to its end, the last control row with the
// file row of a video above it. False when the file was neither shown nor refused, or the button not found.
bool PlayForwarded(const zt_test::XSession& session, const zt_test::ProgramProcess& program,
                   const zt_test::ProgramWindow& window, const std::string& path)
{
    if (!session.WaitUntil("the file shows its first frame or is refused", [&] {
            const std::string output = program.Output();
            return output.find("'" + path + "' shows its first frame") != std::string::npos ||
                   RefusalOf(output, path) != std::string::npos;
        }))
        return false;
    if (RefusalOf(program.Output(), path) != std::string::npos)
        return true;
    const std::optional<zt_test::Box> place = window.Place();
    if (!place)
        return false;
    const std::string x = std::to_string(place->x + place->width - 120);
    const std::string y = std::to_string(place->y + place->height / 2);
    std::optional<zt_test::Box> row;
    const bool found = session.WaitUntil("the video's control row is in the window", [&] {
        zt_test::RunTool({"xdotool", "mousemove", x, y, "click", "--repeat", "40", "5"});
        const zt_test::ViewPlaces places = program.Places();
        row.reset();
        for (const zt_test::ViewPlaces::Entry& entry : places.entries) {
            if (entry.text || entry.name != "Control" || (row && entry.box.y < row->y) || entry.box.y < 0 ||
                entry.box.y + entry.box.height > place->height)
                continue;
            for (const zt_test::ViewPlaces::Entry& file : places.entries)
                if (file.text && file.name == "File" && file.box.y < entry.box.y && file.box.y > entry.box.y - 200)
                    row = entry.box;
        }
        return row.has_value();
    });
    // The three buttons share the row after its 90-pixel caption.
    return found && session.XDo({"mousemove", std::to_string(place->x + row->x + 90 + (row->width - 90) * 5 / 6),
                                 std::to_string(place->y + row->y + row->height / 2), "click", "1"});
}

// Three copies of an H.264 clip in Matroska, 64 x 48 in 2-byte unit lengths, whose sixth packet is itself a
// configuration record of 8192 x 4096 that the decoder takes as new codec data, forwarded at once to a program
// whose picture budget is 300 MiB: each is refused in words before a frame of that size is made, and the
// program grows by at most half the budget.
TEST_F(VideoFilesProgram, AConfigurationRecordInAPacketIsCountedBeforeItsDecoderTakesIt)
{
    const std::string home = mHome.path();
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(home + "/record-" + std::to_string(i) + ".mkv");
        WriteText(paths.back(), ReadBytes(std::string(ZT_HOSTILE_VIDEOS) + "/h264-record-in-packet.mkv"));
    }
    const uint64_t budget = 300ull << 20;
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--general.renderer.images.budget=300"}),
                                    Environment({"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    uint64_t settled = 0;
    ASSERT_TRUE(WaitUntilMemorySettles(mSession, program, settled));
    const uint64_t before = PeakResidentBytes(program.Pid());
    for (const std::string& path : paths) {
        ASSERT_TRUE(Forward(program, path));
        ASSERT_TRUE(PlayForwarded(mSession, program, window, path)) << path;
    }
    const auto refusal = [&](const std::string& path) {
        const std::string output = program.Output();
        return RefusalOf(output, path) == std::string::npos ? std::string() : RefusalLine(output, path);
    };
    const Watched watched = WatchUntil(program, [&] {
        if (PeakResidentBytes(program.Pid()) > before + 2 * budget)
            return true;
        return std::all_of(paths.begin(), paths.end(), [&](const std::string& path) { return !refusal(path).empty(); });
    }, 60s);
    for (const std::string& path : paths)
        EXPECT_NE(refusal(path).find("cannot be played: decoding its H.264 frames of 8192 x 4096 pixels: "),
                  std::string::npos)
            << (refusal(path).empty() ? "(nothing said of " + path + ")" : refusal(path));
    const std::string output = program.Output();
    EXPECT_EQ(output.find("more than the"), std::string::npos);
    EXPECT_EQ(output.find("shows its first frame: 8192"), std::string::npos);
    const uint64_t peak = PeakResidentBytes(program.Pid());
    std::cout << watched.frames << " frames, longest gap " << watched.longestGap.count() << " ms; peak "
              << (peak >> 20) << " MiB, " << (before >> 20) << " MiB before" << std::endl;
    EXPECT_LE(peak, before + budget / 2);
    EXPECT_TRUE(window.Frames(10));

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << "the program outlived SIGTERM";
    EXPECT_LT(*stopped, 2s);
}

// A chained Ogg file, two Theora streams of different sizes one after the other, forwarded and played: it plays
// into its second part at that part's size, and at its end loops through both parts again; it is not refused.
TEST_F(VideoFilesProgram, AChainedOggFilePlaysIntoItsSecondPartAndLoops)
{
    const std::string home = mHome.path();
    const auto part = [&](const std::string& name, int width, int height, int frames) {
        const std::string path = home + "/" + name;
        EXPECT_EQ(zt_test::RunTool({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=" + std::to_string(frames),
                                    "!", "video/x-raw,format=I420,width=" + std::to_string(width) + ",height=" +
                                    std::to_string(height) + ",framerate=10/1", "!", "theoraenc", "!", "oggmux", "!",
                                    "filesink", "location=" + path}),
                  0);
        return ReadBytes(path);
    };
    const std::string chained = home + "/chained.ogv";
    WriteText(chained, part("first.ogv", 64, 48, 10) + part("second.ogv", 160, 120, 20));

    MeasuredProgram run(*this, {});
    ASSERT_TRUE(run.window.WaitUntilShown());
    ASSERT_TRUE(Forward(run.program, chained));
    ASSERT_TRUE(PlayForwarded(mSession, run.program, run.window, chained));
    const auto secondParts = [&](const std::string& output) {
        int count = 0;
        const std::string line = "'" + chained + "' shows frames of 160 x 120";
        for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
            ++count;
        return count;
    };
    const bool looped = mSession.WaitUntil("the chained file shows its second part twice", [&] {
        const std::string output = run.program.Output();
        return secondParts(output) >= 2 || RefusalOf(output, chained) != std::string::npos;
    });
    mSession.Screenshot("video-files-chained-ogg");
    const std::string output = run.program.Output();
    EXPECT_NE(output.find("'" + chained + "' shows its first frame: 64 x 48"), std::string::npos);
    EXPECT_TRUE(looped) << output.substr(output.find("'" + chained + "'"));
    EXPECT_EQ(RefusalOf(output, chained), std::string::npos) << RefusalLine(output, chained);
    EXPECT_TRUE(run.window.Frames(10));
}

// The upright picture of the video view's image row: the box of what is not black in it; nothing when the
// row cannot be found or read.
std::optional<zt_test::Box> ShownPicture(const zt_test::ProgramProcess& program, const zt_test::ProgramWindow& window,
                                         zt_test::Image& image)
{
    // The video's view is the last of the parameters', below the pictures of the others.
    std::optional<zt_test::Box> row;
    for (const zt_test::ViewPlaces::Entry& entry : program.Places().entries)
        if (!entry.text && entry.name == "Image" && (!row || entry.box.y > row->y))
            row = entry.box;
    const std::optional<zt_test::Box> place = window.Place();
    // The row's caption takes its first 90 pixels; the row must be inside the window.
    if (!row || !place || row->width <= 100 || row->y < 0 || row->y + row->height > place->height)
        return std::nullopt;
    image = window.Read({row->x + 92, row->y, row->width - 92, row->height});
    if (image.Empty())
        return std::nullopt;
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::array<int, 3> p = image.At(x, y);
            if (std::max({p[0], p[1], p[2]}) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left)
        return std::nullopt;
    return zt_test::Box{left, top, right - left + 1, bottom - top + 1};
}

// Files handed over as a desktop's "open with" hands them: a phone's portrait clip, an H.264 MP4 stored on its
// side with a track turned a quarter, stands upright; a WebM, which no open command knows by its name, and an
// Ogg file of Theora, which they take for sound, play as the videos they are; a file of no kind the program
// opens is refused in words that name it.
TEST_F(VideoFilesProgram, APortraitClipStandsUprightAndVideosAreToldByTheirContent)
{
    const std::string home = mHome.path();
    // Stored 64 x 32, red above and blue below: upright, the red is on the right.
    const std::string portrait = home + "/portrait.mp4";
    ASSERT_EQ(zt_test::RunTool({"gst-launch-1.0", "-q", "compositor", "name=mix", "sink_1::ypos=16", "!",
                                "video/x-raw,format=I420,width=64,height=32,framerate=10/1", "!", "openh264enc", "!",
                                "h264parse", "!", "mp4mux", "!", "filesink", "location=" + portrait,
                                "videotestsrc", "pattern=solid-color", "foreground-color=0xffdc2828", "num-buffers=5",
                                "!", "video/x-raw,width=64,height=16,framerate=10/1", "!", "mix.", "videotestsrc",
                                "pattern=solid-color", "foreground-color=0xff2828dc", "num-buffers=5", "!",
                                "video/x-raw,width=64,height=16,framerate=10/1", "!", "mix."}),
              0);
    std::string turned = ReadBytes(portrait);
    ASSERT_TRUE(videoedit::TurnMP4Track(turned));
    WriteText(portrait, turned);
    const std::string webm = home + "/clip.webm";
    MakeClip(webm, "vp9enc", "webmmux");
    // Ogg holds sound as often: this one holds Theora.
    const std::string ogg = home + "/clip.ogg";
    MakeClip(ogg, "theoraenc", "oggmux");
    const std::string unknown = home + "/notes.xyz";
    WriteText(unknown, "Not a video, nor anything else the program opens.\n");

    ScriptedDialogs dialogs(home + "/dialogs");
    MeasuredProgram run(*this, {dialogs.PathEntry()});
    ASSERT_TRUE(run.window.WaitUntilShown());
    ASSERT_TRUE(Forward(run.program, portrait));
    zt_test::Image image;
    std::optional<zt_test::Box> picture;
    const std::optional<zt_test::Box> place = run.window.Place();
    ASSERT_TRUE(place);
    const std::string x = std::to_string(place->x + place->width - 120);
    const std::string y = std::to_string(place->y + place->height / 2);
    const bool upright = mSession.WaitUntil("the portrait clip is shown", [&] {
        // Down the control panel to the new video's view.
        zt_test::RunTool({"xdotool", "mousemove", x, y, "click", "--repeat", "10", "5"});
        picture = ShownPicture(run.program, run.window, image);
        return picture && picture->height > picture->width &&
               run.program.Output().find("'" + portrait + "' shows its first frame") != std::string::npos;
    });
    mSession.Screenshot("video-files-portrait-clip");
    ASSERT_TRUE(picture) << "no picture in the video's view";
    std::cout << "picture shown at " << picture->width << " x " << picture->height << std::endl;
    EXPECT_TRUE(upright) << "shown " << picture->width << " x " << picture->height;
    const std::array<int, 3> left = image.At(picture->x + picture->width / 4, picture->y + picture->height / 2);
    const std::array<int, 3> right = image.At(picture->x + 3 * picture->width / 4, picture->y + picture->height / 2);
    std::cout << "left (" << left[0] << ", " << left[1] << ", " << left[2] << "), right (" << right[0] << ", "
              << right[1] << ", " << right[2] << ")" << std::endl;
    EXPECT_GT(left[2], left[0] + 80) << "the left half is not blue";
    EXPECT_GT(right[0], right[2] + 80) << "the right half is not red";
    EXPECT_TRUE(run.program.Places().Text("32").has_value() && run.program.Places().Text("64").has_value());

    for (const std::string& path : {webm, ogg}) {
        ASSERT_TRUE(Forward(run.program, path));
        EXPECT_TRUE(mSession.WaitUntil("the file shows its first frame", [&] {
            return run.program.Output().find("'" + path + "' shows its first frame") != std::string::npos;
        })) << path;
    }
    ASSERT_TRUE(Forward(run.program, unknown));
    EXPECT_TRUE(mSession.WaitUntil("the unknown file is refused in a box", [&] {
        return dialogs.Calls().find("Could not open '" + unknown) != std::string::npos;
    })) << dialogs.Calls();
    EXPECT_NE(dialogs.Calls().find("neither its name nor its content is of a kind this program opens"),
              std::string::npos);
    // Neither video failed.
    EXPECT_TRUE(run.window.Frames(10));
    const std::string output = run.program.Output();
    EXPECT_EQ(RefusalOf(output, portrait), std::string::npos) << RefusalLine(output, portrait);
    EXPECT_EQ(RefusalOf(output, webm), std::string::npos) << RefusalLine(output, webm);
    EXPECT_EQ(RefusalOf(output, ogg), std::string::npos) << RefusalLine(output, ogg);
    EXPECT_EQ(output.find("OpenFile: File is of type: Audio"), std::string::npos);
}

} // namespace
