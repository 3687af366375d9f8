/*
 * Drives one GLFW window that belongs to a render context and turns what GLFW reports about it
 * into the display's own events. The constructor gets a context from the default render device,
 * reads the window handle out of the context's properties and installs the callbacks. Each
 * callback finds its display through the window's user pointer, brings state such as held buttons
 * and modifiers up to date, and passes pointers, keys, text or drops on. Click histories and touch
 * positions sit in one static record shared by the displays. Recreate repeats the constructor's
 * setup on a new window, so a setting added to one usually belongs in the other too.
 */
#include "v/app/native/v_Display_GLFW.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/core/files/v_Util.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <Poco/Exception.h>
#include <Poco/UTF8Encoding.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

namespace v {

namespace {

// Input history shared by every display; used on the main thread only.
struct InputState {
    // Presses and releases have separate histories; with one for both, a release would be measured
    // against its own press.
    PdrDisplay::ClickHistory press;
    PdrDisplay::ClickHistory release;
    PdrDisplay::ClickHistory touchEnd;
    // Last position of each touch in progress, by touch id: written at its begin, compared at each
    // update to tell a drag from a rest, erased at its end.
    std::unordered_map<int32_t, std::pair<float, float>> touches;
};

InputState& GetInputState()
{
    static InputState sState;
    return sState;
}

Poco::Logger& Logger() { return GetLogger("v.glfw.PdrDisplay"); }

// Both limits are exclusive: a second click exactly 3 units away counts as a single one.
constexpr float MOUSE_CLICK_DISTANCE = 3.0f;
constexpr float TOUCH_TAP_DISTANCE = 15.0f;

// GLFW 3.3 has no diagonal resize cursors: a double arrow drawn here, black with a white rim.
GLFWcursor* CreateDiagonalCursor(bool mirrored)
{
    // Odd, so there is a true centre pixel: 15 / 2 = 7 is the middle of 0 to 14 and serves as the
    // hot spot.
    constexpr int size = 15;
    // Tells whether a pixel belongs to the black arrow. Points outside the image count as empty,
    // because the rim search below probes from -1 to 15.
    auto filled = [](int x, int y) {
        if (x < 0 || y < 0 || x >= size || y >= size)
            return false;
        // A band three pixels wide along the diagonal, with a triangle in each of the two corners
        // it joins; row 0 of the top left head covers x 0 to 5.
        const bool shaft = std::abs(x - y) <= 1;
        const bool headTopLeft = x + y <= 5;
        const bool headBottomRight = (size - 1 - x) + (size - 1 - y) <= 5;
        return shaft || headTopLeft || headBottomRight;
    };
    // Zeroed, so pixels that are skipped below stay fully transparent.
    unsigned char pixels[size * size * 4] = {};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // True when the pixel or one of its eight neighbours is filled, which is the arrow
            // grown by one pixel on each side.
            bool rim = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    rim = rim || filled(x + dx, y + dy);
            if (!rim)
                continue;
            // Filled pixels are black and the rest of the grown shape white: (5, 0) is in the head
            // and black, (6, 0) only touches it and becomes white.
            const unsigned char value = filled(x, y) ? 0 : 255;
            // Mirroring reverses the column only on writing, so x = 0 lands in column 14 and the
            // shape test needs no second version.
            unsigned char* p = &pixels[(y * size + (mirrored ? size - 1 - x : x)) * 4];
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    }
    GLFWimage image{size, size, pixels};
    // GLFW copies the pixels during the call, so the local array may go out of scope.
    return glfwCreateCursor(&image, size / 2, size / 2);
}

// Codes without a case, 0 and 1 among them, give null, which glfwSetCursor takes as the default
// arrow.
GLFWcursor* CreateCursor(int32_t cursor)
{
    switch (cursor) {
    case 2:
        return glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    case 3:
        return glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    case 4:
    case 5:
    case 6:
        return glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    case 7:
        return glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    case 8:
        return glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    case 9:
        // Unmirrored, the arrow runs from top left to bottom right; mirrored, from top right to
        // bottom left.
        return CreateDiagonalCursor(false);
    case 10:
        return CreateDiagonalCursor(true);
    default:
        return nullptr;
    }
}

} // namespace

