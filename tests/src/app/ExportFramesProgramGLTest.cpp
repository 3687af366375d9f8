// Export -> Image pressed again and again in the whole program: the window keeps drawing while the pictures
// are read back, encoded and written, every picture is whole, and a stop during a long write leaves no file.
#include "tests/src/app/ProgramTestSupport.h"
#include "tests/support/XSession.h"

#include <Poco/Checksum.h>
#include <Poco/InflatingStream.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zt_program_test;

namespace fs = std::filesystem;

// One pass of the default stages, drawn at the size given.
void WriteSizedProject(const std::string& path, int width, int height)
{
    WriteText(path, "<ztxml v='20' a='GL3'><document><properties><size><x>" + std::to_string(width) + "</x><y>" +
                        std::to_string(height) + "</y></size></properties><passes><pass/></passes></document></ztxml>");
}

// Every chunk's CRC, the end chunk and the image stream inflated to the size the header gives: "width height"
// when the PNG is whole, else why not.
std::string CheckPicture(const fs::path& picture)
{
    const std::string data = ReadAll(picture.string());
    if (data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return "not a PNG";
    const auto number = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8 | static_cast<uint8_t>(data[at + 3]);
    };
    uint32_t width = 0;
    uint32_t height = 0;
    std::string stream;
    bool ended = false;
    for (size_t at = 8; at + 12 <= data.size();) {
        const uint32_t length = number(at);
        if (at + 12 + length > data.size())
            return "cut short";
        const std::string kind = data.substr(at + 4, 4);
        Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
        crc.update(data.data() + at + 4, length + 4);
        if (crc.checksum() != number(at + 8 + length))
            return "bad CRC in " + kind;
        if (kind == "IHDR") {
            width = number(at + 8);
            height = number(at + 12);
        } else if (kind == "IDAT") {
            stream += data.substr(at + 8, length);
        } else if (kind == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended)
        return "no end";
    std::istringstream compressed(stream);
    Poco::InflatingInputStream inflating(compressed, Poco::InflatingStreamBuf::STREAM_ZLIB);
    const std::string pixels((std::istreambuf_iterator<char>(inflating)), std::istreambuf_iterator<char>());
    // Eight-bit RGBA rows, each after its filter byte.
    if (pixels.size() != static_cast<size_t>(height) * (1 + width * 4))
        return "short image data";
    return std::to_string(width) + " " + std::to_string(height);
}

// Pictures, not the hidden files they are written under.
std::vector<fs::path> Pictures(const fs::path& folder)
{
    std::vector<fs::path> pictures;
    for (const fs::path& entry : FolderEntries(folder))
        if (entry.filename().string().rfind('.', 0) != 0)
            pictures.push_back(entry);
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// Samples the program's frame count every few milliseconds on a thread of its own and keeps the longest
// time without a new frame since the last Reset.
class GapWatch {
public:
    explicit GapWatch(const zt_test::ProgramProcess& program) : mProgram(program)
    {
        mThread = std::thread([this] { Run(); });
    }
    ~GapWatch()
    {
        mStop = true;
        mThread.join();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLongest = 0ms;
        mFrames = 0;
        mReset = true;
    }
    std::chrono::milliseconds Longest() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLongest;
    }
    uint64_t Frames() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }

private:
    void Run()
    {
        uint64_t frame = mProgram.Places().frame;
        auto last = std::chrono::steady_clock::now();
        while (!mStop) {
            std::this_thread::sleep_for(5ms);
            const auto now = std::chrono::steady_clock::now();
            const uint64_t latest = mProgram.Places().frame;
            std::lock_guard<std::mutex> lock(mMutex);
            if (mReset) {
                mReset = false;
                frame = latest;
                last = now;
            }
            // A report read while it is rewritten gives no frame.
            if (latest > frame) {
                mFrames += latest - frame;
                frame = latest;
                last = now;
            }
            mLongest = std::max(mLongest, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        }
    }

    const zt_test::ProgramProcess& mProgram;
    mutable std::mutex mMutex;
    std::chrono::milliseconds mLongest{0};
    uint64_t mFrames = 0;
    bool mReset = false;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

struct ExportFramesProgram : ProgramSessionTest, testing::WithParamInterface<std::string> {
    zt_test::ProgramProcess Start(int width, int height)
    {
        const std::string project = mHome.path() + "/export.ztproj";
        WriteSizedProject(project, width, height);
        return zt_test::ProgramProcess(ZT_PROGRAM_PATH, mHome.path(),
                                       Arguments({"--general.renderer=" + GetParam(), project}), Environment());
    }
};

// A minute per back end is a long run made by hand (ZT_EXPORT_SECONDS=60); the suite takes 20 s.
std::chrono::seconds ExportSpan()
{
    const char* seconds = std::getenv("ZT_EXPORT_SECONDS");
    return std::chrono::seconds(seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 20);
}

TEST_P(ExportFramesProgram, ExportsEveryTwoSecondsHoldNoFrameAndEveryPictureIsWhole)
{
    const fs::path home = mHome.path();
    zt_test::ProgramProcess program = Start(1920, 1080);
    zt_test::ProgramWindow window(mSession, program, "Zentrope - export");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    ASSERT_TRUE(window.Frames(10));

    // The window's own pace first, measured as long as the exports are, so that the machine's load is not
    // taken for theirs.
    const std::chrono::seconds span = ExportSpan();
    GapWatch watch(program);
    watch.Reset();
    std::this_thread::sleep_for(span / 2);
    const std::chrono::milliseconds idle = watch.Longest();
    const uint64_t idleFrames = watch.Frames();

    const fs::path pictures = home / "Pictures";
    watch.Reset();
    const auto start = std::chrono::steady_clock::now();
    int presses = 0;
    for (auto next = start; next - start < span; next += 2s) {
        std::this_thread::sleep_until(next);
        ASSERT_TRUE(window.Key({"ctrl+alt+s"}));
        ++presses;
    }
    const std::chrono::milliseconds exporting = watch.Longest();
    const uint64_t exportingFrames = watch.Frames();
    std::cout << GetParam() << ": " << presses << " exports at 1920x1080; longest gap " << exporting.count()
              << " ms while exporting (" << exportingFrames << " frames), " << idle.count() << " ms idle ("
              << idleFrames << " frames in half the time)" << std::endl;
    // A bound of 100 ms is the Release bench's (bench/export_frames.sh). Here, sanitized and beside other
    // suites, a frame's own time varies by hundreds of milliseconds, which the idle gap takes in: exporting
    // frames stayed within it, on two busy processors too, where a writer joined on the frame loop went 0.6 s
    // and more past it at this size.
    EXPECT_LT(exporting, idle + 400ms) << mSession.Evidence();

    ASSERT_TRUE(mSession.WaitUntil("every export is written", [&] {
        return static_cast<int>(Pictures(pictures).size()) >= presses ||
               program.Output().find("No image saved") != std::string::npos;
    }));
    EXPECT_EQ(program.Output().find("No image saved"), std::string::npos) << mSession.Evidence();
    const std::vector<fs::path> written = Pictures(pictures);
    EXPECT_EQ(static_cast<int>(written.size()), presses);
    for (const fs::path& picture : written) {
        EXPECT_EQ(CheckPicture(picture), "1920 1080") << picture;
        EXPECT_TRUE(mSession.WaitUntil("the window says where the picture went", [&] {
            return program.Output().find("Image saved to '" + picture.string() + "'") != std::string::npos;
        }));
    }
    EXPECT_EQ(FolderEntries(pictures).size(), written.size()) << "a temporary file is left";

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
}

// A picture that takes seconds to encode and write: the frames go on meanwhile, and a stop during the write
// ends the program in time with its settings, leaving no picture, whole or not.
TEST_P(ExportFramesProgram, ALargeExportKeepsFramesFlowingAndAStopDuringItsWriteLeavesNoFile)
{
    const fs::path home = mHome.path();
    zt_test::ProgramProcess program = Start(8192, 8192);
    zt_test::ProgramWindow window(mSession, program, "Zentrope - export");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    ASSERT_TRUE(window.Frames(3));

    ASSERT_TRUE(window.Key({"ctrl+alt+s"}));
    const fs::path pictures = home / "Pictures";
    // Frames drawn after the press while no picture is there yet: the write goes on beside them.
    const uint64_t from = program.Places().frame;
    ASSERT_TRUE(mSession.WaitUntil("frames go on during the write", [&] {
        return program.Places().frame >= from + 5 || !Pictures(pictures).empty();
    }));
    EXPECT_TRUE(Pictures(pictures).empty()) << "the write ended within five frames";
    mSession.Screenshot("program-export-8192-writing");

    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
    std::cout << GetParam() << ": stopped " << stopped->count() << " ms after SIGTERM during an 8192x8192 write"
              << std::endl;
    EXPECT_LT(*stopped, 2s) << program.Output();
    EXPECT_NE(program.Output().find("Stop requested: exiting"), std::string::npos) << program.Output();
    EXPECT_EQ(program.Output().find("ending without"), std::string::npos) << program.Output();
    // Nothing at all: neither a picture nor the hidden file it was being written under.
    for (const fs::path& left : FolderEntries(pictures))
        ADD_FAILURE() << "left behind: " << left;
    EXPECT_TRUE(fs::exists(home / ".Zentrope" / "app.cfg"));
}

// One pass of one colour ("r, g, b"), at the size given, for the back end named. With functions ahead of main,
// the project has a clock, "time", for them and the colour to follow.
void WriteColourProject(const std::string& path, const std::string& backEnd, const std::string& colour, int width,
                        int height, const std::string& functions = "")
{
    const std::string place = "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const std::string clock = functions.empty() ? ""
                                                : "<params><param type='CLOCK'><displayName><![CDATA[Clock]]></displayName>"
                                                  "<variableName><![CDATA[time]]></variableName></param></params>";
    const std::string declared = functions.empty() ? "" : "uniform float time;\n" + functions;
    WriteText(path,
              "<ztxml v='20' a='" + backEnd + "'><document><properties><size><x>" + std::to_string(width) + "</x><y>" +
                  std::to_string(height) + "</y></size></properties>" + clock +
                  "<passes><pass><stages><stage type='VERTEX'><shader>"
                  "<source profile='GL3'><![CDATA[#version 150\nin vec4 a_position;\n" + place + "]]></source>"
                  "<source profile='ES3'><![CDATA[#version 300 es\nin vec4 a_position;\n" + place + "]]></source>"
                  "<source profile='GL2'><![CDATA[attribute vec4 a_position;\n" + place + "]]></source>"
                  "</shader></stage><stage type='FRAGMENT'><shader>"
                  "<source profile='GL3'><![CDATA[#version 150\nout vec4 fragColor;\n" + declared +
                  "void main() { fragColor = vec4(" +
                  colour + ", 1.0); }\n]]></source>"
                  "<source profile='ES3'><![CDATA[#version 300 es\nprecision mediump float;\nout vec4 fragColor;\n" + declared +
                  "void main() { fragColor = vec4(" + colour + ", 1.0); }\n]]></source>"
                  "<source profile='GL2'><![CDATA[#ifdef GL_ES\nprecision mediump float;\n#endif\n" + declared +
                  "void main() { gl_FragColor = vec4(" + colour + ", 1.0); }\n]]></source>"
                  "</shader></stage></stages></pass></passes></document></ztxml>");
}

// The pixel in the middle of a picture, as an independent decoder reads it: "RRGGBBAA", or why there is none.
std::string MiddlePixel(const fs::path& picture, const fs::path& scratch)
{
    if (zt_test::RunTool({"python3", ZT_DECODER, picture.string()}, scratch.string()) != 0)
        return "undecodable";
    std::istringstream text(ReadAll(scratch.string()));
    int width = 0;
    int height = 0;
    text >> width >> height;
    std::string row;
    for (int y = 0; y <= height / 2 && text >> row;)
        if (y++ == height / 2)
            return row.substr(static_cast<size_t>(width / 2) * 8, 8);
    return "no middle";
}

// Each export is the first at its project's size, so that its read-back buffer is never ready in the frame of
// its key: the picture shows the project on screen at the key, though the next project, of another colour, is
// forwarded by a second start 0-2 frames after it and drawn before the picture is read back. A longer run
// (ZT_EXPORT_SWITCHES=12) is made by hand.
TEST_P(ExportFramesProgram, EachPictureIsTheFrameOfItsKeyThoughAnotherProjectIsDrawnFramesAfter)
{
    const char* switches = std::getenv("ZT_EXPORT_SWITCHES");
    const int exports = switches && std::atoi(switches) > 0 ? std::atoi(switches) : 3;
    const fs::path home = mHome.path();
    const fs::path pictures = home / "Pictures";
    const std::string colours[2] = {"1.0, 0.0, 0.0", "0.0, 0.0, 1.0"};
    const auto project = [&](int i) {
        const std::string path = (home / ("p" + std::to_string(i) + ".ztproj")).string();
        WriteColourProject(path, GetParam(), colours[i % 2], 1280, 720 + 16 * i);
        return path;
    };
    const auto shows = [](int i) {
        return [red = i % 2 == 0](const std::array<int, 3>& rgb) {
            return rgb[1] <= 0x40 && (red ? rgb[0] >= 0xC0 && rgb[2] <= 0x40 : rgb[2] >= 0xC0 && rgb[0] <= 0x40);
        };
    };
    // Debug logging says when the program took the key.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(),
                                    Arguments({"--general.renderer=" + GetParam(), "--general.debug=true", project(0)}),
                                    Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - p0");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    // The second start's path goes out at once when its frame comes: the program listens by then.
    const std::string socket = InstanceSocket(mInstance);
    ASSERT_TRUE(mSession.WaitUntil("the program listens for a second start", [&] {
        SendToInstance(socket, "/ready", false);
        std::this_thread::sleep_for(200ms);
        return program.Output().find("'/ready'") != std::string::npos;
    }));

    std::vector<fs::path> seen;
    for (int i = 0; i < exports; ++i) {
        SCOPED_TRACE("export " + std::to_string(i));
        ASSERT_TRUE(mSession.WaitUntil("the project is drawn",
                                       [&] { return PreviewMiddleIs(program, window, shows(i)); }));
        const std::string next = project(i + 1);
        ASSERT_TRUE(window.Focus());
        ASSERT_TRUE(mSession.XDo({"key", "ctrl+alt+s"}));
        ASSERT_TRUE(mSession.WaitUntil("the program takes the key", [&] {
            return program.Count("[zt.recorder.IMG] Starting...") > static_cast<size_t>(i);
        }));
        const uint64_t from = program.Places().frame;
        ASSERT_TRUE(mSession.WaitUntil("frames after the key",
                                       [&] { return program.Places().frame >= from + static_cast<uint64_t>(i % 3); }));
        ASSERT_TRUE(SendToInstance(socket, next, false));
        ASSERT_TRUE(window.Retitle("Zentrope - p" + std::to_string(i + 1)));
        fs::path picture;
        ASSERT_TRUE(mSession.WaitUntil("the picture is written", [&] {
            for (const fs::path& entry : Pictures(pictures))
                if (std::find(seen.begin(), seen.end(), entry) == seen.end())
                    picture = entry;
            return !picture.empty();
        }));
        seen.push_back(picture);
        EXPECT_EQ(CheckPicture(picture), "1280 " + std::to_string(720 + 16 * i)) << picture;
        EXPECT_EQ(MiddlePixel(picture, home / "middle.txt"), i % 2 == 0 ? "ff0000ff" : "0000ffff") << picture;
    }
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
}

// The times of day, in seconds, of the log's lines that hold the text.
std::vector<double> LoggedAt(const std::string& output, const std::string& text)
{
    std::vector<double> times;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
        const size_t line = output.rfind('\n', at);
        int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
        if (std::sscanf(output.c_str() + (line == std::string::npos ? 0 : line + 1), "[%d:%d:%d.%d]", &hours, &minutes,
                        &seconds, &milliseconds) == 4)
            times.push_back(hours * 3600.0 + minutes * 60.0 + seconds + milliseconds / 1000.0);
    }
    return times;
}

// With the red channel following the clock, a picture is the frame of its key: the first at its size, whose
// read-back buffer is not ready for frames, shows the clock as far from its key as the second, whose buffer is
// there at once. A picture taken a frame or more after its key is half a frame further away or more; the frames
// are made slow enough for that to stand well above the log's milliseconds and the picture's levels.
struct ExportClockProgram : ProgramSessionTest {};

TEST_F(ExportClockProgram, AClockRampPictureIsTheFrameOfItsKey)
{
    const fs::path home = mHome.path();
    // A red level every 4 ms, once round in a second.
    constexpr double kRound = 1.0;
    const std::string project = (home / "ramp.ztproj").string();
    WriteColourProject(project, "GL3", "ramp(), 0.0, 0.0", 1280, 720,
                       "float ramp() { float s = gl_FragCoord.x; for (int i = 0; i < 100; i++) s += sin(s);\n"
                       "return max(fract(time), step(1.0e9, abs(s))); }\n");
    // Debug logging says when the program took each key.
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(),
                                    Arguments({"--general.renderer=GL3", "--general.debug=true", project}), Environment());
    zt_test::ProgramWindow window(mSession, program, "Zentrope - ramp");
    ASSERT_TRUE(window.WaitUntilShown());
    mSession.SetLog([&] { return program.Output(); });
    ASSERT_TRUE(window.Frames(5));
    const auto paced = std::chrono::steady_clock::now();
    ASSERT_TRUE(window.Frames(10));
    const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - paced).count() / 10;
    ASSERT_TRUE(window.Focus());

    const fs::path pictures = home / "Pictures";
    double fromKey[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(mSession.XDo({"key", "ctrl+alt+s"}));
        ASSERT_TRUE(mSession.WaitUntil("the picture is written", [&] {
            return program.Count("Image saved to") > i && Pictures(pictures).size() > i;
        }));
        const std::vector<double> keys = LoggedAt(program.Output(), "[zt.recorder.IMG] Starting...");
        ASSERT_EQ(keys.size(), i + 1) << program.Output();
        fs::path picture = Pictures(pictures).back();
        for (const fs::path& entry : Pictures(pictures))
            if (fs::last_write_time(entry) > fs::last_write_time(picture))
                picture = entry;
        const std::string pixel = MiddlePixel(picture, home / "middle.txt");
        ASSERT_EQ(pixel.size(), 8u) << pixel;
        const double clock = std::stoi(pixel.substr(0, 2), nullptr, 16) * kRound / 256.0;
        fromKey[i] = std::fmod(clock - keys[i], kRound);
    }
    // Either way round the clock.
    const double later = std::remainder(fromKey[0] - fromKey[1], kRound);
    std::cout << "The first picture " << later * 1000.0 << " ms later after its key than the second; "
              << "frames " << frame * 1000.0 << " ms apart" << std::endl;
    EXPECT_LT(std::abs(later), frame / 2.0 + 2.0 * kRound / 256.0) << mSession.Evidence();
    const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
    ASSERT_TRUE(stopped) << program.Output();
}

