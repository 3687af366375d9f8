// The colour swatch and its editor pop-up: picking from the colour field, the number and hex fields,
// and how edits and closing reach the swatch's events.
#include "WidgetTestSupport.h"

#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUISlider.h"

namespace widgettest {
namespace {

// Tests a colour swatch together with the editor it opens as a pop-up. Some tests call the editor
// directly or type into its fields; others send pointer samples through the display's event, so
// that the root view routes them to the swatch or to the open pop-up. Handlers write a line per
// event into one shared log, which shows both what fired and in which order. The swatch belongs to
// the fixture and to the root view, while mEditor is only borrowed from the swatch.
constexpr int32_t kEnter = 257;

class ColorChooserTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mDisplay->mFocused = true;
        mGUI = v::GUI::Get(mDisplay.get());
        ASSERT_NE(mGUI, nullptr);
        mSwatch = new v::GUIColorChooser();
        mSwatch->SetFrame({20, 20, 40, 20});
        mGUI->AddView(mSwatch);
        mSwatch->mChangedEvent.AddHandler(Handler(&ColorChooserTest::OnSwatchChanged));
        mSwatch->mClosedEvent.AddHandler(Handler(&ColorChooserTest::OnSwatchClosed));
        mEditor = mSwatch->mDialog.get();
        // The editor is laid out here, so tests can read the frames of its parts without opening
        // the pop-up.
        Settle(*mEditor);
    }
    void TearDown() override
    {
        // Null when a test has already removed and released the swatch itself.
        if (mSwatch) {
            mGUI->RemoveView(mSwatch);
            mSwatch->Release();
        }
        WidgetTest::TearDown();
    }
    v::EventHandler<ColorChooserTest, v::VoidEventArg> Handler(bool (ColorChooserTest::*method)(void*, v::VoidEventArg&))
    {
        return {this, method};
    }
    // Goes through the display rather than a view's slot, so hit testing, pop-ups and dragging in
    // the root view take part.
    void Send(int32_t type, float x, float y) { mDisplay->mPointerEvent.Notify(mDisplay.get(), Sample(type, x, y)); }
    static void Type(v::GUITextField* field, const std::string& text)
    {
        // Selecting everything first makes the inserted text replace the old one, and Enter then
        // commits it. An empty text commits an empty field.
        field->OnFocus();
        field->SelectAll();
        field->InsertText(text);
        v::Display::KeyEventData enter{kEnter, v::Display::KEY_ACTION_DOWN, 0, 0.0};
        field->OnKey(enter);
    }
    void ExpectColor(const v::ColorRGBA& actual, const v::ColorRGBA& expected, const std::string& what)
    {
        // The tolerance of 0.002 is about half of one step of 1/255, so a colour that is off by a
        // whole step fails.
        EXPECT_NEAR(actual.r, expected.r, 0.002f) << what;
        EXPECT_NEAR(actual.g, expected.g, 0.002f) << what;
        EXPECT_NEAR(actual.b, expected.b, 0.002f) << what;
        EXPECT_NEAR(actual.a, expected.a, 0.002f) << what;
    }

public:
    bool OnSwatchChanged(void*, v::VoidEventArg&)
    {
        mLog.push_back("swatch changed");
        return false;
    }
    bool OnEditorChanged(void*, v::VoidEventArg&)
    {
        mLog.push_back("editor changed");
        return false;
    }
    bool OnSwatchClosed(void*, v::VoidEventArg&)
    {
        mLog.push_back("swatch closed");
        return false;
    }

protected:
    // An editor of its own, without a swatch in front of the test's handler.
    v::GUIColorChooserDialog* NewEditor()
    {
        auto* editor = new v::GUIColorChooserDialog();
        editor->SetSize(180, 225);
        Settle(*editor);
        // Added after the layout, so nothing fired while the editor is being built reaches the
        // log. The caller owns the returned editor and must release it.
        editor->mChangedEvent.AddHandler(Handler(&ColorChooserTest::OnEditorChanged));
        return editor;
    }

    v::GUI* mGUI = nullptr;
    v::GUIColorChooser* mSwatch = nullptr;
    v::GUIColorChooserDialog* mEditor = nullptr;
    std::vector<std::string> mLog;
};

