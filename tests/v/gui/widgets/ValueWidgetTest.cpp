// Slider, slider with a number field and XY pad: clamped values, pointer fractions, what they draw, and
// the number field's reading of typed text.
#include "WidgetTestSupport.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUISliderInput.h"
#include "v/gui/widgets/v_GUIXY.h"

#include <cmath>
#include <limits>

namespace widgettest {
namespace {

// These tests drive the slider, the slider with a number field and the XY pad by calling their
// setters, HandlePointers and DrawContent directly, without a GUI root or a frame loop. Values and
// texts are read back from the widget, shapes from the batch through Quads(), and change events
// from the fixture's counter, which runs on through a test, so later expectations include earlier
// events. A test that draws again must call Begin first: the quads are looked up by their index in
// the batch, and shapes left from an earlier draw would shift them.
struct Quad {
    v::Rectangle<float> rect;
    v::ColorRGBA8 color; // of the top-left corner
};

struct Counter {
    bool OnChange(void*, v::VoidEventArg&)
    {
        ++count;
        return false;
    }
    int count = 0;
};

class ValueWidgetTest : public WidgetTest {
protected:
    // The batch as the rectangles it holds (every shape here is a four-vertex quad).
    std::vector<Quad> Quads() const
    {
        // Vertex i is a quad's top-left corner and i + 3 its bottom-right one, so these two give
        // the whole rectangle. The loop bound makes an empty batch yield no quads; a shape of
        // another vertex count would put all later quads out of step.
        const std::vector<v::Graphics2D::Vertex> vertices = BatchVertices();
        std::vector<Quad> quads;
        for (size_t i = 0; i + 3 < vertices.size(); i += 4)
            quads.push_back({{vertices[i].x, vertices[i].y, vertices[i + 3].x - vertices[i].x,
                              vertices[i + 3].y - vertices[i].y},
                             vertices[i].color});
        return quads;
    }
    template <class View>
    void Listen(View& view)
    {
        // The handler keeps the address of mCounter. That holds because the fixture outlives the
        // views, which are made inside a test's body.
        view.mChangeEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&mCounter, &Counter::OnChange));
    }

    Counter mCounter;
};

