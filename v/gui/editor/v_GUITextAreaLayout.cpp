#include "v/core/logging/v_Log.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaText.h"
#include "v/gui/editor/v_TextMetrics.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace v {

using namespace textarea;

namespace {

// Splits one logical line into visual lines no wider than the text width: at spaces where a token fits,
// by characters where a token alone is wider than the whole width.
class LineWrapper {
public:
    LineWrapper(TextMetrics& metrics, float size, int32_t fontId, float width)
        : mMetrics(metrics), mSize(size), mFontId(fontId), mWidth(width)
    {
    }

    void Wrap(const std::string& text, std::vector<GUITextLine>& out)
    {
        std::string line;
        float lineWidth = 0.0f;
        auto emit = [&](bool noBreak) {
            out.push_back({std::move(line), noBreak, 0, -1.0f});
            out.back().length = CountCodePoints(out.back().text);
            line.clear();
            lineWidth = 0.0f;
        };
        for (size_t start = 0; start < text.size();) {
            const size_t end = text[start] == ' ' ? start + 1 : std::min(text.find(' ', start), text.size());
            std::string_view pending(text.data() + start, end - start);
            start = end;
            while (!pending.empty()) {
                if (Reaches(pending, mWidth)) {
                    size_t n = FittingBytes(pending, mWidth - lineWidth);
                    if (n == 0 && !line.empty()) {
                        emit(true);
                        continue;
                    }
                    if (n == 0)
                        n = ByteIndex(pending, 1);
                    line.append(pending.substr(0, n));
                    pending.remove_prefix(n);
                    emit(true);
                    continue;
                }
                const float w = mMetrics.GetTextWidth(mSize, pending, mFontId);
                if (lineWidth + w >= mWidth) {
                    emit(true);
                    continue;
                }
                lineWidth += w;
                line.append(pending);
                pending = {};
            }
        }
        // A line whose last piece filled the width ends there rather than in an empty visual line.
        if (line.empty() && !out.empty() && out.back().noBreak && !text.empty()) {
            out.back().noBreak = false;
            return;
        }
        emit(false);
    }

private:
    // Whether the text is at least limit wide, measuring no further than needed: a minified line is
    // one token of many kilobytes.
    bool Reaches(std::string_view text, float limit)
    {
        for (size_t window = kFirstWindow;; window *= 2) {
            const std::string_view part = Prefix(text, window);
            int64_t count = 0;
            float width = 0.0f;
            bool reached = false;
            mMetrics.FitText(mSize, part, count, width, reached, limit, TextMetrics::REACH, mFontId);
            if (reached || part.size() == text.size())
                return reached;
        }
    }

    // Bytes of the leading characters that fit completely within limit.
    size_t FittingBytes(std::string_view text, float limit)
    {
        for (size_t window = kFirstWindow;; window *= 2) {
            const std::string_view part = Prefix(text, window);
            int64_t count = 0;
            float width = 0.0f;
            bool reached = false;
            mMetrics.FitText(mSize, part, count, width, reached, limit, TextMetrics::FIT, mFontId);
            if (reached || part.size() == text.size())
                return ByteIndex(part, static_cast<uint64_t>(count));
        }
    }

    // At least bytes long, ending on a character boundary.
    static std::string_view Prefix(std::string_view text, size_t bytes)
    {
        if (bytes >= text.size())
            return text;
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
            ++bytes;
        return text.substr(0, bytes);
    }

    static constexpr size_t kFirstWindow = 64;

    TextMetrics& mMetrics;
    float mSize;
    int32_t mFontId;
    float mWidth;
};

} // namespace

void GUITextArea::UpdateTextLayout()
{
    if (mMetricsDirty && mTextMetrics)
        UpdateMetrics();
    if (mLayoutDirty) {
        if (mWordWrap)
            WrapLines();
        else
            UnwrapLines();
    }
    if (mCursorDirty || mRememberCursorX)
        UpdateCursor();
    UpdateVisibleLineCount();
}

void GUITextArea::UpdateMetrics()
{
    mMetricsDirty = false;
    if (!mTextMetrics)
        return;
    TextMetrics& metrics = *mTextMetrics;
    mFontLineHeight = metrics.GetLineHeight(mFontSize, mFontId);
    mLineHeight = std::ceil(metrics.GetLineGap(mFontSize, mFontId) + mLineSpacing + mFontLineHeight);
    mDescender = -metrics.GetDescender(mFontSize, mFontId);
    mAscender = metrics.GetAscender(mFontSize, mFontId);
    mSpaceWidth = metrics.GetTextWidth(static_cast<float>(mFontSize), " ", mFontId);
    mMonospaced = metrics.IsMonospaced(mFontId);
    for (GUITextLine& record : mLines)
        record.width = -1.0f;
    mWidestStale = true;
    mScrollbarsDirty = true;
    mCursorDirty = true;
    MarkWholeLayout();
}

