#pragma once

// Windows driven as a person drives them, on an X server of the test's own: xdotool moves the pointer,
// clicks and types (XTEST events through GLFW), the window is read back from the server, and every
// step waits for a state, never for a while. A wait that runs out fails with a screenshot saved beside
// the test and the program's log in its message.
//
//   XServer         a private Xvfb; window lookup and read-back through Xlib
//   XSession        waits with a deadline and evidence, xdotool, screenshots
//   LocalWindow     a window of the test's own process, whose loop the test turns (SetTurn)
//   ProgramProcess  the whole program in a process of its own, reporting where its views stand
//   ProgramWindow   that program's window: clicks on named views once its layout has settled
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Xlib's connection, whose header's macros would clash with names of the tests.
struct _XDisplay;

namespace v {
class Display;
class GUIFrameReport;
class GUIView;
} // namespace v

namespace zt_test {

// How long a wait may take before it fails: generous, since test machines are often busy with other
// work, and three times as long under AddressSanitizer.
std::chrono::milliseconds Deadline(std::chrono::seconds base = std::chrono::seconds(60));

// A rectangle in pixels, on the screen or in a window.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

// Pixels read back from the X server: RGB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool Empty() const { return rgb.empty(); }
    // {-1, -1, -1} outside the image.
    std::array<int, 3> At(int x, int y) const;
};

// Writes the image as a PNG into the working directory, the test program's build folder; its absolute
// path, empty when nothing was written.
std::string SavePNG(const Image& image, const std::string& name);

// Runs a program with an argument vector (found on PATH) and waits for it, its output into the file
// when one is given; its exit status, -1 when it did not run or did not exit.
int RunTool(const std::vector<std::string>& arguments, const std::string& output = "");

// The view itself or the first of its descendants, depth first, with that name; null when none has it.
v::GUIView* FindNamedView(v::GUIView* view, const std::string& name);

// The places of a window's views as the program reports them (v::GUIFrameReport).
struct ViewPlaces {
    struct Entry {
        bool text = false;
        Box box;
        std::string name; // the view's name, or the label's text
    };

    uint64_t frame = 0;
    uint64_t steady = 0;
    std::vector<Entry> entries;
    // The view with the keyboard focus.
    std::optional<Box> focus;

    // The topmost view of that name, or label showing exactly that text.
    std::optional<Box> View(const std::string& name) const;
    std::optional<Box> Text(const std::string& text) const;
    // The last label, or line of a read-only text area, that starts with the text.
    std::optional<Box> TextStarting(const std::string& start) const;

    static ViewPlaces Parse(const std::string& report);
};

// An X server of the test's own (Xvfb), so that focus and synthetic input meet no other test's windows.
// Sets DISPLAY for this process and the programs it starts.
class XServer {
public:
    explicit XServer(const std::string& screen = "1280x800x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool IsRunning() const { return mPid > 0 && !mName.empty(); }
    const std::string& Name() const { return mName; }

    // A part of the screen, cut to it; empty when nothing could be read.
    Image Read(const Box& area) const;
    Image ReadScreen() const;
    // The top-level window that the process shows under the title; 0 when there is none.
    unsigned long FindWindow(pid_t pid, const std::string& title) const;
    std::optional<Box> WindowBox(unsigned long window) const;
    // A part of the window, in its own coordinates.
    Image ReadWindow(unsigned long window, const Box& area) const;
    void Raise(unsigned long window) const;
    // Asks the window to close, as a window manager would.
    void Close(unsigned long window) const;

private:
    ::_XDisplay* Connection() const;

    pid_t mPid = -1;
    std::string mName;
    mutable ::_XDisplay* mConnection = nullptr;
};

// One server for a whole test program whose own process connects to it (GLFW connects once and stays
// connected): up before the first test, down after the last. Registered by including
// "tests/support/XServerForTheProgram.h".
class ProgramXServer : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    // Between the set-up and the tear-down; check IsRunning().
    static XServer& Get();
};

// Waits for states and drives input through xdotool. A wait or a command that fails names what it was
// after, the screenshot it saved beside the test and the tail of the program's log.
class XSession {
public:
    explicit XSession(XServer& server);

    XServer& Server() const { return mServer; }
    // The log a failure quotes: by default what this process logged lately.
    void SetLog(std::function<std::string()> log) { mLog = std::move(log); }
    // One turn of the program's loop, for tests that run it themselves: waits turn it between their
    // checks. Without one they pause briefly.
    void SetTurn(std::function<void()> turn) { mTurn = std::move(turn); }
    void Turn() const;

    testing::AssertionResult WaitUntil(const std::string& what, const std::function<bool()>& state,
                                       std::chrono::milliseconds deadline = Deadline()) const;
    // xdotool with these arguments.
    testing::AssertionResult XDo(const std::vector<std::string>& arguments) const;
    // The whole screen as a PNG beside the test; its path.
    std::string Screenshot(const std::string& name) const;
    // A screenshot and the log's tail, for a failure message of the test's own.
    std::string Evidence() const;

private:
    XServer& mServer;
    std::function<std::string()> mLog;
    std::function<void()> mTurn;
};

