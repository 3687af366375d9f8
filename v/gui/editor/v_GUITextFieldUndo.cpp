/*
 * Reverts and repeats a text view's edits by replaying the view's own commands at recorded
 * offsets. An offset fits only the text as it stood around its own edit, so records must run in
 * strict order.
 */
#include "v/gui/editor/v_GUITextFieldUndo.h"

#include "v/gui/views/v_GUITextResponder.h"

namespace v {

void UndoableActionGroup::Add(Poco::AutoPtr<UndoableAction> action)
{
    if (action)
        mActions.push_back(std::move(action));
}

bool UndoableActionGroup::Undo()
{
    // Backwards, because later offsets count on earlier edits: after "a" at 0 and "b" at 1,
    // removing "a" first would leave "b" at 0, outside its recorded span.
    for (auto it = mActions.rbegin(); it != mActions.rend(); ++it)
        if (!(*it)->Undo())
            return false;
    return true;
}

bool UndoableActionGroup::Redo()
{
    for (Poco::AutoPtr<UndoableAction>& action : mActions)
        if (!action->Redo())
            return false;
    return true;
}

bool GUITextUndoInsertText::Undo()
{
    mArea->ClearSelection();
    mArea->SetSelectionByOffset(mOffset, mLength);
    mArea->DeleteBackward();
    return true;
}

bool GUITextUndoInsertText::Redo()
{
    mArea->ClearSelection();
    mArea->SetCursorOffset(mOffset, false);
    mArea->InsertText(mText);
    return true;
}

bool GUITextUndoDeleteBackward::Undo()
{
    mArea->ClearSelection();
    mArea->SetCursorOffset(mOffset, false);
    mArea->InsertText(mText);
    if (mLength != 0)
        mArea->SetSelectionByOffset(mOffset, mLength);
    return true;
}

bool GUITextUndoDeleteBackward::Redo()
{
    mArea->ClearSelection();
    // Length 0 replays one Backspace: with "b" removed from "abc" mOffset is 1, so the cursor goes
    // to 2.
    if (mLength != 0)
        mArea->SetSelectionByOffset(mOffset, mLength);
    else
        mArea->SetCursorOffset(mOffset + 1, false);
    mArea->DeleteBackward();
    return true;
}

} // namespace v