void GUITextArea::UnwrapLines()
{
    RelayoutRange(false);
}

void GUITextArea::WrapLines()
{
    RelayoutRange(true);
}

void GUITextArea::RelayoutRange(bool wrap)
{
    mLayoutDirty = false;
    // An edit whose records a layout inside it (the cursor's geometry) took already: nothing is left, and
    // laying out the whole text again would cost every key in a long text its length.
    if (!mLayoutAll && !mLayoutRange)
        return;
    const size_t count = mLines.size();
    size_t first = 0;
    size_t last = count - 1;
    if (!mLayoutAll) {
        first = std::min(mLayoutFirst, last);
        last = std::min(mLayoutLast, last);
    }
    const bool all = mLayoutAll;
    mLayoutAll = false;
    mLayoutRange = false;
    while (first > 0 && mLines[first - 1].noBreak)
        --first;
    while (last + 1 < count && mLines[last].noBreak)
        ++last;

    // Cursor and anchor keep their character offsets: as positions inside a logical line of the range
    // (the offset within it), or shifted by the records the range gains or loses.
    GUITextPosition cursor = GetCursorPosition();
    GUITextPosition anchor = {std::min(mAnchor.column, mLines[ClampLine(mAnchor.line)].length),
                              ClampLine(mAnchor.line)};
    const GUITextPosition oldCursor = cursor;
    const GUITextPosition oldAnchor = anchor;
    uint64_t cursorInLine = 0;
    uint64_t anchorInLine = 0;
    bool cursorInRange = false;
    bool anchorInRange = false;

    std::vector<GUITextLine> built;
    // Without metrics text has no width and nothing wraps.
    std::optional<LineWrapper> wrapper;
    if (wrap && mTextMetrics)
        wrapper.emplace(*mTextMetrics, static_cast<float>(mFontSize), mFontId, mTextRect.width);
    for (size_t start = first; start <= last;) {
        size_t end = start;
        while (end < last && mLines[end].noBreak)
            ++end;
        uint64_t before = 0;
        for (size_t i = start; i <= end; ++i) {
            if (oldCursor.line == i) {
                cursorInLine = before + oldCursor.column;
                cursorInRange = true;
            }
            if (oldAnchor.line == i) {
                anchorInLine = before + oldAnchor.column;
                anchorInRange = true;
            }
            before += mLines[i].length;
        }
        const size_t base = first + built.size();
        if (!wrapper && start == end) {
            built.push_back(std::move(mLines[start]));
            built.back().noBreak = false;
        } else {
            std::string joined;
            for (size_t i = start; i <= end; ++i)
                joined += mLines[i].text;
            if (wrapper) {
                wrapper->Wrap(joined, built);
            } else {
                built.push_back({std::move(joined), false, 0, -1.0f});
                built.back().length = CountCodePoints(built.back().text);
            }
        }
        // The walk of GetPosFromOffset inside the new pieces: a place at a wrap point ends the earlier piece.
        auto place = [&](bool& inRange, uint64_t inLine, GUITextPosition& position) {
            if (!inRange)
                return;
            inRange = false;
            size_t i = base - first;
            for (; i + 1 < built.size() && inLine > built[i].length; ++i)
                inLine -= built[i].length;
            position = {inLine, first + i};
        };
        place(cursorInRange, cursorInLine, cursor);
        place(anchorInRange, anchorInLine, anchor);
        start = end + 1;
    }

    const size_t oldCount = last - first + 1;
    const bool sameShape = built.size() == oldCount;
    if (oldCursor.line > last)
        cursor.line = oldCursor.line + built.size() - oldCount;
    if (oldAnchor.line > last)
        anchor.line = oldAnchor.line + built.size() - oldCount;
    if (sameShape) {
        std::move(built.begin(), built.end(), mLines.begin() + static_cast<std::ptrdiff_t>(first));
    } else {
        mLines.erase(mLines.begin() + static_cast<std::ptrdiff_t>(first),
                     mLines.begin() + static_cast<std::ptrdiff_t>(last + 1));
        mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(built.begin()),
                      std::make_move_iterator(built.end()));
    }
    // Pieces changed where lines joined or wrapped differently; the sums before the range still hold.
    mSpanSumsValid = std::min(mSpanSumsValid, first);
    // The text is the same: only the shared pieces that held the range are made again.
    const uint64_t version = mTextVersion;
    NoteRecordsChanged(first, oldCount, built.size());
    mTextVersion = version;
    SetCursorPosition(cursor, false);
    mAnchor = anchor;

    glm::vec2 size = {mTextRect.width, static_cast<float>(mLines.size()) * mLineHeight};
    if (!wrap) {
        UpdateContentWidth(all ? 0 : first, all ? mLines.size() - 1 : first + built.size() - 1);
        size.x = mWidest;
    }
    if (size != mContentSize) {
        mContentSize = size;
        mScrollbarsDirty = true;
    }
}

