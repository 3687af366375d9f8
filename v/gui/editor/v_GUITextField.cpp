/*
 * Implements a one-line text editor as a GUI view, with a cursor, a selection anchor and an undo
 * history. Columns count code points, not bytes. Keys and pointers become move, select and delete
 * commands; an edit changes mText, calls TextChanged, places the cursor and passes its record to
 * FlushPendingActions. Measuring waits for DrawContent, which refreshes metrics, width, position
 * and cursor in that order, because later steps use the results of earlier ones. The change event
 * fires from Commit, on Enter or loss of focus, not on each edit.
 */
#include "v/gui/editor/v_GUITextField.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextUndo.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"

#include <Poco/RegularExpression.h>
#include <Poco/Unicode.h>

#include <algorithm>
#include <cmath>

namespace v {

namespace {

enum Padding { TOP, BOTTOM, LEFT, RIGHT };

constexpr int32_t KEY_ENTER = 257;
constexpr int32_t KEY_BACKSPACE = 259;
constexpr int32_t KEY_DELETE = 261;
constexpr int32_t KEY_RIGHT = 262;
constexpr int32_t KEY_LEFT = 263;
constexpr int32_t KEY_DOWN = 264;
constexpr int32_t KEY_UP = 265;
constexpr int32_t KEY_HOME = 268;
constexpr int32_t KEY_END = 269;
constexpr int32_t KEY_KP_ENTER = 335;
constexpr int32_t KEY_LEFT_SHIFT = 340;
constexpr int32_t KEY_RIGHT_SHIFT = 344;

const Poco::RegularExpression& CompiledPattern(const char* pattern)
{
    // Built on first use and kept; PCRE studies them once.
    static const int options = Poco::RegularExpression::RE_UTF8 | Poco::RegularExpression::RE_NO_UTF8_CHECK;
    static const Poco::RegularExpression word("\\w+", options, true);
    static const Poco::RegularExpression wordEnd("\\w|$", options, true);
    static const Poco::RegularExpression runEnd("\\W|$", options, true);
    const std::string which(pattern);
    if (which == "word")
        return word;
    if (which == "wordEnd")
        return wordEnd;
    return runEnd;
}

// The first match in text, as code-point offset and length; false when none.
bool FindMatch(const Poco::RegularExpression& pattern, const std::string& text, uint64_t& offset, uint64_t& length)
{
    Poco::RegularExpression::Match match;
    if (pattern.match(text, 0, match) == 0 || match.offset == std::string::npos)
        return false;
    // PCRE reports bytes while the field counts code points: in "€ b" the word starts at byte 4,
    // because the euro sign takes three bytes, and the offset returned is 2.
    offset = UTF8Length(text.substr(0, match.offset));
    length = UTF8Length(text.substr(match.offset, match.length));
    return true;
}

bool IsSeparator(const std::string& text)
{
    if (text.empty())
        return false;
    Poco::Unicode::CharacterProperties properties;
    Poco::Unicode::properties(static_cast<int>(*UTF8Begin(text)), properties);
    return properties.category == Poco::Unicode::UCP_SEPARATOR;
}

// Text entering the field is one line of valid UTF-8 without markup: invalid sequences become U+FFFD,
// line breaks and tabs spaces, and ESC and the other controls U+FFFD, so that nothing typed, pasted or
// set can switch the colour or size of the drawn text.
std::string CleanText(const std::string& text)
{
    std::string clean = ReplaceInvalidUTF8(text);
    std::string result;
    result.reserve(clean.size());
    // Going byte by byte is enough, since the bytes of a multi-byte UTF-8 sequence are all 0x80 or
    // above and pass unchanged. A CR LF pair becomes two spaces.
    for (char c : clean) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r')
            result += ' ';
        else if (u < 0x20 || u == 0x7F)
            result += "\xEF\xBF\xBD";
        else
            result += c;
    }
    return result;
}

int32_t TruncateToInt(float value)
{
    if (!std::isfinite(value))
        return 0;
    // Casting a float outside the int32_t range is undefined in C++, so the value is clamped
    // first; 2147483520 is the largest float below 2^31.
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

} // namespace

GUITextField::GUITextField()
    : mFontId(Graphics2DResources::sDefaultFontId),
      mFontSize(Graphics2DResources::sDefaultFontSize),
      mBlinkTime(GetElapsedMilliseconds()),
      mTextColor(GUITheme::Get().GetColor("textField.text")),
      mCursorColor(GUITheme::Get().GetColor("textField.cursor")),
      mSelectionColor(GUITheme::Get().GetColor("textField.selection"))
{
    mBackgroundColor = GUITheme::Get().GetColor("textField.background");
    mOutlineColor = GUITheme::Get().GetColor("textField.outline");
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_SHADE_INVERTED, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_FOCUSABLE, true);
    SetFlag(FLAG_TEXT_INPUT, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    LayoutTextRect();
}

GUITextField::~GUITextField()
{
    // The records point back at the field: they go before anything else of it.
    mPendingActions.clear();
    mUndoManager.Clear();
}

// Settings.

void GUITextField::LayoutTextRect()
{
    const Rectangle<float>& frame = GetFrame();
    const Rectangle<float> rect{frame.x + mPadding[LEFT], frame.y + mPadding[TOP],
                                frame.width - mPadding[LEFT] - mPadding[RIGHT],
                                frame.height - mPadding[TOP] - mPadding[BOTTOM]};
    if (rect != mTextRect) {
        mTextRect = rect;
        mCursorDirty = true;
    }
    // Raised even when the rectangle is unchanged, since SetAlignment also comes through here and
    // moves the text inside the same rectangle.
    mPositionDirty = true;
}

void GUITextField::OnLayout()
{
    LayoutTextRect();
}

// Horizontal goes to index 0 and vertical to index 1. The value 2 centres and 3 aligns to the
// right or bottom; other values add no alignment offset, which means left or top.
void GUITextField::SetAlignment(int32_t horizontal, int32_t vertical)
{
    if (horizontal == mAlignment[0] && vertical == mAlignment[1])
        return;
    mAlignment[0] = horizontal;
    mAlignment[1] = vertical;
    LayoutTextRect();
    mCursorDirty = mMeasureDirty = true;
}

void GUITextField::SetPadding(float top, float bottom, float left, float right)
{
    if (top == mPadding[TOP] && bottom == mPadding[BOTTOM] && left == mPadding[LEFT] && right == mPadding[RIGHT])
        return;
    mPadding[TOP] = top;
    mPadding[BOTTOM] = bottom;
    mPadding[LEFT] = left;
    mPadding[RIGHT] = right;
    LayoutTextRect();
    mCursorDirty = mMeasureDirty = true;
}

void GUITextField::SetFont(int32_t fontId)
{
    if (fontId == mFontId)
        return;
    mFontId = fontId;
    mMetricsDirty = mPositionDirty = mCursorDirty = mMeasureDirty = true;
}

void GUITextField::SetFontSize(int32_t size)
{
    if (size == mFontSize)
        return;
    mFontSize = TruncateToInt(std::floor(static_cast<float>(size) * GetScale()));
    mMetricsDirty = mPositionDirty = mCursorDirty = mMeasureDirty = true;
}

void GUITextField::SetTextRect(const Rectangle<float>& rect)
{
    if (rect == mTextRect)
        return;
    mTextRect = rect;
    mPositionDirty = mCursorDirty = true;
}

void GUITextField::SetScale(float scale)
{
    const float current = GetScale();
    if (std::isfinite(scale) && scale > 0.0f && scale != current) {
        // Padding and font size are stored scaled, so they are multiplied by the ratio of new to
        // old scale: going from 1 to 2 doubles them. The old scale has to be read before the base
        // class takes the new one.
        const float f = scale / current;
        for (float& padding : mPadding)
            padding *= f;
        mFontSize = TruncateToInt(static_cast<float>(mFontSize) * f);
        mMetricsDirty = mPositionDirty = mCursorDirty = mMeasureDirty = true;
    }
    GUIView::SetScale(scale);
}

// Text.

void GUITextField::TextChanged()
{
    // Has to follow a change of mText and come before the cursor is placed in the new text:
    // SetCursorPosition clamps to mTextLength, so with the old length a cursor after inserted text
    // would stop short.
    mTextLength = UTF8Length(mText);
    mMeasureDirty = mPositionDirty = true;
}

void GUITextField::SetText(const std::string& text)
{
    // The undo records were made with columns of the old text, so the history goes, even when the
    // new text turns out to be the same.
    mUndoManager.Clear();
    const std::string clean = CleanText(text);
    if (clean == mText)
        return;
    ClearSelection();
    mAnchor = {0, 0};
    SetCursorPosition({0, 0}, false);
    mText = clean;
    // Text set by code counts as committed, so a later blur or Enter fires no change event unless
    // the text has changed again.
    mCommittedText = clean;
    TextChanged();
    mTextWidth = mTextHeight = 0.0f;
    mCursorDirty = true;
}

void GUITextField::FlushPendingActions()
{
    // Everything pending becomes one group and is undone together. While mUndoing is set the edits
    // record nothing, so the list is empty and mEdited stays as it is.
    if (mPendingActions.empty())
        return;
    Poco::AutoPtr<UndoableActionGroup> group(new UndoableActionGroup());
    for (Poco::AutoPtr<UndoableAction>& action : mPendingActions)
        group->Add(action);
    mPendingActions.clear();
    // The second argument makes the AutoPtr add a reference of its own; without it both pointers
    // would release the single reference held by group.
    mUndoManager.Push(Poco::AutoPtr<UndoableAction>(group.get(), true));
    mEdited = true;
}

void GUITextField::InsertText(const std::string& text)
{
    // Typing over a selection removes it first. DeleteBackward flushes its own record, so the
    // removal and the insertion are pushed as separate groups.
    if (!mSelectionEmpty)
        DeleteBackward();
    const std::string clean = CleanText(text);
    const uint64_t length = UTF8Length(clean);
    // An empty insertion is no edit; its record would delete a character when undone.
    if (length == 0)
        return;
    const uint64_t column = std::min(mCursor.column, mTextLength);
    if (!mUndoing)
        mPendingActions.emplace_back(new GUITextUndoInsertText(this, clean, column, length));
    UTF8Insert(mText, clean, static_cast<int64_t>(column));
    TextChanged();
    MoveTo(column + length);
    FlushPendingActions();
}

void GUITextField::DeleteBackward()
{
    if (mSelectionEmpty) {
        const uint64_t column = std::min(mCursor.column, mTextLength);
        if (column == 0)
            return;
        // The record takes the character from mText, so it is made before the erase. Its last
        // argument is 0 for a single character and the selection length in the branch below.
        if (!mUndoing)
            mPendingActions.emplace_back(new GUITextUndoDeleteBackward(
                this, UTF8Substr(mText, static_cast<int64_t>(column - 1), 1), column - 1, 0));
        UTF8Erase(mText, static_cast<int64_t>(column - 1), 1);
        TextChanged();
        MoveTo(column - 1);
    } else {
        const GUITextRange range = GetSelection();
        const uint64_t count = range.end.column - range.start.column;
        if (!mUndoing)
            mPendingActions.emplace_back(
                new GUITextUndoDeleteBackward(this, GetSelectedText(), range.start.column, count));
        UTF8Erase(mText, static_cast<int64_t>(range.start.column), static_cast<int64_t>(count));
        // Set directly, because ClearSelection does nothing while text is marked, and
        // SetMarkedText relies on this branch to remove the previous marked text.
        mSelectionEmpty = true;
        TextChanged();
        SetCursorPosition({range.start.column, mCursor.line}, true);
    }
    FlushPendingActions();
}

void GUITextField::DeleteForward()
{
    if (!mSelectionEmpty) {
        DeleteBackward();
        return;
    }
    if (mCursor.column >= mTextLength)
        return;
    MoveRight();
    DeleteBackward();
}

void GUITextField::DeleteToBeginningOfLine(bool)
{
    if (mSelectionEmpty)
        MoveToBeginningOfLineAndModifySelection(false);
    if (!mSelectionEmpty)
        DeleteBackward();
}

void GUITextField::DeleteToEndOfLine(bool)
{
    if (mSelectionEmpty)
        MoveToEndOfLineAndModifySelection(false);
    // At the end of the text the move selects nothing. Without this test DeleteBackward would then
    // remove the character before the cursor.
    if (!mSelectionEmpty)
        DeleteBackward();
}

void GUITextField::DeleteWordBackward()
{
    if (mSelectionEmpty)
        MoveWordLeftAndModifySelection();
    if (!mSelectionEmpty)
        DeleteBackward();
}

void GUITextField::DeleteWordForward()
{
    if (mSelectionEmpty)
        MoveWordRightAndModifySelection();
    if (!mSelectionEmpty)
        DeleteBackward();
}

// Cursor and selection.

void GUITextField::SetCursorPosition(const GUITextPosition& requested, bool reveal)
{
    // Positions from outside are kept inside the one line, so no command reads past the text.
    const GUITextPosition position{std::min(requested.column, mTextLength), 0};
    // An unchanged position returns here, so a reveal is requested only after a real move. The
    // scrolling itself waits for UpdateCursorX at the next draw.
    if (position == mCursor)
        return;
    mCursor = position;
    mCursorDirty = true;
    if (reveal)
        mRevealCursor = true;
}

void GUITextField::SetCursorOffset(uint64_t offset, bool reveal)
{
    SetCursorPosition({offset, mCursor.line}, reveal);
}

void GUITextField::MoveTo(uint64_t column)
{
    SetCursorPosition({column, mCursor.line}, true);
}

void GUITextField::ClearSelection()
{
    // During a composition the selection covers the text being composed, and the next
    // SetMarkedText replaces it, so it has to stay.
    if (mMarkedText.empty())
        mSelectionEmpty = true;
}

void GUITextField::SelectAll()
{
    if (!mMarkedText.empty())
        return;
    mAnchor.column = 0;
    SetCursorPosition({mTextLength, mCursor.line}, false);
    mCursorDirty = true;
    mSelectionEmpty = mTextLength == 0;
}

GUITextRange GUITextField::GetSelection() const
{
    GUITextRange range;
    if (mSelectionEmpty) {
        range = {mCursor, mCursor, GUITextRange::NONE};
    } else if (mCursor < mAnchor) {
        range = {mCursor, mAnchor, GUITextRange::BACKWARD};
    } else {
        range = {mAnchor, mCursor, GUITextRange::FORWARD};
    }
    // A deletion may leave the anchor past the new end of the text, so both ends are clamped for
    // callers that cut mText with them.
    range.start.column = std::min(range.start.column, mTextLength);
    range.end.column = std::min(range.end.column, mTextLength);
    return range;
}

void GUITextField::SetSelection(const GUITextRange& selection)
{
    GUITextPosition first = selection.start;
    GUITextPosition second = selection.end;
    if (second < first)
        std::swap(first, second);
    first = {std::min(first.column, mTextLength), 0};
    second = {std::min(second.column, mTextLength), 0};
    GUITextPosition cursor = mCursor;
    // NONE is treated as BACKWARD: the cursor goes to the start and the anchor to the end. For 2
    // to 5 FORWARD the anchor is 2 and the cursor 5.
    if (selection.direction == GUITextRange::NONE || selection.direction == GUITextRange::BACKWARD) {
        cursor = first;
        mAnchor = second;
    } else if (selection.direction == GUITextRange::FORWARD) {
        cursor = second;
        mAnchor = first;
    }
    SetCursorPosition(cursor, false);
    mSelectionEmpty = mCursor == mAnchor;
}

void GUITextField::SetSelectionByOffset(uint64_t offset, uint64_t count)
{
    // The cursor is put at the start and the anchor at the end, as in a backward selection. With
    // 10 characters, offset 4 and count 20, only 6 remain, so the end is 10.
    const uint64_t start = std::min(offset, mTextLength);
    SetCursorPosition({start, mCursor.line}, false);
    // Counted in 64 bits without wrapping: a huge count selects to the end.
    const uint64_t end = count > mTextLength - start ? mTextLength : start + count;
    mAnchor = {end, mCursor.line};
    mSelectionEmpty = mCursor == mAnchor;
}

std::string GUITextField::GetSelectedText() const
{
    if (mSelectionEmpty)
        return {};
    const GUITextRange range = GetSelection();
    return UTF8Substr(mText, static_cast<int64_t>(range.start.column),
                      static_cast<int64_t>(range.end.column - range.start.column));
}

void GUITextField::Select()
{
    if (!mMarkedText.empty())
        return;
    const uint64_t column = std::min(mCursor.column, mTextLength);
    try {
        // Both sides of the cursor are searched for the end of the run; the left part is reversed
        // so that the same forward search works on it. In "foo bar" at column 5 the right part
        // "ar" ends after 2 and the reversed left part "b oof" after 1, which selects 4 to 7.
        const std::string after = UTF8Substr(mText, static_cast<int64_t>(column), -1);
        const std::string before = UTF8Reverse(UTF8Substr(mText, 0, static_cast<int64_t>(column)));
        // A separator on one side is enough to select the gap instead of a word: the search then
        // runs to the nearest word character, or the end of the text, in both directions.
        const bool inRun = IsSeparator(after) || IsSeparator(before);
        const Poco::RegularExpression& end = CompiledPattern(inRun ? "wordEnd" : "runEnd");
        uint64_t afterOffset = 0;
        uint64_t beforeOffset = 0;
        uint64_t length = 0;
        if (!FindMatch(end, after, afterOffset, length) || !FindMatch(end, before, beforeOffset, length))
            return;
        SetSelection({{column - beforeOffset, 0}, {column + afterOffset, 0}, GUITextRange::FORWARD});
    } catch (const std::exception& e) {
        GetLogger("v.GUITextField").debug(std::string("Word selection failed: ") + e.what());
    }
}

// Moves.

void GUITextField::MoveRight()
{
    if (!mSelectionEmpty) {
        const GUITextRange range = GetSelection();
        ClearSelection();
        MoveTo(range.end.column);
    } else if (mCursor.column < mTextLength) {
        MoveTo(mCursor.column + 1);
    }
}

void GUITextField::MoveLeft()
{
    if (!mSelectionEmpty) {
        const GUITextRange range = GetSelection();
        ClearSelection();
        MoveTo(range.start.column);
    } else if (mCursor.column > 0) {
        // The cap covers a cursor past the end: with length 3, column 5 gives min(5, 4) - 1 = 3.
        // The column is above 0 here, so the unsigned subtraction cannot wrap.
        MoveTo(std::min(mCursor.column, mTextLength + 1) - 1);
    }
}

void GUITextField::MoveRightAndModifySelection()
{
    if (mCursor.column >= mTextLength)
        return;
    // The first step fixes the anchor where the cursor stands, and later steps move only the
    // cursor. Once the cursor is back at the anchor the selection counts as empty again.
    if (mSelectionEmpty) {
        mAnchor = mCursor;
        mSelectionEmpty = false;
    }
    MoveTo(mCursor.column + 1);
    mSelectionEmpty = mCursor.column == mAnchor.column;
}

void GUITextField::MoveLeftAndModifySelection()
{
    if (mCursor.column == 0)
        return;
    if (mSelectionEmpty) {
        mAnchor = mCursor;
        mSelectionEmpty = false;
    }
    MoveTo(std::min(mCursor.column, mTextLength + 1) - 1);
    mSelectionEmpty = mCursor.column == mAnchor.column;
}

void GUITextField::MoveToEndOfLine(bool)
{
    ClearSelection();
    MoveTo(mTextLength);
}

void GUITextField::MoveToBeginningOfLine(bool)
{
    ClearSelection();
    MoveTo(0);
}

void GUITextField::MoveToEndOfLineAndModifySelection(bool)
{
    if (mSelectionEmpty)
        mAnchor.column = mCursor.column;
    MoveTo(mTextLength);
    mSelectionEmpty = mCursor.column == mAnchor.column;
}

void GUITextField::MoveToBeginningOfLineAndModifySelection(bool)
{
    if (mSelectionEmpty)
        mAnchor.column = mCursor.column;
    MoveTo(0);
    mSelectionEmpty = mCursor.column == mAnchor.column;
}

// A single line has no vertical direction: up and down go to its ends.
void GUITextField::MoveUp() { MoveToBeginningOfLine(false); }
void GUITextField::MoveDown() { MoveToEndOfLine(false); }
void GUITextField::MoveToEndOfDocument() { MoveToEndOfLine(false); }
void GUITextField::MoveToBeginningOfDocument() { MoveToBeginningOfLine(false); }
void GUITextField::MoveUpAndModifySelection() { MoveToBeginningOfLineAndModifySelection(false); }
void GUITextField::MoveDownAndModifySelection() { MoveToEndOfLineAndModifySelection(false); }
void GUITextField::MoveToEndOfDocumentAndModifySelection() { MoveToEndOfLineAndModifySelection(false); }
void GUITextField::MoveToBeginningOfDocumentAndModifySelection() { MoveToBeginningOfLineAndModifySelection(false); }

void GUITextField::MoveWordRight()
{
    ClearSelection();
    const uint64_t column = std::min(mCursor.column, mTextLength);
    try {
        uint64_t offset = 0;
        uint64_t length = 0;
        // The search starts at the cursor and skips what lies before the word: in "foo bar" at
        // column 3 the rest is " bar", offset 1 and length 3, so the cursor goes to 7, the end of
        // the word.
        if (FindMatch(CompiledPattern("word"), UTF8Substr(mText, static_cast<int64_t>(column), -1), offset, length))
            MoveTo(column + offset + length);
        else
            MoveToEndOfLine(false);
    } catch (const std::exception& e) {
        GetLogger("v.GUITextField").debug(std::string("Word move failed: ") + e.what());
    }
}

void GUITextField::MoveWordLeft()
{
    ClearSelection();
    const uint64_t column = std::min(mCursor.column, mTextLength);
    try {
        uint64_t offset = 0;
        uint64_t length = 0;
        // Reversing the text before the cursor turns the search for the previous word into a
        // forward one. In "foo bar" at column 7 it is "rab oof": offset 0 and length 3 move the
        // cursor to 4.
        const std::string before = UTF8Reverse(UTF8Substr(mText, 0, static_cast<int64_t>(column)));
        if (FindMatch(CompiledPattern("word"), before, offset, length))
            MoveTo(column - offset - length);
        else
            MoveToBeginningOfLine(false);
    } catch (const std::exception& e) {
        GetLogger("v.GUITextField").debug(std::string("Word move failed: ") + e.what());
    }
}

void GUITextField::MoveWordRightAndModifySelection()
{
    // MoveWordRight calls ClearSelection but leaves mAnchor alone, so the anchor is set before the
    // move and the selection flag is worked out again after it.
    if (mSelectionEmpty)
        mAnchor.column = mCursor.column;
    MoveWordRight();
    mSelectionEmpty = mCursor == mAnchor;
}

void GUITextField::MoveWordLeftAndModifySelection()
{
    if (mSelectionEmpty)
        mAnchor.column = mCursor.column;
    MoveWordLeft();
    mSelectionEmpty = mCursor == mAnchor;
}

// Undo and composition.

void GUITextField::Undo()
{
    // Marked text is inserted without a record, so during a composition the columns in the history
    // would not fit the text.
    if (!mMarkedText.empty() || !mEditable)
        return;
    // While this is set, InsertText and DeleteBackward add no records, so replaying an edit does
    // not add to the history.
    mUndoing = true;
    mUndoManager.Undo();
    mUndoing = false;
}

void GUITextField::Redo()
{
    if (!mMarkedText.empty() || !mEditable)
        return;
    mUndoing = true;
    mUndoManager.Redo();
    mUndoing = false;
}

void GUITextField::SetMarkedText(const Display::TextEditEventData& edit)
{
    if (!mEditable)
        return;
    // Only the start of a composition can find a selection made by the user. It is deleted before
    // mUndoing is set, so that this deletion is recorded.
    if (mMarkedText.empty() && !mSelectionEmpty)
        DeleteBackward();
    mMarkedText = CleanText(edit.text);
    mUndoing = true;
    const GUITextRange previous = GetSelection();
    // The previous marked text is still selected, so InsertText replaces it. After "k" at column 2
    // the selection is 2 to 3; an update to "ka" removes that, inserts the new text and selects 2
    // to 4. An empty update just removes the old text and ends the composition.
    InsertText(mMarkedText);
    const uint64_t start = previous.start.column;
    SetSelection({{start, 0}, {start + UTF8Length(mMarkedText), 0}, GUITextRange::FORWARD});
    mUndoing = false;
}

// Events.

void GUITextField::Fire(Event<VoidEventArg>& event)
{
    VoidEventArg arg;
    event.Notify(this, arg);
}

void GUITextField::Commit()
{
    if (mText == mCommittedText)
        return;
    // Updated before the event, so a handler that causes another Commit finds nothing changed and
    // the event is not fired twice.
    mCommittedText = mText;
    Fire(mChangeEvent);
}

void GUITextField::OnFocus()
{
    mFocused = true;
    mCommittedText = mText;
    if (mSelectAllOnFocus)
        SelectAll();
    if (Display* display = Display::GetCurrentDisplay()) {
        const glm::vec2 origin = ConvertToWindow({GetX(), GetY()});
        display->mTextInputRect[0] = TruncateToInt(origin.x);
        display->mTextInputRect[1] = TruncateToInt(origin.y);
        display->mTextInputRect[2] = TruncateToInt(GetWidth());
        display->mTextInputRect[3] = TruncateToInt(GetHeight());
    }
    // A handler may drop the last reference (a panel rebuilt from its own event): the call finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    Fire(mFocusEvent);
}

void GUITextField::OnBlur()
{
    mFocused = false;
    // Only a focused field scrolls with the cursor, so the text position has to be worked out
    // again from the alignment.
    mPositionDirty = true;
    SetCursorPosition({0, 0}, false);
    mAnchor = mCursor;
    mSelectionEmpty = true;
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    // The change event comes before the blur event. The state is reset before either, so handlers
    // see the field unfocused and without a selection.
    Commit();
    Fire(mBlurEvent);
}

// Keys and pointers.

bool GUITextField::OnKey(Display::KeyEventData& key)
{
    // A read-only field, or one with marked text, takes the key and does nothing with it.
    if (!mEditable || !mMarkedText.empty())
        return true;
    mBlinkTime = GetElapsedMilliseconds();
    if (key.action != Display::KEY_ACTION_DOWN)
        return true;
    const bool shift = (key.modifiers & Display::MODIFIER_SHIFT) != 0;
    const bool control = (key.modifiers & Display::MODIFIER_CONTROL) != 0;
    const bool super = (key.modifiers & Display::MODIFIER_SUPER) != 0;
    switch (key.key) {
    case KEY_RIGHT:
        if (super)
            shift ? MoveToEndOfLineAndModifySelection(false) : MoveToEndOfLine(false);
        else if (control)
            shift ? MoveWordRightAndModifySelection() : MoveWordRight();
        else
            shift ? MoveRightAndModifySelection() : MoveRight();
        break;
    case KEY_LEFT:
        if (super)
            shift ? MoveToBeginningOfLineAndModifySelection(false) : MoveToBeginningOfLine(false);
        else if (control)
            shift ? MoveWordLeftAndModifySelection() : MoveWordLeft();
        else
            shift ? MoveLeftAndModifySelection() : MoveLeft();
        break;
    case KEY_DOWN:
        if (super)
            shift ? MoveToEndOfDocumentAndModifySelection() : MoveToEndOfDocument();
        else
            shift ? MoveDownAndModifySelection() : MoveDown();
        break;
    case KEY_UP:
        if (super)
            shift ? MoveToBeginningOfDocumentAndModifySelection() : MoveToBeginningOfDocument();
        else
            shift ? MoveUpAndModifySelection() : MoveUp();
        break;
    case KEY_HOME:
        shift ? MoveToBeginningOfLineAndModifySelection(false) : MoveToBeginningOfLine(false);
        break;
    case KEY_END:
        shift ? MoveToEndOfLineAndModifySelection(false) : MoveToEndOfLine(false);
        break;
    case KEY_BACKSPACE:
        control ? DeleteWordBackward() : DeleteBackward();
        break;
    case KEY_DELETE:
        control ? DeleteWordForward() : DeleteForward();
        break;
    case KEY_ENTER:
    case KEY_KP_ENTER: {
        // The change handler may drop the last reference to the field, so it is kept alive through
        // Commit; after this block only the return is left, and it touches no member.
        Retain();
        const RefOwner<const GUIView> keepAlive(this);
        Commit();
        break;
    }
    default:
        break;
    }
    return true;
}

uint64_t GUITextField::GetCharIndexAt(float x, float y)
{
    GUI* gui = GetGUI();
    Graphics2D* g = gui ? gui->GetGraphics() : nullptr;
    if (!g)
        return 0;
    // Turns a window x into a distance from the start of the text by removing the view's origin,
    // the left padding and the offset of the text. Centred text 40 wide in a width of 100 starts
    // at 30, so a point at 50 falls 20 into the text.
    float px = ConvertFromWindow({x, y}).x - GetX() - mPadding[LEFT];
    if (mTextWidth > mTextRect.width)
        px -= mTextOffset.x;
    else if (mAlignment[0] == 2)
        px -= (mTextRect.width - mTextWidth) * 0.5f;
    else if (mAlignment[0] == 3)
        px -= mTextRect.width - mTextWidth;
    const int64_t index = g->GetCharIndexAt(static_cast<float>(mFontSize), mText, mFontId, px);
    return std::min(static_cast<uint64_t>(std::max<int64_t>(index, 0)), mTextLength);
}

void GUITextField::OnPointerDown(int32_t, float x, float y, int32_t)
{
    const uint64_t index = GetCharIndexAt(x, y);
    const Display* display = Display::GetCurrentDisplay();
    const bool shift =
        display && (display->GetKeyState(KEY_LEFT_SHIFT) != 0 || display->GetKeyState(KEY_RIGHT_SHIFT) != 0);
    if (shift) {
        if (!mSelectionEmpty) {
            const GUITextRange range = GetSelection();
            const uint64_t start = range.start.column;
            const uint64_t end = range.end.column;
            // The end nearer to the click moves and the farther one becomes the anchor. With 2 to
            // 8 selected, a click at 4 anchors at 8 and leaves 4 to 8; a click at 5 is a tie and
            // anchors at 2. Comparing with start and end first keeps the unsigned differences from
            // wrapping.
            const bool nearerStart = index <= start || (index < end && index - start < end - index);
            mAnchor = {nearerStart ? end : start, mCursor.line};
        } else {
            mAnchor = mCursor;
        }
        SetCursorOffset(index, true);
    } else {
        ClearSelection();
        SetCursorOffset(index, true);
        // This anchor is the fixed end of the selection that a following OnPointerDrag extends.
        mAnchor = mCursor;
    }
    mSelectionEmpty = mCursor == mAnchor;
}

void GUITextField::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    SetCursorOffset(GetCharIndexAt(x, y), true);
    mSelectionEmpty = mCursor.column == mAnchor.column;
}