// A person's quit soon after Export -> Image ends once the picture is whole under its name, the window saying
// meanwhile that it waits; a stop signal as soon after ends within its 2 s with the picture whole or none.
// Neither leaves a hidden file.
struct ExportQuitProgram : ProgramSessionTest {};

TEST_F(ExportQuitProgram, AQuitSoonAfterAnExportEndsWithThePictureWholeAndAStopEndsInTime)
{
    const struct {
        int width;
        int height;
        std::chrono::milliseconds after;
        bool stop;
    } rows[] = {
        {1280, 720, 50ms, false},
        {1280, 720, 300ms, false},
        {4096, 4096, 500ms, false},
        {1280, 720, 50ms, true},
    };
    const fs::path home = mHome.path();
    const fs::path pictures = home / "Pictures";
    const std::string project = (home / "export.ztproj").string();
    for (const auto& row : rows) {
        const std::string size = std::to_string(row.width) + " " + std::to_string(row.height);
        SCOPED_TRACE(size + (row.stop ? ", SIGTERM " : ", Ctrl+Q ") + std::to_string(row.after.count()) + " ms after");
        fs::remove_all(pictures);
        WriteSizedProject(project, row.width, row.height);
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home.string(), Arguments({"--general.renderer=GL3", project}),
                                        Environment());
        zt_test::ProgramWindow window(mSession, program, "Zentrope - export");
        ASSERT_TRUE(window.WaitUntilShown());
        mSession.SetLog([&] { return program.Output(); });
        ASSERT_TRUE(window.Frames(5));
        ASSERT_TRUE(window.Focus());
        ASSERT_TRUE(mSession.XDo({"key", "ctrl+alt+s"}));
        std::this_thread::sleep_for(row.after);
        if (row.stop) {
            const std::optional<std::chrono::milliseconds> stopped = StopTime(program);
            ASSERT_TRUE(stopped) << program.Output();
            EXPECT_LT(*stopped, 2s) << program.Output();
            EXPECT_LE(Pictures(pictures).size(), 1u);
        } else {
            ASSERT_TRUE(mSession.XDo({"key", "ctrl+q"}));
            if (row.width == 4096) {
                // Encoding a picture this large takes seconds: the window says why it is still there.
                const std::string waits = "Quit: waiting for the pictures being written";
                EXPECT_TRUE(mSession.WaitUntil("the window says the quit waits for the picture", [&] {
                    return program.Output().find(waits) != std::string::npos || !IsRunning(program.Pid());
                }));
                EXPECT_NE(program.Output().find(waits), std::string::npos);
                if (window.Frames(2))
                    mSession.Screenshot("program-export-quit-waits");
            }
            EXPECT_EQ(program.Wait(120s), 0) << program.Output();
            EXPECT_EQ(Pictures(pictures).size(), 1u) << program.Output();
        }
        for (const fs::path& picture : Pictures(pictures))
            EXPECT_EQ(CheckPicture(picture), size) << picture;
        for (const fs::path& entry : FolderEntries(pictures))
            EXPECT_NE(entry.filename().string().front(), '.') << "left behind: " << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnd, ExportFramesProgram, testing::Values("GL3", "ES2"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
