#pragma once

#include "v/core/undo/v_UndoManager.h"

#include <cstdint>
#include <string>

namespace v {

class GUITextResponder;

// Undo by replay: each record calls the text commands of the view it edits again with the offsets it
// recorded, so the code editor and the single-line field share them. The view is held by a plain
// pointer: records live only in that view's own history and pending list. Offsets are the view's
// character offsets (columns in a field).

// A selection as offset and length; a length of 0 is the cursor alone.
struct GUITextSpan {
    uint64_t offset = 0;
    uint64_t count = 0;

    bool operator==(const GUITextSpan&) const = default;
};

class GUITextUndoInsertNewline : public UndoableAction {
public:
    GUITextUndoInsertNewline(GUITextResponder* area, uint64_t offset) : mArea(area), mOffset(offset) {}
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    uint64_t mOffset;
};

// A line break removed by Backspace at the start of a line; the offset is where the cursor then stood.
class GUITextUndoDeleteNewline : public UndoableAction {
public:
    GUITextUndoDeleteNewline(GUITextResponder* area, uint64_t offset) : mArea(area), mOffset(offset) {}
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    uint64_t mOffset;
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

// The line commands restore the selection the command produced (undo) or started from (redo) and run
// the inverse (or the same) command on it.
//
// Comments replay the direction that was done: a toggle that removed one token from "////a" must put
// it back on undo, where a second toggle would remove another.
class GUITextUndoToggleComment : public UndoableAction {
public:
    GUITextUndoToggleComment(GUITextResponder* area, GUITextSpan before, GUITextSpan after, bool commented)
        : mArea(area), mBefore(before), mAfter(after), mCommented(commented)
    {
    }
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    GUITextSpan mBefore;
    GUITextSpan mAfter;
    // True when the command added the token, false when it removed it.
    bool mCommented;
};

class GUITextUndoIncreaseIndent : public UndoableAction {
public:
    GUITextUndoIncreaseIndent(GUITextResponder* area, GUITextSpan before, GUITextSpan after)
        : mArea(area), mBefore(before), mAfter(after)
    {
    }
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    GUITextSpan mBefore;
    GUITextSpan mAfter;
};

class GUITextUndoDecreaseIndent : public UndoableAction {
public:
    GUITextUndoDecreaseIndent(GUITextResponder* area, GUITextSpan before, GUITextSpan after)
        : mArea(area), mBefore(before), mAfter(after)
    {
    }
    bool Undo() override;
    bool Redo() override;

    GUITextResponder* mArea;
    GUITextSpan mBefore;
    GUITextSpan mAfter;
};

} // namespace v
