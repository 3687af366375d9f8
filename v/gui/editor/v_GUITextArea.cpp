/*
 * Keeps an editor's text as records, each ending in a line break unless its noBreak flag is set,
 * and converts between positions (column in code points, line) and flat offsets. Edits go through
 * the record functions, which drop just the cached widths, offset sums, shared text and layout
 * they touch; SetText replaces everything and resets these caches itself. Settings mark metrics,
 * scrollbars, cursor or layout dirty instead of measuring at once. The selection runs between
 * anchor and cursor, and mSelectionEmpty decides whether the anchor counts. Undo steps are
 * collected first and then pushed as one group.
 */
#include "v/gui/editor/v_GUITextArea.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/editor/v_GUITextAreaText.h"
#include "v/gui/editor/v_TextMetrics.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace v {

using namespace textarea;

namespace {

Poco::Logger& Logger()
{
    return GetLogger("v");
}

} // namespace

GUITextArea::GUITextArea()
    : mFontId(Graphics2DResources::sDefaultFontId), mFontSize(Graphics2DResources::sDefaultFontSize)
{
    GUITheme& theme = GUITheme::Get();
    mOutlineColor = theme.GetColor("textArea.outline");
    mTextColor = theme.GetColor("textArea.text");
    mCursorColor = theme.GetColor("textArea.cursor");
    mSelectionColor = theme.GetColor("textArea.selection");
    mBackgroundColor = theme.GetColor("textArea.background");

    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_FOCUSABLE, true);
    SetFlag(FLAG_TEXT_INPUT, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    SetFlag(FLAG_HOVER_FILL, false);
    SetFlag(FLAG_SCROLL_TARGET, !mWheelOnlyWhenScrollable);
    SetLayout(new GUILayoutStack());

    auto makeBar = [this](const char* name, const Sizing& sizing, const Alignment& alignment, float width,
                          float height) {
        auto* bar = new GUIScrollbar();
        bar->mName = name;
        bar->SetSizing(sizing);
        bar->SetAlignment(alignment);
        bar->SetSize(width, height);
        bar->SetVisible(false);
        // Both bars report to the same handler, which must be removed again in the destructor
        // because a bar can outlive this view.
        bar->mChangeEvent.AddHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnScrollbarChanged));
        AddView(bar);
        bar->Release();
        return bar;
    };
    mScrollbarV = makeBar("scrollV", {0, 2, 1.0f, 1.0f}, {3, 1}, 13.0f, GetHeight());
    mScrollbarH = makeBar("scrollH", {2, 0, 1.0f, 1.0f}, {1, 3}, GetWidth(), 13.0f);
    const float vertical[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float horizontal[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::copy(vertical, vertical + 4, mScrollbarV->mInsets);
    std::copy(horizontal, horizontal + 4, mScrollbarH->mInsets);
    // Takes its colour from the vertical bar, so it has to be made after it; its 13 units match
    // the thickness of both bars.
    mScrollCorner = new GUIView({0.0f, 0.0f, 13.0f, 13.0f}, mScrollbarV->mBackgroundColor);
    mScrollCorner->SetSizing({0, 0, 1.0f, 1.0f});
    mScrollCorner->SetAlignment({3, 3});
    mScrollCorner->SetVisible(false);
    AddView(mScrollCorner);
    mScrollCorner->Release();

    mCompletionMenu = new GUIMenu();
    mCompletionMenu->mName = "completionMenu";
    mCompletionMenu->SetVisible(false);
    mCompletionMenu->SetSize(200.0f, 100.0f);
    // Placed by its margins: the stack layout would otherwise pull it to the corner.
    mCompletionMenu->SetAlignment({GUIAlign::START, GUIAlign::START});
    // Keeps the keyboard focus in the text while the menu is open, so typing can go on and narrow
    // the choice.
    mCompletionMenu->SetFlag(FLAG_FOCUSABLE, false);
    mCompletionMenu->SetFont(mFontId);
    mCompletionMenu->SetFontSize(mFontSize);
    mCompletionMenu->mChooseEvent.AddHandler(
        EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnCompletionChosen));
    AddView(mCompletionMenu);
    mCompletionMenu->Release();

    const Rectangle<float>& frame = GetFrame();
    mTextRect = {frame.x + mPadding.left, frame.y + mPadding.top, frame.width - mPadding.left - mPadding.right,
                 frame.height - mPadding.top - mPadding.bottom};
    // The text has at least one record at all times. ClampLine and others subtract one from the
    // count or read the last record without testing for an empty vector.
    mLines.push_back({});
    mBlinkTime = static_cast<int64_t>(GetElapsedMicroseconds());
}

