// The whole program, started as a user would: single instance, forwarding, window and quit.
#include "tests/v/app/DisplayTestSupport.h"
#include "tests/support/WebFixture.h"
#include "tests/support/XSession.h"
#include "v/core/text/v_Text.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds timeout = 60s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// Windows of other tests come and go during the walk; their errors are not ours.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Runs action on the viewable window of process pid titled title; false when there is none.
bool WithWindow(pid_t pid, const std::string& title, const std::function<void(Display*, Window)>& action)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XSetErrorHandler(IgnoreXErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    auto ownerOf = [&](Window w) -> long {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long owner = -1;
        if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data && items == 1)
            owner = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return owner;
    };
    std::function<Window(Window)> find = [&](Window w) -> Window {
        char* name = nullptr;
        if (XFetchName(display, w, &name) && name) {
            XWindowAttributes attributes{};
            // The device's own context window has the same title but is never shown.
            const bool match = title == name && ownerOf(w) == pid && XGetWindowAttributes(display, w, &attributes) &&
                               attributes.map_state == IsViewable;
            XFree(name);
            if (match)
                return w;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i)
                found = find(children[i]);
            if (children)
                XFree(children);
        }
        return found;
    };
    const Window window = find(DefaultRootWindow(display));
    if (window)
        action(display, window);
    XCloseDisplay(display);
    return window != 0;
}

// Asks the window to close, as a window manager would.
bool CloseWindow(pid_t pid, const std::string& title)
{
    return WithWindow(pid, title, [](Display* display, Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    });
}

// A window's frame on the screen, as xwininfo reports it.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Frame> WindowFrame(pid_t pid, const std::string& title)
{
    std::optional<Frame> frame;
    WithWindow(pid, title, [&](Display* display, Window window) {
        XWindowAttributes attributes{};
        Window child;
        Frame f;
        XGetWindowAttributes(display, window, &attributes);
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &f.x, &f.y, &child);
        f.width = attributes.width;
        f.height = attributes.height;
        frame = f;
    });
    return frame;
}

// The window's pixels in a rectangle of window coordinates, as 0xRRGGBB; empty when there is no window.
std::vector<uint32_t> WindowPixels(pid_t pid, const std::string& title, const Frame& area)
{
    std::vector<uint32_t> pixels;
    WithWindow(pid, title, [&](Display* display, Window window) {
        XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (!image)
            return;
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
    });
    return pixels;
}

