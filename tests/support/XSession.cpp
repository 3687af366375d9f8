/*
 * Starts a private Xvfb, sends it input through xdotool and reads windows back through Xlib,
 * either for a window of the test's own process or for a program it spawns. A session holds the
 * server and runs the waits: a state is polled, with a turn of the loop or a short sleep between
 * checks, until it holds or the deadline passes, and a failure then carries a screenshot and the
 * log's tail. For a local window the input is pushed through the window's own connection and one
 * turn of the loop. For a spawned program the view places and a frame number come from a report
 * file that is parsed afresh at each look, so a click waits for a steady layout and then for
 * frames drawn after the input. The server must be up before anything connects, since its
 * constructor sets DISPLAY, which spawned programs inherit.
 */
#include "tests/support/XSession.h"

#include "v/app/native/v_Display_GLFW.h"
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUIFrameReport.h"

#include <Poco/Buffer.h>
#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// POSIX leaves this declaration to the program. The spawn calls pass it on or copy from it, so a
// DISPLAY set earlier with setenv reaches the children.
extern char** environ;

namespace zt_test {

namespace {

using namespace std::chrono_literals;

// Frames in a row that must show every view at the same place before a click aims at one.
constexpr uint64_t kSettledFrames = 3;
// Frames a program draws after input before its effects are taken as done: the frame being drawn may
// have polled before the input arrived, the next one hands it to the views, whose notifications are
// delivered at the start of the one after.
constexpr uint64_t kDeliveryFrames = 3;
// Lines of the log a failure quotes.
constexpr size_t kLogLines = 150;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif

// Windows of other processes come and go during a walk of the tree; their errors are not the test's.
int IgnoreXErrors(::Display*, XErrorEvent*)
{
    // Xlib ignores the value. The request that failed still reports it to its caller as a zero
    // status or a null image, and that is what the lookups and reads below test.
    return 0;
}

// A file that is missing or cannot be opened gives an empty string, so a log or report not yet
// written reads as one without content.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Walks back from the end until it has met one newline more than the lines wanted, because the
// newline that closes the last line counts too. With "a\nb\nc\n" and 1 line it stops on the
// newline after b, at index 3, and returns "c\n" from index 4. A text with fewer newlines comes
// back whole.
std::string Tail(const std::string& text, size_t lines)
{
    size_t at = text.size();
    for (size_t count = 0; at > 0 && count <= lines; --at)
        if (text[at - 1] == '\n')
            ++count;
    return at == 0 ? text : text.substr(at + 1);
}

// Takes ownership of the XImage and destroys it after copying. Null, which XGetImage returns on
// failure, becomes an empty Image, so callers can pass its result straight in.
Image FromXImage(XImage* image)
{
    Image result;
    if (!image)
        return result;
    result.width = image->width;
    result.height = image->height;
    result.rgb.resize(size_t(result.width) * size_t(result.height) * 3);
    uint8_t* out = result.rgb.data();
    // With this layout a 32-bit word of the row already is the pixel value on a little-endian
    // host, which spares a call of XGetPixel for each pixel of a large screen. Any other layout
    // takes the slower call.
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff && image->byte_order == LSBFirst;
    for (int y = 0; y < result.height; ++y) {
        // Rows are stepped by bytes_per_line, not by width, because the server may pad them.
        const auto* row = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
        for (int x = 0; x < result.width; ++x) {
            // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xff8000 is stored as
            // 255, 128, 0.
            const unsigned long p = direct ? row[x] : XGetPixel(image, x, y);
            *out++ = uint8_t(p >> 16 & 0xff);
            *out++ = uint8_t(p >> 8 & 0xff);
            *out++ = uint8_t(p & 0xff);
        }
    }
    XDestroyImage(image);
    return result;
}

// Becomes part of a screenshot's file name. GoogleTest has no current test while an environment is
// being set up or torn down, hence the fallback.
std::string TestName()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : "set-up";
}

// Owned by ProgramXServer: set in SetUp, deleted and cleared in TearDown, null at other times.
XServer* sProgramServer = nullptr;

// The lines this process logged lately.
class LogTail : public Poco::Channel {
public:
    // Messages can come from any thread of the process while a failing test reads the lines, so
    // both sides take the mutex. The oldest line is dropped beyond kLogLines, which bounds the
    // memory in a long run.
    void log(const Poco::Message& message) override
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        mLines.push_back("[" + message.getSource() + "] " + message.getText());
        if (mLines.size() > kLogLines)
            mLines.pop_front();
    }

