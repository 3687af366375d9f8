// Labelled rows: the column's geometry, the controls each helper builds, and the updates that find a
// row by title and a control by name.
#include "WidgetTestSupport.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUISliderInput.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace widgettest {
namespace {

// Builds rows in a panel 300 wide and checks them through the view tree. SetUp places mPanel,
// prepared by SetupRowPanel, in a parent with a vertical layout, and the tests add rows with the
// helpers and call Settle before reading positions or widths that depend on layout. A row's title
// doubles as its view name, which is how Row and the update functions find it; inside the row the
// caption is named "label" and a single control "value".
class RowsTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mParent = new v::GUIView();
        mParent->SetSize(300, 400);
        mParent->SetLayout(new v::GUILayoutVertical());
        mPanel = new v::GUIView();
        v::SetupRowPanel(mPanel);
        mParent->AddView(mPanel);
        // The parent holds the remaining reference, so mPanel stays usable until TearDown releases
        // mParent, and must not be released by itself.
        mPanel->Release();
    }
    void TearDown() override
    {
        mParent->Release();
        WidgetTest::TearDown();
    }
    v::GUIView* Row(const std::string& title) const { return mPanel->FindChild(title); }

    v::GUIView* mParent = nullptr;
    v::GUIView* mPanel = nullptr;
};

TEST_F(RowsTest, ThreeRowsStackInCallOrderWithCaptionAndStretchedControl)
{
    for (const char* title : {"one", "two", "three"})
        v::AddRow(mPanel, title, new v::GUIView());
    Settle(*mParent);
    // Three rows of 24 with two gaps of 1 make 74, which also puts the second row at 24 + 1 = 25.
    EXPECT_EQ(mPanel->GetFrame(), (v::Rectangle<float>{0, 0, 300, 74}));
    const std::vector<v::GUIView*>& rows = mPanel->GetChildren();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->mName, "one");
    EXPECT_EQ(rows[2]->mName, "three");
    EXPECT_FLOAT_EQ(rows[1]->GetY(), 25.0f);

    const v::GUIView* caption = rows[0]->FindChild("label");
    const v::GUIView* value = rows[0]->FindChild("value");
    ASSERT_TRUE(caption && value);
    EXPECT_EQ(static_cast<const v::GUILabel*>(caption)->GetText(), "one");
    EXPECT_EQ(caption->GetFrame(), (v::Rectangle<float>{0, 0, 90, 24}));
    // The control takes what the caption leaves: it starts at 90 + 1 = 91 and is 300 - 91 = 209
    // wide.
    EXPECT_EQ(value->GetFrame(), (v::Rectangle<float>{91, 0, 209, 24}));

    v::RemoveRow(mPanel, "two");
    // Removing a title that no row has does nothing, so the count drops from three to two and no
    // further.
    v::RemoveRow(mPanel, "missing");
    EXPECT_EQ(mPanel->GetChildren().size(), 2u);
}

TEST_F(RowsTest, HelpersBuildTheirControlsAndRowHeights)
{
    v::GUIImage* image = v::AddImageRow(mPanel, "image");
    v::GUITextArea* area = v::AddTextAreaRow(mPanel, "area");
    v::GUICheckbox* checkbox = v::AddCheckboxRow(mPanel, "check");
    v::GUILabel* label = v::AddLabelRow(mPanel, "label");
    // Read before Settle, so these heights come from the helpers themselves and not from a layout
    // pass.
    EXPECT_FLOAT_EQ(Row("image")->GetHeight(), 100.0f);
    EXPECT_EQ(image->mFitMode, v::GUIImage::FIT_INSIDE);
    EXPECT_EQ(image->mBackgroundColor, v::kColorBlack);
    EXPECT_FLOAT_EQ(Row("area")->GetHeight(), 50.0f);
    EXPECT_EQ(Row("area")->FindChild("value"), area);
    EXPECT_FLOAT_EQ(checkbox->mIcon->mInsets[2], 1.5f);
    EXPECT_EQ(label->GetTextAlignment().h, v::GUIAlign::END);

    const auto fields = v::AddTextFieldPairRow(mPanel, "pair");
    const auto quad = v::AddTextFieldQuadRow(mPanel, "quad");
    const auto boxes = v::AddCheckboxPairRow(mPanel, "boxes", "left", "right");
    // The fields get their shared widths from layout, so this has to run before the width checks.
    Settle(*mParent);
    EXPECT_EQ(fields[0]->GetText(), "value1");
    EXPECT_EQ(fields[1]->GetText(), "value2");
    // Controls in a row of several are numbered from 1 while the returned array counts from 0, so
    // "value2" is fields[1] and "value4" is quad[3].
    EXPECT_EQ(Row("pair")->FindChild("value2"), fields[1]);
    EXPECT_FLOAT_EQ(fields[0]->GetWidth(), fields[1]->GetWidth());
    // Caption and two fields leave two gaps of 1, so the fields share 208 and get 104 each.
    EXPECT_FLOAT_EQ(fields[0]->GetWidth() + fields[1]->GetWidth(), 300.0f - 90.0f - 2.0f);
    EXPECT_EQ(Row("quad")->FindChild("value4"), quad[3]);
    EXPECT_EQ(quad[3]->GetText(), "value4");
    EXPECT_EQ(boxes[1]->mText, "right");
}

