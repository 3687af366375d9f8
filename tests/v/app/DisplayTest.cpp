/*
 * Checks the input, cursor, focus and geometry logic of v::Display without opening a window.
 * BareDisplay stands in for the native layer, and the tests call OnKeyDown(), FireText(),
 * SetFocused() and the like directly. With an EventQueue, deliveries wait for Dispatch(); with a
 * null queue, handlers run during the firing, which the focus test needs to see the state at that
 * moment. Listener writes its deliveries as text lines that are compared in order. The last tests
 * call static helpers of PdrDisplay for clicks, keypad keys and monitors, which need no window
 * either.
 */
#include "v/app/native/v_Display_GLFW.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/app/displays/v_Shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int NUM_LOCK = 0x20; // GLFW's Num Lock modifier bit

// The portable display alone: no window, cursor changes recorded.
class BareDisplay : public v::Display {
public:
    // The 320 x 200 size reappears in the expected values of the geometry and root view tests.
    BareDisplay(v::EventQueue* queue) : v::Display(320, 200, queue) {}
    void Recreate() override {}
    // Adds an entry per call, so a cursor that is applied again shows up again.
    void UpdateCursor() override { mApplied.push_back(mCursor); }

    std::vector<int32_t> mApplied;
};

// Records every delivery in one log, so the order across events shows.
struct Listener {
    bool OnKey(void*, v::Display::KeyEventData& key)
    {
        mLog.push_back("key " + std::to_string(key.key) + " " + std::to_string(key.action) + " " +
                       std::to_string(key.modifiers));
        return false;
    }
    bool OnShortcut(void*, v::Shortcut& shortcut)
    {
        mLog.push_back("shortcut " + std::to_string(shortcut.mCode));
        return false;
    }
    bool OnText(void*, std::string& text)
    {
        mLog.push_back("text " + text);
        return false;
    }
    bool OnPointers(void*, std::vector<v::Pointer>& pointers)
    {
        // One line per pointer, with x cut to a whole number.
        for (const v::Pointer& p : pointers)
            mLog.push_back("pointer " + std::to_string(p.type) + " " + std::to_string(static_cast<int>(p.x)));
        return false;
    }
    bool OnScroll(void*, v::Display::ScrollEventData& scroll)
    {
        // The cast drops the fraction, so tests need whole scroll steps to tell them apart.
        mLog.push_back("scroll " + std::to_string(static_cast<int>(scroll.dy)));
        return false;
    }
    bool OnFocus(void* sender, bool& focused)
    {
        // Valid because this handler is attached only to a BareDisplay, which passes itself as the
        // sender.
        auto* display = static_cast<BareDisplay*>(sender);
        // Logs the cursor state during the firing, so a test can prove what had been reset before
        // the handler ran.
        mLog.push_back(std::string("focus ") + (focused ? "1" : "0") + " cursors " +
                       std::to_string(display->mCursorStack.size()) + " cursor " +
                       std::to_string(display->mCursor));
        return false;
    }
    bool OnResize(void*, v::Display::ResizeEventData& r)
    {
        mLog.push_back("resize " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) +
                       " " + std::to_string(r.height));
        return false;
    }

    std::vector<std::string> mLog;
};

using KeyHandler = v::EventHandler<Listener, v::Display::KeyEventData>;
using ShortcutHandler = v::EventHandler<Listener, v::Shortcut>;

// The code is key * 16 plus 1 for shift, 2 for control, 4 for alt and 8 for cmd. Control+S gives
// 83 * 16 + 2 = 1330, and a bare F5 gives 294 * 16 = 4704.
TEST(Shortcut, PacksModifiersBelowTheKeyCode)
{
    struct Row {
        bool control, cmd, alt, shift;
        int32_t key;
        uint32_t code;
    };
    const Row rows[] = {
        {true, false, false, false, 83, 1330}, // Control+S
        {false, false, false, false, 294, 4704}, // F5
        {false, true, false, true, 90, 8 + 1 + 90 * 16},
        {false, false, true, false, 88, 4 + 88 * 16},
    };
    for (const Row& r : rows)
        EXPECT_EQ(v::Shortcut(r.control, r.cmd, r.alt, r.shift, r.key).mCode, r.code) << r.key;
}