TEST_F(ColorChooserTest, TheFieldPicksHueAcrossAndLightnessDown)
{
    const v::Rectangle<float> f = mEditor->mColorField->GetFrame();
    ASSERT_GT(f.width, 0.0f);
    ASSERT_GT(f.height, 0.0f);
    const float midY = f.y + f.height / 2;
    // Hue runs from red at the left edge, and lightness falls from white at the top to black at
    // the bottom, with the pure hue halfway down. At the right edge a blue of 0.2704 beside full
    // red is a hue of about 344 degrees, short of the 360 that would be red again.
    const struct {
        const char* where;
        float x, y;
        v::ColorRGBA colour;
    } rows[] = {
        {"top left", f.x, f.y, {1, 1, 1, 1}},
        {"bottom", f.x + f.width / 3, f.y + f.height, {0, 0, 0, 1}},
        {"middle left", f.x, midY, {1, 0, 0, 1}},
        // The hue stops short of a full turn at the right edge.
        {"middle right", f.x + f.width, midY, {1, 0, 0.2704f, 1}},
        {"far outside clamps to the right edge", f.x + 5000, midY, {1, 0, 0.2704f, 1}},
    };
    for (const auto& row : rows) {
        mEditor->PickColorAt(row.x, row.y);
        ExpectColor(mEditor->mColor, row.colour, row.where);
    }
    // These checks read the last row's pick: 0.2704 * 255 is about 69, which is 45 in hex. The
    // pick position is a fraction of the field's width, so the point 5000 units out is stored as
    // 1.
    EXPECT_EQ(mEditor->mNumberFields[2]->GetText(), "69");
    EXPECT_EQ(mEditor->mHexField->GetText(), "FF0045FF");
    EXPECT_FLOAT_EQ(mEditor->mPickPosition.x, 1.0f);
}

TEST_F(ColorChooserTest, NumberFieldsClampAndRestoreWhatTheyCannotRead)
{
    v::GUIColorChooserDialog* editor = NewEditor();
    editor->SetColor({0.2f, 0.4f, 0.6f, 1.0f});
    v::GUITextField* red = editor->mNumberFields[0];
    // The rows build on each other, since a refused text brings back the value of the row before.
    // "1,000" reads as 1000 and clamps to 255, whereas "-5" is refused and not clamped to 0, which
    // would have shown 0 and fired.
    const struct {
        const char* typed;
        const char* shown;
        bool fires;
    } rows[] = {
        {"300", "255", true}, {"128", "128", true}, {"1,000", "255", true}, {"-5", "255", false},
        {"abc", "255", false}, {"", "255", false},
        // A lone sign has no digit: refused like any other text without a number.
        {"-", "255", false}, {"0", "0", true},
    };
    for (const auto& row : rows) {
        mLog.clear();
        Type(red, row.typed);
        EXPECT_EQ(red->GetText(), row.shown) << row.typed;
        EXPECT_EQ(mLog.size(), row.fires ? 1u : 0u) << row.typed;
    }
    EXPECT_FLOAT_EQ(editor->mColor.r, 0.0f);
    EXPECT_FLOAT_EQ(editor->mSliders[0]->mValue, 0.0f);
    editor->Release();
}

TEST_F(ColorChooserTest, BadHexTextKeepsThePreviousTextAndColour)
{
    v::GUIColorChooserDialog* editor = NewEditor();
    editor->SetColor({1.0f, 0.0f, 0.0f, 0.5f});
    const std::string before = editor->mHexField->GetText();
    // In turn: too few digits, letters that are not hex, an odd number of digits, and nothing at
    // all.
    for (const char* bad : {"#FFF", "GG0000", "12345", ""}) {
        mLog.clear();
        Type(editor->mHexField, bad);
        EXPECT_EQ(editor->mHexField->GetText(), before) << bad;
        // Alpha must be exactly 0.5. Reading the restored text back would give a multiple of
        // 1/255, and none of those is 0.5.
        EXPECT_EQ(editor->mColor, (v::ColorRGBA{1.0f, 0.0f, 0.0f, 0.5f})) << bad;
        EXPECT_TRUE(mLog.empty()) << bad;
    }
    // All zeros is a valid colour and must not be mistaken for a failed read. The leading # is
    // accepted.
    Type(editor->mHexField, "#00000000");
    EXPECT_EQ(editor->mColor, v::kColorTransparent) << "transparent black typed on purpose is taken";

    // Without alpha the hex text has six digits and a typed alpha is dropped.
    editor->SetAlphaEditable(false);
    EXPECT_FALSE(editor->FindChild("editAlpha")->IsVisible());
    Type(editor->mHexField, "00FF0080");
    EXPECT_EQ(editor->mHexField->GetText(), "00FF00");
    // The typed 80 is ignored and the colour is opaque, although its alpha was 0 before.
    EXPECT_FLOAT_EQ(editor->mColor.a, 1.0f);
    editor->SetHexEditable(false);
    EXPECT_FALSE(editor->FindChild("editHex")->IsVisible());
    editor->Release();
}