GUITextArea::~GUITextArea()
{
    // The bars may outlive this view in someone else's hold.
    for (GUIScrollbar* bar : {mScrollbarV, mScrollbarH})
        bar->mChangeEvent.RemoveHandler(EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnScrollbarChanged));
    mCompletionMenu->mChooseEvent.RemoveHandler(
        EventHandler<GUITextArea, VoidEventArg>(this, &GUITextArea::OnCompletionChosen));
    // Destroyed under the pointer: the I-beam goes with it.
    OnPointerExit();
}

bool GUITextArea::OnScrollbarChanged(void*, VoidEventArg&)
{
    mScrollbarsDirty = true;
    NoteScrollPlace();
    return false;
}

void GUITextArea::ScrollToStart()
{
    mScrollbarV->SetValue(0.0f);
    mScrollbarsDirty = true;
    // Set after SetValue: if that call raises the change event, OnScrollbarChanged recomputes the
    // flag, and this line must have the last word.
    mScrolledUp = false;
}

void GUITextArea::ScrollToEnd()
{
    // The fraction, not an offset: it holds for the text's height as the next layout measures it.
    mScrollbarV->SetValue(1.0f);
    mScrollbarsDirty = true;
    mScrolledUp = false;
}

void GUITextArea::NoteScrollPlace()
{
    // Half a line short of the end counts as there: offsets are rounded to whole units.
    const float hidden = (1.0f - mScrollbarV->mValue) * (mContentSize.y - mTextRect.height);
    // With 1000 units of content in a 400-unit view and lines of 20, a bar value of 0.99 leaves 6
    // units hidden and counts as the end; 0.98 leaves 12, more than half a line, and does not.
    // Content shorter than the view gives no positive amount, so the flag stays false.
    mScrolledUp = hidden > 0.5f * mLineHeight;
}

// ---- Records ----

void GUITextArea::ReplaceRecordText(size_t index, std::string text)
{
    GUITextLine& record = mLines[index];
    // If this was the widest record, the maximum may shrink and has to be found anew. Records not
    // yet measured have a width of -1 and are left out.
    if (record.width > 0.0f && record.width >= mWidest)
        mWidestStale = true;
    record.length = CountCodePoints(text);
    record.text = std::move(text);
    record.width = -1.0f;
    // The sum stored at an index covers only the records before it, so the sums up to and
    // including this index stay right and later ones are recomputed on demand.
    mSpanSumsValid = std::min(mSpanSumsValid, index);
    NoteRecordsChanged(index, 1, 1);
    MarkLayoutRange(index, index);
}

void GUITextArea::SetRecordNoBreak(size_t index, bool noBreak)
{
    mLines[index].noBreak = noBreak;
    mSpanSumsValid = std::min(mSpanSumsValid, index);
    NoteRecordsChanged(index, 1, 1);
    // The next record is included because the flag decides whether it starts a line, as
    // IsFirstRecord tests. For the last record the mark ends one past the text.
    MarkLayoutRange(index, index + 1);
}

// Callers fill in text and noBreak only; length and width are set here. An index equal to the
// number of records appends.
void GUITextArea::InsertRecords(size_t index, std::vector<GUITextLine> records)
{
    const size_t count = records.size();
    for (GUITextLine& record : records) {
        record.length = CountCodePoints(record.text);
        record.width = -1.0f;
    }
    mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(index), std::make_move_iterator(records.begin()),
                  std::make_move_iterator(records.end()));
    mSpanSumsValid = std::min(mSpanSumsValid, index);
    NoteRecordsChanged(index, 0, count);
    // A range already waiting uses the old numbering, so it is moved before the new marks are
    // merged. With 5 to 7 waiting, two records inserted at 6 make it 5 to 9.
    if (mLayoutRange) {
        mLayoutFirst += mLayoutFirst >= index ? count : 0;
        mLayoutLast += mLayoutLast >= index ? count : 0;
    }
    MarkLayoutRange(index > 0 ? index - 1 : 0, index + count);
}

