#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/core/text/v_SharedText.h"
#include "v/core/undo/v_UndoManager.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/views/v_GUITextResponder.h"

#include <Poco/AutoPtr.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {

struct CompletionTree;
class Graphics2D;
class Graphics2DTextMetrics;
class GUIMenu;
class GUIScrollbar;
class SyntaxHighlighting;
class TextMetrics;

// One line record of the code editor. A record with noBreak continues on the next record with no line
// break between them (a soft-wrap piece, or a deleted break the next layout joins).
struct GUITextLine {
    std::string text;
    bool noBreak = false;
    // Code points of text.
    uint64_t length = 0;
    // The layout's measure of text; negative until measured.
    float width = -1.0f;
};

// The multi-line code editor: the document as line records, cursor and anchor, every editing command
// recorded for undo, and cursor moves. Columns and offsets count code points; an offset counts one
// character for every line break, and the document always ends with one.
//
// Lazy: commands change the model and raise dirty flags; UpdateTextLayout recomputes metrics, records and
// cursor geometry before the next draw. An edit lays out again only the logical lines it touched.
// Main thread only.
class GUITextArea : public GUITextResponder {
public:
    GUITextArea();
    ~GUITextArea() override;

    // Text.
    std::string GetText() const override;
    std::string GetMarkedText() const override;
    // The text in pieces that other threads may keep and read; only the pieces whose records changed since
    // the last call are made again, so that a key in a long text costs what it touched.
    SharedText GetSharedText() const;
    // Changes with every change of the text, not with its layout.
    uint64_t GetTextVersion() const { return mTextVersion; }
    // Invalid UTF-8 is repaired to U+FFFD (with a warning), here and in InsertText.
    void SetText(const std::string& text) override;

    // Editing.
    void InsertText(const std::string& text) override;
    void InsertNewline() override;
    void InsertTab() override;
    void DeleteBackward() override;
    void DeleteForward() override;
    void DeleteToBeginningOfLine(bool wholeLine) override;
    void DeleteToEndOfLine(bool wholeLine) override;
    void DeleteWordBackward() override;
    void DeleteWordForward() override;
    void IncreaseIndent() override;
    void DecreaseIndent() override;
    void ToggleComment() override;
    void CommentLines() override;
    void UncommentLines() override;

    // Moves.
    void MoveRight() override;
    void MoveLeft() override;
    void MoveUp() override;
    void MoveDown() override;
    void MoveToEndOfLine(bool logical) override;
    void MoveToBeginningOfLine(bool logical) override;
    void MoveToEndOfDocument() override;
    void MoveToBeginningOfDocument() override;
    void MoveWordRight() override;
    void MoveWordLeft() override;
    void PageUp() override;
    void PageDown() override;
    void MoveRightAndModifySelection() override;
    void MoveLeftAndModifySelection() override;
    void MoveUpAndModifySelection() override;
    void MoveDownAndModifySelection() override;
    void MoveToEndOfLineAndModifySelection(bool logical) override;
    void MoveToBeginningOfLineAndModifySelection(bool logical) override;
    void MoveToEndOfDocumentAndModifySelection() override;
    void MoveToBeginningOfDocumentAndModifySelection() override;
    void MoveWordRightAndModifySelection() override;
    void MoveWordLeftAndModifySelection() override;
    void PageUpAndModifySelection() override;
    void PageDownAndModifySelection() override;

    // Cursor and selection. Positions from outside are clamped to the text where they are used.
    GUITextPosition GetCursorPosition() const override;
    uint64_t GetCursorOffset() const override;
    void SetCursorPosition(const GUITextPosition& position, bool reveal) override;
    void SetCursorOffset(uint64_t offset, bool reveal) override;
    void Select() override;
    void ClearSelection() override;
    void SelectAll() override;
    bool HasSelection() const override;
    GUITextRange GetSelection() const override;
    void SetSelection(const GUITextRange& range) override;
    void SetSelectionByOffset(uint64_t offset, uint64_t count) override;
    std::string GetSelectedText() const override;
    bool AcceptsTab() const override { return true; }

    void Undo() override;
    void Redo() override;

    // Typed and pasted text, cleaned of ESC and the other control characters that would reach the
    // drawing as markup; line breaks and tabs stay.
    void OnTextInput(const std::string& text) override;
    void SetScale(float scale) override;
    void OnLayout() override;

    // Offsets. A line past the last record gives the document's whole span; an offset past the end
    // answers the end of the last record.
    uint64_t GetOffsetFromPos(const GUITextPosition& position) const;
    GUITextPosition GetPosFromOffset(uint64_t offset) const;

