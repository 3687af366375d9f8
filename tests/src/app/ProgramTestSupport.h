#pragma once

// What the tests of the whole program share: programs started with a home, instance name (lock and
// port) and output of their own, the scripted dialog program, readers of what the program wrote, and
// the watch that a hostile file must pass (frames go on, memory stays bounded, a stop ends it in time).
#include "tests/support/InstanceSocket.h"
#include "tests/support/XSession.h"
#include "v/core/text/v_Text.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace zt_program_test {

using namespace std::chrono_literals;
using zt_test::Box;
using zt_test::Deadline;
using zt_test::ProgramWindow;

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a folder holds; nothing when there is no such folder.
inline std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            entries.push_back(entry.path());
    return entries;
}

inline std::vector<std::string> WithDefaults(std::vector<std::string> arguments)
{
    // Audio is not the subject here: no device is opened.
    arguments.push_back("--general.audio.enable=false");
    // Nor is the update feed: no start may wait on the network.
    arguments.push_back("--general.update=false");
    return arguments;
}

inline std::vector<std::string> WithInstance(const std::string& instance, std::vector<std::string> environment)
{
    environment.push_back("ZENTROPE_INSTANCE_NAME=" + instance);
    // Leaks are the unit tests' business; Mesa's leftovers at exit are not ours.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return environment;
}

// One program process with its own home, instance name (lock and port) and captured output. A PATH
// entry of extraEnvironment stands before the inherited one.
class Program : public zt_test::ProgramProcess {
public:
    Program(const std::string& home, const std::string& instance, std::vector<std::string> arguments = {},
            const std::vector<std::string>& extraEnvironment = {})
        : zt_test::ProgramProcess(ZT_PROGRAM_PATH, home, WithDefaults(std::move(arguments)),
                                  WithInstance(instance, extraEnvironment))
    {
    }
};

// The program as a person's login starts it, without the privilege to raise a thread's priority: the arguments
// for kWithoutPriorityPrivilege, which runs it.
inline const std::string kWithoutPriorityPrivilege = "/usr/bin/setpriv";
inline std::vector<std::string> WithoutPriorityPrivilege(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--bounding-set", "-sys_nice", ZT_PROGRAM_PATH});
    return arguments;
}

using zt::test::InstanceSocket;
using zt::test::SendToInstance;

inline std::string UniqueInstance()
{
    // A parameterised test's name holds a '/', which no named mutex may.
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return "ZentropeTest-" + std::to_string(getpid()) + "-" + name;
}

struct ProgramTest : testing::Test {
    // An X server of each test's own: the programs it starts and xdotool inherit its DISPLAY, and no
    // other test's window is in the way of a click or a read-back.
    zt_test::XServer mServer{"1920x1080x24"};
    zt_test::XSession mSession{mServer};
    Poco::TemporaryFile mHome;
    std::string mInstance;
    void SetUp() override
    {
        ASSERT_TRUE(mServer.IsRunning()) << "Xvfb did not start";
        Poco::File(mHome.path()).createDirectories();
        mInstance = UniqueInstance();
    }
    // As a second start of this user would, without waiting for the answer.
    void Send(const std::string& bytes) { EXPECT_TRUE(SendToInstance(InstanceSocket(mInstance), bytes, false)); }
    // A failure quotes this program's output.
    testing::AssertionResult WaitForOutput(const Program& program, const std::string& text)
    {
        mSession.SetLog([path = program.OutputPath()] { return ReadAll(path); });
        return mSession.WaitUntil("the output shows '" + text + "'",
                                  [&] { return program.Output().find(text) != std::string::npos; });
    }
    // The program opens forwarded paths only once its loop runs: probes go out until one is opened. The
    // program takes one path a turn, so a probe follows the last only when that one had turns
    // enough to show: a backlog of probes would hold back the paths of the test.
    testing::AssertionResult WaitUntilListening(const Program& program)
    {
        mSession.SetLog([path = program.OutputPath()] { return ReadAll(path); });
        std::optional<uint64_t> probed;
        return mSession.WaitUntil("the single-instance socket takes a path", [&] {
            if (program.Output().find("'/ready'") != std::string::npos)
                return true;
            const uint64_t frame = program.Places().frame;
            if (!probed || frame >= *probed + 5) {
                SendToInstance(InstanceSocket(mInstance), "/ready", false);
                probed = frame;
            }
            return false;
        });
    }
    // The window's place once it is shown.
    std::optional<Box> Shown(ProgramWindow& window)
    {
        EXPECT_TRUE(window.WaitUntilShown());
        return window.Place();
    }
};