TEST(DisplayKeys, KeyDownFiresTheKeyEventThenItsShortcutAtTheNextDrain)
{
    struct Row {
        int32_t key;
        int32_t modifiers;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {83, 2, {"key 83 2 2", "shortcut 1330"}}, // Control+S
        {65, 1, {"key 65 2 1"}}, // Shift alone makes no shortcut
        {294, 0, {"key 294 2 0", "shortcut 4704"}}, // function keys need no modifier
        {81, 8, {"key 81 2 8", "shortcut 1304"}}, // Super+Q
        {88, 4 | 1, {"key 88 2 5", "shortcut 1413"}}, // Alt+Shift+X
        {348, 2, {}}, // Menu lies outside the key table
        {-1, 2, {}}, // a key GLFW cannot name
    };
    // Every row gets a fresh queue, display and log, so no key state or queued firing carries
    // over.
    for (const Row& r : rows) {
        v::EventQueue queue;
        BareDisplay display(&queue);
        Listener listener;
        display.mKeyEvent.AddHandler(KeyHandler(&listener, &Listener::OnKey));
        // 65 * 16 + 1 is Shift+A. It is registered so that the row for Shift alone fails if that
        // shortcut ever fires, rather than passing for lack of a handler.
        for (int32_t code : {1330, 4704, 1304, 1413, 65 * 16 + 1}) {
            // Takes the code apart again: the low four bits are the modifiers and the rest is the
            // key. The assertion below confirms that packing them gives the same code.
            const v::Shortcut shortcut((code & 2) != 0, (code & 8) != 0, (code & 4) != 0, (code & 1) != 0, code >> 4);
            ASSERT_EQ(shortcut.mCode, static_cast<uint32_t>(code));
            display.AddShortcutHandler(shortcut, ShortcutHandler(&listener, &Listener::OnShortcut));
        }
        display.OnKeyDown(r.key, r.modifiers);
        EXPECT_TRUE(listener.mLog.empty()) << "delivered before the drain, key " << r.key;
        queue.Dispatch();
        EXPECT_EQ(listener.mLog, r.expected) << "key " << r.key;
        // A pressed key reads 2. The keys without an expected delivery lie outside the table and
        // read 0.
        EXPECT_EQ(display.GetKeyState(r.key), r.expected.empty() ? 0 : 2) << "key " << r.key;
    }
}

TEST(DisplayKeys, RepeatFiresTheShortcutAgainAndReleaseCarriesNoModifiers)
{
    v::EventQueue queue;
    BareDisplay display(&queue);
    Listener listener;
    display.mKeyEvent.AddHandler(KeyHandler(&listener, &Listener::OnKey));
    display.AddShortcutHandler(v::Shortcut(true, false, false, false, 83), ShortcutHandler(&listener, &Listener::OnShortcut));
    display.OnKeyDown(83, 2);
    // A second press without a release between is a repeat. It is reported like the first, with
    // action 2, and fires the shortcut again.
    display.OnKeyDown(83, 2);
    display.OnKeyUp(83);
    queue.Dispatch();
    const std::vector<std::string> expected = {"key 83 2 2", "shortcut 1330", "key 83 2 2", "shortcut 1330",
                                               "key 83 0 0"};
    EXPECT_EQ(listener.mLog, expected);
    EXPECT_EQ(display.GetKeyState(83), 0);

    display.OnKeyDown(70, 0);
    EXPECT_EQ(display.GetKeyState(70), 2);
    // Forgets held keys without needing their release.
    display.ClearKeyStates();
    EXPECT_EQ(display.GetKeyState(70), 0);
    // Codes outside the table, below or above it, read as not pressed instead of being used as an
    // index.
    EXPECT_EQ(display.GetKeyState(-1), 0);
    EXPECT_EQ(display.GetKeyState(348), 0);
}

// All events of the display share one queue, which is what keeps keys, text, pointers and
// scrolling in the order they were fired. With a queue per event, typed text could overtake the
// Return key between its letters.
TEST(DisplayInputOrder, InterleavedFiringsArriveInFiringOrderAtTheDrain)
{
    v::EventQueue queue;
    BareDisplay display(&queue);
    Listener listener;
    display.mKeyEvent.AddHandler(KeyHandler(&listener, &Listener::OnKey));
    display.mTextEvent.AddHandler(v::EventHandler<Listener, std::string>(&listener, &Listener::OnText));
    display.mPointerEvent.AddHandler(v::EventHandler<Listener, std::vector<v::Pointer>>(&listener, &Listener::OnPointers));
    display.mScrollEvent.AddHandler(v::EventHandler<Listener, v::Display::ScrollEventData>(&listener, &Listener::OnScroll));
    display.AddShortcutHandler(v::Shortcut(true, false, false, false, 65), ShortcutHandler(&listener, &Listener::OnShortcut));
    v::Pointer down;
    down.type = v::Pointer::DOWN;
    down.x = 40.0f;

    // Fast typing within one poll: text, Return, more text, a click, Ctrl+A and a scroll.
    display.FireText("a");
    display.FireText("b");
    display.OnKeyDown(257, 0);
    display.OnKeyUp(257);
    display.FireText("c");
    display.FirePointers({down});
    display.OnKeyDown(65, 2);
    display.FireText("d");
    // The fourth value is dy, logged as "scroll 3".
    display.FireScroll({0.0f, 0.0f, 0.0f, 3.0f});
    EXPECT_TRUE(listener.mLog.empty());
    // The state changes during OnKeyDown(), while the key event itself still waits in the queue.
    EXPECT_EQ(display.GetKeyState(65), 2) << "key states follow at once";
    queue.Dispatch();
    // The shortcut, 65 * 16 + 2 = 1042, stands directly behind its key and before the text fired
    // after it.
    const std::vector<std::string> expected = {"text a", "text b", "key 257 2 0", "key 257 0 0", "text c",
                                               "pointer 1 40", "key 65 2 2", "shortcut 1042", "text d", "scroll 3"};
    EXPECT_EQ(listener.mLog, expected);
    EXPECT_TRUE(queue.IsEmpty());
}