void GUITextField::HandlePointers(const std::vector<Pointer>& pointers)
{
    if (!mMarkedText.empty() || pointers.empty())
        return;
    mBlinkTime = GetElapsedMilliseconds();
    // The base class handles the pointers first, so that the selection for a double or triple
    // click replaces whatever was left by that handling.
    GUITextResponder::HandlePointers(pointers);
    const Pointer& first = pointers.front();
    if (first.type != Pointer::UP)
        return;
    if (first.clickCount == 3) {
        MoveToBeginningOfLine(false);
        MoveToEndOfLineAndModifySelection(false);
    } else if (first.clickCount == 2) {
        Select();
    }
}

void GUITextField::OnPointerEnter()
{
    // Each push has to be matched by the pop in OnPointerExit, or the I-beam would stay on the
    // display's cursor stack.
    if (Display* display = Display::GetCurrentDisplay())
        display->PushCursor(CURSOR_IBEAM);
}

void GUITextField::OnPointerExit()
{
    if (Display* display = Display::GetCurrentDisplay())
        display->PopCursor();
}

// Drawing.

float GUITextField::GetPulseFactor() const
{
    // The factor 1000 gives microseconds. The cursor stays solid for kSteadyCursorTime, then the
    // cosine swings the result between 0.33 and 0.99, one swing taking pi / 0.0000045, about
    // 698000 microseconds or 0.7 seconds.
    const double t = (GetElapsedMilliseconds() - mBlinkTime) * 1000.0;
    if (!mCursorBlink || t < kSteadyCursorTime)
        return 1.0f;
    return std::fabs(std::cos(static_cast<float>((t - kSteadyCursorTime) * 0.0000045))) * 0.66f + 0.33f;
}

