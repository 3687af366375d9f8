#pragma once

#include "v/core/math/v_Color.h"
#include "v/app/displays/v_Display.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

#include <string>
#include <vector>

namespace v {

// Root view of one display: takes the display's input events and routes them to its views.
class GUI : public DisplayRoot {
public:
    // Binds to the display's pointer, key, text, text-edit, scroll and orientation events.
    explicit GUI(Display* display);
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;
    ~GUI() override;

    // The display's root GUI, created on first use; null when its construction failed. Installs the
    // factory that displays make their root with.
    static GUI* Get(Display* display);

    void CloseAllPopups() override;
    void ResetInput() override;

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