void GUITextArea::EraseRecords(size_t first, size_t count)
{
    // The count may run past the end and is cut, but first itself must not, or the subtraction
    // would wrap around.
    count = std::min(count, mLines.size() - first);
    // Has to run before the erase, while the widths of the doomed records can still be read.
    for (size_t i = first; i < first + count; ++i)
        if (mLines[i].width > 0.0f && mLines[i].width >= mWidest)
            mWidestStale = true;
    mLines.erase(mLines.begin() + static_cast<std::ptrdiff_t>(first),
                 mLines.begin() + static_cast<std::ptrdiff_t>(first + count));
    mSpanSumsValid = std::min(mSpanSumsValid, first);
    NoteRecordsChanged(first, count, 0);
    if (mLayoutRange) {
        // An index behind the erased part moves down, one inside it falls back to its start.
        // Erasing three records at 4 turns 9 into 6 and 5 into 4, and leaves 2 alone.
        auto shift = [&](size_t& i) { i = i >= first + count ? i - count : std::min(i, first); };
        shift(mLayoutFirst);
        shift(mLayoutLast);
    }
    // Restores the rule of at least one record. The pieces are cleared because they were just
    // counted down to nothing and know nothing of the record added here.
    if (mLines.empty()) {
        mLines.push_back({});
        mTextPieces.clear();
    }
    MarkLayoutRange(first > 0 ? first - 1 : 0, first);
}

// There is a single range, so distant marks are joined: 2 to 3 and then 90 to 91 become 2 to 91,
// with everything between.
void GUITextArea::MarkLayoutRange(size_t first, size_t last)
{
    if (!mLayoutRange) {
        mLayoutFirst = first;
        mLayoutLast = last;
        mLayoutRange = true;
        return;
    }
    mLayoutFirst = std::min(mLayoutFirst, first);
    mLayoutLast = std::max(mLayoutLast, last);
}

namespace {
// Records a piece holds when the pieces are made whole; a piece grown past twice as many is split.
constexpr size_t kPieceRecords = 256;
} // namespace

// Call this after mLines has changed, with first in the numbering both states share. It keeps the
// record counts of the pieces in step with mLines and drops the cached text of touched pieces
// only, so the others go on being shared by later calls of GetSharedText. Without pieces there is
// just the version to count up.
void GUITextArea::NoteRecordsChanged(size_t first, size_t removed, size_t added)
{
    ++mTextVersion;
    if (mTextPieces.empty())
        return;
    size_t piece = 0;
    size_t start = 0;
    // A change exactly on a border belongs to the later piece, and one at the end of the text to
    // the last piece.
    while (piece + 1 < mTextPieces.size() && start + mTextPieces[piece].records <= first)
        start += mTextPieces[piece++].records;
    size_t offset = first - start;
    // A removal can reach over several pieces. Ten records removed at 250 from two pieces of 256
    // take 6 from the first and 4 from the second; the offset applies to the first piece only.
    for (size_t i = piece; removed > 0 && i < mTextPieces.size(); ++i, offset = 0) {
        const size_t taken = std::min(removed, mTextPieces[i].records - std::min(offset, mTextPieces[i].records));
        mTextPieces[i].records -= taken;
        mTextPieces[i].text.reset();
        removed -= taken;
    }
    TextPiece& grown = mTextPieces[piece];
    grown.records += added;
    grown.text.reset();
    if (grown.records > 2 * kPieceRecords) {
        std::vector<TextPiece> split;
        for (size_t left = grown.records; left > 0;) {
            // A rest of up to 512 stays in one piece, which avoids tiny tails: 600 records become
            // 256 and 344.
            const size_t records = left > 2 * kPieceRecords ? kPieceRecords : left;
            split.push_back({records, nullptr});
            left -= records;
        }
        // The reference named grown points into this vector and must not be used after this erase.
        mTextPieces.erase(mTextPieces.begin() + static_cast<std::ptrdiff_t>(piece));
        mTextPieces.insert(mTextPieces.begin() + static_cast<std::ptrdiff_t>(piece), split.begin(), split.end());
    }
    std::erase_if(mTextPieces, [](const TextPiece& p) { return p.records == 0; });
}

