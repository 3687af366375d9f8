#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/core/undo/v_UndoManager.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUITextResponder.h"

#include <Poco/AutoPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace v {

// The single-line text input behind every typed value. It does not validate: owners read the text
// when mChangeEvent fires (Enter or focus loss with a changed text) and check it themselves. Columns
// count code points; the line is always 0. Drawing state is computed lazily at draw time behind dirty
// flags, so editing commands never measure. Main thread only.
class GUITextField : public GUITextResponder {
public:
    static constexpr int32_t CURSOR_IBEAM = 3;
    // Full cursor brightness after the last key or pointer input, in microseconds.
    static constexpr double kSteadyCursorTime = 600000.0;

    GUITextField();
    ~GUITextField() override;

    void SetAlignment(int32_t horizontal, int32_t vertical);
    // Top, bottom, left, right.
    void SetPadding(float top, float bottom, float left, float right);
    void SetFont(int32_t fontId);
    // In unscaled units: the stored size is multiplied by the view's scale.
    void SetFontSize(int32_t size);
    void SetTextRect(const Rectangle<float>& rect);
    void SetTextColor(const ColorRGBA& color) { mTextColor = color; }
    const ColorRGBA& GetTextColor() const { return mTextColor; }

    // Text commands.
    std::string GetText() const override { return mText; }
    std::string GetMarkedText() const override { return mMarkedText; }
    void SetText(const std::string& text) override;
    void InsertText(const std::string& text) override;
    void DeleteBackward() override;
    void DeleteForward() override;
    void DeleteToBeginningOfLine(bool wholeLine) override;
    void DeleteToEndOfLine(bool wholeLine) override;
    void DeleteWordBackward() override;
    void DeleteWordForward() override;
    void MoveRight() override;
    void MoveLeft() override;
    void MoveUp() override;
    void MoveDown() override;
    void MoveToEndOfLine(bool wholeLine) override;
    void MoveToBeginningOfLine(bool wholeLine) override;
    void MoveToEndOfDocument() override;
    void MoveToBeginningOfDocument() override;
    void MoveWordRight() override;
    void MoveWordLeft() override;
    void MoveRightAndModifySelection() override;
    void MoveLeftAndModifySelection() override;
    void MoveUpAndModifySelection() override;
    void MoveDownAndModifySelection() override;
    void MoveToEndOfLineAndModifySelection(bool wholeLine) override;
    void MoveToBeginningOfLineAndModifySelection(bool wholeLine) override;
    void MoveToEndOfDocumentAndModifySelection() override;
    void MoveToBeginningOfDocumentAndModifySelection() override;
    void MoveWordRightAndModifySelection() override;
    void MoveWordLeftAndModifySelection() override;
    GUITextPosition GetCursorPosition() const override { return mCursor; }
    uint64_t GetCursorOffset() const override { return mCursor.column; }
    void SetCursorPosition(const GUITextPosition& position, bool reveal) override;
    void SetCursorOffset(uint64_t offset, bool reveal) override;
    void Select() override;
    void ClearSelection() override;
    void SelectAll() override;
    bool HasSelection() const override { return !mSelectionEmpty; }
    GUITextRange GetSelection() const override;
    void SetSelection(const GUITextRange& selection) override;
    void SetSelectionByOffset(uint64_t offset, uint64_t count) override;
    std::string GetSelectedText() const override;
    void Undo() override;
    void Redo() override;

    // View hooks.
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerEnter() override;
    void OnPointerExit() override;
    void OnLayout() override;
    bool OnKey(Display::KeyEventData& key) override;
    void SetMarkedText(const Display::TextEditEventData& edit) override;
    void OnFocus() override;
    void OnBlur() override;
    void DrawContent(Graphics2D& g) override;
    void SetScale(float scale) override;

    // The character boundary under a window point.
    uint64_t GetCharIndexAt(float x, float y);
    // The cursor's brightness at the clock's time: 1 while steady, then a pulse between 0.33 and 0.99.
    float GetPulseFactor() const;

    bool IsFocused() const { return mFocused; }
    const Rectangle<float>& GetTextRect() const { return mTextRect; }
    Point2f GetTextOffset() const { return mTextOffset; }
    float GetCursorX() const { return mCursorX; }
    float GetScrollFraction() const { return mScrollFraction; }
    float GetTextWidth() const { return mTextWidth; }
    const UndoManager& GetUndoManager() const { return mUndoManager; }

    // Fired with the field as sender: a committed change, the focus gained, the focus lost (after the change).
    Event<VoidEventArg> mChangeEvent;
    Event<VoidEventArg> mFocusEvent;
    Event<VoidEventArg> mBlurEvent;
    bool mSelectAllOnFocus = true;
    // Shown faintly while the field is unfocused and empty.
    std::string mPlaceholder;

protected:
    // Takes the current text as committed, so the next blur or Enter fires nothing for it.
    void MarkCommitted() { mCommittedText = mText; }

    // Set each time an edit is recorded for undo; only subclasses clear it.
    bool mEdited = false;

private:
    void UpdateFontMetrics(Graphics2D& g);
    void UpdateTextWidth(Graphics2D& g);
    void UpdateTextPosition(Graphics2D& g);
    void UpdateCursorX(Graphics2D& g);
    // The text rectangle from frame and padding.
    void LayoutTextRect();
    // The text was changed: length, measure and position.
    void TextChanged();
    void FlushPendingActions();
    // Moves the cursor to a column, revealing it.
    void MoveTo(uint64_t column);
    // Commits a changed text: true when mChangeEvent fired.
    void Commit();
    // Fires an event with the field as sender.
    void Fire(Event<VoidEventArg>& event);

    std::string mText;
    std::string mMarkedText;
    uint64_t mTextLength = 0;
    bool mFocused = false;
    Rectangle<float> mTextRect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t mAlignment[2] = {1, 2};
    // Top, bottom, left, right.
    float mPadding[4] = {2.0f, 2.0f, 4.0f, 4.0f};
    float mTextWidth = 0.0f;
    float mTextHeight = 0.0f;
    Point2f mTextOffset{0.0f, 0.0f};
    std::string mCommittedText;
    float mScrollFraction = 0.0f;
    int32_t mFontId;
    int32_t mFontSize;
    float mLineHeight = 0.0f;
    float mAscender = 0.0f;
    GUITextPosition mCursor;
    float mCursorX = 0.0f;
    bool mCursorBlink = true;
    // Milliseconds of the clock.
    double mBlinkTime;
    GUITextPosition mAnchor;
    bool mSelectionEmpty = true;
    bool mMetricsDirty = true;
    bool mMeasureDirty = true;
    bool mPositionDirty = true;
    bool mCursorDirty = true;
    bool mRevealCursor = false;
    UndoManager mUndoManager;
    bool mUndoing = false;
    std::vector<Poco::AutoPtr<UndoableAction>> mPendingActions;
    ColorRGBA mTextColor;
    ColorRGBA mCursorColor;
    ColorRGBA mSelectionColor;
};

class textFieldViewFactory final : public GUIFactory<GUIView, GUITextField> {
public:
    textFieldViewFactory() : GUIFactory("textField") {}
};

} // namespace v
