#include "v/app/displays/v_Display.h"

#include "v/app/application/v_App.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/core/files/v_Util.h"

#include <atomic>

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
    mKeyEvent.SetEventQueue(mEventQueue);
    mScrollEvent.SetEventQueue(mEventQueue);
    mMagnifyEvent.SetEventQueue(mEventQueue);
    mTextEvent.SetEventQueue(mEventQueue);
    mTextEditEvent.SetEventQueue(mEventQueue);
    mPointerEvent.SetEventQueue(mEventQueue);
    mOrientationEvent.SetEventQueue(mEventQueue);
    mCloseEvent.SetEventQueue(mEventQueue);
    mDropEvent.SetEventQueue(mEventQueue);
}

Display::~Display()
{
    delete mRoot;
    mRoot = nullptr;
    // Widgets and back ends read these pointers later; they must not find a dead display.
    if (sCurrentDisplay == this)
        sCurrentDisplay = nullptr;
    if (sRenderingDisplay == this)
        SetRenderingDisplay(nullptr);
}

void Display::SetRootFactory(DisplayRootFactory factory)
{
    sRootFactory = factory;
}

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
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(KEY_STATE_COUNT))
        return 0;
    return mKeyStates[key];
}

void Display::ClearKeyStates()
{
    for (int32_t& state : mKeyStates)
        state = 0;
}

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

void Display::OnKeyDown(int32_t key, int32_t modifiers)
{
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(KEY_STATE_COUNT))
        return;
    mKeyStates[key] = KEY_ACTION_DOWN;
    mKeyEvent.Notify(this, KeyEventData{key, KEY_ACTION_DOWN, modifiers, GetElapsedMilliseconds()});

    constexpr int32_t F1 = 290;
    constexpr int32_t F25 = 314;
    const bool command = (modifiers & (MODIFIER_CONTROL | MODIFIER_ALT | MODIFIER_SUPER)) != 0;
    if (!command && (key < F1 || key > F25))
        return;
    Shortcut shortcut((modifiers & MODIFIER_CONTROL) != 0, (modifiers & MODIFIER_SUPER) != 0,
                      (modifiers & MODIFIER_ALT) != 0, (modifiers & MODIFIER_SHIFT) != 0, key);
    auto it = mShortcutEvents.find(shortcut.mCode);
    if (it != mShortcutEvents.end())
        it->second->Notify(this, shortcut);
}

void Display::OnKeyUp(int32_t key)
{
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(KEY_STATE_COUNT))
        return;
    mKeyStates[key] = KEY_ACTION_UP;
    mKeyEvent.Notify(this, KeyEventData{key, KEY_ACTION_UP, 0, GetElapsedMilliseconds()});
}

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

void Display::SetOrientation(DisplayOrientation::Type orientation)
{
    mOrientationEvent.Notify(this, orientation);
}

void Display::AddShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler)
{
    auto it = mShortcutEvents.find(shortcut.mCode);
    if (it == mShortcutEvents.end()) {
        auto event = std::make_unique<Event<Shortcut>>();
        event->SetEventQueue(mEventQueue);
        it = mShortcutEvents.emplace(shortcut.mCode, std::move(event)).first;
    }
    it->second->AddHandler(handler);
}

void Display::RemoveShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler)
{
    auto it = mShortcutEvents.find(shortcut.mCode);
    if (it == mShortcutEvents.end())
        return;
    it->second->RemoveHandler(handler);
    if (it->second->GetHandlerCount() == 0)
        mShortcutEvents.erase(it);
}

void Display::SetCurrentDisplay(Display* display) { sCurrentDisplay = display; }

Display* Display::GetCurrentDisplay() { return sCurrentDisplay; }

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