TEST_F(ValueWidgetTest, SliderSetValueClampsWithoutFiring)
{
    v::GUISlider slider;
    Listen(slider);
    slider.SetShowValue(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Columns are the value given, the value stored and the label's text. NaN needs its own row
    // because it compares false with both limits, so a clamp made of plain comparisons could let
    // it through; it has to end up as 0.
    const std::tuple<float, float, const char*> rows[] = {
        {-0.3f, 0.0f, "0.00"}, {7.0f, 1.0f, "1.00"}, {0.5f, 0.5f, "0.50"}, {nan, 0.0f, "0.00"}};
    for (const auto& [given, stored, text] : rows) {
        slider.SetValue(given);
        EXPECT_EQ(slider.mValue, stored) << given;
        EXPECT_EQ(slider.mValueLabel->GetText(), text);
    }
    EXPECT_EQ(mCounter.count, 0);
    slider.SetShowValue(false);
    EXPECT_EQ(slider.mValueLabel, nullptr);
    EXPECT_TRUE(slider.GetChildren().empty());
}

TEST_F(ValueWidgetTest, SliderTakesThePointersFractionOfTheWholeFrame)
{
    // The parent's offset is there to prove that pointers arrive in window coordinates: the
    // slider's left edge is at 50 + 10 = 60 and its width is 200, so x = 210 gives (210 - 60) /
    // 200 = 0.75.
    v::GUIView parent;
    parent.SetFrame({50, 20, 400, 100});
    auto* slider = new v::GUISlider();
    slider->SetFrame({10, 5, 200, 20});
    parent.AddView(slider);
    slider->Release();
    Listen(*slider);
    const struct {
        int32_t type;
        float x;
        float value;
        bool pressed;
    } rows[] = {
        {v::Pointer::DOWN, 60, 0.0f, true},        {v::Pointer::DRAG, 210, 0.75f, true},
        {v::Pointer::DRAG, 260, 1.0f, true},       {v::Pointer::DRAG, -40, 0.0f, true},
        {v::Pointer::UP, 500, 1.0f, false}, // a release outside still sets the value
    };
    for (const auto& row : rows) {
        slider->HandlePointers(Sample(row.type, row.x, 30));
        EXPECT_EQ(slider->mValue, row.value) << row.x;
        EXPECT_EQ(slider->mPressed, row.pressed) << row.x;
    }
    // Each of the five samples fired once, the release included. Below, the press adds the sixth
    // event, while the cancel only ends the press and reports nothing.
    EXPECT_EQ(mCounter.count, 5);
    slider->HandlePointers(Sample(v::Pointer::DOWN, 160, 30));
    slider->HandlePointers(Sample(v::Pointer::CANCEL, 160, 30));
    EXPECT_FALSE(slider->mPressed);
    EXPECT_EQ(mCounter.count, 6);
}

TEST_F(ValueWidgetTest, SliderDrawsBarHandleAndTicks)
{
    v::GUISlider slider;
    slider.SetFrame({0, 0, 200, 20});
    slider.mForegroundColor = {1, 0, 0, 1};
    slider.mBackgroundColor = {0, 0, 1, 1};

    // The fill ends one unit before value * 200 and starts at 1, so its width is value * 200 - 2:
    // 198 at full, 98 rather than 99 at one half, and 0 instead of -2 at zero.
    const std::pair<float, float> bars[] = {{0.0f, 0.0f}, {1.0f, 198.0f}, {0.5f, 98.0f}};
    for (const auto& [value, width] : bars) {
        slider.SetValue(value);
        mGraphics->Begin();
        slider.DrawContent(*mGraphics);
        EXPECT_EQ(Quads().at(0).rect, (v::Rectangle<float>{1, 1, width, 18})) << value;
    }

    slider.mShowHandle = true;
    // The handle is a square of the inner height, 18, and has to stay inside the one-unit edge.
    // Its left side therefore travels from 1 to 200 - 1 - 18 = 181.
    for (const auto& [value, x] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 181.0f}}) {
        slider.SetValue(value);
        mGraphics->Begin();
        slider.DrawContent(*mGraphics);
        EXPECT_EQ(Quads().at(0).rect, (v::Rectangle<float>{x, 1, 18, 18})) << value;
    }

    slider.mShowHandle = false;
    slider.mShowTicks = true;
    slider.SetValue(0.5f);
    mGraphics->Begin();
    slider.DrawContent(*mGraphics);
    const std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 2u + 7u); // bar, gloss, ticks
    // The default step puts a tick at every eighth of the width, 25 units, drawn one unit to the
    // left: 25 - 1 = 24 up to 175 - 1 = 174. Neither end of the slider gets one.
    const float xs[] = {24, 49, 74, 99, 124, 149, 174};
    for (size_t k = 0; k < 7; ++k) {
        const Quad& tick = quads[2 + k];
        // Odd k are the quarters (k = 1 is 2/8) and stand twice as high. All ticks end at y = 19,
        // so a higher one starts further up. At value 0.5 the tick at 99, k = 3, still counts as
        // filled.
        const float height = k % 2 == 0 ? 4.0f : 8.0f;
        EXPECT_EQ(tick.rect, (v::Rectangle<float>{xs[k], 19 - height, 1, height})) << k;
        // Ticks over the filled part take the background colour, the others the value colour; both at half alpha.
        EXPECT_EQ(tick.color.r, k < 4 ? 0 : 255) << k;
        EXPECT_EQ(tick.color.b, k < 4 ? 255 : 0) << k;
        EXPECT_NEAR(tick.color.a, 128, 1) << k;
    }

    slider.mShowTicks = false;
    slider.SetEnabled(false);
    mGraphics->Begin();
    slider.DrawContent(*mGraphics);
    EXPECT_NEAR(Quads().at(0).color.a, 128, 1);
}