void GUITextArea::MarkWholeLayout()
{
    mLayoutAll = true;
    mLayoutDirty = true;
}

// Length in code points plus one for the line break: "abc" spans 4 with a break and 3 without.
uint64_t GUITextArea::Span(size_t index) const
{
    const GUITextLine& record = mLines[index];
    return record.length + (record.noBreak ? 0 : 1);
}

// Extends the running sums only as far as asked and keeps them for later calls, so it writes
// cached members although it is const. Spans of 4, 3 and 6 give the sums 0, 4, 7 and 13. An index
// past the end gives the span of the whole text.
uint64_t GUITextArea::SpanBefore(size_t index) const
{
    index = std::min(index, mLines.size());
    // The vector only grows, so after records are erased its tail holds old values; searches must
    // stop at the record count, not at its end.
    if (mSpanSums.size() < mLines.size() + 1)
        mSpanSums.resize(mLines.size() + 1);
    for (; mSpanSumsValid < index; ++mSpanSumsValid)
        mSpanSums[mSpanSumsValid + 1] = mSpanSums[mSpanSumsValid] + Span(mSpanSumsValid);
    return mSpanSums[index];
}

size_t GUITextArea::ClampLine(uint64_t line) const
{
    return static_cast<size_t>(std::min<uint64_t>(line, mLines.size() - 1));
}

// One line of text can be split over several records; just the one after a line break, or at the
// very start, begins it.
bool GUITextArea::IsFirstRecord(size_t index) const
{
    return index == 0 || !mLines[index - 1].noBreak;
}

// ---- Settings ----

void GUITextArea::SetPadding(const GUIMargins& padding)
{
    if (padding == mPadding)
        return;
    mPadding = padding;
    OnLayout();
    mScrollbarsDirty = true;
    mCursorDirty = true;
    MarkWholeLayout();
}

void GUITextArea::SetWordWrap(bool wrap)
{
    if (wrap == mWordWrap)
        return;
    mWordWrap = wrap;
    MarkWholeLayout();
}

void GUITextArea::SetShowGutter(bool show)
{
    if (show == mShowGutter)
        return;
    mShowGutter = show;
    OnLayout();
}

void GUITextArea::SetFont(int32_t fontId)
{
    if (fontId == mFontId)
        return;
    mFontId = fontId;
    mCompletionMenu->SetFont(fontId);
    mMetricsDirty = true;
    mScrollbarsDirty = true;
    mCursorDirty = true;
    MarkWholeLayout();
}

void GUITextArea::SetFontSize(int32_t size)
{
    if (size == mFontSize)
        return;
    mFontSize = static_cast<int32_t>(std::floor(static_cast<float>(size) * GetScale()));
    HideCompletion();
    mCompletionMenu->SetFontSize(mFontSize);
    // The menu widens with the font: at a scale of 1 it is 200 units for size 14 and 300 for size
    // 21.
    mCompletionMenu->SetWidth(static_cast<float>(size) / 14.0f * 200.0f * GetScale());
    mMetricsDirty = true;
    mScrollbarsDirty = true;
    mCursorDirty = true;
    MarkWholeLayout();
}

void GUITextArea::SetLineSpacing(float spacing)
{
    if (spacing == mLineSpacing)
        return;
    mLineSpacing = spacing;
    mMetricsDirty = true;
    mScrollbarsDirty = true;
    mCursorDirty = true;
    MarkWholeLayout();
}

// A rectangle set here lasts until the next OnLayout, which computes its own from the frame.
void GUITextArea::SetTextRect(const Rectangle<float>& rect)
{
    if (rect == mTextRect)
        return;
    mTextRect = rect;
    mScrollbarsDirty = true;
    MarkWholeLayout();
}

void GUITextArea::SetContentSize(const glm::vec2& size)
{
    if (size == mContentSize)
        return;
    mContentSize = size;
    mScrollbarsDirty = true;
}

