#pragma once

#include "v_Display.h"

#include <string>
#include <vector>

namespace v {

// Root view of one display: takes the display's input events and routes them to its views.
class GUI {
public:
    // Binds to the display's pointer, key, text, text-edit, scroll and orientation events.
    explicit GUI(Display* display);
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;
    virtual ~GUI();

    // Removes every open popup, topmost first.
    void CloseAllPopups();
    // Cancels captured pointers and removes the keyboard focus.
    void ResetInput();

    Display* mDisplay;
    int32_t mWidth;
    int32_t mHeight;
    float mContentScale;

private:
    bool OnPointerEvent(void* sender, std::vector<Pointer>& pointers);
    bool OnKeyEvent(void* sender, Display::KeyEventData& key);
    bool OnTextEvent(void* sender, std::string& text);
    bool OnTextEditEvent(void* sender, Display::TextEditEventData& edit);
    bool OnScrollEvent(void* sender, Display::ScrollEventData& scroll);
    bool OnOrientationEvent(void* sender, DisplayOrientation::Type& orientation);
};

} // namespace v