TEST_F(ValueWidgetTest, SliderWithoutWidthOrTickStepStaysFiniteAndEnds)
{
    v::GUISlider slider;
    slider.SetFrame({0, 0, 0, 20});
    slider.SetValue(0.5f);
    // With a width of 0 the pointer's fraction would be a division by zero, so the press must
    // leave the value as it was.
    slider.HandlePointers(Sample(v::Pointer::DOWN, 10, 10));
    EXPECT_EQ(slider.mValue, 0.5f);
    // A step that is not positive would never reach the end of the tick row.
    slider.SetFrame({0, 0, 200, 20});
    slider.mShowTicks = true;
    for (float step : {0.0f, -0.125f, std::numeric_limits<float>::quiet_NaN()}) {
        slider.mTickStep = step;
        mGraphics->Begin();
        slider.DrawContent(*mGraphics);
        // Only the bar and its gloss remain. NaN belongs in this list because a check written as
        // step <= 0 would let it pass.
        EXPECT_EQ(Quads().size(), 2u) << step;
    }
}

TEST_F(ValueWidgetTest, SliderInsetsFollowTheScale)
{
    v::GUISlider slider;
    slider.SetScale(2.0f);
    slider.SetInsets({1.0f, 2.0f, 3.0f, 4.0f});
    // The insets are given unscaled in an order where the first is the top, the third the left and
    // the fourth the right: 4 * 2 = 8 here. A new scale starts from the unscaled numbers again, so
    // the left becomes 3 * 3 = 9 and not 3 * 2 * 3 = 18.
    EXPECT_EQ(slider.mInsets[v::GUISlider::RIGHT], 8.0f);
    slider.SetScale(3.0f);
    EXPECT_EQ(slider.mInsets[v::GUISlider::LEFT], 9.0f);
    EXPECT_EQ(slider.mInsets[v::GUISlider::TOP], 3.0f);
}

TEST_F(ValueWidgetTest, TypedNumbersAreReadOnceAndRefusedWithoutADigitOrWhenNotFinite)
{
    const struct {
        const char* text;
        bool accepted;
        float value;
    } rows[] = {
        {"0.3", true, 0.3f}, {" 2 ", true, 2.0f}, {"-1", true, -1.0f}, {"1,000", true, 1000.0f},
        {"1e3", true, 1000.0f}, {"", false, 0}, {"   ", false, 0}, {"f", false, 0}, {",", false, 0},
        {"nan", false, 0}, {"inf", false, 0}, {"-infinity", false, 0}, {"1e39", false, 0}, {"1e400", false, 0},
        {"12abc", false, 0},
    };
    for (const auto& row : rows) {
        // A refused text must leave the output untouched, which the otherwise unused -7 shows.
        // 1e39 fits a double but not a float and 1e400 fits neither, so the range has to be
        // checked for the float that is returned.
        float value = -7.0f;
        EXPECT_EQ(v::ReadTypedNumber(row.text, value), row.accepted) << row.text;
        EXPECT_EQ(value, row.accepted ? row.value : -7.0f) << row.text;
    }
}

