/*
 * Moves the cursor of a text area over its visual line records by character, word, line, page or
 * whole document, with or without selecting. Plain moves drop the selection and hand the new
 * position to Place; horizontal ones also set mRememberCursorX, from which UpdateCursor takes the
 * x that later vertical moves aim at. The selecting variants run the same moves between
 * TakeAnchor, which has to come first, and EndSelectionMove. MoveUp and MoveDown steer the
 * completion menu while it is shown, so a move that must reach the cursor needs the menu hidden
 * beforehand.
 */
#include "v/core/text/v_Text.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaText.h"
#include "v/gui/editor/v_TextMetrics.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <algorithm>

namespace v {

using namespace textarea;

void GUITextArea::StepRight()
{
    const GUITextLine& record = mLines[static_cast<size_t>(mCursor.line)];
    if (mCursor.column < record.length) {
        Place({mCursor.column + 1, mCursor.line});
    } else if (mCursor.line + 1 < mLines.size()) {
        // Crossing into the next record is a vertical move plus a jump to the edge. Callers hide
        // the completion menu before the cursor can leave its record, or MoveDown would shift the
        // highlight instead.
        MoveDown();
        MoveToBeginningOfLine(false);
    }
}

void GUITextArea::StepLeft()
{
    if (mCursor.column > 0) {
        Place({mCursor.column - 1, mCursor.line});
    } else if (mCursor.line > 0) {
        MoveUp();
        MoveToEndOfLine(false);
    }
}

void GUITextArea::MoveRight()
{
    HideCompletion();
    ClampCursorColumn();
    mRememberCursorX = true;
    if (HasSelection()) {
        // Read before ClearSelection drops it. The cursor lands on the end of the selection
        // without a further step: with columns 3 to 8 selected it goes to 8, not 9.
        const GUITextPosition end = GetSelection().end;
        ClearSelection();
        Place(end);
        return;
    }
    StepRight();
}

void GUITextArea::MoveLeft()
{
    HideCompletion();
    ClampCursorColumn();
    mRememberCursorX = true;
    if (HasSelection()) {
        const GUITextPosition start = GetSelection().start;
        ClearSelection();
        Place(start);
        return;
    }
    StepLeft();
}

// Picks the column nearest to mPreferredX on the target record. With a monospaced font, without
// metrics, or when the text ends before that x, the old column comes back unchanged, even past the
// record's end: going from column 30 to a record of 5 characters keeps 30. Code that reads the
// column therefore clamps it to the length first.
uint64_t GUITextArea::ColumnNearX(size_t line, uint64_t column)
{
    if (mMonospaced || !mTextMetrics)
        return column;
    int64_t count = 0;
    float width = 0.0f;
    bool reached = false;
    mTextMetrics->FitText(static_cast<float>(mFontSize), mLines[line].text, count, width, reached, mPreferredX,
                          TextMetrics::NEAREST, mFontId);
    return reached ? static_cast<uint64_t>(count) : column;
}

void GUITextArea::MoveUp()
{
    if (IsCompletionShown()) {
        mCompletionMenu->SetHighlightedIndex(std::max(mCompletionMenu->GetHighlightedIndex() - 1, 0));
        return;
    }
    ClearSelection();
    const size_t line = ClampLine(mCursor.line);
    // Nothing lies above the first record, so the cursor goes to the start of the text; MoveDown
    // on the last record goes to its end in the same way.
    if (line == 0) {
        Place({0, 0});
        return;
    }
    Place({ColumnNearX(line - 1, mCursor.column), line - 1});
}

void GUITextArea::MoveDown()
{
    // Past the last item the menu ignores the request.
    if (IsCompletionShown()) {
        mCompletionMenu->SetHighlightedIndex(mCompletionMenu->GetHighlightedIndex() + 1);
        return;
    }
    ClearSelection();
    const size_t line = ClampLine(mCursor.line);
    if (line + 1 == mLines.size()) {
        Place({mLines[line].length, line});
        return;
    }
    Place({ColumnNearX(line + 1, mCursor.column), line + 1});
}

void GUITextArea::MoveToBeginningOfLine(bool logical)
{
    ClearSelection();
    // Climbs to the first record of a wrapped line. The loop ends because MoveUp lowers
    // mCursor.line, which needs the completion menu to be closed.
    if (logical)
        while (mCursor.line > 0 && mLines[static_cast<size_t>(mCursor.line) - 1].noBreak)
            MoveUp();
    const size_t line = ClampLine(mCursor.line);
    uint64_t column = 0;
    if (mSmartHome) {
        // With an indent of 4, a cursor at column 10 goes to 4, and one at column 4 or 2 goes to
        // 0, so repeating the move toggles between the code and the margin.
        const uint64_t indent = LeadingSpaces(mLines[line].text);
        column = indent < mCursor.column ? indent : 0;
    }
    Place({column, line});
    mRememberCursorX = true;
}

void GUITextArea::MoveToEndOfLine(bool logical)
{
    ClearSelection();
    if (logical) {
        while (mLines[ClampLine(mCursor.line)].noBreak) {
            const size_t line = ClampLine(mCursor.line);
            // Ends the loop if the last record itself has noBreak set: MoveDown there can only
            // reach the record's end, and mCursor.line would never change.
            if (line + 1 == mLines.size() && mCursor.column == mLines[line].length)
                break;
            MoveDown();
        }
    }
    const size_t line = ClampLine(mCursor.line);
    const uint64_t length = mLines[line].length;
    uint64_t column = length;
    if (mSmartHome) {
        // For 12 characters with 2 trailing spaces, end is 10: a cursor at column 4 goes to 10,
        // and one at 10 or 11 goes on to 12.
        const uint64_t end = length - TrailingSpaces(mLines[line].text);
        column = mCursor.column < end ? end : length;
    }
    Place({column, line});
    mRememberCursorX = true;
}

void GUITextArea::MoveToBeginningOfDocument()
{
    ClearSelection();
    Place({0, 0});
    mRememberCursorX = true;
}

void GUITextArea::MoveToEndOfDocument()
{
    ClearSelection();
    // Needs at least one record, since back() on an empty vector is undefined; UpdateCursor adds
    // one when mLines is empty.
    Place({mLines.back().length, mLines.size() - 1});
    mRememberCursorX = true;
}

void GUITextArea::MoveWordRight()
{
    ClearSelection();
    ClampCursorColumn();
    mRememberCursorX = true;
    const auto line = static_cast<size_t>(mCursor.line);
    const GUITextLine& record = mLines[line];
    const bool last = line + 1 == mLines.size();
    if (mCursor.column < record.length) {
        const size_t from = ByteIndex(record.text, mCursor.column);
        size_t start = 0;
        size_t end = 0;
        // The search works in bytes and the cursor in characters, so the bytes from the cursor to
        // the end of the match are counted as code points. Without a match the cursor goes on to
        // the next record.
        if (FindMatch(WordPattern(), record.text, from, start, end)) {
            Place({mCursor.column + CountCodePoints(std::string_view(record.text).substr(from, end - from)), line});
            return;
        }
        if (last) {
            MoveToEndOfLine(false);
            return;
        }
    } else if (last) {
        return;
    }
    MoveDown();
    MoveToBeginningOfLine(false);
}

void GUITextArea::MoveWordLeft()
{
    ClearSelection();
    ClampCursorColumn();
    mRememberCursorX = true;
    const auto line = static_cast<size_t>(mCursor.line);
    if (mCursor.column > 0) {
        const std::string& text = mLines[line].text;
        // The text before the cursor is reversed so that the forward search finds the nearest word
        // on the left. The match end then counts back from the cursor: column 9 with a match
        // ending after 4 characters gives 5.
        const std::string left = UTF8Reverse(text.substr(0, ByteIndex(text, mCursor.column)));
        size_t start = 0;
        size_t end = 0;
        if (FindMatch(WordPattern(), left, 0, start, end)) {
            Place({mCursor.column - CountCodePoints(std::string_view(left).substr(0, end)), line});
            return;
        }
    }
    if (line > 0) {
        MoveUp();
        MoveToEndOfLine(false);
    } else {
        MoveToBeginningOfLine(false);
    }
}

void GUITextArea::PageUp()
{
    HideCompletion();
    // A page is as many single steps as UpdateVisibleLineCount last counted; none are made when
    // that is 0.
    for (int32_t i = 0; i < mVisibleLineCount; ++i)
        MoveUp();
}

void GUITextArea::PageDown()
{
    HideCompletion();
    for (int32_t i = 0; i < mVisibleLineCount; ++i)
        MoveDown();
}

// Every selection move but a step right within the record closes the completion menu first, so the
// vertical moves it makes move the cursor, not the menu's highlight.
void GUITextArea::BeginSelectionMove()
{
    HideCompletion();
    TakeAnchor();
}

void GUITextArea::TakeAnchor()
{
    // An existing selection keeps its anchor, so repeated moves extend it. The column is clamped
    // because a vertical move may have left the cursor past the record's end.
    if (mSelectionEmpty) {
        const size_t line = ClampLine(mCursor.line);
        mAnchor = {std::min(mCursor.column, mLines[line].length), line};
    }
}

void GUITextArea::EndSelectionMove()
{
    // The moves in between clear the selection, so its state is set anew here; returning to the
    // anchor leaves it empty.
    mSelectionEmpty = mCursor == mAnchor;
}

void GUITextArea::MoveRightAndModifySelection()
{
    TakeAnchor();
    ClampCursorColumn();
    // The menu may stay open for a step inside the record. At the record's end StepRight calls
    // MoveDown, which would go to the menu; the column is clamped above so that this comparison
    // holds for an overlong one too.
    if (mCursor.column == mLines[static_cast<size_t>(mCursor.line)].length)
        HideCompletion();
    mRememberCursorX = true;
    StepRight();
    EndSelectionMove();
}

void GUITextArea::MoveLeftAndModifySelection()
{
    BeginSelectionMove();
    ClampCursorColumn();
    mRememberCursorX = true;
    StepLeft();
    EndSelectionMove();
}

void GUITextArea::MoveUpAndModifySelection()
{
    BeginSelectionMove();
    MoveUp();
    EndSelectionMove();
}

void GUITextArea::MoveDownAndModifySelection()
{
    BeginSelectionMove();
    MoveDown();
    EndSelectionMove();
}

void GUITextArea::MoveToEndOfLineAndModifySelection(bool logical)
{
    BeginSelectionMove();
    MoveToEndOfLine(logical);
    EndSelectionMove();
}

void GUITextArea::MoveToBeginningOfLineAndModifySelection(bool logical)
{
    BeginSelectionMove();
    MoveToBeginningOfLine(logical);
    EndSelectionMove();
}

void GUITextArea::MoveToEndOfDocumentAndModifySelection()
{
    BeginSelectionMove();
    MoveToEndOfDocument();
    EndSelectionMove();
}

void GUITextArea::MoveToBeginningOfDocumentAndModifySelection()
{
    BeginSelectionMove();
    MoveToBeginningOfDocument();
    EndSelectionMove();
}

void GUITextArea::MoveWordRightAndModifySelection()
{
    BeginSelectionMove();
    MoveWordRight();
    EndSelectionMove();
}

void GUITextArea::MoveWordLeftAndModifySelection()
{
    BeginSelectionMove();
    MoveWordLeft();
    EndSelectionMove();
}

// The anchor is taken once: each MoveUp ends the selection, and taking it again per line would leave
// only the last line selected.
void GUITextArea::PageUpAndModifySelection()
{
    BeginSelectionMove();
    for (int32_t i = 0; i < mVisibleLineCount; ++i)
        MoveUp();
    EndSelectionMove();
}

void GUITextArea::PageDownAndModifySelection()
{
    BeginSelectionMove();
    for (int32_t i = 0; i < mVisibleLineCount; ++i)
        MoveDown();
    EndSelectionMove();
}

} // namespace v