// Runs a tool with its output into a file; its exit status, or -1 when it could not run.
int RunTool(std::vector<std::string> arguments, const std::string& output = "/dev/null")
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One program process with its own home, instance name (lock and port) and captured output.
class Program {
public:
    // A PATH entry of extraEnvironment stands before the inherited one.
    Program(const std::string& home, const std::string& instance, std::vector<std::string> arguments = {},
            const std::vector<std::string>& extraEnvironment = {})
        : mOutput(home + "/output-" + std::to_string(sCount++) + ".log")
    {
        std::vector<std::string> env = {"HOME=" + home, "ZENTROPE_INSTANCE_NAME=" + instance,
                                        // Leaks are the unit tests' business; Mesa's leftovers at exit are not ours.
                                        "ASAN_OPTIONS=detect_leaks=0"};
        std::string path = "PATH=";
        for (const std::string& entry : extraEnvironment) {
            if (entry.rfind("PATH=", 0) == 0)
                path = entry + ":";
            else
                env.push_back(entry);
        }
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("PATH=", 0) == 0)
                path += entry.substr(5);
            else if (entry.rfind("HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back(path);
        arguments.insert(arguments.begin(), ZT_PROGRAM_PATH);
        // Audio is not the subject here: no device is opened.
        arguments.push_back("--general.audio.enable=false");
        // Nor is the update feed: no start may wait on the network.
        arguments.push_back("--general.update=false");
        std::vector<char*> argv, envp;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, mOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        EXPECT_EQ(posix_spawn(&mPid, ZT_PROGRAM_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    void Kill()
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mExited = true;
    }

    ~Program()
    {
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }

    std::string Output() const { return ReadAll(mOutput); }
    // The window may not be mapped yet right after start-up.
    bool Close(const std::string& title = "Zentrope - Untitled") const
    {
        return WaitFor([&] { return CloseWindow(mPid, title); }, 90s);
    }
    std::optional<Frame> WaitForWindow(const std::string& title) const
    {
        std::optional<Frame> frame;
        WaitFor([&] { return (frame = WindowFrame(mPid, title)).has_value(); }, 90s);
        return frame;
    }
    bool WaitUntilGone(const std::string& title) const
    {
        return WaitFor([&] { return !WindowFrame(mPid, title); }, 90s);
    }
    void Signal(int signal) const { kill(mPid, signal); }
    std::vector<uint32_t> Pixels(const std::string& title, const Frame& area) const
    {
        return WindowPixels(mPid, title, area);
    }
    // Other tests' windows share the X server: ours goes on top before it is clicked or read.
    void Raise(const std::string& title) const
    {
        WithWindow(mPid, title, [](Display* display, Window window) {
            XRaiseWindow(display, window);
            XSync(display, False);
        });
    }
    pid_t Pid() const { return mPid; }
    size_t Count(const std::string& text) const
    {
        const std::string output = Output();
        size_t count = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++count;
        return count;
    }
    // The single-instance socket is bound after start-up: probe until a datagram gets through.
    bool WaitUntilListening(uint16_t port) const
    {
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        return WaitFor([&] {
            socket.sendTo("/ready", 6, Poco::Net::SocketAddress("127.0.0.1", port));
            std::this_thread::sleep_for(200ms);
            return Output().find("'/ready'") != std::string::npos;
        });
    }
    bool WaitForOutput(const std::string& text) const
    {
        return WaitFor([&] { return Output().find(text) != std::string::npos; });
    }

    // Exit status, or -1 when the process does not end in time.
    int Wait(std::chrono::seconds timeout = 60s)
    {
        int status = 0;
        const bool done = WaitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, timeout);
        if (!done)
            return -1;
        mExited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    static inline int sCount = 0;
    std::string mOutput;
    pid_t mPid = -1;
    bool mExited = false;
};

uint16_t PortOf(const std::string& instance)
{
    return static_cast<uint16_t>(v::HashDJB2(instance.c_str()) % 55500u + 10035u);
}

std::string UniqueInstance()
{
    return "ZentropeTest-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
}

struct ProgramTest : testing::Test {
    // The tests find, click and read their windows by screen position: on an X server of their own no
    // other test's window is in the way. The programs and xdotool inherit its DISPLAY.
    zt_test::PrivateXServer mServer{"1920x1080x24"};
    Poco::TemporaryFile mHome;
    std::string mInstance;
    void SetUp() override
    {
        ASSERT_TRUE(mServer.IsRunning()) << "Xvfb did not start";
        setenv("DISPLAY", mServer.mDisplay.c_str(), 1);
        Poco::File(mHome.path()).createDirectories();
        mInstance = UniqueInstance();
    }
    void Send(const std::string& bytes, const std::string& from = "127.0.0.1")
    {
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress(from, 0));
        socket.sendTo(bytes.data(), static_cast<int>(bytes.size()), Poco::Net::SocketAddress("127.0.0.1", PortOf(mInstance)));
    }
};

TEST_F(ProgramTest, FirstInstanceRunsSecondForwardsItsPathAndQuitSavesSettings)
{
    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(first.WaitForOutput("Init... DONE!")) << first.Output();
    EXPECT_NE(ReadAll(mHome.path() + "/.Zentrope/app.log").find("APP NAME         : 'Zentrope'"), std::string::npos);

    ASSERT_TRUE(first.WaitUntilListening(PortOf(mInstance)));
    const std::string forwarded = mHome.path() + "/forwarded.ztproj";
    std::ofstream(forwarded) << "<ztxml v='20'><document/></ztxml>";
    Program second(mHome.path(), mInstance, {forwarded, "/tmp/ignored.ztproj"});
    EXPECT_EQ(second.Wait(20s), 0);
    EXPECT_TRUE(first.WaitForOutput("OnFileNotification: 0 '" + forwarded + "'")) << first.Output();
    // The first window opens it.
    EXPECT_TRUE(first.WaitForWindow("Zentrope - forwarded")) << first.Output();
    EXPECT_EQ(first.Output().find("ignored"), std::string::npos);

    // A long path is cut to its first 255 bytes; an empty datagram holds nothing back; datagrams
    // arrive one per turn, in order.
    const std::string longPath = "/" + std::string(299, 'p');
    Send(longPath);
    Send("");
    for (const char* path : {"/one", "/two", "/three"})
        Send(path);
    EXPECT_TRUE(first.WaitForOutput("OnFileNotification: 0 '/three'")) << first.Output();
    const std::string output = first.Output();
    EXPECT_NE(output.find("'" + longPath.substr(0, 255) + "'"), std::string::npos);
    EXPECT_EQ(output.find(longPath.substr(0, 256)), std::string::npos);
    EXPECT_LT(output.find("'/one'"), output.find("'/two'"));
    EXPECT_LT(output.find("'/two'"), output.find("'/three'"));

    ASSERT_TRUE(first.Close("Zentrope - forwarded"));
    EXPECT_EQ(first.Wait(), 0) << first.Output();
    const std::string config = ReadAll(mHome.path() + "/.Zentrope/app.cfg");
    EXPECT_NE(config.find("general.ui.window.size.width"), std::string::npos);
    EXPECT_NE(config.find("run.count.1.2.9"), std::string::npos);
}

TEST_F(ProgramTest, DatagramsFromOtherAddressesAreIgnored)
{
    std::string external;
    for (const auto& nic : Poco::Net::NetworkInterface::list())
        if (nic.supportsIPv4() && !nic.address().isLoopback())
            external = nic.address().toString();
    if (external.empty())
        GTEST_SKIP() << "this machine has no address besides loopback";

    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(first.WaitForOutput("Init... DONE!")) << first.Output();
    ASSERT_TRUE(first.WaitUntilListening(PortOf(mInstance)));
    Send("/from-outside", external);
    Send("/from-here");
    EXPECT_TRUE(first.WaitForOutput("'/from-here'")) << first.Output();
    EXPECT_EQ(first.Output().find("/from-outside"), std::string::npos);
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(ProgramTest, ABusyPortDoesNotStopStartUp)
{
    Poco::Net::DatagramSocket squatter(Poco::Net::SocketAddress("127.0.0.1", PortOf(mInstance)), false);
    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(first.WaitForOutput("Init... DONE!")) << first.Output();
    EXPECT_TRUE(first.WaitForOutput("Cannot bind the single-instance port")) << first.Output();
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(ProgramTest, ASecondInstanceForwardsNoSettingsOnlyItsFirstOtherArgument)
{
    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(first.WaitForOutput("Init... DONE!")) << first.Output();
    ASSERT_TRUE(first.WaitUntilListening(PortOf(mInstance)));
    // Every start here also carries settings of its own (audio and updates off).
    const struct {
        std::vector<std::string> arguments;
        std::string forwarded;
    } starts[] = {
        {{}, ""},
        {{"--general.renderer.noprobe=true", "--general.debug=true"}, ""},
        {{"--general.debug=true", "/after-a-setting", "/not-this"}, "/after-a-setting"},
    };
    for (const auto& start : starts) {
        Program second(mHome.path(), mInstance, start.arguments);
        EXPECT_EQ(second.Wait(20s), 0);
        // A datagram of this test marks where the second instance's would have arrived.
        const std::string marker = "/marker-" + std::to_string(&start - starts);
        Send(marker);
        ASSERT_TRUE(first.WaitForOutput("'" + marker + "'")) << first.Output();
        if (!start.forwarded.empty()) {
            EXPECT_NE(first.Output().find("OnFileNotification: 0 '" + start.forwarded + "'"), std::string::npos);
        }
    }
    const std::string output = first.Output();
    EXPECT_EQ(output.find("OnFileNotification: 0 ''"), std::string::npos) << output;
    EXPECT_EQ(output.find("OnFileNotification: 0 '--"), std::string::npos) << output;
    EXPECT_EQ(output.find("/not-this"), std::string::npos) << output;
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(first.Wait(), 0);
}

TEST_F(ProgramTest, ACrashedInstanceLeavesNoLockBehind)
{
    {
        Program crashed(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
        ASSERT_TRUE(crashed.WaitForOutput("Init... DONE!")) << crashed.Output();
        crashed.Kill();
    }
    Program next(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(next.WaitForOutput("Init... DONE!")) << next.Output();
    ASSERT_TRUE(next.Close());
    EXPECT_EQ(next.Wait(), 0);
}

// The settings a run leaves, as "key: value" lines.
std::string Settings(const std::string& home)
{
    return ReadAll(home + "/.Zentrope/app.cfg");
}

bool HasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

void WriteText(const std::string& path, const std::string& text)
{
    Poco::File(Poco::Path(path).parent()).createDirectories();
    std::ofstream(path) << text;
}

TEST_F(ProgramTest, FreshSettingsOpenTheUntitledWindowAndClosingItWritesTheDefaults)
{
    Program program(mHome.path(), mInstance, {"--general.debug=true"});
    const std::optional<Frame> frame = program.WaitForWindow("Zentrope - Untitled");
    ASSERT_TRUE(frame) << program.Output();
    EXPECT_EQ(frame->x, 100);
    EXPECT_EQ(frame->y, 50);
    EXPECT_EQ(frame->width, 1280);
    EXPECT_EQ(frame->height, 720);
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    const std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "general.renderer: GL3")) << settings;
    // Debug logging and full screen hold for one run only.
    EXPECT_TRUE(HasLine(settings, "general.debug: false")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.fullscreen: false")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.first.run: false")) << settings;
}

TEST_F(ProgramTest, CommandLineSetsKeysIgnoresTheRestAndOpensAProject)
{
    const std::string project = mHome.path() + "/x.ztproj";
    WriteText(project, "<ztxml v='20'><document/></ztxml>");
    Program program(mHome.path(), mInstance,
                    {"--general.renderer=GL2", "--general.ui.window.size.width=640", "--no.such.key=1", "foo",
                     project});
    const std::optional<Frame> frame = program.WaitForWindow("Zentrope - x");
    ASSERT_TRUE(frame) << program.Output();
    EXPECT_EQ(frame->width, 640);
    // A stop signal ends the program through its normal exit, which writes the settings.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    const std::string output = program.Output();
    EXPECT_NE(output.find("Ignoring argument: 'foo'"), std::string::npos) << output;
    const size_t unknown = output.find("Ignoring argument: ");
    ASSERT_NE(unknown, std::string::npos);
    EXPECT_NE(output.find(": '--no.such.key=1'", unknown), std::string::npos) << output;
    // Every start passes "--general.update=false": a whole key is never ambiguous with the longer keys it
    // begins.
    EXPECT_EQ(output.find("'--general.update=false'"), std::string::npos) << output;
    EXPECT_NE(output.find("Stop requested"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(mHome.path()), "general.renderer: GL2")) << Settings(mHome.path());
}

TEST_F(ProgramTest, OldKeysMigrateAndGeometryAndScaleAreClamped)
{
    const std::string config = mHome.path() + "/.Zentrope/app.cfg";
    WriteText(config, "editor.fontSize: 20\ngeneral.ui.window.position.x: 20\ngeneral.ui.window.position.y: 20\n"
                      "general.ui.window.size.width: 100\ngeneral.ui.window.size.height: 500\ngeneral.ui.scale: 7\n");
    {
        Program program(mHome.path(), mInstance);
        const std::optional<Frame> frame = program.WaitForWindow("Zentrope - Untitled");
        ASSERT_TRUE(frame) << program.Output();
        EXPECT_EQ(frame->width, 640);
        EXPECT_EQ(frame->height, 500);
        ASSERT_TRUE(program.Close());
        EXPECT_EQ(program.Wait(), 0);
        EXPECT_NE(program.Output().find("Setting UI scale to 5"), std::string::npos) << program.Output();
    }
    std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "editor.font.size: 20")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.scale: 5")) << settings;

    // A scale below 1 is left alone and not applied.
    WriteText(config, "general.ui.scale: 0.5\n");
    Program program(mHome.path(), mInstance);
    ASSERT_TRUE(program.WaitForWindow("Zentrope - Untitled"));
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(program.Output().find("Setting UI scale"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(mHome.path()), "general.ui.scale: 0.5"));
}

TEST_F(ProgramTest, TheOutputWindowOpensFromItsSettingAndClosingItClearsTheSetting)
{
    Program program(mHome.path(), mInstance,
                    {"--output.ext.type=2", "--general.ui.window.output.size.width=50",
                     "--general.ui.window.output.position.x=30", "--general.ui.window.output.position.y=40"});
    const std::optional<Frame> output = program.WaitForWindow("Output");
    ASSERT_TRUE(output) << program.Output();
    EXPECT_EQ(output->width, 160); // clamped
    EXPECT_EQ(output->x, 30);
    ASSERT_TRUE(program.Close("Output"));
    EXPECT_TRUE(program.WaitUntilGone("Output"));
    ASSERT_TRUE(program.WaitForWindow("Zentrope - Untitled"));
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(program.Wait(), 0);
    const std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "output.ext.type: 0")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.window.output.size.width: 160")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.ui.window.output.position.y: 40")) << settings;
}