// Takes padding, gutter and visible bars off the frame. A frame 300 wide with 5 of padding at each
// side, a gutter of 30 and a bar of 13 leaves 247 for text. Only a changed rectangle forces a
// whole new layout, but the scrollbars are refreshed in any case.
void GUITextArea::OnLayout()
{
    const Rectangle<float>& frame = GetFrame();
    const float gutter = mShowGutter ? mGutterWidth : 0.0f;
    const float barWidth = mScrollbarV->IsVisible() ? std::max(0.0f, mScrollbarV->GetWidth()) : 0.0f;
    const float barHeight = mScrollbarH->IsVisible() ? mScrollbarH->GetHeight() : 0.0f;
    const Rectangle<float> rect = {frame.x + mPadding.left + gutter, frame.y + mPadding.top,
                                   frame.width - mPadding.left - mPadding.right - gutter - barWidth,
                                   frame.height - mPadding.top - mPadding.bottom - barHeight};
    if (rect != mTextRect) {
        mTextRect = rect;
        MarkWholeLayout();
    }
    mScrollbarsDirty = true;
}

void GUITextArea::SetScale(float scale)
{
    const float old = GetScale();
    // Padding and font size are stored already scaled, so they are multiplied by the ratio of new
    // to old. A zero, negative or non-finite scale would ruin them for good and is skipped here.
    if (scale != old && std::isfinite(scale) && scale > 0.0f) {
        const float ratio = scale / old;
        mPadding = {mPadding.top * ratio, mPadding.bottom * ratio, mPadding.left * ratio, mPadding.right * ratio};
        mFontSize = static_cast<int32_t>(static_cast<float>(mFontSize) * ratio);
        mMetricsDirty = true;
        mScrollbarsDirty = true;
        mCursorDirty = true;
        MarkWholeLayout();
    }
    // Comes last, because GetScale above must still return the old scale.
    GUITextResponder::SetScale(scale);
}

// ---- Text ----

std::string GUITextArea::GetText() const
{
    size_t size = 0;
    for (const GUITextLine& record : mLines)
        size += record.text.size() + 1;
    std::string text;
    text.reserve(size);
    for (const GUITextLine& record : mLines) {
        text += record.text;
        // The last record gets its break as well unless noBreak is set, so a text set as "ab" is
        // returned with a line break after it.
        if (!record.noBreak)
            text += '\n';
    }
    return text;
}

// Returns a snapshot made of shared constant strings; later edits replace pieces in the cache and
// leave the snapshot as it was. The test below compares record counts only, so an edit that keeps
// the count has to go through NoteRecordsChanged, or its piece would keep the old text.
SharedText GUITextArea::GetSharedText() const
{
    size_t records = 0;
    for (const TextPiece& piece : mTextPieces)
        records += piece.records;
    // Made whole at the first call, and whenever the records were changed past the functions that keep them.
    if (records != mLines.size()) {
        mTextPieces.clear();
        for (size_t left = mLines.size(); left > 0;) {
            const size_t count = std::min(left, kPieceRecords);
            mTextPieces.push_back({count, nullptr});
            left -= count;
        }
    }
    std::vector<SharedText::Piece> pieces;
    pieces.reserve(mTextPieces.size());
    size_t first = 0;
    for (TextPiece& piece : mTextPieces) {
        // Only pieces dropped since the last call are built again, so a small edit in a long text
        // costs one piece or a few.
        if (!piece.text) {
            std::string text;
            for (size_t i = first; i < first + piece.records; ++i) {
                text += mLines[i].text;
                if (!mLines[i].noBreak)
                    text += '\n';
            }
            piece.text = std::make_shared<const std::string>(std::move(text));
        }
        pieces.push_back(piece.text);
        first += piece.records;
    }
    return SharedText(std::move(pieces));
}

std::string GUITextArea::GetMarkedText() const
{
    return mMarkedText;
}

