#pragma once

#include "v/core/events/v_RefCounted.h"

#include <Poco/AutoPtr.h>

#include <cstdint>
#include <vector>

namespace v {

// A reference-counted undo record that knows how to undo and redo itself.
class UndoableAction : public RefCounted {
public:
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;

    // Reference counting as Poco::AutoPtr expects it.
    void duplicate() const { Retain(); }
    void release() const { Release(); }
};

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

// The undo history of one editable object: actions oldest first and the position of the next undo.
class UndoManager {
public:
    using ActionPtr = Poco::AutoPtr<UndoableAction>;

    // Stores an action that has just been done, dropping whatever could have been redone.
    void Push(ActionPtr action);
    void Undo();
    void Redo();
    void Clear();
    ActionPtr GetUndoAction() const;
    ActionPtr GetRedoAction() const;

    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    // 0: no limit. Each push beyond the limit drops the oldest action.
    uint64_t GetMaxLevels() const { return mMaxLevels; }
    void SetMaxLevels(uint64_t maxLevels) { mMaxLevels = maxLevels; }
    int32_t GetIndex() const { return mIndex; }
    size_t GetActionCount() const { return mActions.size(); }

private:
    bool mEnabled = true;
    int32_t mIndex = -1;
    uint64_t mMaxLevels = 0;
    std::vector<ActionPtr> mActions;
};

} // namespace v