Display* Display::Create(int32_t width, int32_t height) { return new PdrDisplay(width, height); }

PdrDisplay::PdrDisplay(int32_t width, int32_t height, EventQueue* queue) : Display(width, height, queue)
{
    // Process-wide: a full-screen window must stay up when another window takes the focus.
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    // GLFW applies a window hint only to windows created after it, so the hint above has to stay
    // ahead of this call. It throws if no window can be had.
    CreateContextWindow();
    // Installed before the geometry is set, so the moves and resizes that GLFW reports for the
    // next calls already reach this display.
    InstallCallbacks();
    glfwSetWindowPos(mWindow, mWindowedX, mWindowedY);
    glfwSetWindowSize(mWindow, mWindowedWidth, mWindowedHeight);
    glfwSetWindowTitle(mWindow, mTitle.c_str());
    glfwSetWindowSizeLimits(mWindow, mMinWidth, mMinHeight, mMaxWidth, mMaxHeight);
    SetCurrentDisplay(this);
    const int32_t number = NextDisplayNumber();
    // Kept as a property so that Recreate can give the new window the same swap interval.
    mProperties["displayNumber"] = number;
    SetSwapIntervalFor(number);
}

PdrDisplay::~PdrDisplay()
{
    // The window goes with its context, so the pointer to it is only cleared here and never
    // destroyed separately.
    delete mRenderContext;
    mRenderContext = nullptr;
    mWindow = nullptr;
}

void PdrDisplay::CreateContextWindow()
{
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true);
    if (!device)
        throw Poco::NullPointerException("No render device for the display's window");
    // Held by the smart pointer until the window handle has been checked, so each throw below also
    // deletes the context.
    std::unique_ptr<RenderContext> context(device->CreateRenderContext(RenderContextSettings()));
    if (!context)
        throw Poco::NullPointerException("The render device made no context for the display");
    auto entry = context->mProperties.find("window");
    // Without a window every later GLFW call would act on nothing: refuse the display instead.
    if (entry == context->mProperties.end()) {
        Logger().error("The render context has no window.");
        throw Poco::NullPointerException("The render context has no window");
    }
    // The property map carries the handle as a 64-bit integer; it is narrowed to pointer width
    // before it becomes a pointer again.
    const auto handle = entry->second.convert<Poco::Int64>();
    mWindow = reinterpret_cast<GLFWwindow*>(static_cast<intptr_t>(handle));
    if (!mWindow) {
        Logger().error("The render context has no window.");
        throw Poco::NullPointerException("The render context has no window");
    }
    // Ownership passes to the display only now, when nothing further can throw.
    mRenderContext = context.release();
}

// GLFW applies the interval to the context current on the calling thread, so the display's context
// must be current here. Displays 1, 2 and 3 get the intervals 1, 0 and 0.
void PdrDisplay::SetSwapIntervalFor(int32_t displayNumber)
{
    // Only the first display waits for the vertical blank, so several windows do not divide the rate.
    glfwSwapInterval(displayNumber == 1 ? 1 : 0);
}

