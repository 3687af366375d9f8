// The completion menu of the text area: when it opens and closes, what it holds, where it stands and
// what accepting a word replaces.
#include "tests/v/gui/editor/TextAreaTestSupport.h"
#include "tests/v/gui/widgets/WidgetTestSupport.h"

#include "tests/support/FixedTextMetrics.h"
#include "v/gui/editor/v_CompletionTree.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <algorithm>
#include <functional>
#include <memory>

// Named: the test files of this executable are compiled together.
namespace completion_test {

using v::GUITextArea;
using v::GUITextPosition;

constexpr int32_t kKeyEscape = 256;
constexpr int32_t kKeyEnter = 257;
constexpr int32_t kKeyTab = 258;
constexpr int32_t kKeyRight = 262;
constexpr int32_t kKeyDown = 264;
constexpr int32_t kKeyUp = 265;
constexpr int32_t kShift = 1;

// Public: the rows of the case tables act on the fixture.
class TextAreaCompletion : public widgettest::WidgetTest {
public:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mSource = v::CreateCompletionTree("GL");
        mArea = new GUITextArea();
        mArea->SetTextMetrics(&mMetrics);
        // Text from {4, 4}; characters 8 wide, records 16 high.
        mArea->SetFrame({0.0f, 0.0f, 400.0f, 300.0f});
        mArea->SetWordWrap(false);
        mArea->mCompletionSource = mSource.get();
        mArea->OnFocus();
    }

    void TearDown() override
    {
        mArea->Release();
        WidgetTest::TearDown();
    }

    v::GUIMenu& Menu() const { return *mArea->mCompletionMenu; }
    bool Shown() const { return Menu().IsVisible(); }
    std::string Highlighted() const
    {
        const int32_t index = Menu().GetHighlightedIndex();
        return index < 0 ? "" : Menu().GetItemTitle(static_cast<size_t>(index));
    }

    void Type(const std::string& text)
    {
        for (char c : text)
            mArea->OnTextInput(std::string(1, c));
    }

    void Press(int32_t key, int32_t modifiers = 0)
    {
        v::Display::KeyEventData event{key, v::Display::KEY_ACTION_DOWN, modifiers, 0.0};
        mArea->OnKey(event);
    }

    void Draw()
    {
        mGraphics->Begin();
        mArea->UpdateLayout();
        mArea->DrawContent(*mGraphics);
    }

    v::test::FixedTextMetrics mMetrics;
    std::unique_ptr<v::CompletionTree> mSource;
    GUITextArea* mArea = nullptr;
};

TEST_F(TextAreaCompletion, OpensOnAKnownPrefixAndClosesOnEverythingElse)
{
    const struct {
        const char* name;
        std::function<void(TextAreaCompletion&)> act;
        bool shown;
    } rows[] = {
        {"a space", [](TextAreaCompletion& t) { t.Type(" "); }, false},
        {"a dot", [](TextAreaCompletion& t) { t.Type("."); }, false},
        {"an unknown word", [](TextAreaCompletion& t) { t.Type("q"); }, false},
        {"backspace keeps a known prefix", [](TextAreaCompletion& t) { t.mArea->DeleteBackward(); }, true},
        {"escape", [](TextAreaCompletion& t) { t.Press(kKeyEscape); }, false},
        {"right", [](TextAreaCompletion& t) { t.Press(kKeyRight); }, false},
        {"page down", [](TextAreaCompletion& t) { t.mArea->PageDown(); }, false},
        {"shift+up", [](TextAreaCompletion& t) { t.Press(kKeyUp, kShift); }, false},
        {"losing the focus", [](TextAreaCompletion& t) { t.mArea->OnBlur(); }, false},
        {"a new font size", [](TextAreaCompletion& t) { t.mArea->SetFontSize(20); }, false},
        {"a press in the text", [](TextAreaCompletion& t) { t.mArea->OnPointerDown(0, 10.0f, 10.0f, 1); }, false},
        {"up and down", [](TextAreaCompletion& t) { t.Press(kKeyDown); t.Press(kKeyUp); }, true},
    };
    for (const auto& row : rows) {
        v::test::Prepare(*mArea, "vec3 x;\n", {5, 0});
        mArea->OnFocus();
        Type("tex");
        ASSERT_TRUE(Shown()) << row.name;
        row.act(*this);
        EXPECT_EQ(Shown(), row.shown) << row.name;
    }

    // Without a source nothing opens.
    mArea->mCompletionSource = nullptr;
    v::test::Prepare(*mArea, "", {});
    Type("tex");
    EXPECT_FALSE(Shown());
}