// The display keeps one event per shortcut code, made for the first handler and erased with the
// last. Handlers are compared by value, so a newly built, equal handler is enough to remove one.
TEST(DisplayKeys, ShortcutEventLivesWhileItHasHandlers)
{
    v::EventQueue queue;
    BareDisplay display(&queue);
    Listener a;
    Listener b;
    const v::Shortcut save(true, false, false, false, 83);
    display.AddShortcutHandler(save, ShortcutHandler(&a, &Listener::OnShortcut));
    display.AddShortcutHandler(save, ShortcutHandler(&a, &Listener::OnShortcut)); // equal: kept once
    display.AddShortcutHandler(save, ShortcutHandler(&b, &Listener::OnShortcut));
    ASSERT_EQ(display.mShortcutEvents.count(1330), 1u);
    // The count check above comes first because operator[] would insert an empty entry for a
    // missing code.
    EXPECT_EQ(display.mShortcutEvents[1330]->GetHandlerCount(), 2u);

    // Adding a twice kept one handler, so one removal is enough; the event stays for b.
    display.RemoveShortcutHandler(save, ShortcutHandler(&a, &Listener::OnShortcut));
    EXPECT_EQ(display.mShortcutEvents.count(1330), 1u);
    // A firing queued before the last handler goes must not reach a destroyed event.
    display.OnKeyDown(83, 2);
    display.RemoveShortcutHandler(save, ShortcutHandler(&b, &Listener::OnShortcut));
    EXPECT_EQ(display.mShortcutEvents.count(1330), 0u);
    // The queued shortcut firing has lost its event by now, so the drain must pass over it and
    // neither listener may hear of it.
    queue.Dispatch();
    EXPECT_TRUE(a.mLog.empty());
    EXPECT_TRUE(b.mLog.empty());
}

// Cursor 1 is the arrow, applied whenever the stack runs empty.
TEST(DisplayCursors, StackAppliesEachNewTopAndEndsWithTheArrow)
{
    BareDisplay display(nullptr);
    display.PopCursor(); // empty: touches nothing
    EXPECT_TRUE(display.mApplied.empty());

    display.PushCursor(3);
    display.PushCursor(7);
    display.PopCursor();
    display.PopCursor();
    // Pushing 3 and 7 applies each; the first pop brings back 3, and the second empties the stack
    // and applies 1.
    EXPECT_EQ(display.mApplied, (std::vector<int32_t>{3, 7, 3, 1}));
    EXPECT_EQ(display.mCursor, 1);

    display.mApplied.clear();
    display.PushCursor(0);
    display.PushCursor(8);
    display.PopAllCursors();
    // PopAllCursors() unwinds one at a time, so the cursor below the top, 0, is applied once more
    // before the arrow.
    EXPECT_EQ(display.mApplied, (std::vector<int32_t>{0, 8, 0, 1}));
    EXPECT_TRUE(display.mCursorStack.empty());
}

// The calls go into a static list because the test never holds the root that the factory makes.
// The list outlives any root, so a test has to clear it first.
struct RecordingRoot : v::DisplayRoot {
    static inline std::vector<std::string> sCalls;
    void CloseAllPopups() override { sCalls.push_back("close popups"); }
    void ResetInput() override { sCalls.push_back("reset input"); }
};

