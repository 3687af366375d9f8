// Keys, text and clicks given to the main window of the running application, and what its fragment
// editor then holds and draws: the find bar under the code, a new line's indentation, and the edit
// shortcuts acting in the order of the keys around them.
#include "tests/src/ui/EditorTestSupport.h"
#include "tests/src/ui/editor/EditorInputSupport.h"
#include "tests/src/ui/ViewReadback.h"

#include "app/ZTConfigKeys.h"
#include "ui/ZTMenubar.h"

#include "v/app/platform/v_Platform.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/editor/v_GUITextAreaSearchView.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIMenu.h"

#include <variant>

namespace zt_test {
namespace {

constexpr int32_t kCtrl = v::Display::MODIFIER_CONTROL;
constexpr int32_t kShift = v::Display::MODIFIER_SHIFT;
constexpr int32_t kEscape = 256;
constexpr int32_t kEnter = 257;
constexpr int32_t kUp = 265;
constexpr int32_t kEnd = 269;
constexpr int32_t kF3 = 292;

std::string Describe(const std::vector<Input>& inputs)
{
    std::string text;
    for (const Input& input : inputs) {
        if (const auto* press = std::get_if<Press>(&input))
            text += (press->modifiers & kCtrl ? "ctrl+" : "") + std::string(1, static_cast<char>(press->key)) + " ";
        else
            text += "'" + std::get<std::string>(input) + "' ";
    }
    return text;
}

class EditorInput : public EditorApp {
protected:
    // The split layout gives the editor an opaque background, so what it draws can be read back.
    void SetUp() override
    {
        Start({"--general.displayMode=1"});
        // Start-up's own settings notifications reload the editors from their stages.
        Turns(2);
        mEditor = StageView(0, kFragmentSlot);
        ASSERT_NE(mEditor, nullptr);
        mArea = mEditor->GetTextArea();
    }

    // The find bar stands with the code in the editor's column.
    void FindTheBar()
    {
        for (v::GUIView* view : mArea->GetParent()->GetChildren())
            if (auto* bar = dynamic_cast<v::GUITextAreaSearchView*>(view))
                mBar = bar;
        ASSERT_NE(mBar, nullptr) << "the stage editor has no find bar";
    }

    // The text, the cursor at its start and the keyboard focus in the code, as after a click into it.
    void Edit(const std::string& text)
    {
        mEditor->SetText(text);
        mApp->GetGUI()->SetFocus(mArea);
        mArea->SetCursorPosition({0, 0}, true);
        Turns(2);
    }

    void Give(const Input& input) { zt_test::Give(*mApp, input); }

    void Key(int32_t key, int32_t modifiers = 0)
    {
        Give(Press{key, modifiers});
        Turns(1);
    }

    void Type(const std::string& text)
    {
        Give(text);
        Turns(1);
    }

    void Click(v::GUIView* view)
    {
        GiveClick(*mApp, view);
        Turns(1);
    }

    v::GUIView* Focus() const { return mApp->GetGUI()->GetFocus(); }

    // Where the first glyph of the record begins as drawn, from the text rectangle's left edge; negative
    // when the record shows none.
    float FirstGlyphX(size_t record)
    {
        const ViewReadback drawn(mArea, mApp->GetMainDisplay()->mRenderContext);
        if (!drawn.IsValid())
            return -2.0f;
        const v::Rectangle<float>& text = mArea->mTextRect;
        const float top = text.y + mArea->mScrollOffset.y + static_cast<float>(record) * mArea->mLineHeight;
        for (auto x = static_cast<int32_t>(text.x); x < static_cast<int32_t>(text.x + text.width); ++x)
            for (auto y = static_cast<int32_t>(top); y < static_cast<int32_t>(top + mArea->mLineHeight); ++y)
                if (drawn.IsWhite(x, y))
                    return static_cast<float>(x) - text.x;
        return -1.0f;
    }

    // The width of the record's text before the column: where its character at that column starts.
    float ColumnX(size_t record, uint64_t column)
    {
        const std::string& text = mArea->mLines[record].text;
        return mApp->GetGUI()->GetGraphics()->GetTextWidth(static_cast<float>(mArea->mFontSize), text.substr(0, column),
                                                           mArea->mFontId);
    }

