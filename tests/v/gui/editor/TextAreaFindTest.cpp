// Search, next and previous with wrap-around, replace and replace-all on the text area's model.
#include "tests/v/gui/editor/TextAreaTestSupport.h"

#include <string>
#include <vector>

// Named: the test files of this executable are compiled together.
namespace find_test {

using v::GUITextArea;
using v::test::Prepare;
using Offsets = std::vector<uint64_t>;

struct Hit {
    uint64_t offset;
    std::string selected;
    bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& hit)
{
    return out << hit.offset << " '" << hit.selected << "'";
}

Hit Current(const GUITextArea& area)
{
    return {area.GetOffsetFromPos(area.GetSelection().start), area.GetSelectedText()};
}

// "ab" at offsets 3 and 40.
std::string TwoHits()
{
    return "xyzab" + std::string(35, '-') + "ab\n";
}

TEST(TextAreaFind, SearchStartsAtTheSearchStartAndWrapsBothWays)
{
    GUITextArea area;
    Prepare(area, TwoHits());
    area.SetCursorOffset(10, false);
    area.mSearchStart = area.GetCursorOffset();
    area.Search("ab");
    EXPECT_EQ(area.mSearchResults, (Offsets{3, 40}));
    EXPECT_EQ(Current(area), (Hit{40, "ab"}));
    area.FindNext();
    EXPECT_EQ(Current(area), (Hit{3, "ab"}));
    area.FindPrevious();
    EXPECT_EQ(Current(area), (Hit{40, "ab"}));
    // The same text again moves on instead of starting over.
    area.Search("AB");
    EXPECT_EQ(Current(area), (Hit{3, "ab"}));
}

TEST(TextAreaFind, OccurrencesByCaseRuleAndRecord)
{
    const struct {
        const char* text;
        const char* search;
        bool caseSensitive;
        Offsets expected;
    } rows[] = {
        {"aaaa", "aa", false, {0, 1, 2}},
        {"foo FOO Foo", "Foo", false, {0, 4, 8}},
        {"foo FOO Foo", "Foo", true, {8}},
        // Only ASCII letters fold.
        {"é É", "É", false, {2}},
        // Columns count code points, and each record adds its line break.
        {"ééx\nx", "x", false, {2, 4}},
        // A hit never spans two records.
        {"ab\ncd", "bc", false, {}},
        {"", "a", false, {}},
    };
    for (const auto& row : rows) {
        GUITextArea area;
        Prepare(area, row.text);
        area.mSearchCaseSensitive = row.caseSensitive;
        area.Search(row.search);
        EXPECT_EQ(area.mSearchResults, row.expected) << row.text << " / " << row.search;
    }

    // Nor two pieces of one wrapped line: the layout breaks "abcdefghij" into records.
    GUITextArea wrapped;
    wrapped.mLines = {{"abcde", true, 5}, {"fghij", false, 5}};
    wrapped.Search("ef");
    EXPECT_TRUE(wrapped.mSearchResults.empty());
    wrapped.Search("fg");
    EXPECT_EQ(wrapped.mSearchResults, Offsets{5});
}

TEST(TextAreaFind, AMissClearsTheSelectionAndReturnsToTheSearchStart)
{
    GUITextArea area;
    Prepare(area, "one two three\n");
    area.SetSelectionByOffset(4, 3);
    area.mSearchStart = 2;
    area.Search("four");
    EXPECT_FALSE(area.HasSelection());
    EXPECT_EQ(area.GetCursorOffset(), 2u);
    // Next searches again from the cursor and still finds nothing.
    area.FindNext();
    EXPECT_TRUE(area.mSearchResults.empty());
    EXPECT_EQ(area.GetCursorOffset(), 2u);
    // Nothing to search for: no-ops.
    GUITextArea empty;
    Prepare(empty, "abc", {1, 0});
    empty.Search("");
    empty.FindNext();
    empty.FindPrevious();
    EXPECT_EQ(empty.GetCursorOffset(), 1u);
}

TEST(TextAreaFind, ReplaceActsOnTheCurrentHitAndSelectsTheNext)
{
    GUITextArea area;
    Prepare(area, "a dog b dog c\n");
    area.Search("dog");
    area.FindNext();
    EXPECT_EQ(Current(area), (Hit{8, "dog"}));
    // An empty replacement deletes; past the last hit the first of the document is next.
    area.Replace("dog", "");
    EXPECT_EQ(area.GetText(), "a dog b  c\n");
    EXPECT_EQ(Current(area), (Hit{2, "dog"}));
    area.Replace("dog", "cat");
    EXPECT_EQ(area.GetText(), "a cat b  c\n");
    EXPECT_FALSE(area.HasSelection());
    // Each replacement is one step to undo.
    area.Undo();
    EXPECT_EQ(area.GetText(), "a dog b  c\n");
    // Without hits nothing changes.
    area.Replace("cow", "x");
    EXPECT_EQ(area.GetText(), "a dog b  c\n");
}

TEST(TextAreaFind, ReplaceAllSkipsOverlapsAndIsOneUndoStep)
{
    GUITextArea area;
    Prepare(area, "aaaa\nxaax\n");
    area.Search("aa");
    ASSERT_EQ(area.mSearchResults.size(), 4u);
    const uint64_t steps = v::test::UndoSteps(area);
    area.ReplaceAll("ignored", "b");
    EXPECT_EQ(area.GetText(), "bb\nxbx\n");
    EXPECT_TRUE(area.mSearchResults.empty());
    EXPECT_EQ(area.GetCursorOffset(), 1u);
    EXPECT_EQ(v::test::UndoSteps(area), steps + 1);
    area.Undo();
    EXPECT_EQ(area.GetText(), "aaaa\nxaax\n");
    area.Redo();
    EXPECT_EQ(area.GetText(), "bb\nxbx\n");
}

TEST(TextAreaFind, ReplaceAllRightAfterAnEditDoesNothing)
{
    GUITextArea area;
    Prepare(area, "ab ab\n");
    area.Search("ab");
    area.ClearSelection();
    area.SetCursorOffset(5, false);
    area.InsertText("!");
    area.ReplaceAll("ab", "x");
    EXPECT_EQ(area.GetText(), "ab ab!\n");
    // After searching again it replaces, and an empty replacement deletes.
    area.Search("ab");
    area.ReplaceAll("ab", "");
    EXPECT_EQ(area.GetText(), " !\n");
    EXPECT_EQ(area.GetCursorOffset(), 0u);
}

TEST(TextAreaFind, CompositionBlocksFind)
{
    GUITextArea area;
    Prepare(area, "ab ab\n");
    area.mMarkedText = "k";
    area.Search("ab");
    area.Replace("ab", "x");
    EXPECT_TRUE(area.mSearchResults.empty());
    EXPECT_EQ(area.GetText(), "ab ab\n");
}

} // namespace find_test