TEST_F(TextAreaCompletion, HoldsTheMatchesInOrderAndFitsOrScrolls)
{
    Type("tex");
    ASSERT_EQ(Menu().GetItemCount(), mSource->mMatches.size());
    for (size_t i = 0; i < mSource->mMatches.size(); ++i)
        EXPECT_EQ(Menu().GetItemTitle(i), mSource->mMatches[i]);
    EXPECT_EQ(Highlighted(), mSource->mMatches.front());
    EXPECT_NE(std::find(mSource->mMatches.begin(), mSource->mMatches.end(), "texelFetchOffset"),
              mSource->mMatches.end());

    // "flo": four words fit; "fl": five scroll at (font size / 12) x 100.
    v::test::Prepare(*mArea, "", {});
    Type("flo");
    EXPECT_EQ(Menu().GetItemCount(), 4u);
    EXPECT_FALSE(Menu().IsScrollable());
    mArea->DeleteBackward();
    EXPECT_EQ(Menu().GetItemCount(), 5u);
    EXPECT_TRUE(Menu().IsScrollable());
    EXPECT_FLOAT_EQ(Menu().GetHeight(), static_cast<float>(Menu().GetFontSize()) / 12.0f * 100.0f);

    // Up stops at the first item, Down at the last.
    Press(kKeyUp);
    EXPECT_EQ(Menu().GetHighlightedIndex(), 0);
    for (int i = 0; i < 7; ++i)
        Press(kKeyDown);
    EXPECT_EQ(Menu().GetHighlightedIndex(), 4);
}

TEST_F(TextAreaCompletion, AcceptingReplacesOnlyTheWordBeforeTheCursor)
{
    for (const int32_t key : {kKeyEnter, kKeyTab}) {
        v::test::Prepare(*mArea, "x = ;\n", {4, 0});
        Type("float");
        // A stored word is its own first match.
        ASSERT_EQ(Highlighted(), "float");
        Press(kKeyDown);
        const std::string chosen = Highlighted();
        Press(key);
        EXPECT_EQ(mArea->GetText(), "x = " + chosen + ";\n") << key;
        EXPECT_EQ(mArea->GetCursorPosition(), (GUITextPosition{4 + chosen.size(), 0}));
        EXPECT_FALSE(Shown());
    }
    // Word characters after the cursor stay.
    v::test::Prepare(*mArea, "xyz\n", {});
    Type("mi");
    const std::string chosen = Highlighted();
    Press(kKeyEnter);
    EXPECT_EQ(mArea->GetText(), chosen + "xyz\n");
}

TEST_F(TextAreaCompletion, AStaleHighlightAcceptsNothing)
{
    v::test::Prepare(*mArea, "\n", {});
    Type("tex");
    // Another area sharing the source looked up meanwhile.
    mSource->Lookup("mix");
    Press(kKeyEnter);
    EXPECT_EQ(mArea->GetText(), "tex\n");
    EXPECT_TRUE(Shown());

    // Nothing highlighted: nothing to accept, and the menu stays.
    Type("e");
    Menu().SetHighlightedIndex(-1);
    Press(kKeyTab);
    EXPECT_EQ(mArea->GetText(), "texe\n");
    EXPECT_TRUE(Shown());
}

TEST_F(TextAreaCompletion, SelectionAndUndoNeverOpenIt)
{
    v::test::Prepare(*mArea, "texture\n", {3, 0});
    Type("t");
    ASSERT_TRUE(Shown());
    // A step right inside the record keeps it; the next refresh finds a selection.
    Press(kKeyRight, kShift);
    EXPECT_TRUE(Shown());
    mArea->UpdateCompletion();
    EXPECT_FALSE(Shown());

    v::test::Prepare(*mArea, "\n", {});
    Type("te");
    Press(kKeyEscape);
    mArea->Undo();
    EXPECT_FALSE(Shown());
    mArea->Redo();
    EXPECT_FALSE(Shown());
}

TEST_F(TextAreaCompletion, StandsUnderTheTypedWordOrAboveItNearTheBottom)
{
    v::test::Prepare(*mArea, "\n" + std::string(10, ' ') + "\n" + std::string(15, '\n'), {10, 1});
    Type("fl");
    Draw();
    ASSERT_TRUE(Shown());
    // Cursor at x 4 + 8 * 12, y 4 + 16; the prefix is 16 wide and goes left with 20 more.
    EXPECT_FLOAT_EQ(Menu().GetX(), 100.0f - 20.0f - 16.0f);
    EXPECT_FLOAT_EQ(Menu().GetY(), 20.0f + 16.0f + 2.0f);

    // Near the bottom, with room above, it goes above the cursor, and the area's layout keeps it there.
    mArea->SetCursorPosition({0, 16}, false);
    Type("fl");
    Draw();
    ASSERT_TRUE(Shown());
    const float cursorY = 4.0f + 16.0f * 16.0f;
    EXPECT_FLOAT_EQ(Menu().GetY(), cursorY - Menu().GetHeight() - 2.0f);
    mArea->UpdateLayout();
    EXPECT_FLOAT_EQ(Menu().GetY(), cursorY - Menu().GetHeight() - 2.0f);

    // A cursor outside the view closes it.
    mArea->SetFrame({0.0f, 0.0f, 400.0f, 100.0f});
    Draw();
    EXPECT_FALSE(Shown());
}

} // namespace completion_test