    // The word (or run of separators) that ends at the cursor; zeros with a selection.
    GUITextRange GetWordRangeBeforeCursor() const;
    std::string GetWordBeforeCursor() const;

    // Settings: each does nothing when the value is unchanged.
    void SetPadding(const GUIMargins& padding);
    void SetWordWrap(bool wrap);
    void SetShowGutter(bool show);
    void SetFont(int32_t fontId);
    // Scaled by the view's scale; the argument is compared with the stored, scaled size.
    void SetFontSize(int32_t size);
    void SetLineSpacing(float spacing);
    void SetTextRect(const Rectangle<float>& rect);
    void SetContentSize(const glm::vec2& size);

    // A scroll bar moved: the offsets follow at the next draw.
    bool OnScrollbarChanged(void* sender, VoidEventArg& arg);
    // The next draw shows the first or the last line; neither counts as the person's scrolling.
    void ScrollToStart();
    void ScrollToEnd();
    // The person scrolled away from the last line (wheel, scroll bar or keys) and has not come back.
    bool IsScrolledUp() const { return mScrolledUp; }
    // The records the last draw showed whole, first and one past the last.
    std::pair<size_t, size_t> GetRecordsInView() const;
    // Where a record lies in the view's own coordinates at the last draw.
    Rectangle<float> GetRecordBand(size_t index) const;

    // Hands the records of the running command to the undo history as one step.
    void FlushPendingActions();

    // The font measures of layout and vertical moves; not owned. Without one, text has no width and
    // vertical moves keep the column.
    void SetTextMetrics(TextMetrics* metrics) { mTextMetrics = metrics; }
    TextMetrics* GetTextMetrics() const { return mTextMetrics; }

    // The pending updates of a draw, in order: metrics, records, cursor geometry, visible line count.
    void UpdateTextLayout();
    void UpdateMetrics();
    void UnwrapLines();
    void WrapLines();
    // Also scrolls the cursor into view when a move asked for it; the offsets follow at the next draw.
    void UpdateCursor();
    void UpdateScrollbars();

    // Runs the pending updates, then draws gutter, line bands, selection, text and cursor. Without a
    // metrics seam of its own the view measures with the context it draws with.
    void DrawContent(Graphics2D& graphics) override;
    // The text position under a point in window coordinates.
    GUITextPosition GetPositionAt(const glm::vec2& point);

    // Input. Every key is consumed, also those a read-only view or a pending composition drops.
    bool OnKey(Display::KeyEventData& key) override;
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    void OnScroll(float x, float y, float dx, float dy) override;
    void OnPointerEnter() override;
    void OnPointerExit() override;
    void OnFocus() override;
    void OnBlur() override;
    void DuplicateLine();

    // Find. Occurrences are start offsets within single records; any edit empties them.
    void Search(const std::string& text);
    void FindNext();
    void FindPrevious();
    // Both replace nothing while the area is not editable.
    void Replace(const std::string& searchText, const std::string& replacement);
    // Replaces the occurrences of the last search, leftmost first where they overlap, as one undo step.
    void ReplaceAll(const std::string& searchText, const std::string& replacement);
    // False, changing nothing, when the text equals the stored one under the current case rule.
    bool SetSearchText(const std::string& text);
    void ShowSearchResult();

    // Completion: the menu of the source's words that start with the word before the cursor.
    void UpdateCompletion();
    // Replaces the word before the cursor by the highlighted word.
    void AcceptCompletion();
    bool OnCompletionChosen(void* sender, VoidEventArg& arg);
    // The input method's composition stays in the text as a selected run, replaced by each update and
    // never recorded for undo; an empty one removes it.
    void SetMarkedText(const Display::TextEditEventData& edit) override;

    Event<VoidEventArg> mChangeEvent;
    Event<VoidEventArg> mFocusEvent;
    Event<VoidEventArg> mBlurEvent;
    Event<bool> mFindEvent;
    Event<VoidEventArg> mFindCloseEvent;

    std::vector<GUITextLine> mLines;
    std::string mMarkedText;
    bool mFocused = false;
    // Set by SetText and every edit; owners clear it.
    bool mModified = false;
    // Microseconds on the program's clock of the latest SetText or edit, for owners that wait for a pause.
    double mLastEditTime = 0.0;
    UndoManager mUndoManager;
    bool mUndoing = false;
    std::vector<Poco::AutoPtr<UndoableAction>> mPendingActions;