TEST_F(ValueWidgetTest, SliderInputReadsTheCommittedNumber)
{
    v::GUISliderInput input;
    Listen(input);
    EXPECT_EQ(input.mTextField->GetText(), "");
    EXPECT_EQ(input.GetValue(), 0.0f);
    input.SetValue(0.3f);
    EXPECT_EQ(input.mTextField->GetText(), "0.30");
    EXPECT_EQ(mCounter.count, 0);

    // The value is clamped but an accepted text stays as typed: "2" gives 1 and still shows "2".
    // The 0.25 row has to come before the refused ones, since they fall back to the value it sets.
    const struct {
        const char* typed;
        float value;
        const char* shown;
    } rows[] = {
        {"0.3", 0.3f, "0.3"}, {"2", 1.0f, "2"}, {"-1", 0.0f, "-1"}, {"1,000", 1.0f, "1,000"},
        // Refused text puts the value's text back and still fires.
        {"0.25", 0.25f, "0.25"}, {"abc", 0.25f, "0.25"}, {"nan", 0.25f, "0.25"}, {"inf", 0.25f, "0.25"},
        {"1e39", 0.25f, "0.25"},
    };
    int fired = 0;
    for (const auto& row : rows) {
        // Focusing makes the typed text replace the old one; otherwise the second row would read
        // "0.32".
        input.mTextField->OnFocus();
        input.mTextField->OnTextInput(row.typed);
        v::Display::KeyEventData enter{257, v::Display::KEY_ACTION_DOWN, 0, 0.0};
        input.mTextField->OnKey(enter);
        EXPECT_FLOAT_EQ(input.GetValue(), row.value) << row.typed;
        EXPECT_EQ(input.mTextField->GetText(), row.shown) << row.typed;
        // The count rises by exactly one per row, so the OnBlur that follows the Enter must not
        // report the same edit a second time.
        EXPECT_EQ(mCounter.count, ++fired) << row.typed;
        input.mTextField->OnBlur();
    }
    // Enter without an edit reports nothing.
    input.mTextField->OnFocus();
    v::Display::KeyEventData enter{257, v::Display::KEY_ACTION_DOWN, 0, 0.0};
    input.mTextField->OnKey(enter);
    EXPECT_EQ(mCounter.count, fired);

    // Dragging the slider writes its value with two decimals, once per step.
    input.SetFrame({0, 0, 136, 20});
    input.UpdateLayout();
    // The field takes 35 units at the right and a gap of 1, which leaves 136 - 36 = 100 for the
    // slider. A press at x = 75 is thus 0.75.
    EXPECT_EQ(input.mSlider->GetFrame(), (v::Rectangle<float>{0, 0, 100, 20}));
    EXPECT_EQ(input.mTextField->GetFrame(), (v::Rectangle<float>{101, 0, 35, 20}));
    input.mSlider->HandlePointers(Sample(v::Pointer::DOWN, 75, 10));
    EXPECT_EQ(input.mTextField->GetText(), "0.75");
    // One event only: writing the new text into the field must not come back as a change of its
    // own.
    EXPECT_EQ(mCounter.count, fired + 1);
}

TEST_F(ValueWidgetTest, XYPadFollowsThePointerPerAxisAndDrawsItsCrossHair)
{
    v::GUIXY pad;
    Listen(pad);
    pad.SetFrame({20, 10, 100, 50});
    const struct {
        int32_t type;
        float x, y, vx, vy;
    } rows[] = {
        {v::Pointer::DOWN, 20, 10, 0, 0}, {v::Pointer::DRAG, 120, 60, 1, 1},
        {v::Pointer::DRAG, -500, 900, 0, 1}, {v::Pointer::UP, 45, 35, 0.25f, 0.5f},
    };
    for (const auto& row : rows) {
        pad.HandlePointers(Sample(row.type, row.x, row.y));
        EXPECT_EQ(pad.mValueX, row.vx) << row.x;
        EXPECT_EQ(pad.mValueY, row.vy) << row.y;
    }
    EXPECT_EQ(mCounter.count, 4);

    pad.mForegroundColor = {0, 1, 0, 1};
    // No Begin is needed before this first draw, since SetUp has begun the batch and handling
    // pointers draws nothing.
    pad.DrawContent(*mGraphics);
    std::vector<Quad> quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].rect, (v::Rectangle<float>{45, 10, 1, 50}));
    EXPECT_EQ(quads[1].rect, (v::Rectangle<float>{20, 35, 100, 1}));

    // Written values fire nothing and show at the next draw; a disabled pad draws at half alpha.
    pad.mValueX = 1.0f;
    pad.SetEnabled(false);
    mGraphics->Begin();
    pad.DrawContent(*mGraphics);
    quads = Quads();
    // At value 1 the line starts at 20 + 100 = 120, just past the pad's last unit.
    EXPECT_EQ(quads[0].rect.x, 120.0f);
    EXPECT_NEAR(quads[0].color.a, 128, 1);
    EXPECT_EQ(mCounter.count, 4);
}

} // namespace
} // namespace widgettest