TEST_F(RowsTest, UpdatesFindTheirRowAndLeaveOtherKindsAndMissingRowsAlone)
{
    v::GUISlider* slider = v::AddSliderRow(mPanel, "slider");
    v::GUISliderInput* input = v::AddSliderInputRow(mPanel, "input");
    v::GUICheckbox* checkbox = v::AddCheckboxRow(mPanel, "check");
    v::GUIColorChooser* swatch = v::AddColorChooserRow(mPanel, "colour");

    v::SetRowSliderValue(mPanel, "slider", 0.25f);
    v::SetRowSliderInputValue(mPanel, "input", 0.5f);
    v::SetRowChecked(mPanel, "check", true);
    v::SetRowColor(mPanel, "colour", {0.1f, 0.2f, 0.3f, 1.0f});
    // Changes the caption's text but not the row's name: the row is still found as "check" after
    // its caption reads "Checked".
    v::SetRowLabel(mPanel, "check", "Checked");
    EXPECT_FLOAT_EQ(slider->mValue, 0.25f);
    EXPECT_FLOAT_EQ(input->GetValue(), 0.5f);
    EXPECT_TRUE(checkbox->mChecked);
    EXPECT_EQ(swatch->GetColor(), (v::ColorRGBA{0.1f, 0.2f, 0.3f, 1.0f}));
    // The row's swatch and the dialog it owns keep separate colours; the update reaches the swatch
    // alone.
    EXPECT_EQ(swatch->mDialog->mColor, (v::ColorRGBA{1, 0, 0, 1})) << "the editor is not changed";
    EXPECT_EQ(static_cast<v::GUILabel*>(Row("check")->FindChild("label"))->GetText(), "Checked");

    v::GUIPopup* single = v::AddPopupRow(mPanel, "mode", {"a", "b", "c"});
    const auto pair = v::AddPopupPairRow(mPanel, "modes", {"x", "y"});
    // Takes two indices whatever the row holds. With a single popup the first one, 2, selects "c"
    // and the second has no effect; with a pair they go to the popups in order.
    v::SetRowPopupIndices(mPanel, "mode", 2, 1);
    v::SetRowPopupIndices(mPanel, "modes", 1, 0);
    EXPECT_EQ(single->GetSelectedTitle(), "c");
    EXPECT_EQ(pair[0]->GetSelectedTitle(), "y");
    EXPECT_EQ(pair[1]->GetSelectedTitle(), "x");

    // A missing title, and a title naming a row of another kind, change nothing.
    v::SetRowLabel(mPanel, "missing", "x");
    // The values differ from the current ones on purpose: had either call reached a control of the
    // wrong kind, the slider would no longer be at 0.25 or the check box no longer checked.
    v::SetRowChecked(mPanel, "slider", false);
    v::SetRowSliderValue(mPanel, "check", 0.9f);
    EXPECT_FLOAT_EQ(slider->mValue, 0.25f);
    EXPECT_TRUE(checkbox->mChecked);
}

} // namespace
} // namespace widgettest
