#pragma once

#include "v/core/undo/v_UndoManager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace v {

class GUITextResponder;

// Undo by replay: a record calls the text commands of the view it edits again with the columns it
// recorded. The view is held by a plain pointer: records live only in that view's own history and
// pending list, so they never outlive it.

// Actions done together, undone and redone as one step: undo runs them backwards, redo forwards, each
// stopping at the first that fails.
class UndoableActionGroup : public UndoableAction {
public:
    void Add(Poco::AutoPtr<UndoableAction> action);
    size_t GetCount() const { return mActions.size(); }

    bool Undo() override;
    bool Redo() override;

private:
    std::vector<Poco::AutoPtr<UndoableAction>> mActions;
};

class GUITextUndoInsertText : public UndoableAction {
public:
    GUITextUndoInsertText(GUITextResponder* area, std::string text, uint64_t offset, uint64_t length)
        : mArea(area), mText(std::move(text)), mOffset(offset), mLength(length)
    {
    }
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    std::string mText;
    uint64_t mOffset;
    uint64_t mLength;
};

// Length 0: one character before the cursor was deleted; otherwise a selection of that many characters,
// which undo selects again.
class GUITextUndoDeleteBackward : public UndoableAction {
public:
    GUITextUndoDeleteBackward(GUITextResponder* area, std::string text, uint64_t offset, uint64_t length)
        : mArea(area), mText(std::move(text)), mOffset(offset), mLength(length)
    {
    }
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    std::string mText;
    uint64_t mOffset;
    uint64_t mLength;
};

} // namespace v