    // The record's first glyph is drawn at the column of its first character that is not a space.
    void ExpectDrawnFromItsColumn(size_t record, const std::string& when)
    {
        const std::string& text = mArea->mLines[record].text;
        const size_t column = text.find_first_not_of(' ');
        ASSERT_NE(column, std::string::npos) << when;
        const float drawn = FirstGlyphX(record);
        const float expected = ColumnX(record, column);
        EXPECT_NEAR(drawn, expected, mArea->mSpaceWidth / 2.0f)
            << when << ": '" << text << "' scrolled by " << mArea->mScrollOffset.x;
    }

    ZTEditorShaderStageView* mEditor = nullptr;
    v::GUITextArea* mArea = nullptr;
    v::GUITextAreaSearchView* mBar = nullptr;
};

TEST_F(EditorInput, TheFindBarFindsAndReplacesWithoutTouchingTheCodeAndEscapeReturnsToIt)
{
    const std::string shader = SolidFragment("tone, tone * 0.5, 0.0, 1.0", "const float tone = 1.0; // ton\n");
    Edit(shader);
    FindTheBar();
    EXPECT_FALSE(mBar->IsVisible());

    Key('F', kCtrl);
    ASSERT_TRUE(mBar->IsVisible());
    EXPECT_FALSE(mBar->mReplaceRow->IsVisible());
    EXPECT_EQ(Focus(), mBar->mSearchField);
    Turns(1);
    const v::Rectangle<float> area = mArea->GetFrame();
    EXPECT_GE(mBar->GetFrame().y, area.y + area.height) << "under the code";

    // Each keystroke searches; Return moves on. The words went into the field, not into the shader.
    const size_t first = shader.find("tone");
    const size_t second = shader.find("tone", first + 1);
    Type("tone");
    EXPECT_EQ(mArea->GetText(), shader);
    EXPECT_EQ(mArea->GetSelectedText(), "tone");
    EXPECT_EQ(mArea->GetOffsetFromPos(mArea->GetSelection().start), first);
    Key(kEnter);
    EXPECT_EQ(mArea->GetOffsetFromPos(mArea->GetSelection().start), second);
    Key(kF3, kShift);
    EXPECT_EQ(mArea->GetOffsetFromPos(mArea->GetSelection().start), first);
    EXPECT_EQ(mArea->GetText(), shader);

    // Ctrl+H adds the replace row; Replace All changes exactly the three matches.
    Key('H', kCtrl);
    ASSERT_TRUE(mBar->mReplaceRow->IsVisible());
    Turns(1);
    Click(mBar->mReplaceField);
    EXPECT_EQ(Focus(), mBar->mReplaceField);
    Type("hue");
    EXPECT_EQ(mArea->GetText(), shader) << "the replacement is not applied before it is asked for";
    Click(mBar->mReplaceAllButton);
    EXPECT_EQ(mArea->GetText(),
              SolidFragment("hue, hue * 0.5, 0.0, 1.0", "const float hue = 1.0; // ton\n"));

    // Escape in a field closes the bar; typing goes into the code again.
    Key(kEscape);
    EXPECT_FALSE(mBar->IsVisible());
    EXPECT_EQ(Focus(), mArea);
    mArea->SetCursorPosition({0, 0}, true);
    Type("//");
    EXPECT_EQ(mArea->GetText().rfind("//#version 150\n", 0), 0u);
}

TEST_F(EditorInput, TheFindMenuOpensTheBarAndStepsThroughTheMatches)
{
    const std::string shader = SolidFragment("0.5, 0.5, 0.5, 1.0");
    Edit(shader);
    FindTheBar();
    auto* bar = dynamic_cast<ZTMenubar*>(Root()->mMenubar);
    ASSERT_NE(bar, nullptr);
    const auto choose = [&](const std::string& name) {
        v::GUIMenu* menu = bar->mFindMenu.get();
        menu->SetHighlightedIndex(menu->FindItemByName(name));
        menu->mChooseEvent.Notify(menu, v::VoidEventArg());
        Turns(2);
    };
    choose("replace");
    ASSERT_TRUE(mBar->IsVisible());
    EXPECT_TRUE(mBar->mReplaceRow->IsVisible());
    EXPECT_EQ(Focus(), mBar->mSearchField);
    Type("0.5");
    const size_t first = shader.find("0.5");
    EXPECT_EQ(mArea->GetOffsetFromPos(mArea->GetSelection().start), first);
    choose("find_next");
    EXPECT_EQ(mArea->GetOffsetFromPos(mArea->GetSelection().start), shader.find("0.5", first + 1));
    choose("find_prev");
    EXPECT_EQ(mArea->GetOffsetFromPos(mArea->GetSelection().start), first);
    choose("find");
    EXPECT_FALSE(mBar->mReplaceRow->IsVisible()) << "Find shows the find row alone";
    Click(mBar->mCloseButton);
    EXPECT_FALSE(mBar->IsVisible());
    EXPECT_EQ(Focus(), mArea);
    EXPECT_EQ(mArea->GetText(), shader);
}

// A long line scrolls the view sideways while the cursor is at its end; the indented line that
// Return, a paste or a redo makes next to it must show its indentation.
TEST_F(EditorInput, ANewIndentedLineIsDrawnFromItsIndentation)
{
    mApp->GetConfig().Set<bool>(kConfigEditorWordWrap, false);
    const std::string longLine = "    float a = 1.0; // " + std::string(300, '-');
    Edit("void main()\n{\n" + longLine + "\n}\n");
    mArea->SetCursorPosition({0, 2}, true);
    Key(kEnd);
    Turns(2);
    ASSERT_LT(mArea->mScrollOffset.x, 0.0f) << "the end of the long line is in view";

    // Return keeps the indentation of the line above.
    Key(kEnter);
    Type("lift;");
    Turns(2);
    ASSERT_EQ(mArea->mLines[3].text, "    lift;");
    ExpectDrawnFromItsColumn(3, "after Return and typing");

    ASSERT_TRUE(v::Platform::SetClipboardText("\n    paste();\n    more();"));
    Key(kUp);
    Key(kEnd);
    Turns(2);
    Key('V', kCtrl);
    Turns(2);
    ASSERT_EQ(mArea->mLines[4].text, "    more();");
    ExpectDrawnFromItsColumn(4, "after a paste");

    Key('Z', kCtrl);
    Turns(2);
    ASSERT_EQ(mArea->mLines[3].text, "    lift;") << "the paste is undone";
    const float cursor = mArea->mScrollOffset.x + mArea->mCursorX;
    EXPECT_TRUE(cursor >= 0.0f && cursor <= mArea->mTextRect.width)
        << "the view follows the undo to the end of the long line: " << cursor;
    Key('Y', kCtrl);
    Turns(2);
    ASSERT_EQ(mArea->mLines[4].text, "    more();");
    ExpectDrawnFromItsColumn(4, "after redo");
    ExpectDrawnFromItsColumn(3, "after redo");
}

// Keys and text that arrive in one turn act in the order they came, as they would one per turn.
TEST_F(EditorInput, EditShortcutsActInTheOrderOfTheKeysAroundThem)
{
    const Press selectAll{'A', kCtrl}, undo{'Z', kCtrl}, redo{'Y', kCtrl}, cut{'X', kCtrl}, copy{'C', kCtrl},
        paste{'V', kCtrl};
    const struct {
        std::vector<Input> inputs;
        std::string text;
    } rows[] = {
        {{selectAll, std::string("new")}, "new\n"},
        {{std::string("x"), undo, std::string("y")}, "oney two\n"},
        {{std::string("x"), undo, redo, std::string("y")}, "onexy two\n"},
        // What a cut or copy took is on the clipboard for the paste right after it.
        {{selectAll, cut, std::string("a"), paste}, "aone two\n"},
        {{selectAll, copy, std::string("b"), paste, paste}, "bone twoone two\n"},
        {{paste, selectAll, paste}, "clip\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Describe(row.inputs));
        ASSERT_TRUE(v::Platform::SetClipboardText("clip"));
        Edit("one two\n");
        mArea->SetCursorPosition({3, 0}, true);
        for (const Input& input : row.inputs)
            Give(input);
        Turns(2);
        EXPECT_EQ(mArea->GetText(), row.text);
    }
}

} // namespace
} // namespace zt_test