TEST_F(ProgramTest, AnExampleChosenFromTheExamplesMenuRenders)
{
    Program program(mHome.path(), mInstance, {"--general.debug=true"});
    const std::optional<Frame> frame = program.WaitForWindow("Zentrope - Untitled");
    ASSERT_TRUE(frame) << program.Output();
    // Clicks before the first frame would reach no menu.
    ASSERT_TRUE(program.WaitForOutput("First frame drawn")) << program.Output();
    std::this_thread::sleep_for(1s);
    // Help, Examples, the third group, then its first project below three links and a separator; points
    // in window coordinates, each menu opened by a click as a person would.
    const std::vector<std::pair<int, int>> path = {{300, 12}, {320, 87}, {510, 137}, {685, 213}};
    // A loaded machine may lay out a menu only after the next click arrived: the walk is tried again,
    // after a click into the editor's empty lines closed what was open. Keys would reach other tests.
    const std::string loaded = "LoadStock: 'PT - Checkerboard.ztproj'";
    auto clickAt = [&](int x, int y, std::chrono::seconds pause) {
        program.Raise("Zentrope - Untitled");
        RunTool({"xdotool", "mousemove", "--sync", std::to_string(frame->x + x), std::to_string(frame->y + y)});
        std::this_thread::sleep_for(pause);
        RunTool({"xdotool", "click", "1"});
        std::this_thread::sleep_for(pause);
    };
    for (int attempt = 0; attempt < 3 && program.Output().find(loaded) == std::string::npos; ++attempt) {
        if (attempt > 0)
            clickAt(600, 560, 2s);
        for (const auto& [x, y] : path)
            clickAt(x, y, std::chrono::seconds(1 + attempt));
        WaitFor([&] { return program.Output().find(loaded) != std::string::npos; }, 10s);
    }
    ASSERT_NE(program.Output().find(loaded), std::string::npos) << program.Output();

    // The control panel's preview shows the checkerboard: dark and light grey squares in about equal
    // parts, which the default document (no blue at all) never shows.
    const Frame preview{1000, 80, 240, 130};
    auto squares = [&] {
        program.Raise("Zentrope - Untitled");
        const std::vector<uint32_t> pixels = program.Pixels("Zentrope - Untitled", preview);
        size_t dark = 0, light = 0;
        for (uint32_t p : pixels) {
            const uint32_t r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
            dark += r < 70 && g < 70 && b < 70;
            light += r > 90 && g > 90 && b > 90;
        }
        return !pixels.empty() && dark * 5 > pixels.size() && light * 5 > pixels.size();
    };
    const bool rendered = WaitFor(squares, 30s);
    RunTool({"import", "-window", "root", "examples-menu-checkerboard.png"});
    EXPECT_TRUE(rendered) << "see examples-menu-checkerboard.png";
}

