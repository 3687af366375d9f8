/*
 * Turns key, pointer, scroll and text-composition events into calls to the text area's cursor,
 * selection and editing methods. A pointer press sets mAnchor and the cursor; drag and release
 * then move only the cursor, so they rely on the press having come first. Each of these steps
 * refreshes mSelectionEmpty by comparing the two positions. During a composition, keys, scrolling
 * and the outer pointer handler do nothing, while SetMarkedText keeps replacing the provisional
 * text, which it leaves selected between updates.
 */
#include "v/app/displays/v_Shortcut.h"
#include "v/core/files/v_Util.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaText.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

namespace v {

using namespace textarea;

namespace {

// Bits of KeyEventData::modifiers, which can be combined: Shift with Control arrives as 3.
constexpr int32_t kShift = 1;
constexpr int32_t kControl = 2;
constexpr int32_t kSuper = 8;

constexpr int32_t kKeyEscape = 256;
constexpr int32_t kKeyEnter = 257;
constexpr int32_t kKeyTab = 258;
constexpr int32_t kKeyBackspace = 259;
constexpr int32_t kKeyDelete = 261;
constexpr int32_t kKeyRight = 262;
constexpr int32_t kKeyLeft = 263;
constexpr int32_t kKeyDown = 264;
constexpr int32_t kKeyUp = 265;
constexpr int32_t kKeyPageUp = 266;
constexpr int32_t kKeyPageDown = 267;
constexpr int32_t kKeyHome = 268;
constexpr int32_t kKeyEnd = 269;
constexpr int32_t kKeyF3 = 292;
constexpr int32_t kKeyKeypadEnter = 335;
constexpr int32_t kKeyLeftShift = 340;
constexpr int32_t kKeyRightShift = 344;
constexpr int32_t kCursorIBeam = 3;

int64_t NowMicroseconds()
{
    return static_cast<int64_t>(GetElapsedMicroseconds());
}

} // namespace

// Returns true on every path, also for keys it ignores and when the area is read-only or
// composing.
bool GUITextArea::OnKey(Display::KeyEventData& key)
{
    if (!mEditable || IsComposing())
        return true;
    mBlinkTime = NowMicroseconds();
    if (key.action != Display::KEY_ACTION_DOWN)
        return true;
    const bool shift = (key.modifiers & kShift) != 0;
    const bool control = (key.modifiers & kControl) != 0;
    const bool super = (key.modifiers & kSuper) != 0;

    switch (key.key) {
    case kKeyEscape:
        HideCompletion();
        if (mFindEnabled) {
            VoidEventArg arg;
            mFindCloseEvent.Notify(this, arg);
        }
        return true;
    case kKeyEnter:
    case kKeyKeypadEnter:
        // An open completion list takes Enter, and Tab below, before either can change the text.
        if (IsCompletionShown())
            AcceptCompletion();
        else
            InsertNewline();
        return true;
    case kKeyTab:
        if (IsCompletionShown())
            AcceptCompletion();
        else if (shift)
            DecreaseIndent();
        else if (HasSelection())
            IncreaseIndent();
        else
            InsertTab();
        return true;
    case kKeyBackspace:
        control ? DeleteWordBackward() : DeleteBackward();
        return true;
    case kKeyDelete:
        control ? DeleteWordForward() : DeleteForward();
        return true;
    case kKeyRight:
        // Super is tested before Control, so with both held the cursor goes to the line's end, not
        // to the next word.
        if (super)
            shift ? MoveToEndOfLineAndModifySelection(false) : MoveToEndOfLine(false);
        else if (control)
            shift ? MoveWordRightAndModifySelection() : MoveWordRight();
        else
            shift ? MoveRightAndModifySelection() : MoveRight();
        return true;
    case kKeyLeft:
        if (super)
            shift ? MoveToBeginningOfLineAndModifySelection(false) : MoveToBeginningOfLine(false);
        else if (control)
            shift ? MoveWordLeftAndModifySelection() : MoveWordLeft();
        else
            shift ? MoveLeftAndModifySelection() : MoveLeft();
        return true;
    case kKeyDown:
        if (super)
            shift ? MoveToEndOfDocumentAndModifySelection() : MoveToEndOfDocument();
        else
            shift ? MoveDownAndModifySelection() : MoveDown();
        return true;
    case kKeyUp:
        if (super)
            shift ? MoveToBeginningOfDocumentAndModifySelection() : MoveToBeginningOfDocument();
        else
            shift ? MoveUpAndModifySelection() : MoveUp();
        return true;
    case kKeyPageUp:
        shift ? PageUpAndModifySelection() : PageUp();
        return true;
    case kKeyPageDown:
        shift ? PageDownAndModifySelection() : PageDown();
        return true;
    case kKeyHome:
        if (control)
            shift ? MoveToBeginningOfDocumentAndModifySelection() : MoveToBeginningOfDocument();
        else
            shift ? MoveToBeginningOfLineAndModifySelection(true) : MoveToBeginningOfLine(true);
        return true;
    case kKeyEnd:
        if (control)
            shift ? MoveToEndOfDocumentAndModifySelection() : MoveToEndOfDocument();
        else
            shift ? MoveToEndOfLineAndModifySelection(true) : MoveToEndOfLine(true);
        return true;
    case kKeyF3:
        if (mFindEnabled)
            shift ? FindPrevious() : FindNext();
        return true;
    default:
        break;
    }

    // Letter and slash keys by name, so they follow the keyboard layout.
    if (!control)
        return true;
    if (key.key == Shortcut::KeyFromName("/", 47)) {
        if (mCommentToggleEnabled)
            ToggleComment();
    } else if (key.key == Shortcut::KeyFromName("d", 68)) {
        DuplicateLine();
    } else if (key.key == Shortcut::KeyFromName("f", 70)) {
        if (mFindEnabled) {
            // One event serves both shortcuts: listeners get false for Control+F and true for
            // Control+H.
            bool replace = false;
            mFindEvent.Notify(this, replace);
        }
    } else if (key.key == Shortcut::KeyFromName("h", 72)) {
        if (mFindEnabled) {
            bool replace = true;
            mFindEvent.Notify(this, replace);
        }
    }
    return true;
}

void GUITextArea::DuplicateLine()
{
    if (IsComposing() || !mEditable || !mDuplicateLineEnabled)
        return;
    const bool hadSelection = HasSelection();
    ClampCursorColumn();
    mCursorDirty = true;
    mRememberCursorX = true;
    const GUITextPosition position = GetCursorPosition();
    if (!hadSelection) {
        // The copy has to include the line's indentation, so the selection must start at the real
        // beginning of the line. The user's setting is put back right after.
        const bool smartHome = mSmartHome;
        mSmartHome = false;
        MoveToBeginningOfLine(true);
        MoveToEndOfLineAndModifySelection(true);
        mSmartHome = smartHome;
    }
    // Range and text are read now, because the move and the insertion below change the selection.
    const GUITextRange selection = GetSelection();
    const std::string text = GetSelectedText();
    MoveRight();
    if (!hadSelection) {
        // The copied text brings its own indentation; automatic indentation on the new line would
        // add it a second time.
        const bool autoIndent = mAutoIndent;
        mAutoIndent = false;
        InsertNewline();
        mAutoIndent = autoIndent;
        if (!text.empty())
            InsertText(text);
        SetCursorPosition({position.column, position.line + 1}, true);
        return;
    }
    if (!text.empty())
        InsertText(text);
    // Offsets count code points, not bytes. With "abc" selected at offset 10, the copy at 13 to 16
    // becomes the selection, so repeating the command adds another copy after it.
    const uint64_t length = CountCodePoints(text);
    SetSelectionByOffset(GetOffsetFromPos(selection.start) + length, length);
}

void GUITextArea::HandlePointers(const std::vector<Pointer>& pointers)
{
    if (IsComposing() || pointers.empty())
        return;
    mBlinkTime = NowMicroseconds();
    GUITextResponder::HandlePointers(pointers);
    // With the completion list open, double and triple clicks select nothing.
    if (IsCompletionShown())
        return;

    const Pointer& p = pointers.front();
    // noBreak on a line means that the next one continues it, so the climb goes on while the line
    // above has it set. Click counts are handled after the base class, so the selection made here
    // is the one that stays.
    if (p.type == Pointer::UP && p.clickCount == 3) {
        // The whole logical line, across its soft-wrap pieces.
        while (mCursor.line > 0 && mLines[static_cast<size_t>(mCursor.line) - 1].noBreak)
            MoveUp();
        MoveToBeginningOfLine(false);
        MoveToEndOfLineAndModifySelection(false);
        while (mCursor.line + 1 < mLines.size() && mLines[static_cast<size_t>(mCursor.line)].noBreak) {
            MoveDownAndModifySelection();
            MoveToEndOfLineAndModifySelection(false);
        }
    } else if (p.type == Pointer::UP && p.clickCount == 2) {
        Select();
    }
    mRememberCursorX = true;
}

void GUITextArea::OnPointerDown(int32_t, float x, float y, int32_t)
{
    HideCompletion();
    const GUITextPosition position = GetPositionAt({x, y});
    const Display* display = Display::GetCurrentDisplay();
    const bool shift = display && (display->GetKeyState(kKeyLeftShift) || display->GetKeyState(kKeyRightShift));
    if (shift) {
        if (!HasSelection()) {
            mAnchor = GetCursorPosition();
        } else {
            const GUITextRange selection = GetSelection();
            // A click inside the selection keeps the end farther from it and moves the nearer one.
            // For a selection from 10 to 20, a click at 17 gives 10 to 17 and one at 12 gives 12
            // to 20; the middle, 15, keeps the start. A click at or past the end keeps the start,
            // and one at or before the start keeps the end.
            if (selection.start < position && position < selection.end) {
                const uint64_t offset = GetOffsetFromPos(position);
                const uint64_t start = GetOffsetFromPos(selection.start);
                const uint64_t end = GetOffsetFromPos(selection.end);
                mAnchor = offset - start >= end - offset ? selection.start : selection.end;
            } else if (!(position < selection.end)) {
                mAnchor = selection.start;
            } else {
                mAnchor = selection.end;
            }
        }
        SetCursorPosition(position, true);
    } else {
        ClearSelection();
        SetCursorPosition(position, true);
        // Read back instead of copied from position, so an adjustment made by SetCursorPosition is
        // in both and a plain click compares as empty.
        mAnchor = GetCursorPosition();
    }
    mSelectionEmpty = GetCursorPosition() == mAnchor;
}

void GUITextArea::MovePointerCursor(float x, float y)
{
    SetCursorPosition(GetPositionAt({x, y}), true);
    // Dragging back onto the anchor makes the selection empty again.
    mSelectionEmpty = GetCursorPosition() == mAnchor;
}

void GUITextArea::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    MovePointerCursor(x, y);
}