    std::string Text() const
    {
        Poco::Mutex::ScopedLock lock(mMutex);
        std::string text;
        for (const std::string& line : mLines)
            text += line + "\n";
        return text;
    }

private:
    mutable Poco::Mutex mMutex;
    std::deque<std::string> mLines;
};

// Joins the log chain once and stays in it, as the chain does, for the rest of the process.
LogTail& ProcessLog()
{
    static LogTail* tail = [] {
        auto* channel = new LogTail();
        // A reference of its own, besides the one it was created with, keeps the channel alive
        // when a holder in the chain releases it; the static pointer would dangle otherwise.
        channel->duplicate();
        v::AddLogChannel(channel);
        return channel;
    }();
    return *tail;
}

// In the window's tree, its modal view or its popups, and visible there.
bool IsShown(const v::GUIView& view, const v::GUI& gui)
{
    // Climbs to the root of the view's tree. A view taken out of the window can still have its
    // visible flag set, but its root is then none of the three accepted here.
    const v::GUIView* top = &view;
    while (top->GetParent())
        top = top->GetParent();
    return (top == &gui || top == gui.GetModalView() || top == gui.GetPopupLayer()) && view.IsVisibleInHierarchy();
}

} // namespace

// The default base of 60 s gives 60000 ms, or 180000 ms when kSlowdown is 3.
std::chrono::milliseconds Deadline(std::chrono::seconds base)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(base * kSlowdown);
}

// The pixels lie row by row, three bytes each: in an image 4 wide, x 1 and y 2 start at (2 * 4 +
// 1) * 3 = 27. The -1 outside cannot be mistaken for a colour, whose channels run from 0 to 255.
std::array<int, 3> Image::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {-1, -1, -1};
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// The name includes its extension. An empty image, as a failed read returns, writes no file.
std::string SavePNG(const Image& image, const std::string& name)
{
    if (image.Empty())
        return "";
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(image.rgb.data(), image.width, image.height, 3));
    if (!png || png->size() == 0)
        return "";
    const std::string path = (std::filesystem::current_path() / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(png->begin(), std::streamsize(png->size()));
    return out ? path : "";
}

// Checks the view before its children, so a parent wins over a descendant of the same name. The
// view passed in must not be null.
v::GUIView* FindNamedView(v::GUIView* view, const std::string& name)
{
    if (view->mName == name)
        return view;
    for (v::GUIView* child : view->GetChildren())
        if (v::GUIView* found = FindNamedView(child, name))
            return found;
    return nullptr;
}

// Blocks until the tool ends, with no deadline of its own. Its standard output goes to the file;
// standard error stays that of the test.
int RunTool(const std::vector<std::string>& arguments, const std::string& output)
{
    if (arguments.empty())
        return -1;
    // The argument vector needs writable char pointers, which point into this copy; it must not
    // change until the spawn is done.
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copy)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The posix_spawn family returns the error number itself and does not report through errno.
    // The pid is meaningful only when that is 0.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    // A tool ended by a signal has no exit status and gives -1, as one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Searched from the back, so among several entries with the same name the one reported last wins.
// A label showing the same words is passed over, as its entry is marked as text.
std::optional<Box> ViewPlaces::View(const std::string& name) const
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (!entry->text && entry->name == name)
            return entry->box;
    return std::nullopt;
}

std::optional<Box> ViewPlaces::Text(const std::string& text) const
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->text && entry->name == text)
            return entry->box;
    return std::nullopt;
}

std::optional<Box> ViewPlaces::TextStarting(const std::string& start) const
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->text && entry->name.starts_with(start))
            return entry->box;
    return std::nullopt;
}

