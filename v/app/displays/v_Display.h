#pragma once

#include "v/core/events/v_Event.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/app/displays/v_Shortcut.h"

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace v {

class RenderContext;

// One pointer sample of the mouse or a touch.
struct Pointer {
    static constexpr int32_t MOVE = 0;
    static constexpr int32_t DOWN = 1;
    static constexpr int32_t DRAG = 2;
    static constexpr int32_t UP = 3;
    static constexpr int32_t CANCEL = 4;

    int32_t id = 0; // 0 for the mouse, the touch number for a touch
    float x = 0.0f; // window coordinates from the top-left corner of the content area
    float y = 0.0f;
    double time = 0.0; // GetElapsedMilliseconds at the sample
    int32_t button = 0; // 0 left, 1 middle, 2 right
    int32_t type = MOVE;
    int32_t clickCount = 1;
    int32_t modifiers = 0;
};

struct DisplayOrientation {
    enum Type : int32_t { UNKNOWN = 0, PORTRAIT, PORTRAIT_UPSIDE_DOWN, LANDSCAPE_LEFT, LANDSCAPE_RIGHT };
};

class Display;

// What a display shows and routes input to, made on first use by the factory that the GUI installs, so
// that displays need not know the GUI.
class DisplayRoot {
public:
    virtual ~DisplayRoot() = default;
    // Removes every open popup, topmost first.
    virtual void CloseAllPopups() = 0;
    // Cancels captured pointers and removes the keyboard focus.
    virtual void ResetInput() = 0;
};
// Null when the root cannot be made.
using DisplayRootFactory = DisplayRoot* (*)(Display* display);

// A top-level window with its render context, input events and root GUI view.
class Display : public RenderSurface {
public:
    static constexpr int32_t MODIFIER_SHIFT = 1;
    static constexpr int32_t MODIFIER_CONTROL = 2;
    static constexpr int32_t MODIFIER_ALT = 4;
    static constexpr int32_t MODIFIER_SUPER = 8;

    static constexpr int32_t KEY_ACTION_UP = 0;
    static constexpr int32_t KEY_ACTION_DOWN = 2;
    static constexpr int32_t KEY_STATE_COUNT = 348;

    static constexpr int32_t CURSOR_HIDDEN = 0;
    static constexpr int32_t CURSOR_ARROW = 1;
    static constexpr int32_t CURSOR_COUNT = 11;

    struct ResizeEventData {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    };

    struct KeyEventData {
        int32_t key;
        int32_t action; // KEY_ACTION_DOWN for a press or an auto-repeat, KEY_ACTION_UP for a release
        int32_t modifiers; // always 0 in a release
        double time;
    };

    struct ScrollEventData {
        float x;
        float y;
        float dx;
        float dy;
    };

    struct MagnifyEventData {
        float x;
        float y;
        float magnification;
    };

    struct TextEditEventData {
        std::string text;
        int32_t start;
        int32_t length;
    };

    // The window icon every display sets when it creates its window: RGBA rows, top row first.
    struct WindowIcon {
        int32_t width = 0;
        int32_t height = 0;
        unsigned char* pixels = nullptr;
    };

    // Events are deferred through the queue; null takes the application's queue (none without an App).
    Display(int32_t width, int32_t height, EventQueue* queue = nullptr);
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    virtual ~Display();

    virtual void Show() {}
    virtual void Hide() {}
    virtual float GetContentScale() const { return 1.0f; }
    int32_t GetSurfaceHeight() const override { return mHeight; }
    float GetSurfaceScale() const override { return GetContentScale(); }
    virtual void SetSize(int32_t /*width*/, int32_t /*height*/) {}
    virtual void SetMinimumSize(int32_t /*width*/, int32_t /*height*/) {}
    virtual void SetMaximumSize(int32_t /*width*/, int32_t /*height*/) {}
    virtual void SetPosition(int32_t /*x*/, int32_t /*y*/) {}
    virtual void SetTitle(const std::string& /*title*/) {}
    // Replaces the render context and with it the window; events, handlers and GUI survive.
    virtual void Recreate() = 0;
    virtual void SetFullscreen(bool /*on*/) {}
    virtual void SetClosable(bool closable) { mClosable = closable; }
    virtual void UpdateCursor() {}
    // Called after pending composed text was committed, so an input method can start afresh.
    virtual void ResetTextInput() {}

    // A new window of the given size, hidden until shown; the caller owns it.
    static Display* Create(int32_t width, int32_t height);

    // Displays made afterwards, and those without a root yet, make theirs with this factory.
    static void SetRootFactory(DisplayRootFactory factory);
    // The root, created on first use; null without a factory or when its construction failed.
    DisplayRoot* GetRoot();

    void PushCursor(int32_t cursor);
    void PopCursor();
    void PopAllCursors();

    int32_t GetKeyState(int32_t key) const;
    void ClearKeyStates();
    void SetMinimized(bool minimized) { mMinimized = minimized; }

    void OnSize(int32_t width, int32_t height);
    void OnPosition(int32_t x, int32_t y);
    void OnKeyDown(int32_t key, int32_t modifiers);
    void OnKeyUp(int32_t key);
    void SetFocused(bool focused);
    void SetOrientation(DisplayOrientation::Type orientation);

    // Window input: reaches the input events below at the next drain of the queue, in the order fired.
    void FireKey(const KeyEventData& key);
    void FireText(std::string text);
    void FireTextEdit(TextEditEventData edit);
    void FirePointers(std::vector<Pointer> pointers);
    void FireScroll(const ScrollEventData& scroll);
    void FireMagnify(const MagnifyEventData& magnify);

    void AddShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler);
    void RemoveShortcutHandler(const Shortcut& shortcut, const AbstractEventHandler<Shortcut>& handler);

    // The display widgets act on (cursors, text-input rectangle).
    static void SetCurrentDisplay(Display* display);
    static Display* GetCurrentDisplay();
    // The display being rendered; the back ends read its height and content scale.
    static void SetRenderingDisplay(Display* display);
    static Display* GetRenderingDisplay();
    static WindowIcon& GetWindowIcon();

    Event<bool> mFocusEvent;
    Event<ResizeEventData> mResizeEvent;
    // The key, scroll, magnify, text, text-edit and pointer events and the shortcut events deliver
    // directly; the display defers their firings itself, all through one event (FireKey and its siblings).
    Event<KeyEventData> mKeyEvent;
    Event<ScrollEventData> mScrollEvent;
    Event<MagnifyEventData> mMagnifyEvent;
    Event<std::string> mTextEvent;
    Event<TextEditEventData> mTextEditEvent;
    Event<std::vector<Pointer>> mPointerEvent;
    Event<DisplayOrientation::Type> mOrientationEvent;
    Event<VoidEventArg> mCloseEvent;
    Event<std::vector<std::string>> mDropEvent;

    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;
    float mMouseX = 0.0f;
    float mMouseY = 0.0f;
    RenderContext* mRenderContext = nullptr;
    int32_t mX = 100;
    int32_t mY = 100;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mWindowedX = 100;
    int32_t mWindowedY = 100;
    int32_t mWindowedWidth;
    int32_t mWindowedHeight;
    int32_t mMinWidth = 0;
    int32_t mMinHeight = 0;
    int32_t mMaxWidth = 20000;
    int32_t mMaxHeight = 20000;
    std::string mTitle;
    bool mFullscreen = false;
    bool mFocused = false;
    bool mMinimized = false;
    bool mClosable = true;
    int32_t mKeyStates[KEY_STATE_COUNT] = {};
    std::unordered_map<uint32_t, std::unique_ptr<Event<Shortcut>>> mShortcutEvents;
    int32_t mTextInputRect[4] = {0, 0, 0, 0};
    int32_t mCursor = CURSOR_ARROW;
    std::deque<int32_t> mCursorStack;
    DisplayRoot* mRoot = nullptr;

protected:
    // Raises the process-wide display counter and returns the new value.
    static int32_t NextDisplayNumber();

    EventQueue* mEventQueue;

private:
    using InputFiring = std::variant<KeyEventData, std::string, TextEditEventData, std::vector<Pointer>,
                                     ScrollEventData, MagnifyEventData, Shortcut>;

    bool OnInput(void* sender, InputFiring& firing);

    // One deferred event for every kind of input: the queue batches per event, and separate events
    // would reorder keys against the text typed between them.
    Event<InputFiring> mInputEvent;
};

} // namespace v