    Rectangle<float> mTextRect;
    GUIMargins mPadding{4.0f, 4.0f, 4.0f, 4.0f};
    glm::vec2 mContentSize{0.0f, 0.0f};
    glm::vec2 mScrollOffset{0.0f, 0.0f};
    // Children, held by the view tree: shown by the scroll-bar layout when the text overflows.
    GUIScrollbar* mScrollbarH = nullptr;
    GUIScrollbar* mScrollbarV = nullptr;
    GUIView* mScrollCorner = nullptr;
    bool mWordWrap = true;

    bool mHighlightLine = false;
    bool mLineHighlightType = false;
    ColorRGBA mLineHighlightColor{1.0f, 1.0f, 1.0f, 0.25f};
    bool mLineHighlightPulse = false;
    bool mShowGutter = false;
    float mGutterWidth = 30.0f;
    ColorRGBA mGutterColor{0.0f, 0.0f, 0.0f, 0.75f};
    bool mShowLineNumbers = true;
    ColorRGBA mLineNumberColor{0.5f, 0.5f, 0.5f, 1.0f};
    ColorRGBA mCurrentLineNumberColor{0.8f, 0.8f, 0.8f, 1.0f};
    bool mShowErrorLine = false;
    ColorRGBA mErrorLineColor{1.0f, 0.0f, 0.0f, 0.5f};
    // Logical line; -1 none.
    int32_t mErrorLine = -1;
    bool mTextBackground = false;
    bool mTextBackgroundType = false;
    ColorRGBA mTextBackgroundColor{0.0f, 0.0f, 0.0f, 0.75f};
    // Not owned; null draws plain text.
    SyntaxHighlighting* mHighlighter = nullptr;
    // The text's markup was made by the view's own conversion and is drawn as markup; otherwise an ESC
    // in the text came from outside and is shown as U+FFFD.
    bool mOwnMarkup = false;
    // Not owned; null: no completion. Its prefix and matches are the last lookup's.
    CompletionTree* mCompletionSource = nullptr;
    // A child, held by the view tree; hidden until a lookup finds words.
    GUIMenu* mCompletionMenu = nullptr;
    bool mTextShadow = false;
    glm::vec2 mShadowOffset{1.0f, 1.0f};
    ColorRGBA mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    uint64_t mTabWidth = 4;
    bool mCommentToggleEnabled = false;
    std::string mCommentToken = "//";
    // 0 shown when needed, 1 always, anything else never.
    int32_t mScrollPolicyV = 0;
    int32_t mScrollPolicyH = 0;
    bool mAutoIndent = false;
    bool mDuplicateLineEnabled = false;
    bool mCursorBlink = true;
    bool mWheelOnlyWhenScrollable = true;
    bool mSmartHome = false;

    bool mMetricsDirty = true;
    bool mLayoutDirty = true;
    bool mScrollbarsDirty = true;
    bool mCursorDirty = true;
    bool mRevealCursor = false;
    bool mRememberCursorX = false;
    // Microseconds.
    int64_t mBlinkTime = 0;

    int32_t mFontId;
    int32_t mFontSize;
    float mFontLineHeight = 0.0f;
    float mLineHeight = 0.0f;
    float mDescender = 0.0f;
    float mAscender = 0.0f;
    float mSpaceWidth = 0.0f;
    bool mMonospaced = false;
    float mLineSpacing = 0.0f;

    GUITextPosition mCursor;
    float mCursorX = 0.0f;
    float mCursorY = 0.0f;
    float mPreferredX = 0.0f;
    GUITextPosition mAnchor;
    bool mSelectionEmpty = true;
    // Records drawn in the last frame: the page of PageUp and PageDown.
    int32_t mVisibleLineCount = 0;

    bool mFindEnabled = false;
    std::string mSearchText;
    uint64_t mSearchStart = 0;
    uint64_t mSearchIndex = 0;
    std::vector<uint64_t> mSearchResults;
    bool mSearchCaseSensitive = false;

    ColorRGBA mTextColor;
    ColorRGBA mCursorColor;
    float mCursorWidth = 1.0f;
    ColorRGBA mSelectionColor;
    std::string mPlaceholder;

private:
    enum class LineCommand { INCREASE_INDENT, DECREASE_INDENT, TOGGLE_COMMENT, COMMENT, UNCOMMENT };

