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

namespace v {

void GUITextArea::SetText(const std::string& text)
{
    mText = text;
    mLineStarts.assign(1, 0);
    for (size_t i = 0; i < mText.size(); ++i)
        if (mText[i] == '\n')
            mLineStarts.push_back(static_cast<int64_t>(i + 1));
    mCursorOffset = std::min<int64_t>(mCursorOffset, static_cast<int64_t>(mText.size()));
    mSelectionStart = GetPosFromOffset(GetOffsetFromPos(mSelectionStart));
    mSelectionEnd = GetPosFromOffset(GetOffsetFromPos(mSelectionEnd));
}

void GUITextArea::SetCursorOffset(int64_t offset)
{
    mCursorOffset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(mText.size()));
}

void GUITextArea::SetSelection(const TextPosition& start, const TextPosition& end)
{
    mSelectionStart = start;
    mSelectionEnd = end;
}

int64_t GUITextArea::GetLineLength(int64_t line) const
{
    const int64_t count = static_cast<int64_t>(mLineStarts.size());
    if (line < 0 || line >= count)
        return 0;
    const int64_t end = line + 1 < count ? mLineStarts[static_cast<size_t>(line + 1)] - 1
                                         : static_cast<int64_t>(mText.size());
    return end - mLineStarts[static_cast<size_t>(line)];
}

int64_t GUITextArea::GetOffsetFromPos(const TextPosition& position) const
{
    const int64_t line = std::clamp<int64_t>(position.line, 0, static_cast<int64_t>(mLineStarts.size()) - 1);
    const int64_t column = std::clamp<int64_t>(position.column, 0, GetLineLength(line));
    return mLineStarts[static_cast<size_t>(line)] + column;
}

TextPosition GUITextArea::GetPosFromOffset(int64_t offset) const
{
    offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(mText.size()));
    const auto next = std::upper_bound(mLineStarts.begin(), mLineStarts.end(), offset);
    const auto line = static_cast<int64_t>(next - mLineStarts.begin()) - 1;
    return {line, offset - mLineStarts[static_cast<size_t>(line)]};
}

void GUITextArea::SetPadding(float top, float bottom, float left, float right)
{
    mPadding[0] = top;
    mPadding[1] = bottom;
    mPadding[2] = left;
    mPadding[3] = right;
}

} // namespace v
