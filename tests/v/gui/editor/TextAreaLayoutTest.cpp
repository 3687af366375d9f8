// The layout state the moves need: records joined or wrapped, cursor geometry, visible lines; and that an
// edit lays out only what it touched.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include "tests/support/FixedTextMetrics.h"

#include <algorithm>
#include <random>

namespace {

using v::GUITextArea;
using v::GUITextPosition;
using v::GUITextRange;
using v::test::Prepare;
using v::test::Records;
using Lines = std::vector<std::string>;

class TextAreaLayout : public testing::Test {
protected:
    void Lay(GUITextArea& area, const std::string& text, bool wrap, float width = 80.0f)
    {
        // The text rectangle is set directly, without a frame or padding: the default width of 80
        // holds ten characters of 8, and a height of 60 holds 3.75 records of 16.
        area.SetTextMetrics(&mMetrics);
        area.SetTextRect({0.0f, 0.0f, width, 60.0f});
        Prepare(area, text, {}, wrap);
        area.UpdateTextLayout();
    }

    // Areas keep its address, and its byte count runs on through all layouts of a test until the
    // test sets it to zero.
    v::test::FixedTextMetrics mMetrics;
};

TEST_F(TextAreaLayout, UnwrapJoinsPendingLinesAndMeasuresTheWidest)
{
    GUITextArea area;
    Lay(area, "abc\nlonger\nxy", false);
    // "longer" is the widest line with 6 * 8 = 48, and three records of 16 make the height.
    EXPECT_EQ(area.mContentSize, (glm::vec2{48.0f, 48.0f}));
    EXPECT_EQ(area.mLineHeight, 16.0f);

    area.SetCursorPosition({0, 2}, false);
    // Deleting the line break only marks "longer" as going on in the next record. Until the layout
    // "xy" is still record 2, which is why the selection below can end at {1, 2}.
    area.DeleteBackward();
    area.SetSelection({{1, 0}, {1, 2}, GUITextRange::FORWARD});
    // Joins the two records, so the cursor moves from {1, 2} to {7, 1} while its offset stays the
    // same.
    area.UpdateTextLayout();
    EXPECT_EQ(Records(area), (Lines{"abc", "longerxy"}));
    EXPECT_EQ(area.GetSelectedText(), "bc\nlongerx") << "cursor and anchor keep their offsets";
    EXPECT_EQ(area.mContentSize, (glm::vec2{64.0f, 32.0f}));

    // Empties the widest record but keeps it, so the width falls back to "abc", 3 * 8 = 24, and
    // the height stays at two records.
    area.SetSelection({{0, 1}, {8, 1}, GUITextRange::FORWARD});
    area.DeleteBackward();
    area.UpdateTextLayout();
    EXPECT_EQ(area.mContentSize, (glm::vec2{24.0f, 32.0f})) << "the widest line shrank";
    EXPECT_EQ(area.mCursorX, 0.0f);
    EXPECT_EQ(area.mCursorY, 16.0f);
}

TEST_F(TextAreaLayout, WrapBreaksAtSpacesOrByCharacters)
{
    // A token that fits a record of its own moves there whole: after "aaaaa " four columns are
    // left and "bbbb" still moves on. A token longer than a record is cut where the room ends, so
    // "xx " is followed by seven of the 13 letters. A record takes at least one character, even
    // when the width is less than that.
    const struct {
        const char* text;
        float width;
        Lines records;
    } rows[] = {
        {"aaaaa bbbb", 80.0f, {"aaaaa +", "bbbb"}}, // a token exactly as wide as the room left moves on
        {"abcdefghijklm", 80.0f, {"abcdefghij+", "klm"}},
        {"xx abcdefghijklm", 80.0f, {"xx abcdefg+", "hijklm"}},
        {"abc", 5.0f, {"a+", "b+", "c"}}, // narrower than one character
        {"abcdefghij", 80.0f, {"abcdefghij"}},
        {"", 80.0f, {""}},
        {"a\n\nb", 80.0f, {"a", "", "b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        GUITextArea area;
        Lay(area, row.text, true, row.width);
        EXPECT_EQ(Records(area), row.records);
        // With wrap the content is as wide as the rectangle, not as its widest record.
        EXPECT_EQ(area.mContentSize.x, row.width);
    }
}

TEST_F(TextAreaLayout, WrapKeepsCursorAndAnchorOffsets)
{
    GUITextArea area;
    Lay(area, "one two three four five", false);
    // Backward, so the cursor is at offset 2 and the anchor at 17.
    area.SetSelection({{2, 0}, {17, 0}, GUITextRange::BACKWARD});
    area.SetWordWrap(true);
    area.UpdateTextLayout();
    // The records start at offsets 0, 8 and 14, since a wrap adds no line break to the count. The
    // anchor at 17 is now {3, 2}, and the selected text is unchanged.
    ASSERT_EQ(Records(area), (Lines{"one two +", "three +", "four five"}));
    EXPECT_EQ(area.GetSelectedText(), "e two three fou");
    EXPECT_EQ(area.GetCursorPosition(), (GUITextPosition{2, 0}));
    area.SetWordWrap(false);
    area.UpdateTextLayout();
    EXPECT_EQ(Records(area), (Lines{"one two three four five"}));
    EXPECT_EQ(area.GetSelectedText(), "e two three fou");
}

// Edits with a layout after each, with and without wrap: the records always equal a fresh layout of the
// same text, and the cursor keeps its offset.
TEST_F(TextAreaLayout, IncrementalLayoutMatchesAFreshOne)
{
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrap" : "no wrap");
        GUITextArea area;
        Lay(area, "int a = 1;\nfloat b;\n\nvoid main() { gl_FragColor = vec4(1.0); }\n  x", wrap);
        // A fixed seed, so a failing step comes up again in the next run.
        std::mt19937 random(7);
        const char* inserts[] = {"q", " ", "\n", "abcdefghijklmnop", "  y\nz"};
        for (int step = 0; step < 300; ++step) {
            // The text is ASCII, so bytes equal code points, and GetText ends with a line feed, so
            // the length is at least 1 and the modulo below is valid.
            const uint64_t length = area.GetText().size();
            area.SetCursorOffset(random() % length, false);
            switch (random() % 4) {
            case 0:
                area.InsertText(inserts[random() % 5]);
                break;
            case 1:
                area.DeleteBackward();
                break;
            case 2:
                area.DeleteForward();
                break;
            default:
                // A count of 0 selects nothing, and DeleteBackward then removes one character; a
                // count past the end also occurs.
                area.SetSelectionByOffset(random() % length, random() % 20);
                area.DeleteBackward();
                break;
            }
            if (random() % 3 == 0)
                continue; // several edits before one layout
            // Read before the layout, which may move the cursor to another record but not to
            // another offset.
            const uint64_t cursor = area.GetCursorOffset();
            const Lines before = Records(area);
            const GUITextPosition at = area.GetCursorPosition();
            area.UpdateTextLayout();
            EXPECT_EQ(area.GetCursorOffset(), cursor) << step << testing::PrintToString(before) << at;
            GUITextArea fresh;
            // GetText can be fed back as it is: its last line feed ends the last record and does
            // not start another.
            Lay(fresh, area.GetText(), wrap);
            // Fatal, since once the records differ the later steps would only repeat the failure.
            ASSERT_EQ(Records(area), Records(fresh)) << step;
            ASSERT_EQ(area.mContentSize, fresh.mContentSize) << step;
        }
    }
}

TEST_F(TextAreaLayout, AnEditMeasuresOnlyTheLinesItTouched)
{
    for (bool wrap : {false, true}) {
        GUITextArea area;
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += "    float value" + std::to_string(i) + " = texture(tex, uv).r * " + std::to_string(i) + ";\n";
        // 2000 is room for 250 characters, so these lines stay whole in both modes.
        Lay(area, text, wrap, 2000.0f);
        area.SetCursorPosition({10, 1000}, false);
        // Leaves out the first layout, so only the edit is counted.
        mMetrics.mMeasuredBytes = 0;
        area.InsertText("x");
        area.UpdateTextLayout();
        // The edited line has 49 bytes, so the limit allows about four passes over it, while the
        // whole text has over 90 KB.
        EXPECT_LT(mMetrics.mMeasuredBytes, 200u) << (wrap ? "wrap" : "no wrap");
    }

    // A minified line, one token of 64 KB: wrapping it measures each character a bounded number of times.
    GUITextArea area;
    Lay(area, std::string(65536, 'm'), true);
    // Ten characters fit, so 65536 make 6553 full records and one of six.
    EXPECT_EQ(area.mLines.size(), 6554u);
    // Eight measured bytes per character at most. Measuring the whole rest of the line again for
    // each record would come to over 200 million.
    EXPECT_LT(mMetrics.mMeasuredBytes, 8u * 65536u);
}

// The pieces other threads read are the text after every edit, undo and layout, and a key in a long text
// makes only the piece it touched again.
TEST_F(TextAreaLayout, TheSharedTextFollowsEveryChangeAndAKeyRemakesOnlyItsPiece)
{
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrap" : "no wrap");
        GUITextArea area;
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += "float helper" + std::to_string(i) + "(float x) { return x * 1." + std::to_string(i) + "; }\n";
        // 300 is room for 37 characters and the shortest of these lines has 42, so with wrap they
        // all break.
        Lay(area, text, wrap, 300.0f);
        ASSERT_EQ(area.GetSharedText().Join(), text);

        std::mt19937 random(11);
        const char* inserts[] = {"q", " ", "\n", "abcdefghijklmnop qrstuvwxyz", "  y\nz\n\nw"};
        for (int step = 0; step < 200; ++step) {
            // Kept to tell below whether the step changed the text: an undo, for one, may find
            // nothing to do.
            const std::string was = area.GetText();
            const uint64_t length = was.size();
            const uint64_t version = area.GetTextVersion();
            area.SetCursorOffset(random() % length, false);
            switch (random() % 5) {
            case 0:
                area.InsertText(inserts[random() % 5]);
                break;
            case 1:
                area.DeleteBackward();
                break;
            case 2:
                // Across pieces: a run of many lines goes at once.
                area.SetSelectionByOffset(random() % length, random() % 30000);
                area.DeleteBackward();
                break;
            case 3:
                area.Undo();
                break;
            default:
                area.InsertText(std::string(random() % 3000, 'p') + "\n" + inserts[random() % 5]);
                break;
            }
            // Only about half the steps are laid out, so the check of the shared text also meets
            // records that are still to be joined or broken.
            if (random() % 2 == 0) {
                const uint64_t edited = area.GetTextVersion();
                area.UpdateTextLayout();
                ASSERT_EQ(area.GetTextVersion(), edited) << "a layout is no change of the text";
            }
            ASSERT_EQ(area.GetSharedText().Join(), area.GetText()) << step;
            // This goes one way only: a changed text needs a new version, but a new version with
            // equal text is accepted.
            if (area.GetText() != was)
                ASSERT_NE(area.GetTextVersion(), version) << step;
        }

        // One key in the middle of a long text: the other pieces are the same objects.
        area.SetText(text);
        area.UpdateTextLayout();
        // Holding this copy keeps the old pieces alive for the comparison by identity below.
        const v::SharedText before = area.GetSharedText();
        // The limit of a quarter makes sense only with more than four pieces: of five equal ones,
        // a single remade piece is a fifth.
        ASSERT_GT(before.GetPieces().size(), 4u);
        area.SetCursorPosition({5, 1000}, false);
        area.InsertText(" ");
        area.UpdateTextLayout();
        const v::SharedText after = area.GetSharedText();
        ASSERT_EQ(after.Join(), area.GetText());
        size_t remade = 0;
        // Adds up the sizes of the pieces that were not there before the key.
        for (const v::SharedText::Piece& piece : after.GetPieces())
            remade += std::ranges::find(before.GetPieces(), piece) == before.GetPieces().end() ? piece->size() : 0;
        EXPECT_LT(remade, text.size() / 4) << "bytes made again for one key";
    }
}

// At rest the rectangle of 60 meets records 0 to 3. Scrolled by 40 it shows 40 to 100, from record
// 2 at 32 to record 6 at 96. Scrolled by 200 it lies past the end of the text at 8 * 16 = 128.
TEST_F(TextAreaLayout, VisibleLinesFollowTheScroll)
{
    GUITextArea area;
    Lay(area, "0\n1\n2\n3\n4\n5\n6\n7", false);
    EXPECT_EQ(area.mVisibleLineCount, 4);
    area.mScrollOffset.y = -40.0f;
    area.UpdateTextLayout();
    // The count includes records that are only partly inside, here the first and the last.
    EXPECT_EQ(area.mVisibleLineCount, 5) << "records 2 to 6 meet the rectangle";
    area.mScrollOffset.y = -200.0f;
    area.UpdateTextLayout();
    EXPECT_EQ(area.mVisibleLineCount, 0);
}

} // namespace