    // Records change only through these, which keep the running sums of spans, the shared pieces and the
    // range the next layout must visit.
    void ReplaceRecordText(size_t index, std::string text);
    void SetRecordNoBreak(size_t index, bool noBreak);
    // All at once: a paste of many lines moves the records after it once.
    void InsertRecords(size_t index, std::vector<GUITextLine> records);
    void EraseRecords(size_t first, size_t count);
    void MarkLayoutRange(size_t first, size_t last);
    void MarkWholeLayout();
    // Records [first, first + removed) became `added` records: the pieces that held them are made again.
    void NoteRecordsChanged(size_t first, size_t removed, size_t added);
    // Sum of the spans of the records before index.
    uint64_t SpanBefore(size_t index) const;
    uint64_t Span(size_t index) const;

    void ClampCursorColumn();
    // Edits between these become one undo step.
    void BeginEditGroup() { ++mEditGroupDepth; }
    void EndEditGroup();
    // The prologue of most edits: the cursor's column clamped, its geometry to refresh.
    void BeginEdit();
    // The bookkeeping that ends every edit.
    void FinishEdit();
    void Record(UndoableAction* action);
    void RevealChangedStep(int32_t stepBefore);
    void EraseInRecord(size_t line, uint64_t column, uint64_t count);
    void DeleteSelection();
    void RunLineCommand(LineCommand command);
    bool IsComposing() const { return !mMarkedText.empty(); }
    bool IsCompletionShown() const;
    void HideCompletion();
    // Below the cursor (cx, cy: its top-left in the view's own space), or above it near the bottom.
    void PlaceCompletion(float cx, float cy);
    bool IsCommented(const std::string& text) const;
    bool IsFirstRecord(size_t index) const;

    // The character step of MoveRight and MoveLeft without the collapse of a selection.
    void StepRight();
    void StepLeft();
    void Place(const GUITextPosition& position) { SetCursorPosition(position, true); }
    void BeginSelectionMove();
    // A new selection starts at the cursor.
    void TakeAnchor();
    void EndSelectionMove();
    // The record column nearest to x in the record, or the column unchanged when the record ends before x.
    uint64_t ColumnNearX(size_t line, uint64_t column);

    size_t ClampLine(uint64_t line) const;
    // Lays out the records of [first, last] (whole logical lines) again; keeps cursor and anchor at
    // their offsets.
    void RelayoutRange(bool wrap);
    void UpdateContentWidth(size_t first, size_t last);
    void UpdateVisibleLineCount();
    // After a scroll of the person's own.
    void NoteScrollPlace();

    // The measured width of a record's text, cached on the record.
    float RecordWidth(GUITextLine& record);
    float TextWidth(std::string_view text);
    // The record's text with colour markup, from the cache when the same text was highlighted before.
    const std::string& HighlightedText(const std::string& text);
    void DrawGutter(Graphics2D& graphics, bool highlightCurrentLine, size_t cursorLogical);
    void DrawText(Graphics2D& graphics, const GUITextRange& selection, bool highlightCurrentLine, float highlightFactor);
    void MovePointerCursor(float x, float y);

    TextMetrics* mTextMetrics = nullptr;
    // The metrics of the context last drawn with, used while no seam is set from outside.
    std::unique_ptr<Graphics2DTextMetrics> mDrawMetrics;
    const Graphics2D* mDrawMetricsGraphics = nullptr;
    // Highlighted texts by plain text; dropped whole when it grows past its bound.
    std::unordered_map<std::string, std::string> mHighlightCache;
    const SyntaxHighlighting* mHighlightCacheOwner = nullptr;
    std::string mHighlightScratch;
    bool mHoverCursorPushed = false;
    // Running sums of record spans; entries up to mSpanSumsValid are right.
    mutable std::vector<uint64_t> mSpanSums{0};
    mutable size_t mSpanSumsValid = 0;
    // Records the next layout visits; the whole document when mLayoutAll is set.
    bool mLayoutAll = true;
    size_t mLayoutFirst = 0;
    size_t mLayoutLast = 0;
    bool mLayoutRange = false;
    // The widest measured record is no longer known to be the widest.
    bool mWidestStale = true;
    float mWidest = 0.0f;
    int32_t mEditGroupDepth = 0;
    bool mScrolledUp = false;
    // Runs of records and their text; a null text is made again at the next GetSharedText. Empty: none made.
    struct TextPiece {
        size_t records = 0;
        std::shared_ptr<const std::string> text;
    };
    mutable std::vector<TextPiece> mTextPieces;
    uint64_t mTextVersion = 0;
};

class textAreaViewFactory final : public GUIFactory<GUIView, GUITextArea> {
public:
    textAreaViewFactory() : GUIFactory("textArea") {}
};

} // namespace v
