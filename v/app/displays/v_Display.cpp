/*
 * Keeps a window's state apart from the window system and turns its callbacks into events.
 * Callbacks such as OnSize and OnKeyDown change the state at once and notify through the event
 * queue, so handlers run later, when it is drained. Input of different kinds travels as a variant
 * through the single mInputEvent, which keeps keys, text and pointers in the order they came;
 * OnInput then hands them to the typed events. The current and rendering displays, the root
 * factory and the icon are shared by the displays of the process.
 */
#include "v/app/displays/v_Display.h"

#include "v/app/application/v_App.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/core/files/v_Util.h"

#include <atomic>
#include <utility>

namespace v {

namespace {

Display* sCurrentDisplay = nullptr;
Display* sRenderingDisplay = nullptr;
DisplayRootFactory sRootFactory = nullptr;
std::atomic<int32_t> sDisplayCounter{0};

EventQueue* ApplicationEventQueue()
{
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

} // namespace

Display::Display(int32_t width, int32_t height, EventQueue* queue)
    : mWidth(width), mHeight(height), mWindowedWidth(width), mWindowedHeight(height),
      mEventQueue(queue ? queue : ApplicationEventQueue())
{
    // Window callbacks run inside the event poll; their handlers run at the next drain of the queue.
    mFocusEvent.SetEventQueue(mEventQueue);
    mResizeEvent.SetEventQueue(mEventQueue);
    // The typed events that OnInput feeds, such as mKeyEvent, get no queue here: mInputEvent has
    // already put the firing off, and a second delay could mix up the order.
    mInputEvent.SetEventQueue(mEventQueue);
    mInputEvent.AddHandler(EventHandler<Display, InputFiring>(this, &Display::OnInput));
    mOrientationEvent.SetEventQueue(mEventQueue);
    mCloseEvent.SetEventQueue(mEventQueue);
    mDropEvent.SetEventQueue(mEventQueue);
}

Display::~Display()
{
    // The root goes first, while the display it was made for still has its members.
    delete mRoot;
    mRoot = nullptr;
    // Widgets and back ends read these pointers later; they must not find a dead display.
    if (sCurrentDisplay == this)
        sCurrentDisplay = nullptr;
    // Goes through the setter so that RenderSurface's pointer to this display is cleared as well.
    if (sRenderingDisplay == this)
        SetRenderingDisplay(nullptr);
}

void Display::SetRootFactory(DisplayRootFactory factory)
{
    sRootFactory = factory;
}

// Made at the first call that finds a factory. If the factory throws, the result is null and the
// next call tries again, so callers must check.
DisplayRoot* Display::GetRoot()
{
    if (!mRoot && sRootFactory) {
        try {
            mRoot = sRootFactory(this);
        } catch (...) {
            mRoot = nullptr;
        }
    }
    return mRoot;
}

// The top of the stack is the cursor shown: after pushing A and then B, a pop brings back A and
// another the arrow. A pop on an empty stack does nothing.
void Display::PushCursor(int32_t cursor)
{
    mCursorStack.push_back(cursor);
    mCursor = cursor;
    UpdateCursor();
}

void Display::PopCursor()
{
    if (mCursorStack.empty())
        return;
    mCursorStack.pop_back();
    mCursor = mCursorStack.empty() ? CURSOR_ARROW : mCursorStack.back();
    UpdateCursor();
}

void Display::PopAllCursors()
{
    while (!mCursorStack.empty())
        PopCursor();
}

int32_t Display::GetKeyState(int32_t key) const
{
    // The cast turns a negative key into a huge number (-1 becomes 4294967295), so one comparison
    // rejects both ends of the range.
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(KEY_STATE_COUNT))
        return 0;
    return mKeyStates[key];
}

void Display::ClearKeyStates()
{
    for (int32_t& state : mKeyStates)
        state = 0;
}

// mFullscreen must be set before the window system reports the full-screen size, or that size is
// taken for the windowed one.
void Display::OnSize(int32_t width, int32_t height)
{
    mWidth = width;
    mHeight = height;
    // Full-screen geometry must not overwrite the place the window returns to.
    if (!mFullscreen) {
        mWindowedWidth = width;
        mWindowedHeight = height;
    }
    mResizeEvent.Notify(this, ResizeEventData{mX, mY, width, height});
}

void Display::OnPosition(int32_t x, int32_t y)
{
    mX = x;
    mY = y;
    if (!mFullscreen) {
        mWindowedX = x;
        mWindowedY = y;
    }
    mResizeEvent.Notify(this, ResizeEventData{x, y, mWidth, mHeight});
}

// The state changes now but the event waits for the drain, so a handler of a quick press may
// already find the key up in GetKeyState. A shortcut is fired after its key event.
void Display::OnKeyDown(int32_t key, int32_t modifiers)
{
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(KEY_STATE_COUNT))
        return;
    mKeyStates[key] = KEY_ACTION_DOWN;
    FireKey(KeyEventData{key, KEY_ACTION_DOWN, modifiers, GetElapsedMilliseconds()});