// Reads one record a line, led by its kind; unknown kinds are skipped. "view 10 20 100 30 Open
// File" becomes the box 10, 20, 100, 30 with the name "Open File". An empty report leaves frame
// and steady at 0, which the waits take as not there yet.
ViewPlaces ViewPlaces::Parse(const std::string& report)
{
    ViewPlaces places;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "frame") {
            fields >> places.frame;
        } else if (kind == "steady") {
            fields >> places.steady;
        } else if (kind == "focus") {
            Box box;
            fields >> box.x >> box.y >> box.width >> box.height;
            // A line without four numbers leaves the focus empty instead of setting a box that is
            // only partly read.
            if (fields)
                places.focus = box;
        } else if (kind == "view" || kind == "text") {
            Entry entry;
            entry.text = kind == "text";
            fields >> entry.box.x >> entry.box.y >> entry.box.width >> entry.box.height;
            // Takes exactly one space after the numbers, so spaces that begin a label's text stay
            // part of its name. A line cut off before that space is dropped.
            if (!fields || fields.get() != ' ')
                continue;
            std::getline(fields, entry.name);
            places.entries.push_back(std::move(entry));
        }
    }
    return places;
}

// Does not throw: a failure at any step leaves mPid or mName unset, and IsRunning() is then false.
XServer::XServer(const std::string& screen)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients; it must
    // not reset when its last client leaves, or the next one to connect meanwhile is refused.
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only the write end, whose number it was given as an argument.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Neither output goes to the test's: a server left behind by a test that crashed would hold CTest's pipe
    // open, and CTest would wait for its end for good.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write end must be closed here too: with no other writer left, the read below meets the
    // end of the pipe as soon as Xvfb dies, instead of waiting out the deadline.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return;
    }
    // Set before the display number is known, so that the destructor also ends a server that never
    // reported one.
    mPid = pid;
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The deadline holds for each wait for a byte. The number ends at the newline: "99" and a
    // newline make the name ":99".
    while (poll(&ready, 1, int(Deadline().count())) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    mName = ":" + number;
    // Replaces any DISPLAY inherited from the desktop, so GLFW, xdotool and programs started from
    // here on meet this server.
    setenv("DISPLAY", mName.c_str(), 1);
}

// The connection closes first, while the server still answers: Xlib ends the whole process when it
// finds its connection broken. The waitpid then collects the child, so no zombie remains.
XServer::~XServer()
{
    if (mConnection)
        XCloseDisplay(mConnection);
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
}

::_XDisplay* XServer::Connection() const
{
    // Opened at the first use and kept. When opening fails the pointer stays null and the next
    // call tries again, so callers check for null. It is a connection apart from GLFW's, so
    // syncing one does not flush the other.
    if (!mConnection && IsRunning())
        mConnection = XOpenDisplay(mName.c_str());
    // Again each time: GLFW puts back Xlib's default handler, which ends the process, after its calls.
    XSetErrorHandler(IgnoreXErrors);
    return mConnection;
}

Image XServer::Read(const Box& area) const
{
    ::Display* x = Connection();
    if (!x)
        return {};
    // XGetImage fails as a whole when the area reaches past the screen, so it is cut first. An
    // area from x -10 with width 100 is read from 0 to 90: the image is 90 wide and its first
    // column is the screen's edge, not the area's.
    const int screenWidth = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, screenWidth);
    const int bottom = std::min(area.y + area.height, screenHeight);
    if (right <= left || bottom <= top)
        return {};
    return FromXImage(XGetImage(x, DefaultRootWindow(x), left, top, unsigned(right - left), unsigned(bottom - top),
                                AllPlanes, ZPixmap));
}

Image XServer::ReadScreen() const
{
    ::Display* x = Connection();
    if (!x)
        return {};
    return Read({0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x))});
}

unsigned long XServer::FindWindow(pid_t pid, const std::string& title) const
{
    ::Display* x = Connection();
    if (!x)
        return 0;
    // Titles alone are not enough, as two programs may use the same one; the window must also
    // carry the pid its toolkit stored in this property.
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    const auto ownerOf = [&](Window window) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        long owner = -1;
        if (XGetWindowProperty(x, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
                Success &&
            data && items == 1)
            owner = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return owner;
    };
    // A std::function, so that the lambda can call itself for the children. It searches depth
    // first from the root window, and a match ends the walk.
    std::function<Window(Window)> find = [&](Window window) -> Window {
        char* name = nullptr;
        if (XFetchName(x, window, &name) && name) {
            XWindowAttributes attributes{};
            // A context window of a render device has the same title but is never shown.
            const bool match = title == name && ownerOf(window) == pid && XGetWindowAttributes(x, window, &attributes) &&
                               attributes.map_state == IsViewable;
            // The comparison is finished by now, so the name can be freed whether or not it
            // matched.
            XFree(name);
            if (match)
                return window;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(x, window, &root, &parent, &children, &count)) {
            // The loop stops at the first match but does not return, since the list of children
            // must still be freed.
            for (unsigned i = 0; i < count && !found; ++i)
                found = find(children[i]);
            if (children)
                XFree(children);
        }
        return found;
    };
    return find(DefaultRootWindow(x));
}

