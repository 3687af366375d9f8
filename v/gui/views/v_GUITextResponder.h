#pragma once

#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {

// A place in a text: the column counts code points within one line record, the line indexes the
// records. A single-line field always has line 0.
struct GUITextPosition {
    uint64_t column = 0;
    uint64_t line = 0;

    bool operator==(const GUITextPosition&) const = default;
    // Ordered by line, then column.
    bool operator<(const GUITextPosition& other) const
    {
        return line != other.line ? line < other.line : column < other.column;
    }
};

// A selection: start never after end. Direction 0 is no selection (both ends at the cursor), 1 puts
// the cursor at the start, 2 at the end.
struct GUITextRange {
    enum Direction : uint32_t { NONE = 0, BACKWARD = 1, FORWARD = 2 };

    GUITextPosition start;
    GUITextPosition end;
    uint32_t direction = NONE;

    bool operator==(const GUITextRange&) const = default;
};

// Base of every view that edits text. Whoever acts on the focused text without knowing the view's
// kind goes through these commands: the GUI root (focus, Tab, the Edit commands), undo records that
// replay edits, and owners reading or setting the text. Every default does nothing.
//
// Text from the GUI (typed or pasted) arrives through the view hook `OnTextInput`, which a responder
// forwards to its `InsertText` command only while `mEditable` is set; commands called by code always
// act, so read-only views can still be written by their owners.
class GUITextResponder : public GUIView {
public:
    using GUIView::GUIView;

    // The user may change the text. When false the view still shows and selects its text but
    // refuses keys, typed, composed and pasted text, undo and redo, and a cut only copies.
    bool mEditable = true;

    bool IsTextResponder() const final { return true; }

    void OnTextInput(const std::string& text) override
    {
        if (mEditable) {
            InsertText(text);
        }
    }

    // Text.
    virtual std::string GetText() const { return {}; }
    // The input-method composition shown but not yet committed.
    virtual std::string GetMarkedText() const { return {}; }
    // Replaces the whole text: clears undo and the selection, puts the cursor at the start.
    virtual void SetText(const std::string&) {}

    // Editing.
    virtual void InsertText(const std::string&) {}
    virtual void InsertNewline() {}
    virtual void InsertTab() {}
    virtual void DeleteBackward() {}
    virtual void DeleteForward() {}
    // wholeLine: the whole logical line across soft-wrapped pieces.
    virtual void DeleteToBeginningOfLine(bool /*wholeLine*/) {}
    virtual void DeleteToEndOfLine(bool /*wholeLine*/) {}
    virtual void DeleteWordBackward() {}
    virtual void DeleteWordForward() {}
    virtual void IncreaseIndent() {}
    virtual void DecreaseIndent() {}

    // Moves; a selection collapses.
    virtual void MoveRight() {}
    virtual void MoveLeft() {}
    virtual void MoveUp() {}
    virtual void MoveDown() {}
    virtual void MoveToEndOfLine(bool /*wholeLine*/) {}
    virtual void MoveToBeginningOfLine(bool /*wholeLine*/) {}
    virtual void MoveToEndOfDocument() {}
    virtual void MoveToBeginningOfDocument() {}
    virtual void MoveWordRight() {}
    virtual void MoveWordLeft() {}
    virtual void PageUp() {}
    virtual void PageDown() {}

    // The same moves keeping the selection's anchor (set to the cursor first when nothing was selected).
    virtual void MoveRightAndModifySelection() {}
    virtual void MoveLeftAndModifySelection() {}
    virtual void MoveUpAndModifySelection() {}
    virtual void MoveDownAndModifySelection() {}
    virtual void MoveToEndOfLineAndModifySelection(bool /*wholeLine*/) {}
    virtual void MoveToBeginningOfLineAndModifySelection(bool /*wholeLine*/) {}
    virtual void MoveToEndOfDocumentAndModifySelection() {}
    virtual void MoveToBeginningOfDocumentAndModifySelection() {}
    virtual void MoveWordRightAndModifySelection() {}
    virtual void MoveWordLeftAndModifySelection() {}
    virtual void PageUpAndModifySelection() {}
    virtual void PageDownAndModifySelection() {}

    // Cursor. Setting it leaves anchor and selection state as they are; reveal scrolls it into
    // sight at the next update.
    virtual GUITextPosition GetCursorPosition() const { return {}; }
    virtual uint64_t GetCursorOffset() const { return 0; }
    virtual void SetCursorPosition(const GUITextPosition&, bool /*reveal*/) {}
    virtual void SetCursorOffset(uint64_t, bool /*reveal*/) {}

    // Selection.
    // The word around the cursor, or the run of non-word characters when a space touches it.
    virtual void Select() {}
    // Ends the selection; the anchor stays where it is.
    virtual void ClearSelection() {}
    virtual void SelectAll() {}
    virtual bool HasSelection() const { return false; }
    virtual GUITextRange GetSelection() const { return {}; }
    virtual void SetSelection(const GUITextRange&) {}
    virtual void SetSelectionByOffset(uint64_t /*offset*/, uint64_t /*count*/) {}
    virtual std::string GetSelectedText() const { return {}; }

    // True: Tab reaches the view's OnKey; false: the GUI moves the keyboard focus with it.
    virtual bool AcceptsTab() const { return false; }

    virtual void Undo() {}
    virtual void Redo() {}

    // Line comments.
    virtual void ToggleComment() {}
    virtual void CommentLines() {}
    virtual void UncommentLines() {}
};

} // namespace v