    constexpr int32_t F1 = 290;
    constexpr int32_t F25 = 314;
    // Shift alone does not make a shortcut, since Shift+A is ordinary typing. Ctrl+S does, and so
    // does a bare function key such as F5, whose code is 294.
    const bool command = (modifiers & (MODIFIER_CONTROL | MODIFIER_ALT | MODIFIER_SUPER)) != 0;
    if (!command && (key < F1 || key > F25))
        return;
    Shortcut shortcut((modifiers & MODIFIER_CONTROL) != 0, (modifiers & MODIFIER_SUPER) != 0,
                      (modifiers & MODIFIER_ALT) != 0, (modifiers & MODIFIER_SHIFT) != 0, key);
    if (mShortcutEvents.count(shortcut.mCode) != 0)
        mInputEvent.Notify(this, InputFiring(std::in_place_type<Shortcut>, shortcut));
}

void Display::OnKeyUp(int32_t key)
{
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(KEY_STATE_COUNT))
        return;
    mKeyStates[key] = KEY_ACTION_UP;
    FireKey(KeyEventData{key, KEY_ACTION_UP, 0, GetElapsedMilliseconds()});
}

void Display::FireKey(const KeyEventData& key)
{
    mInputEvent.Notify(this, InputFiring(std::in_place_type<KeyEventData>, key));
}

void Display::FireText(std::string text)
{
    mInputEvent.Notify(this, InputFiring(std::in_place_type<std::string>, std::move(text)));
}

void Display::FireTextEdit(TextEditEventData edit)
{
    mInputEvent.Notify(this, InputFiring(std::in_place_type<TextEditEventData>, std::move(edit)));
}

void Display::FirePointers(std::vector<Pointer> pointers)
{
    mInputEvent.Notify(this, InputFiring(std::in_place_type<std::vector<Pointer>>, std::move(pointers)));
}

void Display::FireScroll(const ScrollEventData& scroll)
{
    mInputEvent.Notify(this, InputFiring(std::in_place_type<ScrollEventData>, scroll));
}

void Display::FireMagnify(const MagnifyEventData& magnify)
{
    mInputEvent.Notify(this, InputFiring(std::in_place_type<MagnifyEventData>, magnify));
}

bool Display::OnInput(void* sender, InputFiring& firing)
{
    if (auto* key = std::get_if<KeyEventData>(&firing)) {
        mKeyEvent.Notify(sender, *key);
    } else if (auto* text = std::get_if<std::string>(&firing)) {
        mTextEvent.Notify(sender, std::move(*text));
    } else if (auto* edit = std::get_if<TextEditEventData>(&firing)) {
        mTextEditEvent.Notify(sender, std::move(*edit));
    } else if (auto* pointers = std::get_if<std::vector<Pointer>>(&firing)) {
        mPointerEvent.Notify(sender, std::move(*pointers));
    } else if (auto* scroll = std::get_if<ScrollEventData>(&firing)) {
        mScrollEvent.Notify(sender, *scroll);
    } else if (auto* magnify = std::get_if<MagnifyEventData>(&firing)) {
        mMagnifyEvent.Notify(sender, *magnify);
    } else if (auto* shortcut = std::get_if<Shortcut>(&firing)) {
        // Looked up now: a shortcut whose last handler went before the drain has no event left.
        auto it = mShortcutEvents.find(shortcut->mCode);
        if (it != mShortcutEvents.end())
            it->second->Notify(sender, *shortcut);
    }
    return false;
}

// Repeated reports of the same focus are dropped here, so handlers hear of changes alone.
void Display::SetFocused(bool focused)
{
    if (focused == mFocused)
        return;
    mFocused = focused;
    if (!focused) {
        // Nothing may stay open, captured or focused in a window the user has left.
        if (DisplayRoot* root = GetRoot()) {
            root->CloseAllPopups();
            root->ResetInput();
        }
        PopAllCursors();
    }
    mFocusEvent.Notify(this, focused);
}

// The value is neither stored nor compared, so reporting the same orientation twice fires twice.
void Display::SetOrientation(DisplayOrientation::Type orientation)
{
    mOrientationEvent.Notify(this, orientation);
}

void Display::AddShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler)
{
    auto it = mShortcutEvents.find(shortcut.mCode);
    if (it == mShortcutEvents.end())
        it = mShortcutEvents.emplace(shortcut.mCode, std::make_unique<Event<Shortcut>>()).first;
    it->second->AddHandler(handler);
}

void Display::RemoveShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler)
{
    auto it = mShortcutEvents.find(shortcut.mCode);
    if (it == mShortcutEvents.end())
        return;
    it->second->RemoveHandler(handler);
    // With its event gone, OnKeyDown no longer queues a firing for this shortcut.
    if (it->second->GetHandlerCount() == 0)
        mShortcutEvents.erase(it);
}

void Display::SetCurrentDisplay(Display* display) { sCurrentDisplay = display; }

Display* Display::GetCurrentDisplay() { return sCurrentDisplay; }

// Sets both pointers together; writing sRenderingDisplay alone would leave RenderSurface on the
// earlier display.
void Display::SetRenderingDisplay(Display* display)
{
    sRenderingDisplay = display;
    RenderSurface::SetRendering(display);
}

Display* Display::GetRenderingDisplay() { return sRenderingDisplay; }

Display::WindowIcon& Display::GetWindowIcon()
{
    static WindowIcon sIcon;
    return sIcon;
}

int32_t Display::NextDisplayNumber() { return ++sDisplayCounter; }

} // namespace v
