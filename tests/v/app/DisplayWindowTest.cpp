/*
 * Checks the GLFW display against real hidden or shown windows: numbering, recreation, refused
 * contexts, callbacks, size limits, full screen, cursors and touches. Some tests call the static
 * GLFW callbacks directly, while others change the window and poll until the display's fields
 * follow. Events wait in a queue until Dispatch runs, so a test attaches PointerLog handlers
 * first, causes the input, dispatches and then compares the log.
 */
#include "tests/support/TestIdentity.h"
#include "tests/v/app/DisplayTestSupport.h"
#include "v/app/application/v_App.h"

#include <Poco/Exception.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zt_test::WindowDevice;
using zt_test::WindowEntry;

// Turns delivered events into plain values that can be compared after the dispatch. Handlers are
// bound to the log's address, so it has to stay in place while events are dispatched.
struct PointerLog {
    bool OnClose(void*, v::VoidEventArg&)
    {
        mLines.push_back("close");
        return false;
    }
    bool OnDrop(void*, std::vector<std::string>& paths)
    {
        std::string line = "drop";
        // An empty path list leaves the bare word "drop", which is how a drop of no files shows up
        // in the expected lines.
        for (const std::string& path : paths)
            line += " " + path;
        mLines.push_back(line);
        return false;
    }
    bool OnText(void*, std::string& text)
    {
        mLines.push_back("text " + text);
        return false;
    }
    bool OnKey(void*, v::Display::KeyEventData& key)
    {
        mLines.push_back("key " + std::to_string(key.key) + " " + std::to_string(key.action) + " " +
                         std::to_string(key.modifiers));
        return false;
    }

    bool OnPointer(void*, std::vector<v::Pointer>& pointers)
    {
        // Keeps one entry per event, so a test can tell one event with two pointers from two
        // events with one each.
        mBatches.push_back(pointers);
        return false;
    }
    bool OnResize(void*, v::Display::ResizeEventData& r)
    {
        mSizes.push_back({r.width, r.height});
        return false;
    }

    std::vector<std::string> mLines;
    std::vector<std::vector<v::Pointer>> mBatches;
    std::vector<std::pair<int32_t, int32_t>> mSizes;
};

class DisplayWindow : public zt_test::WindowTest {};

int32_t NumberOf(v::Display& display) { return display.mProperties["displayNumber"].convert<int32_t>(); }

TEST_F(DisplayWindow, EveryWindowGetsTheNextNumberAndRecreateKeepsIt)
{
    auto first = std::make_unique<v::PdrDisplay>(320, 200, &mQueue);
    const int32_t n = NumberOf(*first);
    EXPECT_GE(n, 1);
    EXPECT_EQ(v::Display::GetCurrentDisplay(), first.get());
    auto second = std::make_unique<v::PdrDisplay>(320, 200, &mQueue);
    EXPECT_EQ(NumberOf(*second), n + 1);
    // The first display goes before the third is built, so n + 2 shows that a freed number is not
    // handed out again.
    first.reset();
    v::PdrDisplay third(320, 200, &mQueue);
    EXPECT_EQ(NumberOf(third), n + 2);

    GLFWwindow* before = second->mWindow;
    const int contexts = WindowDevice::sContextsCreated;
    second->SetTitle("Output");
    // The flag is set directly, without asking GLFW for full screen, so that the later check shows
    // Recreate clearing it.
    second->mFullscreen = true;
    second->Recreate();
    EXPECT_EQ(WindowDevice::sContextsCreated, contexts + 1);
    EXPECT_NE(second->mWindow, nullptr);
    // The callbacks receive just a GLFWwindow, so the new window has to lead back to its display
    // as the old one did.
    EXPECT_EQ(glfwGetWindowUserPointer(second->mWindow), second.get());
    EXPECT_EQ(NumberOf(*second), n + 1);
    EXPECT_FALSE(second->mFullscreen);
    // The third display was built after this one, so being current again is the work of Recreate.
    EXPECT_EQ(v::Display::GetCurrentDisplay(), second.get());
    EXPECT_EQ(glfwGetWindowAttrib(second->mWindow, GLFW_VISIBLE), 0);
    (void)before;
}