TEST(DisplayFocus, LosingFocusRestoresTheArrowBeforeFocusHandlersRun)
{
    RecordingRoot::sCalls.clear();
    v::Display::SetRootFactory([](v::Display*) -> v::DisplayRoot* { return new RecordingRoot; });
    // Direct delivery, so the handler sees the display as it is at the firing.
    BareDisplay display(nullptr);
    Listener listener;
    display.mFocusEvent.AddHandler(v::EventHandler<Listener, bool>(&listener, &Listener::OnFocus));
    display.SetFocused(false); // unchanged: nothing
    display.SetFocused(true);
    display.PushCursor(3);
    display.PushCursor(6);
    // The display already has the focus, so this call must fire nothing and leave both pushed
    // cursors alone.
    display.SetFocused(true);
    display.SetFocused(false);
    // The second line shows an empty stack and the arrow although two cursors had been pushed: the
    // reset is finished when the handlers run.
    EXPECT_EQ(listener.mLog, (std::vector<std::string>{"focus 1 cursors 0 cursor 1", "focus 0 cursors 0 cursor 1"}));
    // Losing the focus unwinds the stack as pops would: 3 from below the top, then the arrow.
    EXPECT_EQ(display.mApplied, (std::vector<int32_t>{3, 6, 3, 1}));
    // The root view was made to close its popups and drop its captures.
    EXPECT_EQ(RecordingRoot::sCalls, (std::vector<std::string>{"close popups", "reset input"}));
    // The factory is shared by all displays, so it is cleared for the tests that follow.
    v::Display::SetRootFactory(nullptr);
}

// Every position or size report fires a resize with the full current geometry, so a move still
// carries the old size. The windowed copies follow these reports only while mFullscreen is false.
TEST(DisplayGeometry, FullScreenReportsLeaveTheWindowedGeometryAlone)
{
    v::EventQueue queue;
    BareDisplay display(&queue);
    Listener listener;
    display.mResizeEvent.AddHandler(v::EventHandler<Listener, v::Display::ResizeEventData>(&listener, &Listener::OnResize));
    display.OnPosition(40, 50);
    display.OnSize(800, 600);
    // Set by hand, so the two reports below count as full screen: they change mX and mWidth but
    // leave 40, 50, 800 and 600 in the windowed fields.
    display.mFullscreen = true;
    display.OnPosition(0, 0);
    display.OnSize(1920, 1080);
    queue.Dispatch();
    EXPECT_EQ(listener.mLog, (std::vector<std::string>{"resize 40 50 320 200", "resize 40 50 800 600",
                                                       "resize 0 0 800 600", "resize 0 0 1920 1080"}));
    EXPECT_EQ(display.mWidth, 1920);
    EXPECT_EQ(display.mX, 0);
    EXPECT_EQ(display.mWindowedX, 40);
    EXPECT_EQ(display.mWindowedY, 50);
    EXPECT_EQ(display.mWindowedWidth, 800);
    EXPECT_EQ(display.mWindowedHeight, 600);
}

TEST(DisplayGUI, RootViewTakesTheInputEventsAndLetsGoOfThemWithTheDisplay)
{
    BareDisplay display(nullptr);
    // The view belongs to this display and takes its size; asking again gives the same one.
    v::GUI* gui = v::GUI::Get(&display);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(v::GUI::Get(&display), gui);
    EXPECT_EQ(gui->GetWidth(), 320.0f);
    EXPECT_EQ(gui->GetHeight(), 200.0f);
    EXPECT_FLOAT_EQ(gui->GetGraphics()->mScale, 1.0f);
    EXPECT_EQ(display.mPointerEvent.GetHandlerCount(), 1u);
    EXPECT_EQ(display.mKeyEvent.GetHandlerCount(), 1u);
    EXPECT_EQ(display.mTextEvent.GetHandlerCount(), 1u);
    EXPECT_EQ(display.mTextEditEvent.GetHandlerCount(), 1u);
    EXPECT_EQ(display.mScrollEvent.GetHandlerCount(), 1u);
    EXPECT_EQ(display.mOrientationEvent.GetHandlerCount(), 1u);
    // The root view needs no focus handler, because the display calls CloseAllPopups() and
    // ResetInput() on it directly when the focus goes.
    EXPECT_EQ(display.mFocusEvent.GetHandlerCount(), 0u);
    // Deleting the view must take its handlers out of the display's events, or a later firing
    // would call into freed memory. mRoot is then cleared by hand, since it would still point at
    // the deleted view.
    delete gui;
    display.mRoot = nullptr;
    EXPECT_EQ(display.mPointerEvent.GetHandlerCount(), 0u);
    EXPECT_EQ(display.mOrientationEvent.GetHandlerCount(), 0u);
}