// A window of 0 gives no box, so the result of FindWindow can be passed in unchecked.
std::optional<Box> XServer::WindowBox(unsigned long window) const
{
    ::Display* x = Connection();
    XWindowAttributes attributes{};
    if (!x || !window || !XGetWindowAttributes(x, window, &attributes))
        return std::nullopt;
    // The position in the attributes is relative to the parent window, so the window's origin is
    // translated to the root's coordinates instead.
    Box box{0, 0, attributes.width, attributes.height};
    Window child;
    if (!XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &box.x, &box.y, &child))
        return std::nullopt;
    return box;
}

// Unlike Read, this does not cut the area: if it reaches outside the window, the request fails,
// the error handler swallows the error and the image comes back empty.
Image XServer::ReadWindow(unsigned long window, const Box& area) const
{
    ::Display* x = Connection();
    if (!x || !window || area.width <= 0 || area.height <= 0)
        return {};
    return FromXImage(
        XGetImage(x, window, area.x, area.y, unsigned(area.width), unsigned(area.height), AllPlanes, ZPixmap));
}

void XServer::Raise(unsigned long window) const
{
    if (::Display* x = Connection(); x && window) {
        XRaiseWindow(x, window);
        // XRaiseWindow only queues its request. The round trip makes sure the server has carried
        // it out before xdotool, on another connection, acts on the window.
        XSync(x, False);
    }
}

