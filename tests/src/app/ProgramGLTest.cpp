// The whole program, started as a user would: single instance, forwarding, window and quit.
#include "v/core/text/v_Text.h"

#include <Poco/File.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/TemporaryFile.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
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

// Asks the window of process pid titled title to close, as a window manager would.
bool CloseWindow(pid_t pid, const std::string& title)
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
    if (window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

// One program process with its own home, instance name (lock and port) and captured output.
class Program {
public:
    Program(const std::string& home, const std::string& instance, std::vector<std::string> arguments = {})
        : mOutput(home + "/output-" + std::to_string(sCount++) + ".log")
    {
        std::vector<std::string> env = {"HOME=" + home, "ZENTROPE_INSTANCE_NAME=" + instance,
                                        // Leaks are the unit tests' business; Mesa's leftovers at exit are not ours.
                                        "ASAN_OPTIONS=detect_leaks=0"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
                env.push_back(entry);
        }
        arguments.insert(arguments.begin(), ZT_PROGRAM_PATH);
        // Audio is not the subject here: no device is opened.
        arguments.push_back("--general.audio.enable=false");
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
    bool Close() const
    {
        return WaitFor([&] { return CloseWindow(mPid, "Zentrope - Untitled"); }, 20s);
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
    Poco::TemporaryFile mHome;
    std::string mInstance;
    void SetUp() override
    {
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
    Program second(mHome.path(), mInstance, {"/tmp/forwarded.ztproj", "/tmp/ignored.ztproj"});
    EXPECT_EQ(second.Wait(20s), 0);
    EXPECT_TRUE(first.WaitForOutput("OnFileNotification: 0 '/tmp/forwarded.ztproj'")) << first.Output();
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

    ASSERT_TRUE(first.Close());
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

TEST_F(ProgramTest, ASecondInstanceWithoutArgumentsSendsNothing)
{
    Program first(mHome.path(), mInstance, {"--general.renderer.noprobe=true"});
    ASSERT_TRUE(first.WaitForOutput("Init... DONE!")) << first.Output();
    ASSERT_TRUE(first.WaitUntilListening(PortOf(mInstance)));
    Program second(mHome.path(), mInstance);
    EXPECT_EQ(second.Wait(20s), 0);
    Send("/after");
    EXPECT_TRUE(first.WaitForOutput("'/after'"));
    EXPECT_EQ(first.Output().find("OnFileNotification: 0 ''"), std::string::npos);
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

} // namespace