TEST_F(DisplayWindow, DisplaysOfTheApplicationDeferThroughItsQueue)
{
    v::App app(v::TestIdentity());
    std::unique_ptr<v::Display> display(v::Display::Create(320, 200));
    PointerLog log;
    display->mKeyEvent.AddHandler(v::EventHandler<PointerLog, v::Display::KeyEventData>(&log, &PointerLog::OnKey));
    display->OnKeyDown(83, 2);
    // The key is still waiting in the application's queue; the handler runs in the Dispatch below.
    EXPECT_TRUE(log.mLines.empty());
    app.GetEventQueue()->Dispatch();
    EXPECT_EQ(log.mLines, (std::vector<std::string>{"key 83 2 2"}));
    // Ends the display while the log its handler points to still exists. Left to scope exit, the
    // log would go first, as it was declared later.
    display.reset();
}

TEST_F(DisplayWindow, ContextWithoutAWindowIsRefused)
{
    // Three ways to lack a window: no "window" key, a key with an empty value, and no context at
    // all. The empty value fails differently, with InvalidAccessException instead of
    // NullPointerException.
    WindowDevice::sWindowEntry = WindowEntry::MISSING;
    EXPECT_THROW(v::PdrDisplay(320, 200, &mQueue), Poco::NullPointerException);
    WindowDevice::sWindowEntry = WindowEntry::EMPTY;
    EXPECT_THROW(v::PdrDisplay(320, 200, &mQueue), Poco::InvalidAccessException);
    WindowDevice::sWindowEntry = WindowEntry::NO_CONTEXT;
    EXPECT_THROW(v::PdrDisplay(320, 200, &mQueue), Poco::NullPointerException);

    WindowDevice::sWindowEntry = WindowEntry::HANDLE;
    v::PdrDisplay display(320, 200, &mQueue);
    // The display starts out valid, so the failure comes in Recreate, which leaves the object
    // alive but without a window.
    WindowDevice::sWindowEntry = WindowEntry::MISSING;
    EXPECT_THROW(display.Recreate(), Poco::NullPointerException);
    // Without a window the display's operations do nothing rather than hand GLFW a null window.
    EXPECT_EQ(display.mWindow, nullptr);
    display.Show();
    display.SetSize(100, 100);
    display.SetFullscreen(true);
    display.PushCursor(3);
    EXPECT_FALSE(display.mFullscreen);
}

TEST_F(DisplayWindow, NoRenderDeviceIsRefused)
{
    // SetUp has already made a default device. It has to go first, or the display would find it
    // and never reach the refusing factory.
    v::RenderDevice::DestroyDefaultRenderDevice();
    zt_test::WindowDevice::sRefuseDevice = true;
    EXPECT_THROW(v::PdrDisplay(320, 200, &mQueue), Poco::NullPointerException);
    // SetUp does not reset this flag; left on, it would make the next test's SetUp fail for want
    // of a device.
    zt_test::WindowDevice::sRefuseDevice = false;
}