TEST_F(ProgramTest, TheLastProjectIsReopenedAndUnusableSettingsFallBackToTheirDefaults)
{
    const std::string project = mHome.path() + "/last.ztproj";
    WriteText(project, "<ztxml v='20'><document/></ztxml>");
    const std::string config = mHome.path() + "/.Zentrope/app.cfg";
    WriteText(config, "general.autosaveload: true\ngeneral.autosaveload.path: " + project +
                          "\nshader.eval: 9\ngeneral.lang: 4\noutput.ext.type: 7\n");
    {
        Program program(mHome.path(), mInstance);
        ASSERT_TRUE(program.WaitForWindow("Zentrope - last")) << program.Output();
        ASSERT_TRUE(program.Close("Zentrope - last"));
        EXPECT_EQ(program.Wait(), 0);
        const std::string output = program.Output();
        for (const char* key : {"shader.eval", "general.lang", "output.ext.type"})
            EXPECT_NE(output.find(std::string("Setting '") + key + "' is unusable"), std::string::npos) << key;
    }
    std::string settings = Settings(mHome.path());
    EXPECT_TRUE(HasLine(settings, "general.autosaveload.path: " + project)) << settings;
    EXPECT_TRUE(HasLine(settings, "shader.eval: 1")) << settings;
    EXPECT_TRUE(HasLine(settings, "general.lang: 0")) << settings;
    EXPECT_TRUE(HasLine(settings, "output.ext.type: 0")) << settings;

    // A project that is gone leaves the default document.
    Poco::File(project).remove();
    Program program(mHome.path(), mInstance);
    ASSERT_TRUE(program.WaitForWindow("Zentrope - Untitled")) << program.Output();
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(program.Output().find("Cannot open the project '" + project + "': no such file"), std::string::npos);
}