// A window of the test's own process (a v::PdrDisplay), whose loop the test turns through the session.
// Input goes through the X server and has reached the GUI when a call returns; clicks wait for the
// layout to settle and hit the place the view is drawn at.
class LocalWindow {
public:
    LocalWindow(XSession& session, v::Display& display);
    ~LocalWindow();

    // There is no window manager: the pointer moved into the window gives it the keyboard.
    testing::AssertionResult Focus();
    // Turns until the GUI's views have stayed at their places for a few frames.
    testing::AssertionResult Settle();
    // Window coordinates.
    testing::AssertionResult MoveTo(float x, float y);
    // At a point of the view in its own coordinates; its middle by default.
    testing::AssertionResult Click(const v::GUIView* view, std::optional<std::array<float, 2>> point = {});
    // xdotool key with these key names ("ctrl+a", "Return").
    testing::AssertionResult Key(const std::vector<std::string>& keys);
    // With a pause of this many milliseconds between two keys.
    testing::AssertionResult Type(const std::string& text, int pause = 30);
    // The window as the X server shows it once what the program drew has reached the server.
    Image Read();
    // Read() as a PNG beside the test; its path.
    std::string Save(const std::string& name);

private:
    // The events of the X server so far have reached the window's GUI.
    void Deliver();

    XSession& mSession;
    v::Display& mDisplay;
    std::unique_ptr<v::GUIFrameReport> mPlaces;
};

// The whole program in a process of its own, with its output in a file and the places of its main
// window's views reported to another after every frame.
class ProgramProcess {
public:
    // HOME and the environment entries given replace the inherited ones; a PATH entry goes before the
    // inherited PATH. The output and the view report go into home, also when an entry gives another HOME.
    ProgramProcess(const std::string& path, const std::string& home, std::vector<std::string> arguments,
                   const std::vector<std::string>& environment = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t Pid() const { return mPid; }
    const std::string& OutputPath() const { return mOutput; }
    std::string Output() const;
    size_t Count(const std::string& text) const;
    // As of the latest frame; empty before the first.
    ViewPlaces Places() const;
    // Exit status (128 + signal when killed), or -1 when the process does not end in time.
    int Wait(std::chrono::milliseconds deadline = Deadline());
    void Signal(int signal) const;
    void Kill();
    // The process has ended (it is left for Wait to collect).
    bool Ended() const;

private:
    std::string mOutput;
    std::string mPlaces;
    pid_t mPid = -1;
    bool mExited = false;
};

// A window of a program under test, found by its title. Input goes to it through the X server; a call
// returns once the program has drawn frames after the input arrived. The session's failures quote the
// program's output from then on.
class ProgramWindow {
public:
    ProgramWindow(XSession& session, const ProgramProcess& program, std::string title);

    // Follows the window under a new title, once it shows it.
    testing::AssertionResult Retitle(const std::string& title);
    testing::AssertionResult WaitUntilShown();
    testing::AssertionResult WaitUntilGone();
    // Its place on the screen, when it is shown.
    std::optional<Box> Place() const;
    // Raises the window and gives it the keyboard.
    testing::AssertionResult Focus();
    // Once the view of that name shows in a layout that has settled.
    testing::AssertionResult Shows(const std::string& name);
    // In the middle of the topmost view of that name, or label with that text, once the layout settled.
    testing::AssertionResult Click(const std::string& name);
    testing::AssertionResult ClickText(const std::string& text);
    // In the middle of the view with the keyboard focus.
    testing::AssertionResult ClickFocus();
    // Window coordinates.
    testing::AssertionResult ClickAt(int x, int y);
    testing::AssertionResult Key(const std::vector<std::string>& keys);
    testing::AssertionResult Type(const std::string& text);
    // Returns once the program has drawn this many frames more.
    testing::AssertionResult Frames(uint64_t count);
    // A part of the window, in its own coordinates, raised above other windows first.
    Image Read(const Box& area) const;
    testing::AssertionResult Close();

private:
    using Finder = std::function<std::optional<Box>(const ViewPlaces&)>;
    // Waits for the state while the program runs: a program that ended will not reach it.
    testing::AssertionResult WaitWhileRunning(const std::string& what, const std::function<bool()>& state);
    // The place the finder gives, once the layout has settled.
    testing::AssertionResult WaitForPlace(const std::string& what, const Finder& find, Box& place);
    testing::AssertionResult ClickPlace(const std::string& what, const Finder& find);
    // The input sent so far reached the program and the notifications it posted were handled.
    testing::AssertionResult Delivered();

    XSession& mSession;
    const ProgramProcess& mProgram;
    std::string mTitle;
};

} // namespace zt_test