// The settings a run leaves, as "key: value" lines.
inline std::string Settings(const std::string& home)
{
    return ReadAll(home + "/.Zentrope/app.cfg");
}

inline bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

inline void WriteText(const std::string& path, const std::string& text)
{
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path) << text;
}

// Makes script the desktop's dialog program in folder, which it creates; the PATH entry that finds it.
inline std::string InstallDialogProgram(const std::string& folder, const std::string& script)
{
    Poco::File(folder).createDirectories();
    WriteText(folder + "/zenity", script);
    chmod((folder + "/zenity").c_str(), 0700);
    return "PATH=" + folder;
}

// A scripted stand-in for the desktop's dialog program: it notes every call and answers a file dialog
// with the path left for it, once; without one it reports a cancel.
class ScriptedDialogs {
public:
    // A held message box stays up, as a person who has not read it yet leaves it, until Release.
    explicit ScriptedDialogs(const std::string& folder, bool holdMessages = false) : mFolder(folder)
    {
        const std::string message = holdMessages ? ": > \"$dir/box-up\"; i=0; "
                                                   "while [ ! -e \"$dir/release\" ] && [ $i -lt 6000 ]; do "
                                                   "sleep 0.1; i=$((i+1)); done; exit 0"
                                                 : "exit 0";
        const std::string script = "#!/bin/sh\n"
                                   "dir=$(dirname \"$0\")\n"
                                   "printf '%s\\n' \"$*\" >> \"$dir/calls\"\n"
                                   "case \"$*\" in *--info*|*--error*) " + message + ";; esac\n"
                                   "if [ -s \"$dir/answer\" ]; then cat \"$dir/answer\"; rm -f \"$dir/answer\"; exit 0; fi\n"
                                   "exit 1\n";
        mPathEntry = InstallDialogProgram(folder, script);
    }
    ~ScriptedDialogs() { Release(); }
    const std::string& PathEntry() const { return mPathEntry; }
    void Answer(const std::string& path) const { std::ofstream(mFolder + "/answer") << path << "\n"; }
    std::string Calls() const { return ReadAll(mFolder + "/calls"); }
    bool IsBoxUp() const { return Poco::File(mFolder + "/box-up").exists(); }
    void Release() const { std::ofstream(mFolder + "/release") << ""; }

private:
    std::string mFolder;
    std::string mPathEntry;
};

inline std::string Inflated(const std::string& path)
{
    const std::string out = path + ".inflated";
    zt_test::RunTool(
        {"python3", "-c", "import sys, zlib; sys.stdout.write(zlib.decompress(open(sys.argv[1], 'rb').read()).decode())",
         path},
        out);
    return ReadAll(out);
}

// A click into the stage editor, which then has the keyboard.
inline testing::AssertionResult ClickIntoTheEditor(const zt_test::XSession& session, const zt_test::ProgramProcess& program,
                                            ProgramWindow& window)
{
    if (testing::AssertionResult clicked = window.Click("code"); !clicked)
        return clicked;
    return session.WaitUntil("the stage editor has the keyboard", [&] {
        const zt_test::ViewPlaces places = program.Places();
        const std::optional<Box> code = places.View("code");
        return code && places.focus && places.focus->x == code->x && places.focus->y == code->y;
    });
}