// A scripted stand-in for the desktop's dialog program: it notes every call and answers a file dialog
// with the path left for it, once; without one it reports a cancel.
class ScriptedDialogs {
public:
    // A held message box stays up, as a person who has not read it yet leaves it, until Release.
    explicit ScriptedDialogs(const std::string& folder, bool holdMessages = false) : mFolder(folder)
    {
        Poco::File(folder).createDirectories();
        const std::string message = holdMessages ? ": > \"$dir/box-up\"; i=0; "
                                                   "while [ ! -e \"$dir/release\" ] && [ $i -lt 6000 ]; do "
                                                   "sleep 0.1; i=$((i+1)); done; exit 0"
                                                 : "exit 0";
        const std::string script = "#!/bin/sh\n"
                                   "dir=$(dirname \"$0\")\n"
                                   "printf '%s\\n' \"$*\" >> \"$dir/calls\"\n"
                                   "case \"$*\" in *--info*) " + message + ";; esac\n"
                                   "if [ -s \"$dir/answer\" ]; then cat \"$dir/answer\"; rm -f \"$dir/answer\"; exit 0; fi\n"
                                   "exit 1\n";
        std::ofstream(folder + "/zenity") << script;
        chmod((folder + "/zenity").c_str(), 0700);
    }
    ~ScriptedDialogs() { Release(); }
    std::string PathEntry() const { return "PATH=" + mFolder; }
    void Answer(const std::string& path) const { std::ofstream(mFolder + "/answer") << path << "\n"; }
    std::string Calls() const { return ReadAll(mFolder + "/calls"); }
    bool IsBoxUp() const { return Poco::File(mFolder + "/box-up").exists(); }
    void Release() const { std::ofstream(mFolder + "/release") << ""; }

private:
    std::string mFolder;
};

// Where the unsaved-changes alert puts its buttons, from the middle of the window.
constexpr int kAlertHalfWidth = 200;
constexpr int kAlertButtonsBelowMiddle = 65;
constexpr int kSaveFromRight = 54;
constexpr int kDontSaveFromRight = 136;

// Keys and clicks through the X server's test extension, into the program's window.
bool Drive(pid_t pid, const std::string& title, const std::vector<std::vector<std::string>>& commands)
{
    Window window = 0;
    WithWindow(pid, title, [&](Display*, Window found) { window = found; });
    if (!window)
        return false;
    if (RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)}) != 0)
        return false;
    for (const auto& command : commands) {
        std::vector<std::string> arguments = {"xdotool"};
        for (const std::string& argument : command)
            arguments.push_back(argument == "{window}" ? std::to_string(window) : argument);
        if (RunTool(arguments) != 0)
            return false;
        std::this_thread::sleep_for(300ms);
    }
    return true;
}

std::string Inflated(const std::string& path)
{
    const std::string out = path + ".inflated";
    RunTool({"python3", "-c", "import sys, zlib; sys.stdout.write(zlib.decompress(open(sys.argv[1], 'rb').read()).decode())",
             path},
            out);
    return ReadAll(out);
}