void GUITextArea::OnPointerUp(int32_t, float x, float y, int32_t)
{
    // The release point counts too, even if no drag event reported it.
    MovePointerCursor(x, y);
}

void GUITextArea::OnScroll(float, float, float, float dy)
{
    if (IsComposing())
        return;
    // The wheel scrolls sideways only when the text fits in height but not in width. A positive dy
    // lowers the value: 0.5 with a page size of 0.2 and a dy of 1 gives 0.3.
    if (mContentSize.y > mTextRect.height)
        mScrollbarV->SetValue(mScrollbarV->mValue - dy * mScrollbarV->mPageSize);
    else if (mContentSize.x > mTextRect.width)
        mScrollbarH->SetValue(mScrollbarH->mValue - dy * mScrollbarH->mPageSize);
    else
        return;
    mScrollbarsDirty = true;
    NoteScrollPlace();
}

void GUITextArea::OnPointerEnter()
{
    // The flag pairs each push with one pop: a repeated enter pushes nothing more, and an exit
    // without a push pops nothing.
    if (Display* display = Display::GetCurrentDisplay(); display && !mHoverCursorPushed) {
        display->PushCursor(kCursorIBeam);
        mHoverCursorPushed = true;
    }
}

void GUITextArea::OnPointerExit()
{
    if (Display* display = Display::GetCurrentDisplay(); display && mHoverCursorPushed) {
        display->PopCursor();
        mHoverCursorPushed = false;
    }
}

