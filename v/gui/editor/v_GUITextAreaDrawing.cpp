/*
 * Draws the text area and turns window points back into text positions. DrawContent brings stale
 * state up to date in a fixed order (metrics, line layout, scrollbars, cursor) and then paints the
 * gutter, the text and the cursor. Lines are held as records, and a record with noBreak set
 * continues in the next one, so a record index and a logical line number differ once lines wrap.
 * Scroll offsets are zero or negative and are added to content coordinates. Record widths and
 * coloured lines are cached between frames, since both are costly to compute.
 */
#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextAreaText.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/editor/v_TextMetrics.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace v {

using namespace textarea;

namespace {

// Line numbers are drawn in the first font loaded.
constexpr int32_t kGutterFontId = 1;
constexpr float kMinGutterWidth = 30.0f;
// Input keeps the cursor and the line highlight solid this long before they pulse.
constexpr double kSolidMicroseconds = 600000.0;
// Enough for the visible lines of several views with room for scrolling back and forth.
constexpr size_t kHighlightCacheLimit = 4096;
// Longer lines are shown without colours: colouring takes time in proportion to a line's length, and a line
// of a megabyte (a stage text may hold one) would stop the frame that first shows it for seconds.
constexpr size_t kMaxHighlightedLine = 16 * 1024;

// Casting a float outside the int range is undefined, so both ends are clamped first. The
// comparisons are negated so that NaN, which fails any comparison, takes the first return instead
// of reaching the cast.
int32_t TruncateToInt(float value)
{
    if (!(value > static_cast<float>(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (!(value < static_cast<float>(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

Rectangle<int> Truncated(const Rectangle<float>& rect)
{
    return {TruncateToInt(rect.x), TruncateToInt(rect.y), TruncateToInt(rect.width), TruncateToInt(rect.height)};
}

ColorRGBA Scaled(const ColorRGBA& color, float factor)
{
    return {color.r * factor, color.g * factor, color.b * factor, color.a * factor};
}

// ESC starts colour markup in drawn text; one that came in with a file is shown, not obeyed.
std::string WithoutMarkup(const std::string& text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        // A byte-wise scan is enough: in UTF-8 the ESC byte cannot occur inside a longer sequence.
        // The result may be longer than the input, as one byte becomes three.
        if (c == '\x1b')
            clean += "\xEF\xBF\xBD";
        else
            clean += c;
    }
    return clean;
}

float RoundHalfAway(float value)
{
    return std::round(value);
}

} // namespace

float GUITextArea::TextWidth(std::string_view text)
{
    if (!mTextMetrics || text.empty())
        return 0.0f;
    return mTextMetrics->GetTextWidth(static_cast<float>(mFontSize), text, mFontId);
}

// A negative width means not yet measured. The first call measures the text and stores the result
// in the record, so code that changes the text or the font has to make the width negative again.
float GUITextArea::RecordWidth(GUITextLine& record)
{
    if (record.width < 0.0f)
        record.width = TextWidth(record.text);
    return record.width;
}

// Needs a highlighter to be set. Results are keyed by the text itself, so equal lines share an
// entry. The cache is emptied as a whole when the highlighter changes or the limit is reached, so
// the returned reference must be used before the next call.
const std::string& GUITextArea::HighlightedText(const std::string& text)
{
    if (mHighlightCacheOwner != mHighlighter) {
        mHighlightCache.clear();
        mHighlightCacheOwner = mHighlighter;
    }
    const auto found = mHighlightCache.find(text);
    if (found != mHighlightCache.end())
        return found->second;
    if (mHighlightCache.size() >= kHighlightCacheLimit)
        mHighlightCache.clear();
    std::string highlighted = WithoutMarkup(text);
    try {
        mHighlighter->Highlight(highlighted);
    } catch (const Poco::Exception& e) {
        // A pathological line (the matcher's limits) is shown plain rather than not at all.
        GetLogger("v").warning("GUITextArea: line drawn without highlighting: " + e.displayText());
        // Highlight may have altered part of the string before it threw, so the plain text is
        // built anew. It is cached like a good result, which keeps the warning from being logged
        // again on each frame.
        highlighted = WithoutMarkup(text);
    } catch (const std::exception& e) {
        GetLogger("v").warning(std::string("GUITextArea: line drawn without highlighting: ") + e.what());
        highlighted = WithoutMarkup(text);
    }
    return mHighlightCache.emplace(text, std::move(highlighted)).first->second;
}

void GUITextArea::UpdateScrollbars()
{
    // Cleared at the start because the end of this method may set it again to ask for another
    // pass.
    mScrollbarsDirty = false;
    const glm::vec2 content = mContentSize;
    const float textWidth = mTextRect.width;
    const float textHeight = mTextRect.height;

    // Policy 0 shows a bar when the content overflows, 1 shows it regardless, and other values
    // hide it. A hidden bar's value still drives the offset below.
    const bool showV = mScrollPolicyV == 0 ? content.y > textHeight : mScrollPolicyV == 1;
    const bool showH = mScrollPolicyH == 0 ? content.x > textWidth : mScrollPolicyH == 1;
    mScrollbarV->SetVisible(showV);
    mScrollbarH->SetVisible(showH);
    mScrollCorner->SetVisible(showV && showH);
    // With both bars visible, each stops short by the thickness of the other, and the corner piece
    // fills the square left between them.
    if (showV && showH) {
        mScrollbarV->SetMargins({0.0f, mScrollbarH->GetHeight(), 0.0f, 0.0f});
        mScrollbarH->SetMargins({0.0f, 0.0f, 0.0f, mScrollbarV->GetWidth()});
        mScrollCorner->SetSize(mScrollbarV->GetWidth(), mScrollbarH->GetHeight());
    } else {
        mScrollbarV->SetMargins({0.0f, 0.0f, 0.0f, 0.0f});
        mScrollbarH->SetMargins({0.0f, 0.0f, 0.0f, 0.0f});
    }

    const Rectangle<float>& frame = GetFrame();
    const float gutter = mShowGutter ? mGutterWidth : 0.0f;
    float width = frame.width - mPadding.left - mPadding.right - gutter;
    float height = frame.height - mPadding.top - mPadding.bottom;

    if (content.y > textHeight) {
        if (showV)
            width -= std::max(0.0f, mScrollbarV->GetWidth());
        // The bar's value is the fraction scrolled. With a text height of 300, content of 900 and
        // a value of 0.5, the offset is -300 and the page size one third. Rounding keeps lines on
        // whole units.
        mScrollOffset.y = RoundHalfAway((textHeight - content.y) * mScrollbarV->mValue);
        mScrollbarV->SetPageSize(textHeight / content.y);
    } else {
        mScrollOffset.y = 0.0f;
        mScrollbarV->SetValue(0.0f);
        mScrollbarV->SetPageSize(0.0f);
        // Every line shows: there is nothing to have scrolled away from.
        mScrolledUp = false;
    }
    if (content.x > textWidth) {
        if (showH)
            height -= mScrollbarH->GetHeight();
        mScrollOffset.x = RoundHalfAway((textWidth - content.x) * mScrollbarH->mValue);
        mScrollbarH->SetPageSize(textWidth / content.x);
    } else {
        mScrollOffset.x = 0.0f;
        mScrollbarH->SetValue(0.0f);
        mScrollbarH->SetPageSize(0.0f);
    }

    // A bar that appears or goes changes the room for text, and with it where lines wrap and how
    // large the content is. The layout is therefore marked again, and the flag left set makes the
    // next DrawContent repeat this method with the new rectangle.
    if (width != mTextRect.width || height != mTextRect.height) {
        mTextRect.width = width;
        mTextRect.height = height;
        mScrollbarsDirty = true;
        MarkWholeLayout();
    }
    // Tested against the new width and height, not the ones used above.
    SetFlag(FLAG_SCROLL_TARGET, !mWheelOnlyWhenScrollable || content.x > width || content.y > height);
}

// Points outside the text are pulled in: above gives the first line, below the last, left gives
// column 0, and right the record's length. With a text top of 10, a scroll offset of -40 and a
// line height of 20, a local y of 35 becomes 65 and so row 3.
GUITextPosition GUITextArea::GetPositionAt(const glm::vec2& point)
{
    const glm::vec2 local = ConvertFromWindow(point);
    if (mLines.empty() || !(mLineHeight > 0.0f))
        return {};
    const double y = std::max(static_cast<double>(local.y - mTextRect.y - mScrollOffset.y), 0.0);
    const double row = std::floor(y / mLineHeight);
    // Compared as doubles before the cast, so a huge row cannot overflow size_t.
    const size_t line = row >= static_cast<double>(mLines.size() - 1) ? mLines.size() - 1 : static_cast<size_t>(row);
    const float dx = std::max(local.x - mTextRect.x - mScrollOffset.x, 0.0f);
    const GUITextLine& record = mLines[line];
    if (!mTextMetrics || dx <= 0.0f)
        return {0, line};
    const int64_t column =
        mTextMetrics->GetCharIndexAt(static_cast<float>(mFontSize), record.text, mFontId, dx);
    return {std::min(static_cast<uint64_t>(std::max<int64_t>(column, 0)), record.length), line};
}

void GUITextArea::DrawContent(Graphics2D& graphics)
{
    // Metrics supplied from elsewhere are kept. Otherwise the area owns a set bound to the current
    // graphics object and rebuilds it when that object changes, marking the metrics dirty because
    // sizes measured with the old one may not hold.
    if (!mTextMetrics || mDrawMetrics.get() == mTextMetrics) {
        if (mDrawMetricsGraphics != &graphics) {
            mDrawMetrics = std::make_unique<Graphics2DTextMetrics>(graphics);
            mDrawMetricsGraphics = &graphics;
            mMetricsDirty = true;
        }
        mTextMetrics = mDrawMetrics.get();
    }

    // The order matters: wrapping needs current font metrics, the scrollbars need the content size
    // that layout leaves, and the cursor is placed on settled lines and offsets.
    if (mMetricsDirty)
        UpdateMetrics();
    if (mLayoutDirty) {
        if (mWordWrap)
            WrapLines();
        else
            UnwrapLines();
    }
    if (mScrollbarsDirty)
        UpdateScrollbars();
    if (mCursorDirty || mRevealCursor || mRememberCursorX)
        UpdateCursor();

    const GUITextRange selection = GetSelection();
    const bool highlightCurrentLine = mFocused && mHighlightLine;

    const double idle = GetElapsedMicroseconds() - static_cast<double>(mBlinkTime);
    float cursorFactor = 1.0f;
    float highlightFactor = 1.0f;
    // After 0.6 seconds without input the phase starts at zero, so the pulse begins near full
    // strength without a jump. The cursor then swings between 0.33 and 0.99 about every 0.7
    // seconds, the line highlight between 0.8 and 1 about every 2.1 seconds.
    if (mFocused && idle >= kSolidMicroseconds) {
        if (mCursorBlink)
            cursorFactor = static_cast<float>(std::fabs(std::cos((idle - kSolidMicroseconds) * 4.5e-6))) * 0.66f + 0.33f;
        if (mLineHighlightPulse)
            highlightFactor = static_cast<float>(std::fabs(std::cos((idle - kSolidMicroseconds) * 1.5e-6))) * 0.2f + 0.8f;
    }

    // DrawGutter also paints the error mark and the full-width text background, so it runs for
    // those even with the gutter hidden.
    if (mShowGutter || mShowErrorLine || (mTextBackground && mTextBackgroundType)) {
        size_t cursorLogical = 0;
        for (size_t i = 0; i < mCursor.line && i < mLines.size(); ++i)
            cursorLogical += mLines[i].noBreak ? 0 : 1;
        DrawGutter(graphics, highlightCurrentLine, cursorLogical);
    }

    const bool clipped = mContentSize.x > mTextRect.width || mContentSize.y > mTextRect.height;
    if (clipped)
        graphics.PushClipRectLocal(Truncated(mTextRect));
    DrawText(graphics, selection, highlightCurrentLine, highlightFactor);

    if (mFocused && mEditable) {
        float cx = mTextRect.x + mScrollOffset.x + mCursorX;
        const float cy = mTextRect.y + mScrollOffset.y + mCursorY;
        // A cursor on the right edge would be clipped away.
        if (cx + 1.0f >= mTextRect.x + mTextRect.width)
            cx -= 1.0f;
        graphics.FillRect({cx, cy, std::max(mCursorWidth * GetScale(), 1.0f), mFontLineHeight},
                          Scaled(mCursorColor, cursorFactor));
        // PlaceCompletion works in this view's own coordinates, so the view's position is taken
        // off. Calling it while drawing lets the menu follow scrolling.
        if (IsCompletionShown())
            PlaceCompletion(cx - GetX(), cy - GetY());
    }
    if (clipped)
        graphics.PopClipRect();
}

void GUITextArea::DrawGutter(Graphics2D& graphics, bool highlightCurrentLine, size_t cursorLogical)
{
    const Rectangle<float>& frame = GetFrame();
    const auto gutterFontSize = static_cast<float>(std::floor(0.75f * static_cast<float>(mFontSize)));
    // The record count is at least the number of logical lines, so this string has no fewer digits
    // than the largest number printed.
    const std::string digits = std::to_string(mLines.size());
    const float width =
        std::max(kMinGutterWidth, (mTextMetrics ? mTextMetrics->GetTextWidth(gutterFontSize, digits, kGutterFontId)
                                                : 0.0f) +
                                      2.0f * mSpaceWidth);
    if (width != mGutterWidth) {
        // Stored before OnLayout, so the layout sees the new width and the next draw finds no
        // difference to act on.
        mGutterWidth = width;
        OnLayout();
    }

    graphics.PushTranslation();
    graphics.Translate({frame.x, frame.y});
    if (mShowGutter)
        graphics.FillRect({0.0f, 0.0f, mGutterWidth, frame.height}, mGutterColor);
    const bool clipped = mContentSize.y > mTextRect.height;
    if (clipped)
        graphics.PushClipRectLocal({0, 0, TruncateToInt(frame.width), TruncateToInt(frame.height)});

    const float gutter = mShowGutter ? mGutterWidth : 0.0f;
    // Only the records whose band meets the frame; the logical index counts the records above them.
    const double firstVisible =
        mLineHeight > 0.0f ? std::floor(-(mScrollOffset.y + mPadding.top + mLineHeight) / mLineHeight) : 0.0;
    // With an offset of -100, no padding and a line height of 20 this gives 4, the record whose
    // band runs from -20 to 0 and just touches the frame.
    const size_t first =
        firstVisible > 0.0 ? std::min(static_cast<size_t>(firstVisible), mLines.size()) : 0;
    size_t logical = 0;
    for (size_t i = 0; i < first; ++i)
        logical += mLines[i].noBreak ? 0 : 1;
    for (size_t i = first; i < mLines.size(); ++i) {
        const GUITextLine& record = mLines[i];
        const float top = mScrollOffset.y + mPadding.top + static_cast<float>(i) * mLineHeight;
        if (top > frame.height)
            break;
        const bool firstSegment = IsFirstRecord(i);
        if (top + mLineHeight >= 0.0f) {
            if (mTextBackground && mTextBackgroundType)
                graphics.FillRect({gutter, top, frame.width - gutter, mLineHeight}, mTextBackgroundColor);
            // mErrorLine is a zero-based logical line, negative for none. Since firstSegment is
            // not asked for, a wrapped line is marked along all its visible records, while its
            // number is printed once.
            if (mShowErrorLine && mErrorLine >= 0 && static_cast<size_t>(mErrorLine) == logical)
                graphics.FillRect({0.0f, top, mShowGutter ? mGutterWidth : std::min(mPadding.left, 4.0f), mLineHeight},
                                  mErrorLineColor);
            if (mShowGutter && mShowLineNumbers && firstSegment) {
                const ColorRGBA& color =
                    highlightCurrentLine && logical == cursorLogical ? mCurrentLineNumberColor : mLineNumberColor;
                const Rectangle<float> rect = {mSpaceWidth, top, mGutterWidth - 2.0f * mSpaceWidth, mLineHeight};
                const std::string number = std::to_string(logical + 1);
                if (mTextShadow)
                    graphics.DrawTextInRectWithShadow(rect, gutterFontSize, color, 3, 2, number, kGutterFontId, 0,
                                                      {mShadowOffset.x, mShadowOffset.y}, mShadowColor);
                else
                    graphics.DrawTextInRect(rect, gutterFontSize, color, 3, 2, number, kGutterFontId, 0);
            }
        }
        // The logical index moves on after the last record of a line, so continuation records
        // share the number of their first.
        if (!record.noBreak)
            ++logical;
    }

    if (clipped)
        graphics.PopClipRect();
    graphics.PopTranslation();
}

void GUITextArea::DrawText(Graphics2D& graphics, const GUITextRange& selection, bool highlightCurrentLine,
                           float highlightFactor)
{
    const Rectangle<float>& frame = GetFrame();
    graphics.PushTranslation();
    // From here x counts from the text rectangle but y from the frame, which is why baseline adds
    // the top padding and no x below adds the left one.
    graphics.Translate({frame.x + (mTextRect.x - frame.x), frame.y});
    mVisibleLineCount = 0;

    const float top = mPadding.top;
    // With padding 5, ascender 12, offset -40 and line height 20, record 3 has its baseline at 37.
    auto baseline = [&](size_t i) { return top + mAscender + mScrollOffset.y + static_cast<float>(i) * mLineHeight; };

    if (!mFocused && mLines.size() == 1 && mLines[0].length == 0 && !mPlaceholder.empty()) {
        ColorRGBA faint = mTextColor;
        faint.a *= 0.5f;
        graphics.DrawText({mScrollOffset.x, baseline(0)}, static_cast<float>(mFontSize), faint, mPlaceholder, mFontId,
                          -1.0f, 0);
    }

    const bool selecting = HasSelection();
    const float shadowGrow = mTextShadow ? mShadowOffset.x : 0.0f;
    // The text starts left of the rectangle by the amount scrolled, so the limit grows by that
    // much to reach the right edge.
    const float maxWidth = std::fabs(mScrollOffset.x) + frame.width;
    // The first record whose descender may reach into the text rectangle.
    const double firstVisible =
        mLineHeight > 0.0f ? std::floor(-(mScrollOffset.y + mAscender + mDescender) / mLineHeight) : 0.0;
    // Rounding down may start one record early; the descender test in the loop drops it.
    const size_t first = firstVisible > 0.0 ? std::min(static_cast<size_t>(firstVisible), mLines.size()) : 0;
    for (size_t i = first; i < mLines.size(); ++i) {
        const float y = baseline(i);
        if (y - mAscender > top + mTextRect.height)
            break;
        if (y + mDescender < top)
            continue;
        ++mVisibleLineCount;
        GUITextLine& record = mLines[i];
        const float bandTop = y - mAscender;

        if (mTextBackground && !mTextBackgroundType && !record.text.empty())
            graphics.FillRect({mScrollOffset.x, bandTop, RecordWidth(record) + shadowGrow, mLineHeight},
                              mTextBackgroundColor);
        if (highlightCurrentLine && !selecting && i == mCursor.line) {
            const float width = mLineHighlightType ? RecordWidth(record) + shadowGrow : mTextRect.width;
            graphics.FillRect({0.0f, bandTop, width, mLineHeight}, Scaled(mLineHighlightColor, highlightFactor));
        }
        // An empty record has by now received its current-line highlight, and has no text or
        // selection band to draw.
        if (record.text.empty())
            continue;

        if (selecting && selection.start.line <= i && i <= selection.end.line) {
            const std::string_view text = record.text;
            const size_t startByte = ByteIndex(text, selection.start.column);
            const size_t endByte = ByteIndex(text, selection.end.column);
            // a is where the band starts and b is its width, not its end. Selecting columns 2 to 5
            // of one record gives a as the width of the first two characters and b as that of the
            // next three.
            float a = 0.0f;
            float b = 0.0f;
            if (selection.start.line == i && selection.end.line == i) {
                a = TextWidth(text.substr(0, startByte));
                b = endByte > startByte ? TextWidth(text.substr(startByte, endByte - startByte)) : 0.0f;
            } else if (selection.start.line == i) {
                a = TextWidth(text.substr(0, startByte));
                b = TextWidth(text.substr(startByte));
            } else if (selection.end.line == i) {
                b = TextWidth(text.substr(0, endByte));
            } else {
                b = RecordWidth(record);
            }
            graphics.FillRect({mScrollOffset.x + a, bandTop, b + shadowGrow, mLineHeight}, mSelectionColor);
        }

        // A line too long to colour is drawn plain, and kept out of the colour cache that would hash and hold it.
        const bool coloured = mHighlighter && record.text.size() <= kMaxHighlightedLine;
        // Escapes are replaced here for plain lines, unless the area's own markup is wanted.
        // Coloured lines need nothing more: HighlightedText replaces escapes before the
        // highlighter runs, so the markup left in them is the highlighter's.
        const bool escaped = !mOwnMarkup && record.text.find('\x1b') != std::string::npos;
        if (escaped && !coloured)
            mHighlightScratch = WithoutMarkup(record.text);
        // A reference into the cache, the scratch string or the record, so no line is copied. The
        // scratch string is overwritten by the next line that needs it, so the text has to be
        // drawn within this pass.
        const std::string& text = coloured ? HighlightedText(record.text) : (escaped ? mHighlightScratch : record.text);
        if (mTextShadow)
            graphics.DrawTextWithShadow({mScrollOffset.x, y}, static_cast<float>(mFontSize), mTextColor, text, mFontId,
                                        maxWidth, 0, {mShadowOffset.x, mShadowOffset.y}, mShadowColor);
        else
            graphics.DrawText({mScrollOffset.x, y}, static_cast<float>(mFontSize), mTextColor, text, mFontId, maxWidth,
                              0);
    }
    graphics.PopTranslation();
}

} // namespace v