TEST_F(ProgramTest, QuittingAsksAboutChangesAndSavingAskedByKeysWritesTheProject)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    Program program(home, mInstance, {"--general.ui.window.size.width=800", "--general.ui.window.size.height=600"},
                    {dialogs.PathEntry()});
    const std::string untitled = "Zentrope - Untitled";
    const std::optional<Frame> frame = program.WaitForWindow(untitled);
    ASSERT_TRUE(frame) << program.Output();
    const int middleX = frame->width / 2;
    const int middleY = frame->height / 2;
    // A new line in the stage editor, which takes the left part of the window below the tabs.
    const auto edit = [&](const std::string& title, const std::string& line) {
        ASSERT_TRUE(Drive(program.Pid(), title,
                          {{"mousemove", "--window", "{window}", "300", "200"},
                           {"click", "1"}, {"key", "End"}, {"key", "Return"}, {"type", line}}));
        // Compiled in the next frame, which makes the project modified.
        std::this_thread::sleep_for(1s);
    };
    const auto quitAsks = [&](const std::string& title, size_t times) {
        ASSERT_TRUE(Drive(program.Pid(), title, {{"key", "ctrl+q"}}));
        ASSERT_TRUE(WaitFor([&] { return program.Count("RequestAction: 1 waits") == times; })) << program.Output();
    };
    // The alert's buttons sit in its bottom row: Cancel, "Don't Save", then Save at the right end.
    const auto answerAlert = [&](const std::string& title, int centreFromRight) {
        ASSERT_TRUE(Drive(program.Pid(), title,
                          {{"mousemove", "--window", "{window}", std::to_string(middleX + kAlertHalfWidth - centreFromRight),
                            std::to_string(middleY + kAlertButtonsBelowMiddle)},
                           {"click", "1"}}));
    };
    const auto withdrawn = [&](size_t times) {
        ASSERT_TRUE(WaitFor([&] { return program.Count("CancelPendingAction: 1") == times; })) << program.Output();
        EXPECT_EQ(program.Wait(2s), -1) << "the program quit";
    };

    // Escape cancels the alert.
    edit(untitled, "// first edit");
    quitAsks(untitled, 1);
    RunTool({"import", "-window", "root", "program-unsaved-alert.png"});
    ASSERT_TRUE(Drive(program.Pid(), untitled, {{"key", "Escape"}}));
    withdrawn(1);

    // Save on the untitled project asks for a name; a cancelled dialog withdraws the quit.
    quitAsks(untitled, 2);
    answerAlert(untitled, kSaveFromRight);
    withdrawn(2);
    EXPECT_NE(dialogs.Calls().find("--save"), std::string::npos) << dialogs.Calls();

    // A folder nobody can write, root included: the error shows, nothing quits, the title stays.
    dialogs.Answer("/proc/zentrope-test/p");
    quitAsks(untitled, 3);
    answerAlert(untitled, kSaveFromRight);
    withdrawn(3);
    EXPECT_NE(dialogs.Calls().find("--info"), std::string::npos) << dialogs.Calls();
    ASSERT_TRUE(program.WaitForWindow(untitled));

    // Ctrl+S on the untitled project: ".ztproj" is added to the name given; the title follows.
    dialogs.Answer(home + "/scene");
    ASSERT_TRUE(Drive(program.Pid(), untitled, {{"key", "ctrl+s"}}));
    ASSERT_TRUE(program.WaitForWindow("Zentrope - scene")) << program.Output() << dialogs.Calls();
    const std::string saved = ReadAll(home + "/scene.ztproj");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(static_cast<unsigned char>(saved[0]), 0x78);
    const std::string xml = Inflated(home + "/scene.ztproj");
    EXPECT_EQ(xml.rfind("<?xml version='1.0' encoding='UTF-8'?><ztxml v='20' a='GL3'>", 0), 0u) << xml.substr(0, 80);
    EXPECT_NE(xml.find("// first edit"), std::string::npos);

    // "Don't Save" quits; the saved project heads the recent files.
    edit("Zentrope - scene", "// second edit");
    quitAsks("Zentrope - scene", 4);
    answerAlert("Zentrope - scene", kDontSaveFromRight);
    EXPECT_EQ(program.Wait(), 0) << program.Output();
    EXPECT_TRUE(HasLine(Settings(home), "general.recent.0: " + home + "/scene.ztproj")) << Settings(home);
}


// The range of blue seen in the control panel's preview while the picture runs for a while.
std::pair<int, int> BlueRange(const Program& program, const std::string& title, std::chrono::seconds watch)
{
    // The preview in the Project tab, top right of a 1200x760 window.
    const Frame preview{930, 90, 220, 110};
    int low = 255, high = 0;
    const auto end = std::chrono::steady_clock::now() + watch;
    while (std::chrono::steady_clock::now() < end) {
        program.Raise(title);
        const std::vector<uint32_t> pixels = program.Pixels(title, preview);
        if (!pixels.empty()) {
            long blue = 0;
            for (uint32_t p : pixels)
                blue += p & 0xff;
            const int mean = static_cast<int>(blue / static_cast<long>(pixels.size()));
            low = std::min(low, mean);
            high = std::max(high, mean);
        }
        std::this_thread::sleep_for(100ms);
    }
    return {low, high};
}

