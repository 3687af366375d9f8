// What the text area draws and where: gutter and its width, line numbers, error marks, selection and
// current-line bands, the cursor and its pulse, and scrolling that follows the cursor.
#include "tests/v/gui/editor/TextAreaTestSupport.h"
#include "tests/v/gui/widgets/WidgetTestSupport.h"

#include "tests/support/FixedTextMetrics.h"
#include "v/core/time/v_Clock.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

#include <functional>
#include <utility>

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Records;
using Lines = std::vector<std::string>;

// Distinct colours, so each band can be picked out of the batch.
const v::ColorRGBA kGutter{0.0f, 0.0f, 1.0f, 1.0f};
const v::ColorRGBA kError{1.0f, 0.0f, 0.0f, 1.0f};
const v::ColorRGBA kSelection{0.0f, 1.0f, 0.0f, 1.0f};
const v::ColorRGBA kHighlight{1.0f, 1.0f, 0.0f, 1.0f};
const v::ColorRGBA kCursor{1.0f, 0.0f, 1.0f, 1.0f};
const v::ColorRGBA kNumber{0.0f, 1.0f, 1.0f, 1.0f};

class TextAreaDrawing : public widgettest::WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        v::SetClockSource(&mClock);
        mClock.SetMilliseconds(1000.0);
        mArea = new GUITextArea();
        mArea->SetTextMetrics(&mMetrics);
        mArea->SetFrame({0.0f, 0.0f, 208.0f, 72.0f});
        mArea->mGutterColor = kGutter;
        mArea->mErrorLineColor = kError;
        mArea->mSelectionColor = kSelection;
        mArea->mLineHighlightColor = kHighlight;
        mArea->mCursorColor = kCursor;
        mArea->mLineNumberColor = kNumber;
        mArea->mCurrentLineNumberColor = kNumber;
        mArea->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    }

    void TearDown() override
    {
        mArea->Release();
        v::SetClockSource(nullptr);
        WidgetTest::TearDown();
    }

    void Draw()
    {
        mGraphics->Begin();
        mArea->UpdateLayout();
        mArea->DrawContent(*mGraphics);
    }

    // The box of every vertex drawn in the colour; empty (right < left) when there is none.
    widgettest::Box BoxOf(const v::ColorRGBA& color) const
    {
        widgettest::Box box;
        const v::ColorRGBA8 packed = v::PackColorRGBA8(color);
        for (const v::Graphics2D::Vertex& vertex : BatchVertices())
            if (vertex.color == packed)
                box.Add(vertex);
        return box;
    }
    size_t CountOf(const v::ColorRGBA& color) const
    {
        const v::ColorRGBA8 packed = v::PackColorRGBA8(color);
        size_t count = 0;
        for (const v::Graphics2D::Vertex& vertex : BatchVertices())
            count += vertex.color == packed ? 1 : 0;
        return count;
    }
    // Alpha of the cursor's vertices, 0 when none is drawn.
    uint8_t CursorAlpha() const
    {
        for (const v::Graphics2D::Vertex& vertex : BatchVertices())
            if (vertex.color.r > 0 && vertex.color.g == 0 && vertex.color.b == vertex.color.r)
                return vertex.color.a;
        return 0;
    }

    v::ManualClock mClock;
    v::test::FixedTextMetrics mMetrics;
    GUITextArea* mArea = nullptr;
};

// Colours every line red, or throws as the matcher does on a line past its limits; counts its calls.
class CountingHighlighter : public v::SyntaxHighlighting {
public:
    CountingHighlighter() : v::SyntaxHighlighting("test", "") {}
    void Highlight(std::string& text) const override
    {
        ++mCalls;
        if (mThrow)
            throw Poco::RegularExpressionException("match limit");
        text = ColorMarkup("FF0000FF") + text + kColorReset;
    }
    mutable int mCalls = 0;
    bool mThrow = false;
};

