#include "v/gui/views/v_GUI.h"


#include <algorithm>

namespace v {

GUI* GUI::Get(Display* display)
{
    Display::SetRootFactory([](Display* owner) -> DisplayRoot* { return new GUI(owner); });
    return static_cast<GUI*>(display->GetRoot());
}

GUI::GUI(Display* display)
    : mDisplay(display), mWidth(display->mWidth), mHeight(display->mHeight), mContentScale(display->GetContentScale())
{
    mDisplay->mPointerEvent.AddHandler(EventHandler<GUI, std::vector<Pointer>>(this, &GUI::OnPointerEvent));
    mDisplay->mKeyEvent.AddHandler(EventHandler<GUI, Display::KeyEventData>(this, &GUI::OnKeyEvent));
    mDisplay->mTextEvent.AddHandler(EventHandler<GUI, std::string>(this, &GUI::OnTextEvent));
    mDisplay->mTextEditEvent.AddHandler(EventHandler<GUI, Display::TextEditEventData>(this, &GUI::OnTextEditEvent));
    mDisplay->mScrollEvent.AddHandler(EventHandler<GUI, Display::ScrollEventData>(this, &GUI::OnScrollEvent));
    mDisplay->mOrientationEvent.AddHandler(
        EventHandler<GUI, DisplayOrientation::Type>(this, &GUI::OnOrientationEvent));
}

GUI::~GUI()
{
    // The display's events outlive this view; a handler left behind would call a dead object.
    mDisplay->mPointerEvent.RemoveHandler(EventHandler<GUI, std::vector<Pointer>>(this, &GUI::OnPointerEvent));
    mDisplay->mKeyEvent.RemoveHandler(EventHandler<GUI, Display::KeyEventData>(this, &GUI::OnKeyEvent));
    mDisplay->mTextEvent.RemoveHandler(EventHandler<GUI, std::string>(this, &GUI::OnTextEvent));
    mDisplay->mTextEditEvent.RemoveHandler(
        EventHandler<GUI, Display::TextEditEventData>(this, &GUI::OnTextEditEvent));
    mDisplay->mScrollEvent.RemoveHandler(EventHandler<GUI, Display::ScrollEventData>(this, &GUI::OnScrollEvent));
    mDisplay->mOrientationEvent.RemoveHandler(
        EventHandler<GUI, DisplayOrientation::Type>(this, &GUI::OnOrientationEvent));
}

// No views exist below the root yet: there are no popups to close, no captures to cancel and no
// focused view, and input passes on to the display's other listeners.
void GUI::CloseAllPopups() {}

void GUI::ResetInput() {}

bool GUI::OnPointerEvent(void*, std::vector<Pointer>&) { return false; }

bool GUI::OnKeyEvent(void*, Display::KeyEventData&) { return false; }

bool GUI::OnTextEvent(void*, std::string&) { return false; }

bool GUI::OnTextEditEvent(void*, Display::TextEditEventData&) { return false; }

bool GUI::OnScrollEvent(void*, Display::ScrollEventData&) { return false; }

bool GUI::OnOrientationEvent(void*, DisplayOrientation::Type&) { return false; }

} // namespace v