void GUITextArea::SetText(const std::string& text)
{
    // Old steps and pending actions refer to places in the text about to be replaced, so they go
    // first.
    mUndoManager.Clear();
    mPendingActions.clear();
    ClearSelection();
    // Also while composing: the old anchor may lie beyond the new text.
    mSelectionEmpty = true;
    mAnchor = {};
    SetCursorPosition({0, 0}, false);

    // Repaired and expanded before the split, so that lengths and columns count the blanks that
    // stand for tabs.
    const std::string expanded = ExpandTabs(RepairedUTF8(text, "SetText"), mTabWidth, 0);
    mLines.clear();
    size_t start = 0;
    // A break at the very end starts no further record: "ab" gives one record with or without it,
    // while a doubled break in the middle gives an empty record.
    while (start <= expanded.size()) {
        const size_t end = expanded.find('\n', start);
        if (end == std::string::npos) {
            if (start < expanded.size())
                mLines.push_back({expanded.substr(start), false, 0});
            break;
        }
        mLines.push_back({expanded.substr(start, end - start), false, 0});
        start = end + 1;
    }
    if (mLines.empty())
        mLines.push_back({});
    for (GUITextLine& record : mLines)
        record.length = CountCodePoints(record.text);

    // The records were replaced without NoteRecordsChanged, so the sums, pieces, version and
    // widest mark are all reset by hand here.
    mSpanSumsValid = 0;
    mTextPieces.clear();
    ++mTextVersion;
    mWidestStale = true;
    // A waiting range counts in the old records; the whole layout marked below takes its place.
    mLayoutRange = false;
    mScrollbarsDirty = true;
    mCursorDirty = true;
    MarkWholeLayout();
    mModified = true;
    mLastEditTime = GetElapsedMicroseconds();
    mSearchResults.clear();
}

void GUITextArea::OnTextInput(const std::string& text)
{
    if (!mEditable)
        return;
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters become the replacement character U+FFFD, except line feed, tab and
        // carriage return. Bytes from 0x80 up pass unchanged, which keeps multi-byte characters
        // whole although the loop goes byte by byte.
        if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7F)
            clean += "\xEF\xBF\xBD";
        else
            clean += c;
    }
    InsertText(clean);
}

// ---- Offsets ----

uint64_t GUITextArea::GetOffsetFromPos(const GUITextPosition& position) const
{
    if (mLines.empty())
        return 0;
    if (position.line >= mLines.size())
        return SpanBefore(mLines.size());
    const auto line = static_cast<size_t>(position.line);
    return SpanBefore(line) + std::min(position.column, Span(line));
}

GUITextPosition GUITextArea::GetPosFromOffset(uint64_t offset) const
{
    if (mLines.empty())
        return {};
    const size_t count = mLines.size();
    // This call also brings the sums up to date for all records, which the search below relies on.
    if (offset <= SpanBefore(count)) {
        // The first record that ends after the offset, or that ends at it without a line break.
        const auto sums = mSpanSums.begin();
        size_t i = static_cast<size_t>(std::lower_bound(sums + 1, sums + static_cast<std::ptrdiff_t>(count) + 1,
                                                        offset) -
                                       (sums + 1));
        for (; i < count; ++i)
            if (mSpanSums[i + 1] > offset || mLines[i].noBreak)
                return {offset - mSpanSums[i], i};
    }
    if (Logger().debug())
        Logger().debug(Poco::format("GUITextArea::GetPosFromOffset: offset beyond end of document (y: %z, lines: %z)",
                                    count, count),
                       __FILE__, __LINE__);
    // Reached for offsets past the text and also for the offset just behind a final line break;
    // both land at the end of the last record.
    return {mLines.back().length, count - 1};
}

// ---- Cursor and selection ----

GUITextPosition GUITextArea::GetCursorPosition() const
{
    const size_t line = ClampLine(mCursor.line);
    // The stored column may lie beyond a short line, so it is cut on reading and mCursor itself
    // keeps the wanted column.
    return {std::min(mCursor.column, mLines[line].length), line};
}

uint64_t GUITextArea::GetCursorOffset() const
{
    return GetOffsetFromPos(GetCursorPosition());
}

void GUITextArea::SetCursorPosition(const GUITextPosition& position, bool reveal)
{
    GUITextPosition stored = position;
    // The column may pass the record's end (vertical moves keep it); a line may not.
    if (stored.line >= mLines.size()) {
        if (Logger().debug())
            Logger().debug(Poco::format("GUITextArea::UpdateCursor: cursor line out of range (y: %z, lines: %z)",
                                        static_cast<size_t>(stored.line), mLines.size()),
                           __FILE__, __LINE__);
        stored.line = mLines.size() - 1;
    }
    // A cursor that has not moved is still revealed on request, since the view may have been
    // scrolled away from it.
    if (stored == mCursor) {
        if (reveal) {
            mCursorDirty = true;
            mRevealCursor = true;
        }
        return;
    }
    mCursor = stored;
    mCursorDirty = true;
    if (reveal)
        mRevealCursor = true;
}