void GUITextArea::SetMarkedText(const Display::TextEditEventData& edit)
{
    if (!mEditable)
        return;
    // Only the first update of a composition deletes the user's selection. This happens before
    // mUndoing is set, so it counts as an ordinary edit.
    if (!IsComposing() && HasSelection())
        DeleteBackward();
    std::string clean;
    clean.reserve(edit.text.size());
    for (char c : edit.text) {
        const auto byte = static_cast<unsigned char>(c);
        // Tabs and line breaks are replaced as well; bytes from 0x80 up pass, so multi-byte
        // characters stay whole.
        if (byte < 0x20 || byte == 0x7F)
            clean += "\xEF\xBF\xBD";
        else
            clean += c;
    }
    mMarkedText = RepairedUTF8(clean, "SetMarkedText");
    mUndoing = true;
    // Taken before the insertion moves the cursor. Later updates find the earlier marked text
    // selected and start where it starts.
    const uint64_t offset = HasSelection() ? GetOffsetFromPos(GetSelection().start) : GetCursorOffset();
    InsertText(mMarkedText);
    // Selecting the marked text lets the next update replace it: "k" at offset 5 selects 5 to 6,
    // then "ka" takes its place and selects 5 to 7.
    SetSelectionByOffset(offset, CountCodePoints(mMarkedText));
    mUndoing = false;
}

void GUITextArea::OnFocus()
{
    mFocused = true;
    VoidEventArg arg;
    mFocusEvent.Notify(this, arg);
}

void GUITextArea::OnBlur()
{
    HideCompletion();
    mFocused = false;
    VoidEventArg arg;
    // The change event goes out before the blur event, and mFocused is already false for both.
    if (mModified)
        mChangeEvent.Notify(this, arg);
    mBlurEvent.Notify(this, arg);
}

} // namespace v