std::string NumberedLines(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

TEST_F(TextAreaDrawing, GutterWidthFollowsTheRecordCountAndRelaysOut)
{
    mArea->SetShowGutter(true);
    mArea->SetText(NumberedLines(9));
    Draw();
    // One digit at 8 units plus two spaces is below the minimum.
    EXPECT_EQ(mArea->mGutterWidth, 30.0f);
    EXPECT_EQ(mArea->mTextRect.x, 34.0f);
    const widgettest::Box gutter = BoxOf(kGutter);
    EXPECT_EQ(gutter.Rect(), (v::Rectangle<float>{0.0f, 0.0f, 30.0f, 72.0f}));

    mArea->SetCursorPosition({0, 8}, false);
    mArea->InsertNewline();
    Draw();
    EXPECT_EQ(mArea->mGutterWidth, 32.0f) << "two digits and two spaces";
    EXPECT_EQ(mArea->mTextRect.x, 36.0f);
    EXPECT_TRUE(mArea->mLayoutDirty) << "the narrower text rectangle is laid out at the next draw";
    Draw();
    EXPECT_FALSE(mArea->mLayoutDirty);
}

TEST_F(TextAreaDrawing, LineNumbersOnlyOnTheFirstPieceOfAWrappedLine)
{
    mArea->SetShowGutter(true);
    mArea->SetFrame({0.0f, 0.0f, 118.0f, 200.0f});
    mArea->SetWordWrap(true);
    mArea->SetText("aaaaa bbbb\nx");
    Draw();
    Draw();
    ASSERT_EQ(Records(*mArea), (Lines{"aaaaa +", "bbbb", "x"}));
    // Fixture glyphs are one quad each: the numbers 1 and 2 on records 0 and 2.
    EXPECT_EQ(CountOf(kNumber), 2u * 4u);
    const widgettest::Box numbers = BoxOf(kNumber);
    EXPECT_LT(numbers.top, 16.0f + 4.0f);
    EXPECT_GT(numbers.bottom, 36.0f);
}

TEST_F(TextAreaDrawing, ErrorMarkSitsOnTheLogicalLine)
{
    const struct {
        bool gutter;
        int32_t errorLine;
        v::Rectangle<float> mark; // width 0: none
    } rows[] = {
        {false, 1, {0.0f, 20.0f, 4.0f, 16.0f}},
        {true, 1, {0.0f, 20.0f, 30.0f, 16.0f}},
        {false, -1, {0.0f, 0.0f, 0.0f, 0.0f}},
        {false, 7, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.errorLine);
        mArea->SetShowGutter(row.gutter);
        mArea->mShowErrorLine = true;
        mArea->mErrorLine = row.errorLine;
        mArea->SetText("a\nb\nc");
        Draw();
        Draw();
        const widgettest::Box mark = BoxOf(kError);
        if (row.mark.width == 0.0f)
            EXPECT_LT(mark.right, mark.left);
        else
            EXPECT_EQ(mark.Rect(), row.mark);
    }
}

TEST_F(TextAreaDrawing, SelectionCoversTextOnlyAndHidesTheLineHighlight)
{
    mArea->mHighlightLine = true;
    mArea->OnFocus();
    mArea->SetText("abcd\nxy\n\nlast");
    mArea->SetCursorPosition({1, 0}, false);
    Draw();
    EXPECT_EQ(BoxOf(kHighlight).Rect(), (v::Rectangle<float>{4.0f, 4.0f, 200.0f, 16.0f}));
    EXPECT_EQ(CountOf(kSelection), 0u);

    mArea->SetSelection({{1, 0}, {2, 3}, GUITextRange::FORWARD});
    Draw();
    EXPECT_EQ(CountOf(kHighlight), 0u);
    // Rest of the first record, the whole middle one, nothing on the empty one, two characters of the last.
    EXPECT_EQ(CountOf(kSelection), 3u * 4u);
    EXPECT_EQ(BoxOf(kSelection).Rect(), (v::Rectangle<float>{4.0f, 4.0f, 32.0f, 64.0f}));
}

TEST_F(TextAreaDrawing, CursorStaysSolidThenPulsesAndOnlyWhileFocused)
{
    mArea->SetText("abc");
    mArea->SetCursorPosition({2, 0}, false);
    Draw();
    EXPECT_EQ(CursorAlpha(), 0) << "unfocused";

    mArea->OnFocus();
    v::Display::KeyEventData key{262, v::Display::KEY_ACTION_DOWN, 0, 0.0};
    mArea->OnKey(key);
    Draw();
    EXPECT_EQ(BoxOf(kCursor).Rect(), (v::Rectangle<float>{4.0f + 24.0f, 4.0f, 1.0f, 16.0f}));
    mClock.AdvanceMilliseconds(599.0);
    Draw();
    EXPECT_EQ(CursorAlpha(), 255);
    // Halfway through a pulse the cursor is at its faintest.
    mClock.AdvanceMilliseconds(1.0 + 349.0);
    Draw();
    EXPECT_LT(CursorAlpha(), 100);
    EXPECT_GT(CursorAlpha(), 80);

    mArea->HandlePointers(widgettest::Sample(v::Pointer::MOVE, 0.0f, 0.0f));
    Draw();
    EXPECT_EQ(CursorAlpha(), 255) << "pointer input makes it solid again";
}

TEST_F(TextAreaDrawing, CursorAtTheRightEdgeMovesInside)
{
    mArea->SetWordWrap(false);
    mArea->SetFrame({0.0f, 0.0f, 32.0f, 72.0f}); // a text width of 24: three characters
    mArea->SetText("abc");
    mArea->SetCursorPosition({3, 0}, false);
    mArea->OnFocus();
    Draw();
    EXPECT_EQ(BoxOf(kCursor).left, 4.0f + 24.0f - 1.0f);
}

TEST_F(TextAreaDrawing, RevealScrollsTheCursorLineToTheNearerEdge)
{
    mArea->SetText(NumberedLines(20)); // 20 records of 16 units; 64 visible
    Draw();
    ASSERT_TRUE(mArea->mScrollbarV->IsVisible());
    const float textHeight = mArea->mTextRect.height;

    mArea->SetCursorPosition({0, 10}, true);
    Draw();
    Draw();
    EXPECT_EQ(mArea->mScrollOffset.y + 11.0f * 16.0f, textHeight) << "the line's bottom meets the bottom edge";

    mArea->SetCursorPosition({0, 3}, true);
    Draw();
    Draw();
    EXPECT_EQ(mArea->mScrollOffset.y, -3.0f * 16.0f) << "the line becomes the first visible one";

    mArea->SetCursorPosition({0, 4}, true);
    Draw();
    Draw();
    EXPECT_EQ(mArea->mScrollOffset.y, -3.0f * 16.0f) << "a visible line does not scroll";
    EXPECT_EQ(mArea->GetPositionAt({5.0f, 4.0f + 1.0f}), (GUITextPosition{0, 3}));
}

TEST_F(TextAreaDrawing, WheelScrollsHorizontallyOnlyWhenTheTextFitsVertically)
{
    mArea->SetWordWrap(false);
    mArea->SetText(std::string(60, 'w'));
    Draw();
    mArea->OnScroll(0.0f, 0.0f, 0.0f, -1.0f);
    Draw();
    EXPECT_LT(mArea->mScrollOffset.x, 0.0f);
    EXPECT_EQ(mArea->mScrollOffset.y, 0.0f);
}

// The start or end asked for holds for the text as the next draw lays it out. The person's own scrolling, by
// wheel, scroll bar or keys, away from the last line counts as scrolled up until it comes back there, and
// so does a new text until it fits.
TEST_F(TextAreaDrawing, ScrollsToAnEndAndKnowsWhenThePersonScrolledUp)
{
    mArea->SetText(NumberedLines(20)); // 4 of 20 records show
    mArea->ScrollToEnd();
    Draw();
    EXPECT_EQ(mArea->GetRecordsInView(), (std::pair<size_t, size_t>{16, 20}));
    EXPECT_FALSE(mArea->IsScrolledUp());

    const std::function<void()> gestures[] = {
        [&] { mArea->OnScroll(0.0f, 0.0f, 0.0f, 1.0f); },
        [&] {
            mArea->mScrollbarV->SetValue(0.5f);
            mArea->mScrollbarV->mChangeEvent.Notify(mArea->mScrollbarV, v::VoidEventArg());
        },
        [&] { mArea->SetCursorPosition({0, 2}, true); },
    };
    for (size_t i = 0; i < std::size(gestures); ++i) {
        SCOPED_TRACE(i);
        mArea->ScrollToEnd();
        Draw();
        gestures[i]();
        Draw();
        Draw();
        EXPECT_TRUE(mArea->IsScrolledUp());
        EXPECT_LT(mArea->GetRecordsInView().second, 20u);
        // More text leaves the place alone.
        mArea->SetText(NumberedLines(24));
        Draw();
        EXPECT_TRUE(mArea->IsScrolledUp());
        mArea->SetText(NumberedLines(20));
        // Back at the end by the wheel: no longer scrolled up.
        mArea->OnScroll(0.0f, 0.0f, 0.0f, -100.0f);
        EXPECT_FALSE(mArea->IsScrolledUp());
    }

    mArea->OnScroll(0.0f, 0.0f, 0.0f, 1.0f);
    mArea->SetText("short\n");
    Draw();
    EXPECT_FALSE(mArea->IsScrolledUp());
    mArea->SetText(NumberedLines(20));
    mArea->ScrollToEnd();
    Draw();
    mArea->ScrollToStart();
    Draw();
    EXPECT_EQ(mArea->GetRecordsInView(), (std::pair<size_t, size_t>{0, 4}));
    EXPECT_FALSE(mArea->IsScrolledUp());
}

TEST_F(TextAreaDrawing, PlaceholderShowsFaintlyOnlyWhileEmptyAndUnfocused)
{
    mArea->mPlaceholder = "type";
    mArea->mTextColor = {1.0f, 1.0f, 1.0f, 1.0f};
    Draw();
    EXPECT_EQ(CountOf({1.0f, 1.0f, 1.0f, 0.5f}), 4u * 4u);
    mArea->OnFocus();
    Draw();
    EXPECT_EQ(CountOf({1.0f, 1.0f, 1.0f, 0.5f}), 0u);
}

TEST_F(TextAreaDrawing, HighlightsVisibleLinesOnceAndDrawsPlainWhenTheHighlighterFails)
{
    CountingHighlighter highlighter;
    const v::ColorRGBA red{1.0f, 0.0f, 0.0f, 1.0f};
    mArea->mTextColor = {1.0f, 1.0f, 1.0f, 1.0f};
    mArea->mHighlighter = &highlighter;
    mArea->SetText(NumberedLines(20));
    Draw();
    Draw();
    // Records 0 to 4: the last one's top touches the bottom edge.
    EXPECT_EQ(highlighter.mCalls, 5) << "the visible lines, once";
    EXPECT_GT(CountOf(red), 0u);

    mArea->mScrollbarV->SetValue(1.0f);
    mArea->mScrollbarsDirty = true;
    highlighter.mThrow = true;
    Draw();
    EXPECT_EQ(highlighter.mCalls, 5 + 5);
    EXPECT_EQ(CountOf(red), 0u);
    EXPECT_GT(CountOf(mArea->mTextColor), 0u) << "drawn plain";

    // A line of a megabyte is never coloured, however often it is drawn.
    highlighter.mThrow = false;
    mArea->SetWordWrap(false);
    mArea->SetText(std::string(1 << 20, 'x') + "\nshort");
    Draw();
    Draw();
    EXPECT_EQ(highlighter.mCalls, 5 + 5 + 1) << "only the short line";
    EXPECT_GT(CountOf(mArea->mTextColor), 0u) << "the long line drawn plain";
}

TEST_F(TextAreaDrawing, EscapeInTheTextIsShownNotObeyed)
{
    mArea->mTextColor = {1.0f, 1.0f, 1.0f, 1.0f};
    mArea->SetText("\x1b" "cFF0000FF\x1b" "x");
    Draw();
    EXPECT_EQ(CountOf({1.0f, 0.0f, 0.0f, 1.0f}), 0u);
    EXPECT_GE(CountOf(mArea->mTextColor), 10u * 4u);
}

TEST_F(TextAreaDrawing, AHighlightedLineMeasuresAsWideAsThePlainOne)
{
    v::SyntaxHighlightingGLSL glsl;
    for (std::string line : {"#version 330 core", "float x = 1.5f; // return", "vec3(1.0)"}) {
        const std::string plain = line;
        glsl.Highlight(line);
        ASSERT_NE(line, plain);
        EXPECT_EQ(mGraphics->GetTextWidth(16.0f, line, sFixtureFont), mGraphics->GetTextWidth(16.0f, plain, sFixtureFont))
            << plain;
    }
}

} // namespace
