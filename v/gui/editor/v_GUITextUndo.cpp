/*
 * Replays a view's edits through its own text commands, in two styles. Text and newline records
 * drop the selection, go to a recorded offset and insert or delete there, while line records
 * select a recorded span and run the same or the opposite line command on it. An offset fits only
 * the text just before or after the record's own edit, so records must be undone newest first and
 * redone oldest first.
 */
#include "v/gui/editor/v_GUITextUndo.h"

#include "v/gui/views/v_GUITextResponder.h"

namespace v {

namespace {

void CursorTo(GUITextResponder* area, uint64_t offset)
{
    area->SetCursorOffset(offset, false);
}

void Select(GUITextResponder* area, const GUITextSpan& span)
{
    area->SetSelectionByOffset(span.offset, span.count);
}

} // namespace

bool GUITextUndoInsertNewline::Undo()
{
    mArea->ClearSelection();
    // A line break counts as one character: for a break inserted at 5 the cursor goes to 6, and
    // Backspace removes the break before it.
    CursorTo(mArea, mOffset + 1);
    mArea->DeleteBackward();
    return true;
}

bool GUITextUndoInsertNewline::Redo()
{
    mArea->ClearSelection();
    CursorTo(mArea, mOffset);
    mArea->InsertNewline();
    return true;
}

bool GUITextUndoDeleteNewline::Undo()
{
    mArea->ClearSelection();
    CursorTo(mArea, mOffset);
    mArea->InsertNewline();
    return true;
}

bool GUITextUndoDeleteNewline::Redo()
{
    mArea->ClearSelection();
    CursorTo(mArea, mOffset + 1);
    mArea->DeleteBackward();
    return true;
}

bool GUITextUndoInsertText::Undo()
{
    mArea->ClearSelection();
    // mLength counts the view's characters, as offsets do, so it must not be replaced by the byte
    // size of mText.
    Select(mArea, {mOffset, mLength});
    mArea->DeleteBackward();
    return true;
}

bool GUITextUndoInsertText::Redo()
{
    mArea->ClearSelection();
    CursorTo(mArea, mOffset);
    mArea->InsertText(mText);
    return true;
}

bool GUITextUndoDeleteBackward::Undo()
{
    mArea->ClearSelection();
    CursorTo(mArea, mOffset);
    mArea->InsertText(mText);
    if (mLength != 0)
        Select(mArea, {mOffset, mLength});
    return true;
}

bool GUITextUndoDeleteBackward::Redo()
{
    mArea->ClearSelection();
    // With length 0 the cursor must stand behind the character to remove, one past mOffset, as
    // DeleteBackward takes the one before it.
    if (mLength != 0)
        Select(mArea, {mOffset, mLength});
    else
        CursorTo(mArea, mOffset + 1);
    mArea->DeleteBackward();
    return true;
}

bool GUITextUndoToggleComment::Undo()
{
    // Undo starts from mAfter because the tokens added or removed have shifted the offsets, and
    // mBefore describes the text without that shift.
    Select(mArea, mAfter);
    if (mCommented)
        mArea->UncommentLines();
    else
        mArea->CommentLines();
    return true;
}

bool GUITextUndoToggleComment::Redo()
{
    Select(mArea, mBefore);
    if (mCommented)
        mArea->CommentLines();
    else
        mArea->UncommentLines();
    return true;
}

bool GUITextUndoIncreaseIndent::Undo()
{
    Select(mArea, mAfter);
    mArea->DecreaseIndent();
    return true;
}

bool GUITextUndoIncreaseIndent::Redo()
{
    Select(mArea, mBefore);
    mArea->IncreaseIndent();
    return true;
}

bool GUITextUndoDecreaseIndent::Undo()
{
    Select(mArea, mAfter);
    mArea->IncreaseIndent();
    return true;
}

bool GUITextUndoDecreaseIndent::Redo()
{
    Select(mArea, mBefore);
    mArea->DecreaseIndent();
    return true;
}

} // namespace v