void XServer::Close(unsigned long window) const
{
    ::Display* x = Connection();
    if (!x || !window)
        return;
    // The message of the WM_DELETE_WINDOW protocol: the atom in the first long, a time in the
    // second. It asks and does not force, so the program decides whether and when the window goes.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

// A server that fails to start does not fail the set-up; tests find out through IsRunning().
void ProgramXServer::SetUp()
{
    // As large as the largest window a test of such a program shows whole.
    sProgramServer = new XServer("1920x1080x24");
}

void ProgramXServer::TearDown()
{
    delete sProgramServer;
    sProgramServer = nullptr;
}

XServer& ProgramXServer::Get()
{
    return *sProgramServer;
}

// The server is held by reference and must outlive the session. The log is a function, so each
// failure reads it as it is at that moment.
XSession::XSession(XServer& server) : mServer(server), mLog([] { return ProcessLog().Text(); }) {}

void XSession::Turn() const
{
    if (mTurn)
        mTurn();
    else
        std::this_thread::sleep_for(20ms);
}

// The state is checked before the clock, so one that already holds passes without a turn, and one
// reached during the last turn still counts. The deadline does not interrupt a state function or a
// turn that is running.
testing::AssertionResult XSession::WaitUntil(const std::string& what, const std::function<bool()>& state,
                                             std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!state()) {
        if (std::chrono::steady_clock::now() > end)
            return testing::AssertionFailure()
                   << what << ": not within " << deadline.count() / 1000 << " s" << Evidence();
        Turn();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult XSession::XDo(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Runs xdotool to its end. An exit of 0 means the server was sent the input, not that the
    // window has handled it; the callers wait for that themselves.
    const int status = RunTool(command);
    if (status == 0)
        return testing::AssertionSuccess();
    std::string line;
    for (const std::string& argument : command)
        line += argument + " ";
    return testing::AssertionFailure() << line << "exited with " << status << Evidence();
}

std::string XSession::Screenshot(const std::string& name) const
{
    return SavePNG(mServer.ReadScreen(), name + ".png");
}

std::string XSession::Evidence() const
{
    // Counts through the whole process, so a second failure in the same test gets its own file and
    // does not overwrite the first.
    static int sCount = 0;
    const std::string shot = Screenshot(TestName() + "-" + std::to_string(++sCount));
    std::string text = "\nscreen: " + (shot.empty() ? std::string("(not read)") : shot);
    if (mLog)
        text += "\nlog, last lines:\n" + Tail(mLog(), kLogLines);
    return text;
}

LocalWindow::LocalWindow(XSession& session, v::Display& display)
    : mSession(session), mDisplay(display), mPlaces(std::make_unique<v::GUIFrameReport>())
{
}

// Defined here, where GUIFrameReport is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
LocalWindow::~LocalWindow() = default;

// The flag changes when the window handles its events, so the session needs a turn function set,
// or this wait runs out.
testing::AssertionResult LocalWindow::Focus()
{
    const testing::AssertionResult moved =
        mSession.XDo({"mousemove", std::to_string(mDisplay.mX + mDisplay.mWidth / 2),
                      std::to_string(mDisplay.mY + mDisplay.mHeight / 2)});
    if (!moved)
        return moved;
    return mSession.WaitUntil("the window has the keyboard", [&] { return mDisplay.mFocused; });
}

testing::AssertionResult LocalWindow::Settle()
{
    v::GUI* gui = v::GUI::Get(&mDisplay);
    if (!gui)
        return testing::AssertionFailure() << "the window has no GUI";
    return mSession.WaitUntil("the layout settles", [&] {
        // The turn comes before the update, so even the first check looks at the layout after a
        // fresh turn and not at one left from before the call.
        mSession.Turn();
        mPlaces->Update(*gui);
        return mPlaces->GetSteadyFrames() >= kSettledFrames;
    });
}

testing::AssertionResult LocalWindow::MoveTo(float x, float y)
{
    // The pointer moves in whole pixels, so target and reported position are compared after
    // rounding. With the window at 100, an x of 10.6 becomes 11, the pointer goes to 111 on the
    // screen, and the wait ends when the window reports 11.
    const long targetX = std::lround(x);
    const long targetY = std::lround(y);
    const testing::AssertionResult moved =
        mSession.XDo({"mousemove", std::to_string(mDisplay.mX + targetX), std::to_string(mDisplay.mY + targetY)});
    if (!moved)
        return moved;
    return mSession.WaitUntil("the pointer reaches " + std::to_string(targetX) + "," + std::to_string(targetY), [&] {
        return std::lround(mDisplay.mMouseX) == targetX && std::lround(mDisplay.mMouseY) == targetY;
    });
}

testing::AssertionResult LocalWindow::Click(const v::GUIView* view, std::optional<std::array<float, 2>> point)
{
    if (!view)
        return testing::AssertionFailure() << "no view to click";
    // The turns of the settling may take the view out of the window; it must not die meanwhile.
    view->Retain();
    const v::RefOwner<const v::GUIView> held(view);
    if (testing::AssertionResult settled = Settle(); !settled)
        return settled;
    // Checked after settling, since the view may have been removed or hidden in those turns and
    // the click would hit whatever took its place. Settle has already failed if there is no GUI,
    // so the pointer can be used here.
    if (!IsShown(*view, *v::GUI::Get(&mDisplay)))
        return testing::AssertionFailure() << "the view '" << view->mName << "' left the window" << mSession.Evidence();
    // The point counts from the view's own corner: a view of 80 by 20 is hit at 40, 10 by default.
    // The view's position is added before the conversion to window coordinates.
    const std::array<float, 2> at = point.value_or(std::array<float, 2>{view->GetWidth() / 2.0f, view->GetHeight() / 2.0f});
    const glm::vec2 window = view->ConvertToWindow({view->GetX() + at[0], view->GetY() + at[1]});
    if (testing::AssertionResult moved = MoveTo(window.x, window.y); !moved)
        return moved;
    // Press and release reach the GUI in turns of their own, as a person's do.
    for (const char* step : {"mousedown", "mouseup"}) {
        if (testing::AssertionResult sent = mSession.XDo({step, "1"}); !sent)
            return sent;
        Deliver();
    }
    return testing::AssertionSuccess();
}

// Does not take the keyboard first, unlike ProgramWindow::Key; call Focus() before it, or the keys
// go to whichever window has the focus.
testing::AssertionResult LocalWindow::Key(const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments = {"key"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    testing::AssertionResult sent = mSession.XDo(arguments);
    if (sent)
        Deliver();
    return sent;
}

testing::AssertionResult LocalWindow::Type(const std::string& text, int pause)
{
    testing::AssertionResult sent = mSession.XDo({"type", "--delay", std::to_string(pause), text});
    if (sent)
        Deliver();
    return sent;
}

void LocalWindow::Deliver()
{
    // xdotool left after the server took its input: a round trip on the window's connection brings every
    // event made of it, and one turn hands them to the GUI.
    if (::Display* x = glfwGetX11Display())
        XSync(x, False);
    mSession.Turn();
}

Image LocalWindow::Read()
{
    // What the last frame put into the window has reached the server before it is read.
    if (::Display* x = glfwGetX11Display())
        XSync(x, False);
    // Taken from the screen at the window's place, so a window lying above it shows in the image,
    // and a part beyond the screen's edge is cut off.
    return mSession.Server().Read({mDisplay.mX, mDisplay.mY, mDisplay.mWidth, mDisplay.mHeight});
}

std::string LocalWindow::Save(const std::string& name)
{
    return SavePNG(Read(), name + ".png");
}

ProgramProcess::ProgramProcess(const std::string& path, const std::string& home, std::vector<std::string> arguments,
                               const std::vector<std::string>& environment)
{
    // Numbers the files, so that several programs run in the same home each keep their output and
    // report.
    static int sCount = 0;
    const std::string number = std::to_string(++sCount);
    mOutput = home + "/output-" + number + ".log";
    mPlaces = home + "/view-frames-" + number + ".txt";
    // A HOME entry of the test's own puts the home elsewhere (a small disk); the output stays here.
    std::string homeEntry = "HOME=" + home;
    // The loop runs on after a match, so the last HOME entry counts. The entry is skipped later as
    // already present, so HOME appears once.
    for (const std::string& entry : environment)
        if (entry.rfind("HOME=", 0) == 0)
            homeEntry = entry;
    // The environment is built in order of priority: these two, then the test's entries, then the
    // inherited ones. An entry whose key is already there is left out, so the earlier one wins.
    // The second tells the program where to write the report that Places() reads.
    std::vector<std::string> env = {homeEntry, "ZENTROPE_VIEW_FRAMES=" + mPlaces};
    // PATH is joined, not replaced: "PATH=/t/bin" from the test and "PATH=/usr/bin" inherited
    // become "PATH=/t/bin:/usr/bin". It is added last, once both parts are known.
    std::string searchPath = "PATH=";
    const auto replaced = [&](const std::string& entry) {
        // The key keeps its "=", so HOME does not match HOMEDRIVE. An entry without "=" gives an
        // empty key, which matches at once, and is left out.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        for (const std::string& own : env)
            if (own.compare(0, key.size(), key) == 0)
                return true;
        return false;
    };
    for (const std::string& entry : environment) {
        if (entry.rfind("PATH=", 0) == 0)
            searchPath = entry + ":";
        else if (!replaced(entry))
            env.push_back(entry);
    }
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PATH=", 0) == 0)
            searchPath += entry.substr(5);
        else if (!replaced(entry))
            env.push_back(entry);
    }
    env.push_back(searchPath);
    arguments.insert(arguments.begin(), path);
    // These pointers refer to the strings in arguments and env, so neither vector may change from
    // here to the spawn.
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, mOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard output shares the file opened for standard error. Two separate opens would each
    // have their own offset and overwrite one another.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // The path is used as given, with no search along PATH. After a failed spawn the pid of -1
    // makes Wait return -1 and Ended return true.
    if (posix_spawn(&mPid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ProgramProcess::~ProgramProcess()
{
    if (mPid > 0 && !mExited)
        Kill();
}

std::string ProgramProcess::Output() const
{
    return ReadAll(mOutput);
}

// Moves on by one character after a match, so overlapping ones count: "aa" occurs twice in "aaa".
size_t ProgramProcess::Count(const std::string& text) const
{
    const std::string output = Output();
    size_t count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++count;
    return count;
}

ViewPlaces ProgramProcess::Places() const
{
    return ViewPlaces::Parse(ReadAll(mPlaces));
}

int ProgramProcess::Wait(std::chrono::milliseconds deadline)
{
    if (mPid <= 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(mPid, &status, WNOHANG) != mPid) {
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(20ms);
    }
    // The process is collected and its pid may be given to another one, so this flag keeps Kill
    // and the destructor from signalling it.
    mExited = true;
    // A program ended by SIGKILL, signal 9, gives 137, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ProgramProcess::Signal(int signal) const
{
    if (mPid > 0)
        kill(mPid, signal);
}

void ProgramProcess::Kill()
{
    if (mPid <= 0 || mExited)
        return;
    // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows does not depend on
    // the program's cooperation.
    kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    mExited = true;
}

bool ProgramProcess::Ended() const
{
    if (mPid <= 0 || mExited)
        return true;
    // Zeroed because waitid with WNOHANG also returns 0 when nothing has ended; a si_pid that
    // matches then tells the two cases apart. WNOWAIT leaves the exit status for Wait.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == mPid;
}

ProgramWindow::ProgramWindow(XSession& session, const ProgramProcess& program, std::string title)
    : mSession(session), mProgram(program), mTitle(std::move(title))
{
    // By path: the log outlives the process.
    mSession.SetLog([path = program.OutputPath()] { return ReadAll(path); });
}

testing::AssertionResult ProgramWindow::WaitWhileRunning(const std::string& what, const std::function<bool()>& state)
{
    // The end of the program stops the wait early and is turned into a failure afterwards, which
    // saves the rest of the deadline. The state is checked first in each round, so a program that
    // reached it and then ended still passes.
    bool ended = false;
    testing::AssertionResult reached = mSession.WaitUntil(what, [&] {
        if (state())
            return true;
        ended = mProgram.Ended();
        return ended;
    });
    if (reached && ended)
        return testing::AssertionFailure() << what << ": the program ended first" << mSession.Evidence();
    return reached;
}

testing::AssertionResult ProgramWindow::Retitle(const std::string& title)
{
    // Takes effect even if the wait fails: later calls look for the new title.
    mTitle = title;
    return WaitUntilShown();
}

testing::AssertionResult ProgramWindow::WaitUntilShown()
{
    return WaitWhileRunning("the window '" + mTitle + "' shows", [&] { return Place().has_value(); });
}

testing::AssertionResult ProgramWindow::WaitUntilGone()
{
    // A plain wait, since a program that ends takes its window with it, and that counts as gone.
    return mSession.WaitUntil("the window '" + mTitle + "' goes", [&] { return !Place().has_value(); });
}

std::optional<Box> ProgramWindow::Place() const
{
    // Looked up anew at each call, so a window that was moved, closed or created again is not
    // missed.
    return mSession.Server().WindowBox(mSession.Server().FindWindow(mProgram.Pid(), mTitle));
}

testing::AssertionResult ProgramWindow::Focus()
{
    if (testing::AssertionResult shown = WaitUntilShown(); !shown)
        return shown;
    // Found again after the wait, as the X id is needed here and the wait only tells that the
    // window exists. With --sync xdotool returns once the window has the focus.
    const unsigned long window = mSession.Server().FindWindow(mProgram.Pid(), mTitle);
    mSession.Server().Raise(window);
    return mSession.XDo({"windowfocus", "--sync", std::to_string(window)});
}

testing::AssertionResult ProgramWindow::Shows(const std::string& name)
{
    Box place;
    return WaitForPlace("the view '" + name + "'", [&](const ViewPlaces& places) { return places.View(name); }, place);
}

testing::AssertionResult ProgramWindow::Click(const std::string& name)
{
    return ClickPlace("the view '" + name + "'", [&](const ViewPlaces& places) { return places.View(name); });
}

testing::AssertionResult ProgramWindow::ClickText(const std::string& text)
{
    return ClickPlace("the text '" + text + "'", [&](const ViewPlaces& places) { return places.Text(text); });
}

testing::AssertionResult ProgramWindow::ClickFocus()
{
    // While no view has the focus the finder returns nothing, so this waits for one to get it and
    // fails at the deadline.
    return ClickPlace("the keyboard focus", [](const ViewPlaces& places) { return places.focus; });
}

testing::AssertionResult ProgramWindow::WaitForPlace(const std::string& what, const Finder& find, Box& place)
{
    return WaitWhileRunning(what + " shows in a settled layout", [&] {
        // Box and steady count come from one reading of the report, so the count belongs to the
        // layout the box was taken from. The place is filled in at each try and is meaningful only
        // when the wait succeeds.
        const ViewPlaces places = mProgram.Places();
        const std::optional<Box> found = find(places);
        if (found)
            place = *found;
        return found && places.steady >= kSettledFrames;
    });
}

testing::AssertionResult ProgramWindow::ClickPlace(const std::string& what, const Finder& find)
{
    Box place;
    if (testing::AssertionResult found = WaitForPlace(what, find, place); !found)
        return found;
    // A box at 100, 40 of 60 by 20 is clicked at 130, 50, in window coordinates.
    return ClickAt(place.CentreX(), place.CentreY());
}

testing::AssertionResult ProgramWindow::ClickAt(int x, int y)
{
    if (testing::AssertionResult focused = Focus(); !focused)
        return focused;
    // Read after Focus, which may have waited for the window to show. With the window at 200, 100
    // on the screen, a click at 130, 50 moves the pointer to 330, 150.
    const std::optional<Box> place = Place();
    if (!place)
        return testing::AssertionFailure() << "the window '" << mTitle << "' is gone" << mSession.Evidence();
    if (testing::AssertionResult moved =
            mSession.XDo({"mousemove", "--sync", std::to_string(place->x + x), std::to_string(place->y + y)});
        !moved)
        return moved;
    // Press and release reach the program in turns of their own, as a person's do.
    for (const char* step : {"mousedown", "mouseup"}) {
        if (testing::AssertionResult sent = mSession.XDo({step, "1"}); !sent)
            return sent;
        if (testing::AssertionResult delivered = Delivered(); !delivered)
            return delivered;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult ProgramWindow::Key(const std::vector<std::string>& keys)
{
    if (testing::AssertionResult focused = Focus(); !focused)
        return focused;
    std::vector<std::string> arguments = {"key"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    if (testing::AssertionResult sent = mSession.XDo(arguments); !sent)
        return sent;
    return Delivered();
}

testing::AssertionResult ProgramWindow::Type(const std::string& text)
{
    if (testing::AssertionResult focused = Focus(); !focused)
        return focused;
    if (testing::AssertionResult sent = mSession.XDo({"type", "--delay", "30", text}); !sent)
        return sent;
    return Delivered();
}

testing::AssertionResult ProgramWindow::Frames(uint64_t count)
{
    // Counted from the latest frame reported at the call: from 100 with a count of 5, it returns
    // at 105 or later.
    const uint64_t from = mProgram.Places().frame;
    return WaitWhileRunning("'" + mTitle + "' draws " + std::to_string(count) + " frames more",
                              [&] { return mProgram.Places().frame >= from + count; });
}

testing::AssertionResult ProgramWindow::Delivered()
{
    // A program that closed its window on the input has taken it.
    const uint64_t from = mProgram.Places().frame;
    return mSession.WaitUntil("'" + mTitle + "' takes the input", [&] {
        return mProgram.Places().frame >= from + kDeliveryFrames || !Place();
    });
}

Image ProgramWindow::Read(const Box& area) const
{
    // When the window is not found the id is 0, for which Raise does nothing and ReadWindow
    // returns an empty image. Raising matters because parts covered by another window have no
    // defined content in the read.
    const unsigned long window = mSession.Server().FindWindow(mProgram.Pid(), mTitle);
    mSession.Server().Raise(window);
    return mSession.Server().ReadWindow(window, area);
}

testing::AssertionResult ProgramWindow::Close()
{
    // Looks again until the window is there, and sends the request in that same round. It returns
    // when the request is sent; WaitUntilGone() tells when the window has closed.
    return mSession.WaitUntil("the window '" + mTitle + "' takes the close request", [&] {
        const unsigned long window = mSession.Server().FindWindow(mProgram.Pid(), mTitle);
        mSession.Server().Close(window);
        return window != 0;
    });
}

} // namespace zt_test