void GUITextField::UpdateFontMetrics(Graphics2D& g)
{
    mLineHeight = g.GetFontLineHeight(mFontSize, mFontId);
    mAscender = g.GetFontAscender(mFontSize, mFontId);
    mMetricsDirty = false;
}

void GUITextField::UpdateTextWidth(Graphics2D& g)
{
    mTextHeight = mLineHeight;
    mTextWidth = g.GetTextWidth(static_cast<float>(mFontSize), mText, mFontId);
    mMeasureDirty = false;
}

void GUITextField::UpdateTextPosition(Graphics2D& g)
{
    mPositionDirty = false;
    mTextOffset = {0.0f, 0.0f};
    const float width = mTextRect.width;
    if (mFocused && mTextWidth > width) {
        // mScrollFraction runs from 0, the start of the text, to 1, its end: text 300 wide in a
        // width of 100 is drawn at -100 when the fraction is 0.5. An unfocused field falls back to
        // its alignment.
        mTextOffset.x = std::round((width - mTextWidth) * mScrollFraction);
    } else if (mAlignment[0] == 2) {
        mScrollFraction = 0.5f;
        mTextOffset.x = (width - g.GetTextWidth(static_cast<float>(mFontSize), mText, mFontId)) * 0.5f;
    } else if (mAlignment[0] == 3) {
        mScrollFraction = 1.0f;
        mTextOffset.x = width - g.GetTextWidth(static_cast<float>(mFontSize), mText, mFontId);
    }
    if (mAlignment[1] == 2)
        mTextOffset.y = (mTextRect.height - mTextHeight) * 0.5f;
    else if (mAlignment[1] == 3)
        mTextOffset.y = mTextRect.height - mTextHeight;
}

