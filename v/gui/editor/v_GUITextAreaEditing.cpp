/*
 * Changes the text: insertion, deletion, and commands that indent or comment whole lines. An edit
 * clamps the cursor, removes a selection if there is one, records an undo entry unless mUndoing is
 * set, alters the records and ends in FinishEdit, which leaves the rewrapping to the next draw.
 * Columns count code points, while string operations need bytes, so ByteIndex converts between
 * them. A record's noBreak flag says that the next record continues the same line, so a line break
 * can be added or removed by changing the flag alone.
 */
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaText.h"
#include "v/gui/editor/v_GUITextUndo.h"

#include <Poco/Format.h>

#include <algorithm>

namespace v {

using namespace textarea;

namespace {

// An owner may write any tab width; 0 would divide by zero.
uint64_t TabWidthOf(uint64_t width)
{
    return std::max<uint64_t>(width, 1);
}

} // namespace

// Needs at least one record. Code that follows indexes mLines with the cursor directly and relies
// on this call having brought it into range.
void GUITextArea::ClampCursorColumn()
{
    const size_t line = ClampLine(mCursor.line);
    mCursor = {std::min(mCursor.column, mLines[line].length), line};
}

void GUITextArea::BeginEdit()
{
    ClampCursorColumn();
    mCursorDirty = true;
    mRememberCursorX = true;
}

void GUITextArea::FinishEdit()
{
    mLayoutDirty = true;
    mModified = true;
    mLastEditTime = GetElapsedMicroseconds();
    // The results were found in the text as it was before the edit.
    mSearchResults.clear();
    // Inside an edit group the pending actions wait, and EndEditGroup flushes them when the
    // outermost group closes.
    if (mEditGroupDepth == 0)
        FlushPendingActions();
}

void GUITextArea::EndEditGroup()
{
    // The first test keeps an unmatched call from taking the depth below zero. Going from 2 to 1
    // flushes nothing; going from 1 to 0 does.
    if (mEditGroupDepth > 0 && --mEditGroupDepth == 0)
        FlushPendingActions();
}

void GUITextArea::EraseInRecord(size_t line, uint64_t column, uint64_t count)
{
    std::string text = std::move(mLines[line].text);
    const size_t from = ByteIndex(text, column);
    // The second ByteIndex starts at from, so it yields the byte length of count characters.
    // Erasing one character at column 1 of "aéb" removes two bytes.
    text.erase(from, ByteIndex(std::string_view(text).substr(from), count));
    ReplaceRecordText(line, std::move(text));
}

void GUITextArea::InsertText(const std::string& input)
{
    ClampCursorColumn();
    mCursorDirty = true;
    mRememberCursorX = true;
    // The deletion moves the cursor, so its line, column and offset are read after this point.
    if (HasSelection())
        DeleteBackward();

    // Tabs are expanded from the cursor's column, so the same input can give a different number of
    // spaces elsewhere. The undo entry holds the expanded text, which is what really enters the
    // record.
    const std::string expanded = ExpandTabs(RepairedUTF8(input, "InsertText"), TabWidthOf(mTabWidth), mCursor.column);
    const uint64_t count = CountCodePoints(expanded);
    // Recorded before the cursor moves, so the offset names the start of the inserted text.
    if (!mUndoing)
        Record(new GUITextUndoInsertText(this, expanded, GetCursorOffset(), count));

    const auto line = static_cast<size_t>(mCursor.line);
    std::string text = std::move(mLines[line].text);
    const size_t split = ByteIndex(text, mCursor.column);
    if (expanded.find('\n') == std::string::npos) {
        text.insert(split, expanded);
        ReplaceRecordText(line, std::move(text));
        SetCursorPosition({mCursor.column + count, mCursor.line}, count > 0);
    } else {
        std::vector<std::string> pieces;
        // Splits at newlines and keeps empty pieces: "a\n" gives "a" and "", so the text after the
        // cursor still moves to a new line.
        for (size_t start = 0;;) {
            const size_t end = expanded.find('\n', start);
            pieces.push_back(expanded.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        // The flag describes how the old record ended, so it goes with the tail to the last new
        // record, while the first one now ends in a real line break. Inserting "x\ny" between "ab"
        // and "cd" leaves "abx" and "ycd", with the cursor at column 1 of the second.
        const bool noBreak = mLines[line].noBreak;
        const std::string tail = text.substr(split);
        text.resize(split);
        ReplaceRecordText(line, text + pieces.front());
        SetRecordNoBreak(line, false);
        std::vector<GUITextLine> records;
        records.reserve(pieces.size() - 1);
        // The first and last pieces are handled apart because they join existing text. With just
        // two pieces this loop does nothing.
        for (size_t i = 1; i + 1 < pieces.size(); ++i)
            records.push_back({std::move(pieces[i]), false, 0});
        // Counted before the tail is added, so the cursor lands at the end of the inserted text.
        const uint64_t column = CountCodePoints(pieces.back());
        records.push_back({pieces.back() + tail, noBreak, 0});
        InsertRecords(line + 1, std::move(records));
        // Revealed like the single-line case: after a paste the view shows where the text ends.
        SetCursorPosition({column, line + pieces.size() - 1}, true);
    }
    FinishEdit();
    UpdateCompletion();
}

// Breaks the line at the cursor. Where the cursor already stands at a soft wrap, clearing noBreak
// is enough and no record is added; elsewhere a record is inserted or split. next is the record
// that follows the break in either case.
void GUITextArea::InsertNewline()
{
    BeginEdit();
    if (HasSelection())
        DeleteBackward();
    if (!mUndoing)
        Record(new GUITextUndoInsertNewline(this, GetCursorOffset()));

    const auto r = static_cast<size_t>(mCursor.line);
    const uint64_t c = mCursor.column;
    size_t next = r + 1;
    if (c == 0) {
        if (r > 0 && mLines[r - 1].noBreak) {
            SetRecordNoBreak(r - 1, false);
            // The cursor's record is already the one after the break, so it keeps its index.
            next = r;
        } else {
            InsertRecords(r, {GUITextLine{}});
        }
    } else if (c == mLines[r].length) {
        if (mLines[r].noBreak)
            SetRecordNoBreak(r, false);
        else
            InsertRecords(r + 1, {GUITextLine{}});
    } else {
        std::string text = std::move(mLines[r].text);
        const size_t split = ByteIndex(text, c);
        // The tail inherits the old flag, since it is the part that ran on into the following
        // record.
        const bool noBreak = mLines[r].noBreak;
        std::string tail = text.substr(split);
        text.resize(split);
        ReplaceRecordText(r, std::move(text));
        SetRecordNoBreak(r, false);
        InsertRecords(r + 1, {GUITextLine{std::move(tail), noBreak, 0}});
    }
    SetCursorPosition({0, next}, true);
    mRememberCursorX = true;
    FinishEdit();
    // Undo replays its own entries for the indent, so adding one here would double it. A break at
    // column 0 carries no indent over either.
    if (c == 0 || !mAutoIndent || mUndoing)
        return;

    // A wrapped line has its indent in its first record, so the search walks back over the
    // continuation records.
    size_t source = next - 1;
    while (mWordWrap && source > 0 && mLines[source - 1].noBreak)
        --source;
    const uint64_t indent = LeadingSpaces(mLines[source].text);
    if (indent == 0)
        return;
    const uint64_t following = LeadingSpaces(mLines[next].text);
    // Spaces that came over with the tail are replaced, not added to. With an indent of 4 and a
    // tail of "  x", two spaces are erased and four inserted. Both steps get their own undo entry.
    if (following > 0) {
        Record(new GUITextUndoDeleteBackward(this, std::string(following, ' '), GetCursorOffset(), following));
        EraseInRecord(next, 0, following);
    }
    InsertText(std::string(indent, ' '));
}

void GUITextArea::InsertTab()
{
    ClampCursorColumn();
    mCursorDirty = true;
    mRememberCursorX = true;
    if (HasSelection())
        DeleteBackward();
    const uint64_t width = TabWidthOf(mTabWidth);
    // Fills up to the next tab stop: with a width of 4, column 6 gets two spaces and column 8 gets
    // four.
    InsertText(std::string(width - GetCursorPosition().column % width, ' '));
}

// Expects a selection, and leaves dropping the anchor and finishing the edit to DeleteBackward.
// The selected text and its offsets are taken before anything is erased, since afterwards they
// could not be found again.
void GUITextArea::DeleteSelection()
{
    const GUITextRange range = GetSelection();
    const uint64_t from = GetOffsetFromPos(range.start);
    if (!mUndoing)
        Record(new GUITextUndoDeleteBackward(this, GetSelectedText(), from, GetOffsetFromPos(range.end) - from));
    const auto first = static_cast<size_t>(range.start.line);
    const auto last = static_cast<size_t>(range.end.line);
    if (first == last) {
        EraseInRecord(first, range.start.column, range.end.column - range.start.column);
    } else {
        const std::string& startText = mLines[first].text;
        const std::string& endText = mLines[last].text;
        // Built as a separate string because erasing records would invalidate the two references.
        std::string joined = startText.substr(0, ByteIndex(startText, range.start.column)) +
                             endText.substr(ByteIndex(endText, range.end.column));
        const bool noBreak = mLines[last].noBreak;
        // Nothing remains and the last record ran on into the next, so the whole range goes and
        // the next record moves up into its place. Keeping an empty record here would leave a
        // blank piece inside a wrapped line.
        if (joined.empty() && noBreak) {
            EraseRecords(first, last - first + 1);
        } else {
            EraseRecords(first + 1, last - first);
            ReplaceRecordText(first, std::move(joined));
            SetRecordNoBreak(first, noBreak);
        }
    }
    SetCursorPosition(range.start, false);
}

void GUITextArea::DeleteBackward()
{
    BeginEdit();
    const uint64_t width = TabWidthOf(mTabWidth);
    const auto line = static_cast<size_t>(mCursor.line);
    const uint64_t c = mCursor.column;
    if (HasSelection()) {
        DeleteSelection();
    } else if (c > 0) {
        const uint64_t indent = LeadingSpaces(mLines[line].text);
        // Within pure indentation a whole tab stop goes at once. With a width of 4 and eight
        // leading spaces, a cursor at column 8 removes four; at column 7, or behind other text,
        // one character goes.
        if (mAutoIndent && c % width == 0 && indent > 0 && indent % width == 0 && c == indent) {
            mCursor.column = c - width;
            if (!mUndoing)
                Record(new GUITextUndoDeleteBackward(this, std::string(width, ' '), GetCursorOffset(), width));
            EraseInRecord(line, mCursor.column, width);
        } else {
            // Moving first puts the cursor on the character to remove, so its column and offset
            // serve both the undo entry and the erasure.
            MoveLeft();
            const std::string& text = mLines[line].text;
            const size_t from = ByteIndex(text, mCursor.column);
            if (!mUndoing)
                Record(new GUITextUndoDeleteBackward(this, text.substr(from, ByteIndex(std::string_view(text).substr(from), 1)),
                                                     GetCursorOffset(), 0));
            EraseInRecord(line, mCursor.column, 1);
        }
    } else if (line > 0) {
        // The cursor is placed directly: the line-end moves would stop before trailing spaces with a smart
        // Home, and the recorded offset would then name the wrong place.
        const size_t p = line - 1;
        // Removing the empty record above is the same as joining the lines: the cursor's record
        // slides up to index p.
        if (mLines[p].length == 0) {
            EraseRecords(p, 1);
            SetCursorPosition({0, p}, true);
            if (!mUndoing)
                Record(new GUITextUndoDeleteNewline(this, GetCursorOffset()));
        } else if (!mLines[p].noBreak) {
            SetCursorPosition({mLines[p].length, p}, true);
            // The line break is removed by marking the record as continued. The two texts stay in
            // separate records until the next layout.
            SetRecordNoBreak(p, true);
            if (!mUndoing)
                Record(new GUITextUndoDeleteNewline(this, GetCursorOffset()));
        } else {
            // A soft wrap has no line break to delete, so the last character of the record above
            // goes instead. The length is at least 1 here, as the empty case was taken first.
            SetCursorPosition({mLines[p].length - 1, p}, true);
            const std::string& text = mLines[p].text;
            const size_t from = ByteIndex(text, mCursor.column);
            if (!mUndoing)
                Record(new GUITextUndoDeleteBackward(this, text.substr(from), GetCursorOffset(), 0));
            EraseInRecord(p, mCursor.column, 1);
        }
    }
    // Collapses the selection, so whatever was selected before the deletion does not come back.
    mAnchor = mCursor;
    mSelectionEmpty = true;
    FinishEdit();
    UpdateCompletion();
}

// Mostly steps over the next character or line break and lets DeleteBackward remove it, so joining
// lines and recording undo are handled in one place. At the very end of the text it returns before
// marking anything as edited.
void GUITextArea::DeleteForward()
{
    if (HasSelection()) {
        DeleteBackward();
        return;
    }
    const GUITextPosition cursor = GetCursorPosition();
    const auto line = static_cast<size_t>(cursor.line);
    const GUITextLine& record = mLines[line];
    if (line + 1 == mLines.size() && cursor.column == record.length)
        return;
    BeginEdit();
    const uint64_t width = TabWidthOf(mTabWidth);
    const uint64_t c = cursor.column;
    // At a tab stop followed by a full width of spaces, all of them go at once. Spaces are one
    // byte each, so width serves here as a byte count too.
    if (mAutoIndent && c % width == 0 && record.length - c >= width &&
        record.text.compare(ByteIndex(record.text, c), width, std::string(width, ' ')) == 0) {
        if (!mUndoing)
            Record(new GUITextUndoDeleteBackward(this, std::string(width, ' '), GetCursorOffset(), width));
        EraseInRecord(line, c, width);
        mSelectionEmpty = true;
        mAnchor = mCursor;
        FinishEdit();
        UpdateCompletion();
        return;
    }
    if (c < record.length) {
        MoveRight();
    } else if (record.noBreak && mLines[line + 1].length > 0) {
        // The end of a soft-wrapped piece is the start of the next: the character after the cursor is
        // the next piece's first.
        SetCursorPosition({1, line + 1}, true);
    } else {
        SetCursorPosition({0, line + 1}, true);
    }
    DeleteBackward();
}

void GUITextArea::DeleteToBeginningOfLine(bool wholeLine)
{
    BeginEdit();
    if (mCursor.column == 0 && !wholeLine)
        return;
    if (HasSelection()) {
        DeleteBackward();
        return;
    }
    // The move extends a selection to the line's start, and DeleteForward then removes it through
    // DeleteBackward as one undo entry.
    MoveToBeginningOfLineAndModifySelection(wholeLine);
    DeleteForward();
}

void GUITextArea::DeleteToEndOfLine(bool wholeLine)
{
    BeginEdit();
    if (mCursor.column == mLines[static_cast<size_t>(mCursor.line)].length && !wholeLine)
        return;
    if (HasSelection()) {
        DeleteForward();
        return;
    }
    MoveToEndOfLineAndModifySelection(wholeLine);
    DeleteForward();
}

void GUITextArea::DeleteWordBackward()
{
    BeginEdit();
    // At column 0 there is no word to the left in this record, so DeleteBackward handles the
    // boundary with the record above.
    if (HasSelection() || mCursor.column == 0) {
        DeleteBackward();
        return;
    }
    MoveWordLeftAndModifySelection();
    DeleteForward();
}

void GUITextArea::DeleteWordForward()
{
    BeginEdit();
    if (HasSelection() || mCursor.column == mLines[static_cast<size_t>(mCursor.line)].length) {
        DeleteForward();
        return;
    }
    MoveWordRightAndModifySelection();
    DeleteForward();
}

// ---- Line commands ----

bool GUITextArea::IsCommented(const std::string& text) const
{
    // Without the first test an empty token would match any line. The token must stand at column
    // 0; one behind an indent does not count.
    return !mCommentToken.empty() && text.compare(0, mCommentToken.size(), mCommentToken) == 0;
}

void GUITextArea::IncreaseIndent()
{
    RunLineCommand(LineCommand::INCREASE_INDENT);
}

void GUITextArea::DecreaseIndent()
{
    RunLineCommand(LineCommand::DECREASE_INDENT);
}

void GUITextArea::ToggleComment()
{
    RunLineCommand(LineCommand::TOGGLE_COMMENT);
}

void GUITextArea::CommentLines()
{
    RunLineCommand(LineCommand::COMMENT);
}

void GUITextArea::UncommentLines()
{
    RunLineCommand(LineCommand::UNCOMMENT);
}

// Adds or removes a prefix on the lines touched by the selection, or on the cursor's line. It
// picks the records, settles direction and prefix, rewrites the texts, moves the cursor or
// selection along, and records the spans before and after for undo.
void GUITextArea::RunLineCommand(LineCommand command)
{
    if (command != LineCommand::INCREASE_INDENT && IsComposing())
        return;
    BeginEdit();

    const bool selection = HasSelection();
    const GUITextRange range = GetSelection();
    const uint64_t startOffset = GetOffsetFromPos(range.start);
    // Taken before the texts change, because offsets count all characters before a position.
    const GUITextSpan before = {startOffset, GetOffsetFromPos(range.end) - startOffset};

    auto first = static_cast<size_t>(range.start.line);
    auto last = static_cast<size_t>(range.end.line);
    if (selection && last > first && range.end.column == 0)
        --last;
    if (mWordWrap)
        while (first > 0 && mLines[first - 1].noBreak)
            --first;
    // Filled in ascending order, which the binary search further down relies on. With wrapping on,
    // continuation records are left out, since a prefix belongs at the start of the logical line.
    std::vector<size_t> affected;
    for (size_t i = first; i <= last; ++i)
        if (!mWordWrap || IsFirstRecord(i))
            affected.push_back(i);

    const uint64_t width = TabWidthOf(mTabWidth);
    const std::string indent(width, ' ');
    const uint64_t tokenLength = CountCodePoints(mCommentToken);
    auto allCommented = [&] {
        return std::all_of(affected.begin(), affected.end(), [&](size_t i) { return IsCommented(mLines[i].text); });
    };

    // Inserting (true) or removing the prefix, and how many characters it has.
    bool insert = true;
    std::string prefix = mCommentToken;
    // Counted in characters for shifting columns, whereas the text is cut by prefix.size() in
    // bytes. The two differ for a token outside ASCII.
    uint64_t amount = tokenLength;
    switch (command) {
    case LineCommand::INCREASE_INDENT:
        prefix = indent;
        amount = width;
        break;
    case LineCommand::DECREASE_INDENT:
        // All or nothing: if one line has less than a full indent, none is changed and no undo
        // entry is made.
        if (!std::all_of(affected.begin(), affected.end(),
                         [&](size_t i) { return LeadingSpaces(mLines[i].text) >= width; }))
            return;
        insert = false;
        prefix = indent;
        amount = width;
        break;
    case LineCommand::TOGGLE_COMMENT:
        // One uncommented line makes the command comment them all, so lines already commented get
        // a second token. Toggling again removes one token from each and restores the mixture.
        insert = !allCommented();
        break;
    case LineCommand::COMMENT:
        break;
    case LineCommand::UNCOMMENT:
        if (!allCommented())
            return;
        insert = false;
        break;
    }

    for (size_t i : affected) {
        if (insert)
            ReplaceRecordText(i, prefix + mLines[i].text);
        else
            ReplaceRecordText(i, mLines[i].text.substr(prefix.size()));
    }
    auto changed = [&](uint64_t line) { return std::binary_search(affected.begin(), affected.end(), line); };
    // Removal stops at column 0: with four characters gone, column 6 becomes 2 and column 2
    // becomes 0.
    auto shifted = [&](uint64_t column) { return insert ? column + amount : column - std::min(amount, column); };

    GUITextSpan after;
    if (!selection) {
        // A cursor in a continuation record keeps its column, as the prefix was put into an
        // earlier record.
        if (changed(mCursor.line))
            SetCursorPosition({shifted(mCursor.column), mCursor.line}, true);
        after = {GetCursorOffset(), 0};
    } else {
        GUITextRange adjusted = range;
        if (changed(range.start.line))
            adjusted.start.column = shifted(range.start.column);
        if (changed(range.end.line)) {
            adjusted.end.column = shifted(range.end.column);
            // Ending at column 0 would leave the last line out of the selection, and out of the undo
            // that replays the command on it.
            if (!insert && range.end.column > 0 && adjusted.end.column == 0 && range.end.line > range.start.line)
                adjusted.end.column = std::min<uint64_t>(1, mLines[static_cast<size_t>(range.end.line)].length);
        }
        SetSelection(adjusted);
        // Measured in the changed text, so the span matches the selection just set.
        const uint64_t from = GetOffsetFromPos(adjusted.start);
        after = {from, GetOffsetFromPos(adjusted.end) - from};
    }

    if (!mUndoing) {
        switch (command) {
        case LineCommand::INCREASE_INDENT:
            Record(new GUITextUndoIncreaseIndent(this, before, after));
            break;
        case LineCommand::DECREASE_INDENT:
            Record(new GUITextUndoDecreaseIndent(this, before, after));
            break;
        default:
            // The three comment commands share this entry, and insert tells it whether the token
            // was added or removed.
            Record(new GUITextUndoToggleComment(this, before, after, insert));
            break;
        }
    }
    FinishEdit();
}

} // namespace v