void PdrDisplay::InstallCallbacks()
{
    // The callbacks reach the display through this pointer; without it they would find null and
    // drop their events.
    glfwSetWindowUserPointer(mWindow, this);
    const WindowIcon& icon = GetWindowIcon();
    // An icon with no pixels or no area leaves the window's default icon in place.
    if (icon.width > 0 && icon.height > 0 && icon.pixels) {
        GLFWimage image{icon.width, icon.height, icon.pixels};
        glfwSetWindowIcon(mWindow, 1, &image);
    }
    glfwSetWindowCloseCallback(mWindow, CloseCallback);
    glfwSetWindowFocusCallback(mWindow, FocusCallback);
    glfwSetWindowSizeCallback(mWindow, SizeCallback);
    glfwSetWindowPosCallback(mWindow, PositionCallback);
    glfwSetWindowIconifyCallback(mWindow, IconifyCallback);
    glfwSetMouseButtonCallback(mWindow, MouseButtonCallback);
    glfwSetCursorPosCallback(mWindow, CursorPositionCallback);
    glfwSetScrollCallback(mWindow, ScrollCallback);
    glfwSetKeyCallback(mWindow, KeyCallback);
    glfwSetCharModsCallback(mWindow, CharModsCallback);
    glfwSetDropCallback(mWindow, DropCallback);
    // Makes GLFW report Num Lock in the key modifiers. MapKeypadKey depends on that bit: without
    // it keypad digits would act as navigation keys even with Num Lock on.
    glfwSetInputMode(mWindow, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    // This GLFW has neither a touch input mode nor a touch callback; TouchCallback stays reachable.
    glfwSetWindowRefreshCallback(mWindow, RefreshCallback);
}

// The display becomes the current one even when it has no window to show.
void PdrDisplay::Show()
{
    SetCurrentDisplay(this);
    if (!mWindow)
        return;
    glfwShowWindow(mWindow);
    glfwFocusWindow(mWindow);
}

void PdrDisplay::Hide()
{
    if (mWindow)
        glfwHideWindow(mWindow);
}

// Stores nothing itself: the new size comes back from GLFW through SizeCallback.
void PdrDisplay::SetSize(int32_t width, int32_t height)
{
    if (mWindow)
        glfwSetWindowSize(mWindow, width, height);
}

void PdrDisplay::SetMinimumSize(int32_t width, int32_t height)
{
    mMinWidth = width;
    mMinHeight = height;
    if (mWindow)
        glfwSetWindowSizeLimits(mWindow, mMinWidth, mMinHeight, mMaxWidth, mMaxHeight);
    // Grows a window that is now too small: with a width of 640 and a new minimum of 800 it asks
    // for 800, while a width of 1000 is asked for again unchanged.
    SetSize(std::max(mWidth, mMinWidth), std::max(mHeight, mMinHeight));
}

void PdrDisplay::SetMaximumSize(int32_t width, int32_t height)
{
    mMaxWidth = width;
    mMaxHeight = height;
    if (mWindow)
        glfwSetWindowSizeLimits(mWindow, mMinWidth, mMinHeight, mMaxWidth, mMaxHeight);
    // The counterpart for the upper limit: a width of 1920 under a new maximum of 1280 is pulled
    // down to 1280.
    SetSize(std::min(mMaxWidth, mWidth), std::min(mMaxHeight, mHeight));
}

void PdrDisplay::SetPosition(int32_t x, int32_t y)
{
    if (!mWindow)
        return;
    // Some window managers place a window on the first request and correct it only on the second.
    glfwSetWindowPos(mWindow, x, y);
    glfwSetWindowPos(mWindow, x, y);
}

void PdrDisplay::SetTitle(const std::string& title)
{
    // An unchanged title costs no call to GLFW. The stored copy is also what Recreate puts on the
    // new window.
    if (title == mTitle)
        return;
    mTitle = title;
    if (mWindow)
        glfwSetWindowTitle(mWindow, mTitle.c_str());
}

// Replaces context and window. The new window knows nothing of the old one, so title, limits,
// geometry, callbacks and swap interval are all applied again. If creation throws, mWindow stays
// null, which Show, Hide and the setters check for.
void PdrDisplay::Recreate()
{
    delete mRenderContext;
    mRenderContext = nullptr;
    mWindow = nullptr;
    CreateContextWindow();
    glfwSetWindowTitle(mWindow, mTitle.c_str());
    glfwSetWindowSizeLimits(mWindow, mMinWidth, mMinHeight, mMaxWidth, mMaxHeight);
    // Uses the windowed rectangle, so a display that was full screen comes back as a window; the
    // flag is cleared below to match.
    glfwSetWindowPos(mWindow, mWindowedX, mWindowedY);
    glfwSetWindowSize(mWindow, mWindowedWidth, mWindowedHeight);
    InstallCallbacks();
    SetCurrentDisplay(this);
    auto number = mProperties.find("displayNumber");
    // A display without a number gets 0 and so does not wait for the vertical blank.
    SetSwapIntervalFor(number == mProperties.end() ? 0 : number->second.convert<int32_t>());
    mFullscreen = false;
}

int PdrDisplay::FindMonitorAt(int32_t x, int32_t y, const std::vector<MonitorArea>& monitors)
{
    for (size_t i = 0; i < monitors.size(); ++i) {
        const MonitorArea& m = monitors[i];
        // Summed in 64 bits so that a position near the int32 limit cannot overflow. Both edges
        // are inclusive: a monitor at 0 with width 1920 holds 0 to 1919, and 1920 belongs to its
        // right-hand neighbour. A width of 0 holds no point.
        const int64_t right = static_cast<int64_t>(m.x) + m.width - 1;
        const int64_t bottom = static_cast<int64_t>(m.y) + m.height - 1;
        if (m.x <= x && x <= right && m.y <= y && y <= bottom)
            return static_cast<int>(i);
    }
    return -1;
}

void PdrDisplay::SetFullscreen(bool on)
{
    if (on == mFullscreen || !mWindow)
        return;
    if (!on) {
        // Set before the GLFW call, as it is when entering full screen, so a callback that runs
        // inside that call sees the new state.
        mFullscreen = false;
        // A null monitor means windowed mode, placed at the saved rectangle; GLFW ignores the
        // refresh rate in that case.
        glfwSetWindowMonitor(mWindow, nullptr, mWindowedX, mWindowedY, mWindowedWidth, mWindowedHeight, 0);
        return;
    }
    // The centre of the windowed rectangle picks the monitor: a window at x 1800 with width 400
    // has its centre at 2000 and goes to a monitor that starts at 1920.
    const int32_t cx = mWindowedX + mWindowedWidth / 2;
    const int32_t cy = mWindowedY + mWindowedHeight / 2;
    int count = 0;
    GLFWmonitor** handles = glfwGetMonitors(&count);
    std::vector<MonitorArea> areas;
    // Grows in step with areas, so an index found in one fits the other even when a monitor
    // without a video mode was skipped.
    std::vector<GLFWmonitor*> withModes;
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(handles[i]);
        if (!mode)
            continue;
        int mx = 0;
        int my = 0;
        glfwGetMonitorPos(handles[i], &mx, &my);
        areas.push_back({mx, my, mode->width, mode->height});
        withModes.push_back(handles[i]);
    }
    const int index = FindMonitorAt(cx, cy, areas);
    // A centre that lies on no monitor falls back to the primary one, which is null when no
    // monitor is attached; that case ends in the warning below with mFullscreen still false.
    GLFWmonitor* monitor = index >= 0 ? withModes[static_cast<size_t>(index)] : glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
        Logger().warning("No monitor to show the window full screen on.");
        return;
    }
    mFullscreen = true;
    // Passes the monitor's current mode, so going full screen does not ask for another resolution
    // or refresh rate.
    glfwSetWindowMonitor(mWindow, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void PdrDisplay::UpdateCursor()
{
    // Codes outside the table fall back to the arrow rather than index past it.
    const int32_t cursor = (mCursor >= 0 && mCursor < CURSOR_COUNT) ? mCursor : CURSOR_ARROW;
    // Shapes are made on first use and kept by code. Codes 0 and 1 stay null and show the default
    // arrow, as does a shape that could not be made, which is tried again next time.
    if (cursor >= 2 && !mCursors[cursor])
        mCursors[cursor] = CreateCursor(cursor);
    if (!mWindow)
        return;
    glfwSetCursor(mWindow, mCursors[cursor]);
    // Hiding is an input mode and not a shape, so the mode is set on each call; otherwise the
    // cursor would stay hidden after a change back.
    glfwSetInputMode(mWindow, GLFW_CURSOR, cursor == CURSOR_HIDDEN ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
}

int32_t PdrDisplay::CountClicks(ClickHistory& history, double now, float x, float y, float distanceLimit)
{
    // The first click is compared with itself: dt is 0, fails the lower time bound, and the result
    // is 1.
    if (!history.valid)
        history = {true, now, x, y};
    const double dt = now - history.time;
    const float dx = x - history.x;
    const float dy = y - history.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Recorded whatever the result, so the count never goes past 2: clicks at 10.0, 10.2 and 10.4
    // seconds in one place give 1, 2, 2.
    history = {true, now, x, y};
    // With a limit of 3, an offset of (2, 2) is about 2.83 away and can be a double click; (3, 0)
    // cannot.
    return (dt > 0.001 && dt < 0.5 && distance < distanceLimit) ? 2 : 1;
}

int32_t PdrDisplay::MapKeypadKey(int32_t key, int glfwModifiers)
{
    if (glfwModifiers & GLFW_MOD_NUM_LOCK)
        return key;
    switch (key) {
    case GLFW_KEY_KP_1:
        return GLFW_KEY_END;
    case GLFW_KEY_KP_2:
        return GLFW_KEY_DOWN;
    case GLFW_KEY_KP_3:
        return GLFW_KEY_PAGE_DOWN;
    case GLFW_KEY_KP_4:
        return GLFW_KEY_LEFT;
    case GLFW_KEY_KP_6:
        return GLFW_KEY_RIGHT;
    case GLFW_KEY_KP_7:
        return GLFW_KEY_HOME;
    case GLFW_KEY_KP_8:
        return GLFW_KEY_UP;
    case GLFW_KEY_KP_9:
        return GLFW_KEY_PAGE_UP;
    case GLFW_KEY_KP_DECIMAL:
        return GLFW_KEY_DELETE;
    // Keys without a case, such as keypad 0, 5 and the operators, keep their own code.
    default:
        return key;
    }
}

// Reads both the left and right key of each pair from GLFW's key state and returns the display's
// own bits, not GLFW's. The result is also stored, because CursorPositionCallback reuses it
// instead of asking again.
int32_t PdrDisplay::ComputeModifiers()
{
    auto down = [this](int key) { return glfwGetKey(mWindow, key) == GLFW_PRESS; };
    int32_t bits = 0;
    if (down(GLFW_KEY_LEFT_SUPER) || down(GLFW_KEY_RIGHT_SUPER))
        bits |= MODIFIER_SUPER;
    if (down(GLFW_KEY_LEFT_CONTROL) || down(GLFW_KEY_RIGHT_CONTROL))
        bits |= MODIFIER_CONTROL;
    if (down(GLFW_KEY_LEFT_SHIFT) || down(GLFW_KEY_RIGHT_SHIFT))
        bits |= MODIFIER_SHIFT;
    if (down(GLFW_KEY_LEFT_ALT) || down(GLFW_KEY_RIGHT_ALT))
        bits |= MODIFIER_ALT;
    mModifiers = bits;
    return bits;
}

PdrDisplay* PdrDisplay::FromWindow(GLFWwindow* window)
{
    // The cast back from void* is valid because InstallCallbacks stored a PdrDisplay pointer and
    // not one to the base class.
    return window ? static_cast<PdrDisplay*>(glfwGetWindowUserPointer(window)) : nullptr;
}

void PdrDisplay::CloseCallback(GLFWwindow* window)
{
    PdrDisplay* display = FromWindow(window);
    // Closing is the handlers' decision; the display neither hides nor closes the window.
    if (display && display->mClosable)
        display->mCloseEvent.Notify(display, VoidEventArg());
}

void PdrDisplay::FocusCallback(GLFWwindow* window, int focused)
{
    if (PdrDisplay* display = FromWindow(window))
        display->SetFocused(focused == GLFW_TRUE);
}

void PdrDisplay::SizeCallback(GLFWwindow* window, int width, int height)
{
    PdrDisplay* display = FromWindow(window);
    // A minimised window keeps its last size.
    if (display && !display->mMinimized)
        display->OnSize(width, height);
}

void PdrDisplay::PositionCallback(GLFWwindow* window, int x, int y)
{
    if (PdrDisplay* display = FromWindow(window))
        display->OnPosition(x, y);
}

void PdrDisplay::IconifyCallback(GLFWwindow* window, int iconified)
{
    if (PdrDisplay* display = FromWindow(window))
        display->SetMinimized(iconified == GLFW_TRUE);
}

void PdrDisplay::RefreshCallback(GLFWwindow*) {}

void PdrDisplay::MouseButtonCallback(GLFWwindow* window, int button, int action, int)
{
    PdrDisplay* display = FromWindow(window);
    // Further mouse buttons are ignored; the table below has just three entries.
    if (!display || button < 0 || button > 2)
        return;
    double cursorX = 0.0;
    double cursorY = 0.0;
    // The button callback carries no position, so it is asked for here.
    glfwGetCursorPos(window, &cursorX, &cursorY);
    const float x = static_cast<float>(cursorX);
    const float y = static_cast<float>(cursorY);
    const int32_t modifiers = display->ComputeModifiers();
    // GLFW counts left, right, middle; pointers count left, middle, right.
    static constexpr int32_t BUTTONS[3] = {0, 2, 1};
    // The right button is 1 in GLFW, becomes 2 here and so sets mask 4, which matches the bits of
    // mPressedButtons.
    const int32_t pointerButton = BUTTONS[button];
    const uint64_t mask = uint64_t(1) << pointerButton;
    InputState& state = GetInputState();
    const double now = glfwGetTime();
    Pointer pointer;
    pointer.x = x;
    pointer.y = y;
    pointer.time = GetElapsedMilliseconds();
    pointer.button = pointerButton;
    pointer.modifiers = modifiers;
    if (action == GLFW_PRESS) {
        // While this bit is set, cursor movement is reported as drags of this button.
        display->mPressedButtons |= mask;
        SetCurrentDisplay(display);
        pointer.type = Pointer::DOWN;
        pointer.clickCount = CountClicks(state.press, now, x, y, MOUSE_CLICK_DISTANCE);
    } else if (action == GLFW_RELEASE) {
        display->mPressedButtons &= ~mask;
        pointer.type = Pointer::UP;
        // Measured against the previous release, so the up event of a quick second click carries a
        // count of 2 just like its down event.
        pointer.clickCount = CountClicks(state.release, now, x, y, MOUSE_CLICK_DISTANCE);
    } else {
        return;
    }
    display->FirePointers(std::vector<Pointer>{pointer});
}

void PdrDisplay::CursorPositionCallback(GLFWwindow* window, double x, double y)
{
    PdrDisplay* display = FromWindow(window);
    if (!display)
        return;
    display->mMouseX = static_cast<float>(x);
    display->mMouseY = static_cast<float>(y);
    // Movement with no button held only updates the stored position and sends no pointer.
    if (display->mPressedButtons == 0)
        return;
    std::vector<Pointer> pointers;
    const double now = GetElapsedMilliseconds();
    // One drag per held button, sent together in a single call: mask 5 gives a pointer for button
    // 0 and one for button 2.
    for (int32_t button = 0; button < 3; ++button) {
        if (!(display->mPressedButtons & (uint64_t(1) << button)))
            continue;
        Pointer pointer;
        pointer.x = display->mMouseX;
        pointer.y = display->mMouseY;
        pointer.time = now;
        pointer.button = button;
        pointer.type = Pointer::DRAG;
        pointer.modifiers = display->mModifiers;
        pointers.push_back(pointer);
    }
    display->FirePointers(std::move(pointers));
}

void PdrDisplay::ScrollCallback(GLFWwindow* window, double dx, double dy)
{
    PdrDisplay* display = FromWindow(window);
    if (!display)
        return;
    double cursorX = 0.0;
    double cursorY = 0.0;
    glfwGetCursorPos(window, &cursorX, &cursorY);
    // The scroll callback gives offsets only, so the cursor position is read separately. Offsets
    // are scaled by a tenth: a dy of 1 becomes 0.1.
    const ScrollEventData scroll{static_cast<float>(cursorX), static_cast<float>(cursorY),
                                 static_cast<float>(dx) * 0.1f, static_cast<float>(dy) * 0.1f};
    display->FireScroll(scroll);
}

void PdrDisplay::KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    PdrDisplay* display = FromWindow(window);
    if (!display)
        return;
    // Done before the early return, so the stored modifiers are refreshed even by a key that is
    // then dropped.
    const int32_t modifiers = display->ComputeModifiers();
    if (key == 0 || scancode == 0)
        return;
    // GLFW's own modifier bits serve only for Num Lock here; the event carries the display's bits.
    key = MapKeypadKey(key, mods);
    // Repeats of a held key arrive as further OnKeyDown calls.
    if (action == GLFW_PRESS || action == GLFW_REPEAT)
        display->OnKeyDown(key, modifiers);
    else if (action == GLFW_RELEASE)
        display->OnKeyUp(key);
}

void PdrDisplay::CharModsCallback(GLFWwindow* window, unsigned int codepoint, int mods)
{
    PdrDisplay* display = FromWindow(window);
    if (!display)
        return;
    // The return value is not needed; the call refreshes the stored modifiers.
    display->ComputeModifiers();
    // Control combinations are shortcuts, never text.
    if (mods & GLFW_MOD_CONTROL)
        return;
    Poco::UTF8Encoding encoding;
    unsigned char bytes[4];
    // The range check comes before the cast, so a large unsigned value cannot turn negative; such
    // a code gives length 0 and no text. U+20AC gives 3 bytes.
    const int length = codepoint > 0x10FFFF ? 0 : encoding.convert(static_cast<int>(codepoint), bytes, 4);
    // The bytes have no terminating zero, so the length is passed along.
    if (length > 0)
        display->FireText(std::string(reinterpret_cast<const char*>(bytes), length));
}

void PdrDisplay::DropCallback(GLFWwindow* window, int count, const char** paths)
{
    PdrDisplay* display = FromWindow(window);
    if (!display)
        return;
    // GLFW's path strings are valid only during the callback, so they are copied before they go to
    // the handlers.
    std::vector<std::string> dropped;
    for (int i = 0; i < count; ++i)
        dropped.emplace_back(paths[i]);
    display->mDropEvent.Notify(display, std::move(dropped));
}

void PdrDisplay::TouchCallback(GLFWwindow* window, int touch, int action, double x, double y)
{
    PdrDisplay* display = FromWindow(window);
    if (!display)
        return;
    // Defined here because this GLFW has no names for touch actions. A value of 2 matches none of
    // them and sends nothing.
    constexpr int TOUCH_END = 0;
    constexpr int TOUCH_BEGIN = 1;
    constexpr int TOUCH_UPDATE = 3;
    Pointer pointer;
    pointer.id = touch;
    pointer.x = static_cast<float>(x);
    pointer.y = static_cast<float>(y);
    pointer.modifiers = display->ComputeModifiers();
    pointer.time = GetElapsedMilliseconds();
    InputState& state = GetInputState();
    if (action == TOUCH_BEGIN) {
        state.touches[touch] = {pointer.x, pointer.y};
        pointer.type = Pointer::DOWN;
    } else if (action == TOUCH_UPDATE) {
        // An update for an unknown id creates an entry at (0, 0), so without a begin it is
        // reported as a drag unless the touch is exactly there.
        auto& position = state.touches[touch];
        if (position.first != pointer.x || position.second != pointer.y) {
            position = {pointer.x, pointer.y};
            pointer.type = Pointer::DRAG;
        } else {
            pointer.type = Pointer::MOVE;
        }
    } else if (action == TOUCH_END) {
        state.touches.erase(touch);
        pointer.type = Pointer::UP;
        // Taps get a wider limit than mouse clicks: two taps 10 units apart still count as a
        // double tap.
        pointer.clickCount = CountClicks(state.touchEnd, glfwGetTime(), pointer.x, pointer.y, TOUCH_TAP_DISTANCE);
    } else {
        // No other touch action exists; a pointer for one would carry made-up meaning.
        return;
    }
    display->FirePointers(std::vector<Pointer>{pointer});
}

} // namespace v
