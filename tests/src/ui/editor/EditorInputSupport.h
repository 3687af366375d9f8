#pragma once

// Keys, text and clicks handed to the running application's main window as its event poll hands them
// over: queued, they act at the next turn, in the order given.
#include "app/Zentrope.h"

#include "v/app/displays/v_Display.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>
#include <variant>

namespace zt_test {

// One key press (code, modifiers) or one piece of typed text.
struct Press {
    int32_t key;
    int32_t modifiers = 0;
};
using Input = std::variant<Press, std::string>;

inline void Give(Zentrope& app, const Input& input)
{
    v::Display* display = app.GetMainDisplay();
    if (const auto* press = std::get_if<Press>(&input)) {
        display->OnKeyDown(press->key, press->modifiers);
        display->OnKeyUp(press->key);
    } else {
        display->FireText(std::get<std::string>(input));
    }
}

// A press and release of the primary button on the middle of the view.
inline void GiveClick(Zentrope& app, const v::GUIView* view)
{
    const v::Rectangle<float>& frame = view->GetFrame();
    const glm::vec2 centre = view->ConvertToWindow({frame.x + frame.width / 2.0f, frame.y + frame.height / 2.0f});
    for (int32_t type : {v::Pointer::DOWN, v::Pointer::UP}) {
        v::Pointer pointer;
        pointer.x = centre.x;
        pointer.y = centre.y;
        pointer.type = type;
        app.GetMainDisplay()->FirePointers({pointer});
    }
}

} // namespace zt_test