void GUITextArea::UpdateContentWidth(size_t first, size_t last)
{
    auto measure = [this](GUITextLine& record) {
        if (record.width < 0.0f)
            record.width = mTextMetrics && !record.text.empty()
                               ? mTextMetrics->GetTextWidth(static_cast<float>(mFontSize), record.text, mFontId)
                               : 0.0f;
        return record.width;
    };
    if (mWidestStale) {
        first = 0;
        last = mLines.size() - 1;
        mWidest = 0.0f;
        mWidestStale = false;
    }
    for (size_t i = first; i <= last && i < mLines.size(); ++i)
        mWidest = std::max(mWidest, measure(mLines[i]));
}

void GUITextArea::UpdateCursor()
{
    mCursorDirty = false;
    if (mLines.empty()) {
        GetLogger("v").debug("GUITextArea::UpdateCursor: mLines is empty", __FILE__, __LINE__);
        mLines.push_back({});
        mTextPieces.clear();
    }
    if (mCursor.line >= mLines.size()) {
        if (GetLogger("v").debug())
            GetLogger("v").debug(Poco::format("GUITextArea::UpdateCursor: cursor line out of range (y: %z, lines: %z)",
                                              static_cast<size_t>(mCursor.line), mLines.size()),
                                 __FILE__, __LINE__);
        mCursor.line = mLines.size() - 1;
    }
    const GUITextLine& record = mLines[static_cast<size_t>(mCursor.line)];
    mCursorY = static_cast<float>(mCursor.line) * mLineHeight;
    mCursorX = 0.0f;
    if (mTextMetrics && mCursor.column > 0)
        mCursorX = mTextMetrics->GetTextWidth(
            static_cast<float>(mFontSize),
            std::string_view(record.text).substr(0, ByteIndex(record.text, std::min(mCursor.column, record.length))),
            mFontId);
    if (mRememberCursorX) {
        mRememberCursorX = false;
        mPreferredX = mCursorX;
    }
    if (!mRevealCursor)
        return;
    mRevealCursor = false;
    const float textHeight = mTextRect.height;
    const float textWidth = mTextRect.width;
    auto setValue = [this](GUIScrollbar* bar, float value) {
        if (value != bar->mValue) {
            bar->SetValue(value);
            mScrollbarsDirty = true;
        }
    };
    if (mContentSize.y > textHeight) {
        const float top = mScrollOffset.y + mCursorY;
        const float range = textHeight - mContentSize.y;
        if (top < 0.0f)
            setValue(mScrollbarV, -mCursorY / range);
        else if (textHeight < top + mLineHeight)
            setValue(mScrollbarV, (textHeight - (mCursorY + mLineHeight)) / range);
        NoteScrollPlace();
    }
    if (mContentSize.x > textWidth) {
        const float x = mScrollOffset.x + mCursorX;
        const float range = textWidth - mContentSize.x;
        // A cursor that fits with the line's start in view brings the start back: a line made by Return
        // would otherwise show its indentation scrolled away.
        if (x < 0.0f)
            setValue(mScrollbarH, mCursorX < textWidth ? 0.0f : -mCursorX / range);
        else if (textWidth < x)
            setValue(mScrollbarH, (textWidth - mCursorX) / range);
    }
}

std::pair<size_t, size_t> GUITextArea::GetRecordsInView() const
{
    if (!(mLineHeight > 0.0f))
        return {0, 0};
    // Half a unit of slack: offsets are rounded to whole units.
    const double first = std::ceil((-mScrollOffset.y - 0.5) / mLineHeight);
    const double end = std::floor((mTextRect.height - mScrollOffset.y + 0.5) / mLineHeight);
    const auto record = [this](double index) {
        return static_cast<size_t>(std::clamp(index, 0.0, static_cast<double>(mLines.size())));
    };
    return {record(first), std::max(record(first), record(end))};
}

Rectangle<float> GUITextArea::GetRecordBand(size_t index) const
{
    return {mTextRect.x - GetX(), mPadding.top + mScrollOffset.y + static_cast<float>(index) * mLineHeight,
            mTextRect.width, mLineHeight};
}

// The records the text pass draws: those whose band meets the text rectangle at the current scroll.
void GUITextArea::UpdateVisibleLineCount()
{
    if (!(mLineHeight > 0.0f)) {
        mVisibleLineCount = 0;
        return;
    }
    const float firstY = -(mAscender + mDescender + mScrollOffset.y);
    const float lastY = mTextRect.height - mScrollOffset.y;
    const double first = std::max(0.0, std::ceil(static_cast<double>(firstY) / mLineHeight));
    const double last =
        std::min(static_cast<double>(mLines.size()) - 1.0, std::floor(static_cast<double>(lastY) / mLineHeight));
    mVisibleLineCount = last >= first ? static_cast<int32_t>(last - first + 1.0) : 0;
}

} // namespace v