void GUITextArea::SetCursorOffset(uint64_t offset, bool reveal)
{
    SetCursorPosition(GetPosFromOffset(offset), reveal);
}

bool GUITextArea::HasSelection() const
{
    return !mSelectionEmpty;
}

void GUITextArea::ClearSelection()
{
    if (IsComposing())
        return;
    mSelectionEmpty = true;
    HideCompletion();
}

// Returns the ends in text order and keeps in the direction which of them is the cursor. Both are
// cut to the existing lines and columns, in copies, so the stored cursor and anchor stay as they
// are.
GUITextRange GUITextArea::GetSelection() const
{
    GUITextRange range;
    if (mSelectionEmpty) {
        range = {mCursor, mCursor, GUITextRange::NONE};
    } else if (mCursor < mAnchor) {
        range = {mCursor, mAnchor, GUITextRange::BACKWARD};
    } else {
        range = {mAnchor, mCursor, GUITextRange::FORWARD};
    }
    for (GUITextPosition* p : {&range.start, &range.end}) {
        p->line = ClampLine(p->line);
        p->column = std::min(p->column, mLines[static_cast<size_t>(p->line)].length);
    }
    return range;
}

void GUITextArea::SetSelection(const GUITextRange& range)
{
    GUITextPosition start = range.start;
    GUITextPosition end = range.end;
    if (end < start)
        std::swap(start, end);
    for (GUITextPosition* p : {&start, &end}) {
        p->line = ClampLine(p->line);
        p->column = std::min(p->column, mLines[static_cast<size_t>(p->line)].length);
    }
    // The cursor goes to the start for both of these directions and to the end for FORWARD; the
    // anchor takes the other end.
    if (range.direction == GUITextRange::NONE || range.direction == GUITextRange::BACKWARD) {
        SetCursorPosition(start, false);
        mAnchor = end;
    } else if (range.direction == GUITextRange::FORWARD) {
        SetCursorPosition(end, false);
        mAnchor = start;
    }
    mSelectionEmpty = mCursor == mAnchor;
}

// The count includes line breaks. In "abc" and "de", offset 2 with a count of 3 selects the c, the
// break and the d, and leaves the cursor behind the d.
void GUITextArea::SetSelectionByOffset(uint64_t offset, uint64_t count)
{
    SetSelection({GetPosFromOffset(offset), GetPosFromOffset(offset + count), GUITextRange::FORWARD});
}

void GUITextArea::SelectAll()
{
    if (IsComposing())
        return;
    mAnchor = {};
    MoveToEndOfDocument();
    // In an empty text both ends coincide, so nothing counts as selected.
    mSelectionEmpty = mCursor == mAnchor;
}

std::string GUITextArea::GetSelectedText() const
{
    if (mSelectionEmpty)
        return {};
    const GUITextRange range = GetSelection();
    const auto first = static_cast<size_t>(range.start.line);
    const auto last = static_cast<size_t>(range.end.line);
    const std::string& head = mLines[first].text;
    if (first == last) {
        const size_t from = ByteIndex(head, range.start.column);
        return head.substr(from, ByteIndex(head, range.end.column) - from);
    }
    std::string text = head.substr(ByteIndex(head, range.start.column));
    // Stops before the last record, so that record's own break is never part of the result;
    // records split without a break are joined directly.
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            text += mLines[i].text;
        if (!mLines[i].noBreak)
            text += '\n';
    }
    const std::string& tail = mLines[last].text;
    text.append(tail, 0, ByteIndex(tail, range.end.column));
    return text;
}

