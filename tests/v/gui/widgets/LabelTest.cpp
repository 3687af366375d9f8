// Labels and hyperlinks: lazy measuring and width fitting, clipping, disabled and shadowed text,
// scaling, and the hyperlink's opener, click event and cursor.
#include "WidgetTestSupport.h"

#include "tests/support/TestDesktop.h"
#include "v/graphics2d/render/v_Graphics2DRecording.h"
#include "v/gui/widgets/v_GUILabel.h"

namespace widgettest {
namespace {

// Draws labels in a fixture font of known glyph width and checks the measured widths, the clip
// state and the vertices that reach the 2D context. A label measures its text when it is drawn, so
// the width tests call DrawContent before reading a fitted width. HyperlinkTest builds on the same
// fixture with a test desktop, a link and a click counter. It calls the link's pointer methods
// directly and reads the outcome from the desktop's recorded calls, the counter and the display's
// cursor.
class LabelTest : public WidgetTest {
protected:
    // A label in the fixture font at size 10: each character is 10 units wide.
    static void UseFixtureFont(v::GUILabel& label)
    {
        label.SetFont(sFixtureFont);
        label.SetFontSize(10);
    }
};

TEST_F(LabelTest, FitsItsWidthToTheTextAtTheNextDraw)
{
    v::GUILabel label("abc");
    UseFixtureFont(label);
    label.SetFitWidth(true);
    // Turning on width fitting does not resize yet: the label still has its initial width of 100
    // until the draw below.
    EXPECT_EQ(label.GetWidth(), 100.0f);
    label.DrawContent(*mGraphics);
    EXPECT_FLOAT_EQ(label.GetTextWidth(), 30.0f);
    // Three characters of 10 plus a padding of 2 on the left and right give 34. A fourth character
    // makes it 44.
    EXPECT_FLOAT_EQ(label.GetWidth(), 34.0f);
    label.SetText("abcd");
    label.DrawContent(*mGraphics);
    EXPECT_FLOAT_EQ(label.GetWidth(), 44.0f);

    // Without text nothing is drawn or fitted.
    v::GUILabel empty;
    UseFixtureFont(empty);
    empty.SetFitWidth(true);
    // Starts a new batch, since the vertices of the first label would otherwise still be counted
    // below.
    mGraphics->Begin();
    empty.DrawContent(*mGraphics);
    EXPECT_EQ(empty.GetWidth(), 100.0f);
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
}

TEST_F(LabelTest, ClipsToThePaddedFrameOnlyWhenTheTextDoesNotFit)
{
    struct Row {
        const char* name;
        v::Rectangle<float> frame;
        int32_t direction;
        bool clipping;
        bool clipped;
    };
    // The text is 30 wide. A frame of 40 leaves 36 between the paddings, so it fits; a frame of 30
    // leaves 26, so it is clipped. In the vertical rows a height of 20 is too small for the 30
    // units and a height of 40 is enough.
    const Row rows[] = {
        {"fits", {0, 0, 40, 30}, 0, true, false},
        {"too wide", {0, 0, 30, 30}, 0, true, true},
        {"too wide, clipping off", {0, 0, 30, 30}, 0, false, false},
        // Vertical text compares its width with the rectangle's height.
        {"vertical, too tall", {0, 0, 40, 20}, 1, true, true},
        {"vertical, fits", {0, 0, 30, 40}, 3, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v::GUILabel label("abc");
        UseFixtureFont(label);
        label.SetFrame(row.frame);
        label.SetDirection(row.direction);
        label.SetClipping(row.clipping);
        mGraphics->Begin();
        label.DrawContent(*mGraphics);
        ASSERT_FALSE(mGraphics->mCommands.empty());
        EXPECT_EQ(mGraphics->mCommands.back().mClipEnabled, row.clipped);
        if (row.clipped) {
            // The padding narrows the clip by 2 on each side and leaves the height alone: a 30 x
            // 30 frame gives {2, 0, 26, 30}, a 40 x 20 frame gives {2, 0, 36, 20}.
            const v::Rectangle<int> expected{2, 0, static_cast<int>(row.frame.width) - 4,
                                             static_cast<int>(row.frame.height)};
            EXPECT_EQ(mGraphics->mCommands.back().mClipRect, expected);
        }
        // The label must pop the clip it pushed, or it would go on cutting whatever is drawn next.
        EXPECT_TRUE(mGraphics->mClipStack.empty());
    }
}

// A label holding a million characters records, in the kept frame, the quads of the glyphs it shows:
// drawing costs what is visible, not what is stored.
TEST_F(LabelTest, RecordsOnlyTheGlyphsItShows)
{
    struct Row {
        const char* name;
        v::Alignment alignment;
        int32_t direction;
        bool clipping;
        // Upper bound on visible glyphs: 96 units hold 9.6 glyphs, so at most 11 with both edges
        // cut; 40 units of height allow 4 + 1, and a 400-wide viewport 40 + 1.
        size_t maxQuads;
    };
    // The padded frame is 96 wide and 40 tall; glyphs are ten apart, one more may be cut at each edge.
    const Row rows[] = {
        {"at the start", {1, 2}, 0, true, 11},
        {"centred", {2, 2}, 0, true, 11},
        {"at the end", {3, 2}, 0, true, 11},
        {"top to bottom", {1, 2}, 1, true, 5},
        // Unclipped, it is cut by what encloses it: here the 400 x 300 viewport.
        {"clipping off", {1, 2}, 0, false, 41},
    };
    const std::string text(1000000, 'x');
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v::GUILabel label(text, 10, row.alignment);
        UseFixtureFont(label);
        label.SetFrame({0, 0, 100, 40});
        label.SetDirection(row.direction);
        label.SetClipping(row.clipping);
        v::Graphics2DRecording recording;
        mGraphics->Begin();
        mGraphics->StartRecording(&recording);
        label.DrawContent(*mGraphics);
        // Flushed while the recording is still running, so that the pending quads are in it when
        // the vertices are counted.
        mGraphics->Flush();
        mGraphics->StopRecording();
        // The whole text is still measured, a million characters of 10 units each, although only a
        // few are recorded.
        EXPECT_FLOAT_EQ(label.GetTextWidth(), 10000000.0f);
        ASSERT_FALSE(recording.GetVertices().empty());
        // Four vertices per quad, so 11 quads allow 44 vertices.
        EXPECT_LE(recording.GetVertices().size(), 4 * row.maxQuads);
        // Capacity rather than size is checked, because it would still show that the buffer had
        // once grown to hold the whole text.
        EXPECT_LT(mGraphics->mGlyphScratch.capacity(), 4096u);
    }
}

TEST_F(LabelTest, DisabledTextHasHalfAlphaAndTheShadowIsOffsetByTheScaleUpToOne)
{
    struct Row {
        float scale;
        bool enabled;
        float offset;
        uint8_t alpha;
    };
    // The offset is the smaller of the scale and 1: scale 2 still gives 1, scale 0.5 gives 0.5.
    const Row rows[] = {{1.0f, true, 1.0f, 255}, {2.0f, true, 1.0f, 255}, {0.5f, true, 0.5f, 255},
                        {1.0f, false, 1.0f, 128}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        v::GUILabel label("abc");
        UseFixtureFont(label);
        label.SetScale(row.scale);
        label.SetFrame({0, 0, 200, 50});
        label.mForegroundColor = {1, 1, 1, 1};
        label.SetShadow(true, {0, 0, 0, 0.5f});
        label.SetEnabled(row.enabled);
        mGraphics->Begin();
        label.DrawContent(*mGraphics);
        const std::vector<v::Graphics2D::Vertex> vertices = BatchVertices();
        ASSERT_EQ(vertices.size() % 2, 0u);
        ASSERT_FALSE(vertices.empty());
        // The shadow is drawn first so that the text lies over it. Both have the same glyphs, so
        // vertex i of the shadow matches vertex half + i of the text, and the differences below
        // are the shadow's offset to the right and down.
        const size_t half = vertices.size() / 2;
        EXPECT_FLOAT_EQ(vertices[0].x - vertices[half].x, row.offset);
        EXPECT_FLOAT_EQ(vertices[0].y - vertices[half].y, row.offset);
        // The shadow keeps its colour; the text takes the enabled state.
        EXPECT_EQ(vertices[0].color.a, 128);
        EXPECT_EQ(vertices[half].color.a, row.alpha);
    }
}

TEST_F(LabelTest, ScalingScalesPaddingAndTruncatesTheFontSize)
{
    v::GUILabel label("abc", 11, {1, 2});
    label.SetScale(1.5f);
    // 11 * 1.5 = 16.5 is cut to 16, while the padding of 2 becomes exactly 3. Setting the same
    // scale again must not scale a second time.
    EXPECT_EQ(label.GetFontSize(), 16);
    EXPECT_FLOAT_EQ(label.GetPadding()[2], 3.0f);
    label.SetScale(1.5f);
    EXPECT_EQ(label.GetFontSize(), 16);
    label.SetScale(1.0f);
    // Scaling back starts from the truncated size: 16 / 1.5 = 10.67 becomes 10, not the 11 the
    // label was made with.
    EXPECT_EQ(label.GetFontSize(), 10);
    EXPECT_FLOAT_EQ(label.GetPadding()[3], 2.0f);
}

class HyperlinkTest : public LabelTest {
protected:
    void SetUp() override
    {
        LabelTest::SetUp();
        v::SetDesktop(&mDesktop);
        mLink.SetFrame({10, 20, 100, 16});
        mLink.mClickEvent.AddHandler(v::EventHandler<HyperlinkTest, v::VoidEventArg>(this, &HyperlinkTest::OnClick));
    }
    void TearDown() override
    {
        // The desktop is a member of this fixture, so the global pointer is cleared before the
        // object goes away.
        v::SetDesktop(nullptr);
        LabelTest::TearDown();
    }
    bool OnClick(void* sender, v::VoidEventArg&)
    {
        EXPECT_EQ(sender, &mLink);
        ++mClicks;
        return false;
    }