TEST_F(DisplayWindow, CallbacksTurnWindowReportsIntoEvents)
{
    v::PdrDisplay display(320, 200, &mQueue);
    PointerLog log;
    display.mCloseEvent.AddHandler(v::EventHandler<PointerLog, v::VoidEventArg>(&log, &PointerLog::OnClose));
    display.mDropEvent.AddHandler(v::EventHandler<PointerLog, std::vector<std::string>>(&log, &PointerLog::OnDrop));
    display.mTextEvent.AddHandler(v::EventHandler<PointerLog, std::string>(&log, &PointerLog::OnText));
    display.mKeyEvent.AddHandler(v::EventHandler<PointerLog, v::Display::KeyEventData>(&log, &PointerLog::OnKey));
    display.mPointerEvent.AddHandler(v::EventHandler<PointerLog, std::vector<v::Pointer>>(&log, &PointerLog::OnPointer));
    GLFWwindow* w = display.mWindow;

    v::PdrDisplay::CloseCallback(w);
    // Of the two close reports just the first is logged: the second arrives when the display is no
    // longer closable.
    display.SetClosable(false);
    v::PdrDisplay::CloseCallback(w);
    const char* paths[] = {"/tmp/a.ztproj", "/tmp/b.png"};
    v::PdrDisplay::DropCallback(w, 2, paths);
    v::PdrDisplay::DropCallback(w, 0, nullptr);
    // 0xE9 arrives as the two UTF-8 bytes C3 A9. The next two calls log nothing, one for its
    // Control modifier and one for its code point.
    v::PdrDisplay::CharModsCallback(w, 0xE9, 0);
    v::PdrDisplay::CharModsCallback(w, 's', GLFW_MOD_CONTROL);
    v::PdrDisplay::CharModsCallback(w, 0x110000, 0); // beyond Unicode
    // Without Num Lock keypad 8 is reported as 265, the up arrow; with it the key stays 328, and
    // the lock is not passed on as a modifier. Keypad 5 keeps its own code, 325, either way here.
    // A GLFW press becomes action 2, a release 0.
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_KP_8, 80, GLFW_PRESS, 0);
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_KP_8, 80, GLFW_RELEASE, 0);
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_KP_8, 80, GLFW_PRESS, GLFW_MOD_NUM_LOCK);
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_KP_5, 84, GLFW_PRESS, 0);
    // This key and the next two leave no line in the log, and the two extra mouse buttons after
    // them produce no pointer event.
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_A, 0, GLFW_PRESS, 0); // no scancode
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_MENU, 135, GLFW_PRESS, 0);
    v::PdrDisplay::KeyCallback(w, GLFW_KEY_UNKNOWN, 200, GLFW_RELEASE, 0);
    v::PdrDisplay::MouseButtonCallback(w, GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0);
    v::PdrDisplay::MouseButtonCallback(w, GLFW_MOUSE_BUTTON_5, GLFW_PRESS, 0);
    v::PdrDisplay::CloseCallback(nullptr);
    mQueue.Dispatch();
    const std::vector<std::string> expected = {"close", "drop /tmp/a.ztproj /tmp/b.png", "drop", "text \xC3\xA9",
                                               "key 265 2 0", "key 265 0 0", "key 328 2 0", "key 325 2 0"};
    EXPECT_EQ(log.mLines, expected);
    EXPECT_TRUE(log.mBatches.empty());

    // A minimised window keeps its size but follows moves.
    v::PdrDisplay::IconifyCallback(w, GLFW_TRUE);
    // The same report is sent twice. While minimised it leaves the width at 320; after the restore
    // below it sets both the current and the windowed width to 500.
    v::PdrDisplay::SizeCallback(w, 500, 400);
    v::PdrDisplay::PositionCallback(w, 30, 40);
    EXPECT_TRUE(display.mMinimized);
    EXPECT_EQ(display.mWidth, 320);
    EXPECT_EQ(display.mX, 30);
    v::PdrDisplay::IconifyCallback(w, GLFW_FALSE);
    v::PdrDisplay::SizeCallback(w, 500, 400);
    EXPECT_EQ(display.mWidth, 500);
    EXPECT_EQ(display.mWindowedWidth, 500);
}