TEST(DisplayCurrent, DestroyedDisplayIsNoLongerCurrentOrRendering)
{
    // Made with new so that it can be destroyed while both static pointers still refer to it.
    auto* display = new BareDisplay(nullptr);
    BareDisplay other(nullptr);
    v::Display::SetCurrentDisplay(display);
    v::Display::SetRenderingDisplay(display);
    delete display;
    EXPECT_EQ(v::Display::GetCurrentDisplay(), nullptr);
    EXPECT_EQ(v::Display::GetRenderingDisplay(), nullptr);

    v::Display::SetCurrentDisplay(&other);
    { BareDisplay passing(nullptr); }
    // A display clears the pointer only if it is the current one itself, so the end of another
    // display changes nothing.
    EXPECT_EQ(v::Display::GetCurrentDisplay(), &other);
    v::Display::SetCurrentDisplay(nullptr);
}

TEST(PdrDisplayInput, ClickCountNeedsAQuickCloseRepeat)
{
    struct Row {
        double time;
        float x;
        float y;
        int32_t clicks;
    };
    // One history walked row by row; each click is compared with the row before.
    const Row mouse[] = {
        {10.0, 100, 100, 1}, // first click of the history
        {10.3, 102, 100, 2},
        {10.6, 102, 100, 2}, // the history moves on at every click
        {10.9, 105, 100, 1}, // 3 pixels away
        {11.4, 105, 100, 1}, // 0.5 s later
        {11.4005, 105, 100, 1}, // under 1 ms
        {11.7, 105, 102.9f, 2},
    };
    // CountClicks() updates the history on each call, even when the answer is 1, so the rows
    // depend on their order.
    v::PdrDisplay::ClickHistory history;
    for (const Row& r : mouse)
        EXPECT_EQ(v::PdrDisplay::CountClicks(history, r.time, r.x, r.y, 3.0f), r.clicks) << r.time;

    // Touch has a history of its own and a wider radius: moving from 10 to 20 is within 15 pixels,
    // while from 20 to 35 is exactly 15 and starts over.
    v::PdrDisplay::ClickHistory touch;
    EXPECT_EQ(v::PdrDisplay::CountClicks(touch, 5.0, 10, 10, 15.0f), 1);
    EXPECT_EQ(v::PdrDisplay::CountClicks(touch, 5.3, 20, 10, 15.0f), 2); // 10 pixels: a tap
    EXPECT_EQ(v::PdrDisplay::CountClicks(touch, 5.6, 35, 10, 15.0f), 1);
}

// Without Num Lock the digits and the decimal key turn into the navigation keys printed on them:
// keypad 8, code 328, becomes Up, 265. With the Num Lock bit set, every code in the table comes
// back unchanged, and a letter such as 65 is never touched.
TEST(PdrDisplayInput, KeypadActsAsNavigationWithNumLockOff)
{
    const int32_t rows[][3] = {
        // key, without Num Lock, with Num Lock
        {321, 269, 321}, {322, 264, 322}, {323, 267, 323}, {324, 263, 324}, {326, 262, 326},
        {327, 268, 327}, {328, 265, 328}, {329, 266, 329}, {330, 261, 330},
        {320, 320, 320}, {325, 325, 325}, // keypad 0 and 5 keep their codes
        {65, 65, 65},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(v::PdrDisplay::MapKeypadKey(r[0], 0), r[1]) << r[0];
        EXPECT_EQ(v::PdrDisplay::MapKeypadKey(r[0], NUM_LOCK), r[2]) << r[0];
    }
}

// Returns the index of the area that holds the point, or -1 when none does. The left and top edges
// belong to an area, the right and bottom edges do not, so neighbouring monitors never both claim
// a point.
TEST(PdrDisplayFullscreen, MonitorUnderTheWindowCentreIsChosen)
{
    // Each area is x, y, width and height. The second covers x from 1920 to 3839 and y from 0 to
    // 1079, which makes (3839, 1079) its last pixel.
    const std::vector<v::PdrDisplay::MonitorArea> pair = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    struct Row {
        int32_t x;
        int32_t y;
        int expected;
    };
    const Row rows[] = {
        {2000, 500, 1},
        {1920, 500, 1}, // the second monitor starts at 1920
        {1919, 500, 0},
        {0, 0, 0},
        {3839, 1079, 1},
        {3840, 500, -1}, // outside: the caller takes the primary monitor
        {500, 1080, -1},
        {-1, 500, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(v::PdrDisplay::FindMonitorAt(r.x, r.y, pair), r.expected) << r.x << "," << r.y;
    // With no monitors at all the answer is -1 as well.
    EXPECT_EQ(v::PdrDisplay::FindMonitorAt(0, 0, {}), -1);
}

} // namespace