void GUITextField::UpdateCursorX(Graphics2D& g)
{
    mCursorDirty = false;
    const int64_t column = static_cast<int64_t>(std::min(mCursor.column, mTextLength));
    mCursorX = g.GetTextWidth(static_cast<float>(mFontSize), UTF8Substr(mText, 0, column), mFontId);
    if (!mRevealCursor)
        return;
    mRevealCursor = false;
    const float width = mTextRect.width;
    // Text that fits needs no scrolling, and past this test the divisor width - mTextWidth below
    // is negative, never zero.
    if (!(mTextWidth > width))
        return;
    const float p = mTextOffset.x + mCursorX;
    if (p < 0.0f) {
        mScrollFraction = -mCursorX / (width - mTextWidth);
        mPositionDirty = true;
    } else if (p > width) {
        // Solves the offset formula of UpdateTextPosition for a cursor at the right edge: width
        // 100, text 300 and cursor at 250 give (100 - 250) / (100 - 300) = 0.75, so the offset is
        // -150 and the cursor lands on 100. The branch above does the same for the left edge.
        mScrollFraction = (width - mCursorX) / (width - mTextWidth);
        mPositionDirty = true;
    }
}

void GUITextField::DrawContent(Graphics2D& g)
{
    if (mMetricsDirty)
        UpdateFontMetrics(g);
    if (mMeasureDirty)
        UpdateTextWidth(g);
    if (mPositionDirty)
        UpdateTextPosition(g);
    // UpdateTextPosition has already run at this point, so a scroll fraction changed by this step
    // moves the text at the next draw.
    if (mCursorDirty || mRevealCursor)
        UpdateCursorX(g);

    const Rectangle<float>& frame = GetFrame();
    float pulse = 1.0f;
    if (mFocused && mEditable) {
        if (GetFlag(FLAG_ROUNDED))
            g.DrawRoundedRect(frame, mOutlineColor, 1.0f, 3.0f);
        else
            g.DrawRect(frame, mOutlineColor, 1.0f);
        pulse = GetPulseFactor();
    }

    const float size = static_cast<float>(mFontSize);
    const bool clip = mTextWidth > mTextRect.width || mTextHeight > mTextRect.height;
    if (clip) {
        // The clip rectangle is given in window coordinates, while the drawing calls below use the
        // view's own.
        const glm::vec2 origin = ConvertToWindow({mTextRect.x, mTextRect.y});
        g.PushClipRect({TruncateToInt(origin.x), TruncateToInt(origin.y), TruncateToInt(mTextRect.width),
                        TruncateToInt(mTextRect.height)});
    }
    const float textX = mTextRect.x + mTextOffset.x;
    const float textY = mTextRect.y + mTextOffset.y;
    if (!mSelectionEmpty) {
        const GUITextRange range = GetSelection();
        const float x1 = g.GetTextWidth(size, UTF8Substr(mText, 0, static_cast<int64_t>(range.start.column)), mFontId);
        const float x2 = g.GetTextWidth(size, UTF8Substr(mText, 0, static_cast<int64_t>(range.end.column)), mFontId);
        g.FillRect({textX + x1, textY, x2 - x1, mLineHeight}, mSelectionColor);
    }
    if (!mFocused && mText.empty()) {
        ColorRGBA faint = mTextColor;
        faint.a *= 0.33f;
        g.DrawTextInRect(mTextRect, size, faint, mAlignment[0], mAlignment[1], mPlaceholder, mFontId, 0);
    }
    ColorRGBA color = mTextColor;
    if (!IsEnabled())
        color.a *= 0.5f;
    // The text is placed by its baseline, one ascender below the top of the line. The width limit
    // grows with the scroll offset, so that text scrolled to the left can still fill the frame.
    g.DrawText({textX, textY + mAscender}, size, color, mText, mFontId, frame.width + std::fabs(mTextOffset.x), 0);
    if (clip)
        g.PopClipRect();

    if (mFocused && mEditable) {
        const float x = textX + mCursorX;
        // The clip is already removed, so this test keeps the cursor to the frame: when it is
        // scrolled out of sight it is not drawn.
        if (x >= frame.x && x <= frame.x + frame.width && textY >= frame.y && textY <= frame.y + frame.height) {
            const ColorRGBA c{mCursorColor.r * pulse, mCursorColor.g * pulse, mCursorColor.b * pulse,
                              mCursorColor.a * pulse};
            g.FillRect({x, textY, std::max(GetScale(), 1.0f), mLineHeight}, c);
        }
    }
}

} // namespace v