// A new line after the one clicked in the stage editor.
inline testing::AssertionResult AddLine(const zt_test::XSession& session, const zt_test::ProgramProcess& program,
                                 ProgramWindow& window, const std::string& line)
{
    if (testing::AssertionResult clicked = ClickIntoTheEditor(session, program, window); !clicked)
        return clicked;
    if (testing::AssertionResult keys = window.Key({"End", "Return"}); !keys)
        return keys;
    return window.Type(line);
}

// Lines typed into the stage editor one by one, each ended with Return, in place of its whole text.
inline testing::AssertionResult TypeShader(const zt_test::XSession& session, const zt_test::ProgramProcess& program,
                                           ProgramWindow& window, const std::vector<std::string>& lines)
{
    if (testing::AssertionResult clicked = ClickIntoTheEditor(session, program, window); !clicked)
        return clicked;
    // Select All reaches the editor a turn after its key; the typing starts once it has.
    if (testing::AssertionResult selected = window.Key({"ctrl+a"}); !selected)
        return selected;
    for (const std::string& line : lines) {
        if (testing::AssertionResult typed = window.Type(line); !typed)
            return typed;
        if (testing::AssertionResult ended = window.Key({"Return"}); !ended)
            return ended;
    }
    return testing::AssertionSuccess();
}

// The source the project file holds for the fragment stage of its first pass on GL3, read with Python's
// zlib and xml modules.
inline std::string SavedFragment(const std::string& project)
{
    const std::string out = project + ".fragment";
    zt_test::RunTool({"python3", "-c",
                      "import sys, zlib, xml.etree.ElementTree as et\n"
                      "root = et.fromstring(zlib.decompress(open(sys.argv[1], 'rb').read()))\n"
                      "stage = next(s for s in root.iter('stage') if s.get('type') == 'FRAGMENT')\n"
                      "source = next(s for s in stage.iter('source') if s.get('profile') == 'GL3')\n"
                      "sys.stdout.write(source.text or '')\n",
                      project},
                     out);
    return ReadAll(out);
}

// The program through the shared window fixture, whose frames are counted from the program's own report.
struct ProgramSessionTest : testing::Test {
    zt_test::XServer mServer{"1920x1080x24"};
    zt_test::XSession mSession{mServer};
    Poco::TemporaryFile mHome;
    std::string mInstance;
    void SetUp() override
    {
        ASSERT_TRUE(mServer.IsRunning()) << "Xvfb did not start";
        Poco::File(mHome.path()).createDirectories();
        mInstance = UniqueInstance();
    }
    // A test's own entries come first and stand in for these.
    std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> environment = more;
        environment.insert(environment.end(), {"ZENTROPE_INSTANCE_NAME=" + mInstance,
                                               // Mesa's leftovers at exit are not ours.
                                               "ASAN_OPTIONS=detect_leaks=0"});
        return environment;
    }
    // Audio and the update feed are not the subject.
    static std::vector<std::string> Arguments(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--general.audio.enable=false", "--general.update=false"});
        return arguments;
    }
    // Opens the path in the running program as a second start would.
    testing::AssertionResult Forward(const zt_test::ProgramProcess& program, const std::string& path) const
    {
        const std::string socket = InstanceSocket(mInstance);
        if (testing::AssertionResult listening = mSession.WaitUntil("the program listens for a second start", [&] {
                SendToInstance(socket, "/ready", false);
                std::this_thread::sleep_for(200ms);
                return program.Output().find("'/ready'") != std::string::npos;
            });
            !listening)
            return listening;
        if (!SendToInstance(socket, path, false))
            return testing::AssertionFailure() << "the program does not listen at " << socket;
        return testing::AssertionSuccess();
    }
};

// The middle half of the control panel's project preview as the window shows it; empty while the program
// has not reported the preview or the window cannot be read.
inline zt_test::Image PreviewMiddle(const zt_test::ProgramProcess& program, const zt_test::ProgramWindow& window)
{
    const std::optional<zt_test::Box> preview = program.Places().View("preview_master");
    if (!preview)
        return {};
    return window.Read({preview->x + preview->width / 4, preview->y + preview->height / 4, preview->width / 2,
                        preview->height / 2});
}