// Whether the preview's blue swings from dark to bright, as a clock through sin() makes it.
bool BlueSwings(const Program& program, const std::string& title, std::pair<int, int>& range)
{
    return WaitFor(
        [&] {
            range = BlueRange(program, title, 3s);
            return range.first < 80 && range.second > 180;
        },
        30s);
}

// Lines typed into the editor one by one, each ended with Return, after the whole text was selected.
// Select All reaches the editor one turn of the program after the key, and a turn of a loaded
// machine can outlast the pause between two keys: typing waits for it.
std::vector<std::vector<std::string>> TypeShader(const std::vector<std::string>& lines)
{
    std::vector<std::vector<std::string>> commands = {
        {"mousemove", "--window", "{window}", "400", "300"}, {"click", "1"}, {"key", "ctrl+a"}, {"sleep", "2"}};
    for (const std::string& line : lines) {
        commands.push_back({"type", "--delay", "40", line});
        commands.push_back({"key", "Return"});
    }
    return commands;
}

TEST_F(ProgramTest, AShaderDrivenByAnAddedClockIsSavedAndRunsAgainAfterTheNextStart)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs");
    const std::vector<std::string> size = {"--general.debug=true", "--general.ui.window.size.width=1200",
                                           "--general.ui.window.size.height=760"};
    const std::string project = home + "/clock.ztproj";
    {
        Program program(home, mInstance, size, {dialogs.PathEntry()});
        const std::string untitled = "Zentrope - Untitled";
        ASSERT_TRUE(program.WaitForWindow(untitled)) << program.Output();
        ASSERT_TRUE(program.WaitForOutput("First frame drawn")) << program.Output();

        // A still blue picture, typed in place of the example shader.
        ASSERT_TRUE(Drive(program.Pid(), untitled,
                          TypeShader({"#version 150", "out vec4 fragColor;", "void main()", "{",
                                      "fragColor = vec4(0.0, 0.0, 1.0, 1.0);", "}"})));
        if (!WaitFor([&] { return BlueRange(program, untitled, 1s).first > 200; }, 30s)) {
            RunTool({"import", "-window", "root", "program-clock-typed.png"});
            FAIL() << "the preview never turned blue; see program-clock-typed.png";
        }

        // A second clock from the parameters' "+" menu: Built-in, then Clock. Its variable is "time1", the
        // example's clock holding "time".
        ASSERT_TRUE(Drive(program.Pid(), untitled,
                          {{"mousemove", "--window", "{window}", "1174", "467"}, {"click", "1"},
                           {"mousemove", "--window", "{window}", "1085", "518"}, {"click", "1"},
                           {"mousemove", "--window", "{window}", "931", "518"}, {"click", "1"}}));
        ASSERT_TRUE(Drive(program.Pid(), untitled,
                          TypeShader({"#version 150", "out vec4 fragColor;", "uniform float time1;", "void main()", "{",
                                      "fragColor = vec4(0.0, 0.0, 0.5 + 0.5 * sin(time1 * 4.0), 1.0);", "}"})));
        // The new clock runs: the blue swings, which an unfed uniform (always 0.5) never does.
        std::pair<int, int> range;
        const bool swings = BlueSwings(program, untitled, range);
        RunTool({"import", "-window", "root", "program-clock-typed.png"});
        ASSERT_TRUE(swings) << "blue from " << range.first << " to " << range.second << "; see program-clock-typed.png";

        dialogs.Answer(home + "/clock");
        ASSERT_TRUE(Drive(program.Pid(), untitled, {{"key", "ctrl+s"}}));
        ASSERT_TRUE(program.WaitForWindow("Zentrope - clock")) << program.Output() << dialogs.Calls();
        // Saved: quitting asks nothing.
        ASSERT_TRUE(Drive(program.Pid(), "Zentrope - clock", {{"key", "ctrl+q"}}));
        EXPECT_EQ(program.Wait(), 0) << program.Output();
    }
    const std::string xml = Inflated(project);
    EXPECT_NE(xml.find("sin(time1 * 4.0)"), std::string::npos) << xml.substr(0, 400);
    EXPECT_NE(xml.find("<variableName><![CDATA[time1]]></variableName>"), std::string::npos) << xml.substr(0, 400);

    // Opened again from the command line: the same picture runs.
    Program program(home, mInstance, {size[0], size[1], size[2], project});
    const std::string title = "Zentrope - clock";
    ASSERT_TRUE(program.WaitForWindow(title)) << program.Output();
    ASSERT_TRUE(program.WaitForOutput("First frame drawn")) << program.Output();
    std::pair<int, int> range;
    const bool swings = BlueSwings(program, title, range);
    RunTool({"import", "-window", "root", "program-clock-reopened.png"});
    EXPECT_TRUE(swings) << "blue from " << range.first << " to " << range.second << "; see program-clock-reopened.png";
    ASSERT_TRUE(program.Close(title));
    EXPECT_EQ(program.Wait(), 0) << program.Output();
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
    std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> environment = {"ZENTROPE_INSTANCE_NAME=" + mInstance,
                                                // Mesa's leftovers at exit are not ours.
                                                "ASAN_OPTIONS=detect_leaks=0"};
        environment.insert(environment.end(), more.begin(), more.end());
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
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        const Poco::Net::SocketAddress address("127.0.0.1", PortOf(mInstance));
        if (testing::AssertionResult listening = mSession.WaitUntil("the program listens for a second start", [&] {
                socket.sendTo("/ready", 6, address);
                std::this_thread::sleep_for(200ms);
                return program.Output().find("'/ready'") != std::string::npos;
            });
            !listening)
            return listening;
        socket.sendTo(path.data(), static_cast<int>(path.size()), address);
        return testing::AssertionSuccess();
    }
};

