/*
 * Keeps a linear undo history. mActions runs from oldest to newest and mIndex names the next
 * action to undo, -1 when there is none, so the entries after it are the ones to redo. A group is
 * itself an action and so takes a single entry.
 */
#include "v/core/undo/v_UndoManager.h"

namespace v {

void UndoableActionGroup::Add(Poco::AutoPtr<UndoableAction> action)
{
    if (action)
        mActions.push_back(std::move(action));
}

bool UndoableActionGroup::Undo()
{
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

void UndoManager::Push(ActionPtr action)
{
    if (!mEnabled)
        return;
    if (static_cast<size_t>(mIndex + 1) < mActions.size())
        mActions.resize(static_cast<size_t>(mIndex + 1));
    mActions.push_back(std::move(action));
    // The oldest goes and the others shift down, so mIndex is right unchanged: with a limit of 3
    // and mIndex at 2, the new fourth action lands at index 2.
    if (mMaxLevels != 0 && mActions.size() > mMaxLevels)
        mActions.erase(mActions.begin());
    else
        ++mIndex;
}

void UndoManager::Undo()
{
    if (!mEnabled || mIndex < 0)
        return;
    // Held by a copy: the action may reach back into this manager.
    ActionPtr action = mActions[static_cast<size_t>(mIndex)];
    action->Undo();
    // Read afresh: the action may have cleared the history.
    if (mIndex >= 0)
        --mIndex;
}

void UndoManager::Redo()
{
    if (!mEnabled || static_cast<size_t>(mIndex + 1) >= mActions.size())
        return;
    // Moved before the call, so that a Clear made by the action is not overwritten afterwards.
    ++mIndex;
    ActionPtr action = mActions[static_cast<size_t>(mIndex)];
    action->Redo();
}

void UndoManager::Clear()
{
    mActions.clear();
    mIndex = -1;
}

UndoManager::ActionPtr UndoManager::GetUndoAction() const
{
    if (!mEnabled || mIndex < 0)
        return {};
    return mActions[static_cast<size_t>(mIndex)];
}

UndoManager::ActionPtr UndoManager::GetRedoAction() const
{
    if (!mEnabled || static_cast<size_t>(mIndex + 1) >= mActions.size())
        return {};
    return mActions[static_cast<size_t>(mIndex + 1)];
}

} // namespace v