    v::TestDesktop mDesktop;
    // The address holds a space on purpose: it must reach the opener unchanged.
    v::GUIHyperlink mLink{"https://example.org/a b", 12, {1, 2}};
    int mClicks = 0;
};

TEST_F(HyperlinkTest, ReleaseInsideOpensTheURLThroughTheOpenerAndFires)
{
    EXPECT_EQ(mLink.GetURL(), "https://example.org/a b");
    EXPECT_TRUE(mLink.GetFitWidth());
    EXPECT_FALSE(mLink.GetFlag(v::GUIView::FLAG_HOVER_FILL));
    struct Row {
        float x;
        float y;
        bool inside;
    };
    // The right and bottom edges count as inside.
    const Row rows[] = {{50, 25, true}, {110, 36, true}, {110.5f, 30, false}, {50, 19, false}};
    // The frame spans x from 10 to 110 and y from 20 to 36, so (110, 36) is its far corner, and
    // 110.5 and 19 lie just outside.
    for (const Row& row : rows) {
        mDesktop.mCalls.clear();
        mClicks = 0;
        mLink.OnPointerUp(0, row.x, row.y, 0);
        // Fatal on a mismatch, since the next lines index the first recorded call.
        ASSERT_EQ(mDesktop.mCalls.size(), row.inside ? 1u : 0u) << row.x << "," << row.y;
        if (row.inside) {
            EXPECT_EQ(mDesktop.mCalls[0].mKind, "url");
            EXPECT_EQ(mDesktop.mCalls[0].mText, "https://example.org/a b");
        }
        EXPECT_EQ(mClicks, row.inside ? 1 : 0);
    }

    // Without a URL only the event fires.
    mDesktop.mCalls.clear();
    mLink.SetURL("");
    mLink.OnPointerUp(0, 50, 25, 0);
    EXPECT_TRUE(mDesktop.mCalls.empty());
    // The last row of the loop left the counter at 0, so this 1 comes from the release above
    // alone.
    EXPECT_EQ(mClicks, 1);
}

TEST_F(HyperlinkTest, PointerOverTheLinkShowsThePointingHand)
{
    // A cursor other than the link's lies underneath, so leaving the link has to bring back 7 and
    // not some default.
    mDisplay->PushCursor(7);
    mLink.OnPointerEnter();
    EXPECT_EQ(mDisplay->mCursor, 6);
    mLink.OnPointerExit();
    EXPECT_EQ(mDisplay->mCursor, 7);
}

} // namespace
} // namespace widgettest