TEST_F(DisplayWindow, NewWindowIsHiddenAtTheStoredGeometry)
{
    v::PdrDisplay display(320, 200, &mQueue);
    ASSERT_NE(display.mWindow, nullptr);
    EXPECT_EQ(glfwGetWindowAttrib(display.mWindow, GLFW_VISIBLE), 0);
    int width = 0;
    int height = 0;
    // The test device opens its windows at 64 by 64, so 320 by 200 shows that the display applied
    // its own size.
    glfwGetWindowSize(display.mWindow, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
}

TEST_F(DisplayWindow, SizeLimitsRequestAFittingSize)
{
    v::PdrDisplay display(320, 200, &mQueue);
    PointerLog log;
    display.mResizeEvent.AddHandler(v::EventHandler<PointerLog, v::Display::ResizeEventData>(&log, &PointerLog::OnResize));
    display.Show();
    display.SetMinimumSize(640, 480);
    // The window system answers in its own time, so the fields are polled, not read straight after
    // the call.
    EXPECT_TRUE(PollUntil([&] { return display.mWidth == 640 && display.mHeight == 480; }));
    mQueue.Dispatch();
    ASSERT_FALSE(log.mSizes.empty());
    // Just the last size is compared, since other sizes may be reported on the way.
    EXPECT_EQ(log.mSizes.back(), (std::pair<int32_t, int32_t>(640, 480)));

    display.SetMinimumSize(0, 0);
    // Goes beyond the 800 by 600 maximum set next, so that the limit has to shrink the window.
    display.SetSize(1280, 720);
    EXPECT_TRUE(PollUntil([&] { return display.mWidth == 1280; }));
    display.SetMaximumSize(800, 600);
    EXPECT_TRUE(PollUntil([&] { return display.mWidth == 800 && display.mHeight == 600; }));
}

TEST_F(DisplayWindow, LeavingFullScreenRestoresTheWindowedGeometry)
{
    v::PdrDisplay display(320, 200, &mQueue);
    display.Show();
    display.SetPosition(60, 70);
    // Waits until the move has been reported, so that 60, 70 is the position full screen has to
    // give back.
    EXPECT_TRUE(PollUntil([&] { return display.mX == 60 && display.mY == 70; }));
    display.SetFullscreen(false); // already windowed
    EXPECT_FALSE(display.mFullscreen);

    display.SetFullscreen(true);
    EXPECT_TRUE(display.mFullscreen);
    int monitorWidth = 0;
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    monitorWidth = mode->width;
    EXPECT_TRUE(PollUntil([&] { return display.mWidth == monitorWidth; }));
    // A repeated request must not store the monitor's geometry over the windowed one; 320 and 60
    // still stand below.
    display.SetFullscreen(true); // already full screen
    EXPECT_EQ(display.mWindowedWidth, 320);
    EXPECT_EQ(display.mWindowedX, 60);

    display.SetFullscreen(false);
    EXPECT_TRUE(PollUntil([&] { return display.mWidth == 320 && display.mX == 60; }));
    EXPECT_EQ(display.mHeight, 200);
    EXPECT_EQ(display.mY, 70);
}

TEST_F(DisplayWindow, CursorsIncludingTheDrawnDiagonalsApplyToTheWindow)
{
    v::PdrDisplay display(320, 200, &mQueue);
    for (int32_t code = 2; code <= 10; ++code) {
        display.PushCursor(code);
        EXPECT_NE(display.mCursors[code], nullptr) << code;
    }
    EXPECT_NE(display.mCursors[4], display.mCursors[5]); // one handle per code
    display.PopAllCursors();
    EXPECT_EQ(display.mCursor, 1);

    // Code 0 hides the pointer through the input mode, and popping it brings the normal mode back.
    display.PushCursor(0);
    EXPECT_EQ(glfwGetInputMode(display.mWindow, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    display.PopCursor();
    EXPECT_EQ(glfwGetInputMode(display.mWindow, GLFW_CURSOR), GLFW_CURSOR_NORMAL);

    display.PushCursor(42); // outside the table: the arrow
    display.PushCursor(-3);
    EXPECT_EQ(glfwGetInputMode(display.mWindow, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(DisplayWindow, TouchesBecomePointersWithTheirOwnTapDistance)
{
    v::PdrDisplay display(320, 200, &mQueue);
    PointerLog log;
    display.mPointerEvent.AddHandler(v::EventHandler<PointerLog, std::vector<v::Pointer>>(&log, &PointerLog::OnPointer));
    auto touch = [&](int id, int action, double x, double y) {
        v::PdrDisplay::TouchCallback(display.mWindow, id, action, x, y);
    };
    // Sets GLFW's clock so that the gap between the two taps is about 0.3 s, however slowly the
    // test runs.
    glfwSetTime(100.0);
    touch(5, 1, 10, 20);
    touch(5, 3, 10, 20); // same place: move
    touch(5, 3, 12, 20); // elsewhere: drag
    touch(5, 3, 12, 20);
    touch(5, 2, 12, 20); // no such action
    touch(5, 0, 12, 20);
    glfwSetTime(100.3);
    // No begin came for touch 6, so its last place counts as (0, 0). The report at that same place
    // is therefore a move, type 0, and not a drag, type 2.
    touch(6, 3, 0, 0); // an unknown touch reads as (0, 0)
    touch(6, 0, 22, 20); // 10 pixels and 0.3 s after the last end: a double tap
    v::PdrDisplay::TouchCallback(nullptr, 7, 1, 0, 0);
    mQueue.Dispatch();

    struct Row {
        int32_t id;
        int32_t type;
        int32_t clicks;
        float x;
    };
    // Eight calls with a window, less the one with action 2, give seven rows. The last has two
    // clicks because (22, 20) lies 10 pixels from the end at (12, 20).
    const Row expected[] = {{5, 1, 1, 10}, {5, 0, 1, 10}, {5, 2, 1, 12}, {5, 0, 1, 12}, {5, 3, 1, 12}, {6, 0, 1, 0}, {6, 3, 2, 22}};
    // Has to stop the test on a mismatch, because the loop indexes expected by the number of
    // batches.
    ASSERT_EQ(log.mBatches.size(), std::size(expected));
    for (size_t i = 0; i < log.mBatches.size(); ++i) {
        ASSERT_EQ(log.mBatches[i].size(), 1u);
        const v::Pointer& p = log.mBatches[i][0];
        EXPECT_EQ(p.id, expected[i].id) << i;
        EXPECT_EQ(p.type, expected[i].type) << i;
        EXPECT_EQ(p.clickCount, expected[i].clicks) << i;
        EXPECT_FLOAT_EQ(p.x, expected[i].x) << i;
        EXPECT_EQ(p.button, 0) << i;
    }
}

} // namespace