void GUITextArea::Select()
{
    if (IsComposing())
        return;
    const GUITextPosition cursor = GetCursorPosition();
    const std::string& text = mLines[static_cast<size_t>(cursor.line)].text;
    const size_t split = ByteIndex(text, cursor.column);
    const std::string right = text.substr(split);
    // Reversed so that a forward search finds the nearest boundary to the left. In "foo bar" with
    // the cursor at column 5, "ar" ends after 2 and the reversed "b oof" breaks after 1, which
    // selects columns 4 to 7.
    const std::string left = UTF8Reverse(text.substr(0, split));

    // A separator on either side is enough to select the run of separators instead of a word: at
    // column 4 of "foo bar" the blank is selected.
    const bool space = IsSeparator(FirstCodePoint(right)) || IsSeparator(FirstCodePoint(left));
    const Poco::RegularExpression& pattern = space ? WordCharOrEndPattern() : NonWordCharOrEndPattern();
    GUITextRange range{{0, cursor.line}, {0, cursor.line}, GUITextRange::FORWARD};
    size_t start = 0;
    size_t end = 0;
    if (FindMatch(pattern, right, 0, start, end))
        range.end.column = cursor.column + CountCodePoints(std::string_view(right).substr(0, start));
    if (FindMatch(pattern, left, 0, start, end))
        range.start.column = cursor.column - CountCodePoints(std::string_view(left).substr(0, start));
    SetSelection(range);
}

// Looks to the left only, so in "foo bar" at column 5 the range covers just the b. An existing
// selection gives a default range, which callers must not take for a word.
GUITextRange GUITextArea::GetWordRangeBeforeCursor() const
{
    if (!mSelectionEmpty)
        return {};
    const GUITextPosition cursor = GetCursorPosition();
    const std::string& text = mLines[static_cast<size_t>(cursor.line)].text;
    const std::string left = UTF8Reverse(text.substr(0, ByteIndex(text, cursor.column)));
    const bool space = !left.empty() && IsSeparator(FirstCodePoint(left));
    size_t start = 0;
    size_t end = 0;
    uint64_t back = 0;
    if (FindMatch(space ? WordCharOrEndPattern() : NonWordCharOrEndPattern(), left, 0, start, end))
        back = CountCodePoints(std::string_view(left).substr(0, start));
    return {{cursor.column - back, cursor.line}, cursor, GUITextRange::FORWARD};
}

std::string GUITextArea::GetWordBeforeCursor() const
{
    if (!mSelectionEmpty)
        return {};
    const GUITextRange range = GetWordRangeBeforeCursor();
    const std::string& text = mLines[static_cast<size_t>(range.start.line)].text;
    const size_t from = ByteIndex(text, range.start.column);
    return text.substr(from, ByteIndex(text, range.end.column) - from);
}

// ---- Undo ----

void GUITextArea::Record(UndoableAction* action)
{
    // The pointer takes over the caller's reference without adding one, so the action must come
    // freshly made and must not be released by the caller.
    mPendingActions.emplace_back(action);
}

void GUITextArea::FlushPendingActions()
{
    if (mPendingActions.empty())
        return;
    Poco::AutoPtr<UndoableActionGroup> group(new UndoableActionGroup());
    for (Poco::AutoPtr<UndoableAction>& action : mPendingActions)
        group->Add(action);
    mPendingActions.clear();
    // The true adds a reference for the undo manager, because the local group pointer gives up its
    // own at the end of the function.
    mUndoManager.Push(UndoManager::ActionPtr(group.get(), true));
}

void GUITextArea::Undo()
{
    if (IsComposing() || !mEditable)
        return;
    // The index is read before the step so that RevealChangedStep can tell whether anything was
    // undone.
    const int32_t step = mUndoManager.GetIndex();
    // Set only while the step runs, so edits made by the step can be told from those of the user.
    mUndoing = true;
    mUndoManager.Undo();
    mUndoing = false;
    RevealChangedStep(step);
}

void GUITextArea::Redo()
{
    if (IsComposing() || !mEditable)
        return;
    const int32_t step = mUndoManager.GetIndex();
    mUndoing = true;
    mUndoManager.Redo();
    mUndoing = false;
    RevealChangedStep(step);
}

// An unchanged index means there was nothing to undo or redo, and the view stays put. Otherwise
// the cursor is passed to its own setter, which then just asks for it to be revealed.
void GUITextArea::RevealChangedStep(int32_t stepBefore)
{
    // The view follows the cursor to where the step changed the text, which may be far off.
    if (mUndoManager.GetIndex() != stepBefore)
        SetCursorPosition(mCursor, true);
}

} // namespace v