// Whether the process runs; a zombie counts as ended.
inline bool IsRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return false;
    return line.compare(line.rfind(')') + 2, 1, "Z") != 0;
}

// Whether every fourth pixel of the preview's middle, in both directions, is of the colour asked for; false
// while the preview cannot be read.
inline bool PreviewMiddleIs(const zt_test::ProgramProcess& program, const zt_test::ProgramWindow& window,
                            const std::function<bool(const std::array<int, 3>&)>& colour)
{
    const zt_test::Image image = PreviewMiddle(program, window);
    if (image.Empty())
        return false;
    for (int y = 0; y < image.height; y += 4)
        for (int x = 0; x < image.width; x += 4)
            if (!colour(image.At(x, y)))
                return false;
    return true;
}

// A figure of a running process's status given in kB (such as "VmHWM:"), in bytes; 0 when it cannot be read.
inline uint64_t StatusBytes(pid_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}

// The resident memory of a running process, its peak so far (VmHWM) in bytes; 0 when it cannot be read.
inline uint64_t PeakResidentBytes(pid_t pid)
{
    return StatusBytes(pid, "VmHWM:");
}

// The resident memory of a running process now (VmRSS) in bytes; 0 when it cannot be read.
inline uint64_t ResidentBytes(pid_t pid)
{
    return StatusBytes(pid, "VmRSS:");
}

// Once the started program's memory has settled: its peak has not moved for 30 frames. The peak goes to peak.
inline testing::AssertionResult WaitUntilMemorySettles(const zt_test::XSession& session,
                                                       const zt_test::ProgramProcess& program, uint64_t& peak)
{
    peak = 0;
    uint64_t settledSince = 0;
    return session.WaitUntil("the program's memory settles", [&] {
        const uint64_t latest = PeakResidentBytes(program.Pid());
        const uint64_t frame = program.Places().frame;
        if (latest != peak) {
            peak = latest;
            settledSince = frame;
        }
        return frame >= settledSince + 30;
    });
}

// What a program did while it was watched: the longest time without a new frame and its peak memory.
struct Watched {
    std::chrono::milliseconds longestGap{0};
    uint64_t frames = 0;
    uint64_t peakBytes = 0;
};

// Watches the program until the state holds or the time given has passed, sampling its frame count and
// memory: the frame loop must turn throughout, whatever the program was handed.
inline Watched WatchUntil(const zt_test::ProgramProcess& program, const std::function<bool()>& state,
                          std::chrono::milliseconds span)
{
    Watched watched;
    const auto start = std::chrono::steady_clock::now();
    uint64_t frame = program.Places().frame;
    const uint64_t first = frame;
    auto lastNew = start;
    for (auto now = start; now - start < span && !state();) {
        std::this_thread::sleep_for(50ms);
        now = std::chrono::steady_clock::now();
        const uint64_t latest = program.Places().frame;
        if (latest != frame) {
            frame = latest;
            lastNew = now;
        }
        watched.longestGap = std::max(watched.longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastNew));
        watched.peakBytes = std::max(watched.peakBytes, PeakResidentBytes(program.Pid()));
    }
    watched.frames = frame - first;
    return watched;
}

// For the whole time given.
inline Watched Watch(const zt_test::ProgramProcess& program, std::chrono::milliseconds span)
{
    return WatchUntil(program, [] { return false; }, span);
}

// Sends the stop signal and waits for the end; how long it took, or nothing when the program outlived the
// deadline. Its exit status (128 + the signal when it died of one) goes to *status when asked for.
inline std::optional<std::chrono::milliseconds> StopTime(zt_test::ProgramProcess& program,
                                                         std::chrono::milliseconds deadline = 20s,
                                                         int signal = SIGTERM, int* status = nullptr)
{
    const auto stop = std::chrono::steady_clock::now();
    program.Signal(signal);
    const int ended = program.Wait(deadline);
    if (status)
        *status = ended;
    if (ended < 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop);
}

} // namespace zt_program_test