// An opened description's image comes from a server that keeps silent or trickles 150 bytes a second:
// the window goes on drawing frames, Escape cancels, and a stop signal ends the program at once with its
// settings saved.
TEST_F(ProgramSessionTest, ImageDownloadsKeepTheWindowDrawingAndGiveWayToCancelAndStop)
{
    zt::test::WebFixture web("service");
    web.Put("/media/a/silent.png", "late");
    web.SetDelay("/media/a/silent.png", 300);
    web.Put("/media/a/drip.png", std::string(1 << 20, 'd'));
    web.Put("/media/a/drip.png.drip", "150");
    const struct {
        std::string src;
        bool cancel;
    } rows[] = {{"/media/a/silent.png", false}, {"/media/a/drip.png", false}, {"/media/a/silent.png", true}};
    const std::string home = mHome.path();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.src + (row.cancel ? ", cancelled" : ""));
        const std::string json = home + "/shader.json";
        WriteText(json, R"({"Shader": {"renderpass": [{"type": "image",
            "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.0, 0.0, 1.0, 1.0); }", "inputs": [
            {"channel": 0, "ctype": "texture", "src": ")" + row.src + R"("}]}]}})");
        zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({"--import.service.url=" + web.Address()}),
                                        Environment());
        zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
        ASSERT_TRUE(window.WaitUntilShown());
        ASSERT_TRUE(Forward(program, json));
        ASSERT_TRUE(mSession.WaitUntil("the download starts", [&] {
            return program.Output().find("Load_SHT: Downloading '" + web.Address() + row.src) != std::string::npos;
        }));

        // Frames while the server holds the answer back; the import's dialog shows.
        ASSERT_TRUE(window.Frames(5));
        EXPECT_EQ(program.Output().find("Load_SHT: Error downloading media"), std::string::npos);
        EXPECT_TRUE(program.Places().View("import")) << mSession.Evidence();
        mSession.Screenshot("program-import-downloading");

        if (row.cancel) {
            ASSERT_TRUE(window.Key({"Escape"}));
            ASSERT_TRUE(mSession.WaitUntil("the import ends without its image", [&] {
                return program.Output().find("Load_SHT: Imported without 1 of 1 images") != std::string::npos;
            }));
            // The imported document, blue all over, takes the place of the one before.
            EXPECT_TRUE(mSession.WaitUntil("the imported picture shows", [&] {
                const zt_test::Image image = window.Read({300, 480, 400, 80});
                for (int y = 0; y < image.height; y += 8)
                    for (int x = 0; x < image.width; x += 8)
                        if (const auto rgb = image.At(x, y); rgb[2] < 0x80 || rgb[0] > 0x60 || rgb[1] > 0x60)
                            return false;
                return !image.Empty();
            }));
            mSession.Screenshot("program-import-cancelled");
        }
        const auto stop = std::chrono::steady_clock::now();
        program.Signal(SIGTERM);
        // A program that waited for the server would still be there after the deadline.
        EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
        std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop).count()
                  << " ms after SIGTERM" << std::endl;
        EXPECT_NE(program.Output().find("Stop requested"), std::string::npos);
        EXPECT_TRUE(HasLine(Settings(home), "import.service.url: " + web.Address())) << Settings(home);
        Poco::File(home + "/.Zentrope/app.cfg").remove();
    }
}

// A message box of the desktop runs beside the program: frames keep coming and a stop signal ends it.
TEST_F(ProgramSessionTest, AStopSignalEndsTheProgramWhileAMessageBoxIsUp)
{
    const std::string home = mHome.path();
    ScriptedDialogs dialogs(home + "/dialogs", true);
    zt_test::ProgramProcess program(ZT_PROGRAM_PATH, home, Arguments({}), Environment({dialogs.PathEntry()}));
    zt_test::ProgramWindow window(mSession, program, "Zentrope - Untitled");
    ASSERT_TRUE(window.WaitUntilShown());
    // Saving into a folder nobody can write shows the error box.
    dialogs.Answer("/proc/zentrope-test/p");
    ASSERT_TRUE(window.Key({"ctrl+s"}));
    ASSERT_TRUE(mSession.WaitUntil("the error box is up", [&] { return dialogs.IsBoxUp(); })) << dialogs.Calls();
    EXPECT_NE(dialogs.Calls().find("--info"), std::string::npos);
    ASSERT_TRUE(window.Frames(3));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(20s), 0) << mSession.Evidence();
    EXPECT_NE(program.Output().find("Stop requested"), std::string::npos);
    EXPECT_TRUE(HasLine(Settings(home), "general.first.run: false")) << Settings(home);
}

} // namespace