TEST_F(ColorChooserTest, ThePopupOpensBelowTheSwatchAndEditsReachItAtOnce)
{
    mSwatch->SetColor({0, 0, 1, 1});
    EXPECT_EQ(mEditor->mColor, (v::ColorRGBA{0, 0, 1, 1}));
    EXPECT_TRUE(mLog.empty()) << "SetColor fires nothing";

    // Closing without an edit: only the closed event.
    Send(v::Pointer::DOWN, 30, 30);
    Send(v::Pointer::UP, 30, 30);
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    // The pop-up lines up with the swatch's left edge at 20 and starts at its bottom edge, 20 + 20
    // = 40.
    EXPECT_EQ(mEditor->GetFrame().x, 20.0f);
    EXPECT_EQ(mEditor->GetFrame().y, 40.0f);
    mGUI->CloseAllPopups();
    EXPECT_EQ(mLog, (std::vector<std::string>{"swatch closed"}));

    // A drag in the colour field: the pointer hides, the swatch follows every pick, and closing adds
    // only the closed event.
    mLog.clear();
    Send(v::Pointer::DOWN, 30, 30);
    Send(v::Pointer::UP, 30, 30);
    // A frame has to run first so that the pop-up is laid out and placed before its coordinates
    // are read.
    mGUI->Draw();
    const v::Rectangle<float> f = mEditor->mColorField->GetFrame();
    // ConvertToWindow takes a point in the space of the editor's own frame, so the editor's origin
    // is added to the field's offset within it.
    const glm::vec2 corner = mEditor->ConvertToWindow({mEditor->GetX() + f.x, mEditor->GetY() + f.y});
    // The stack depth is compared rather than a fixed number: the press adds one entry and the
    // release must remove exactly that one.
    const size_t cursors = mDisplay->mCursorStack.size();
    Send(v::Pointer::DOWN, corner.x + 1, corner.y + f.height / 2);
    EXPECT_TRUE(mEditor->mDragging);
    EXPECT_EQ(mDisplay->mCursorStack.size(), cursors + 1);
    // Left of and below the field, so both coordinates clamp; the drag keeps going to the field
    // although the pointer has left it.
    Send(v::Pointer::DRAG, corner.x - 100, corner.y + f.height + 100);
    Send(v::Pointer::UP, corner.x - 100, corner.y + f.height + 100);
    EXPECT_FALSE(mEditor->mDragging);
    EXPECT_EQ(mDisplay->mCursorStack.size(), cursors);
    EXPECT_EQ(mSwatch->GetColor(), (v::ColorRGBA{0, 0, 0, 1})) << "dragged past the bottom: black";
    mGUI->CloseAllPopups();
    // The swatch's handler comes first and ends the delivery; the release picks the black the swatch has.
    EXPECT_EQ(mLog, (std::vector<std::string>{"swatch changed", "swatch changed", "swatch closed"}));
}

TEST_F(ColorChooserTest, AnEditorOutlivingItsSwatchCallsNothingBack)
{
    // The press alone opens the pop-up, and the open pop-up then keeps the editor alive after its
    // swatch is gone.
    Send(v::Pointer::DOWN, 30, 30);
    ASSERT_EQ(mGUI->GetPopups().size(), 1u);
    mGUI->SetFocus(nullptr);
    mGUI->RemoveView(mSwatch);
    mSwatch->Release();
    // Tells TearDown that the swatch has already been removed and released.
    mSwatch = nullptr;
    mLog.clear();
    // Closing makes the editor report to whoever still listens. A link left to the destroyed
    // swatch would be followed here.
    mGUI->CloseAllPopups();
    EXPECT_TRUE(mLog.empty());
}

TEST_F(ColorChooserTest, TheRegisteredTagMakesASwatch)
{
    // A tag that is not registered makes at throw, which fails the test before anything is
    // created.
    v::GUIView* view = v::GetViewFactories().at("colorChooser")->Create();
    auto* swatch = dynamic_cast<v::GUIColorChooser*>(view);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->GetColor(), (v::ColorRGBA{1, 0, 0, 1}));
    EXPECT_EQ(swatch->mDialog->GetWidth(), 180.0f);
    view->Release();
}

} // namespace
} // namespace widgettest
