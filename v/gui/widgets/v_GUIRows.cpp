/*
 * Builds and updates settings rows inside a panel. The row builders all end in AddRow, which makes
 * the row view, names it after the title and puts a caption and the control in it; AddMulti then
 * hangs further controls on the same row. Nothing is stored here: the setters look up a row by its
 * title and a control by its name on each call, so those names are the link between creating and
 * updating. SetupRowPanel, or another call that gives the panel a layout, has to come before the
 * first row.
 */
#include "v/gui/widgets/v_GUIRows.h"

#include "v/gui/editor/v_GUITextArea.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUICheckbox.h"
#include "v/gui/widgets/v_GUIColorChooser.h"
#include "v/gui/widgets/v_GUIImage.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIPopup.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUISliderInput.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

namespace v {

namespace {

using namespace GUISizingMode;

// Serves whole rows in the panel as well as controls within a row; only the width stretches, so a
// row keeps the height set with SetHeight.
constexpr Sizing kStretchWidth{STRETCH, DEFAULT, 1.0f, 1.0f};

// A null panel counts as a missing row, which lets the setters be called before the panel exists.
GUIView* FindRow(GUIView* panel, const std::string& title)
{
    return panel ? panel->FindChild(title) : nullptr;
}

// The named control of the titled row when it is of the expected kind: a title that names a row of
// another kind must not be written through the wrong type.
template <class T>
T* FindControl(GUIView* panel, const std::string& title, const std::string& name)
{
    GUIView* row = FindRow(panel, title);
    return row ? dynamic_cast<T*>(row->FindChild(name)) : nullptr;
}

template <class T>
T* AddSingle(GUIView* panel, const std::string& title, T* control)
{
    AddRow(panel, title, control);
    return control;
}

// Looks the row up by title, so among rows of one title it is the first that changes; a new row
// needs a title of its own to get its height.
void SetRowHeight(GUIView* panel, const std::string& title, float height)
{
    if (GUIView* row = FindRow(panel, title))
        row->SetHeight(height);
}

// The first control goes in through AddRow as "value", the others join the row as "value2" and on.
template <class T, size_t N, class Configure>
std::array<T*, N> AddMulti(GUIView* panel, const std::string& title, Configure configure)
{
    std::array<T*, N> controls{};
    for (size_t i = 0; i < N; ++i) {
        T* control = new T();
        // Runs before the control joins the row. Sizing and mName set in here would be overwritten
        // below or by AddRow.
        configure(control, i);
        controls[i] = control;
        if (i == 0) {
            AddRow(panel, title, control);
            continue;
        }
        control->SetSizing(kStretchWidth);
        // Index 1 gives value2 and index 3 gives value4; index 0 was named value by AddRow.
        control->mName = "value" + std::to_string(i + 1);
        // The row is found by title, so the title must not be in use in the panel already, or the
        // extra controls would join the earlier row.
        GUIView* row = FindRow(panel, title);
        row->AddView(control);
        control->Release();
    }
    return controls;
}

template <size_t N>
std::array<GUITextField*, N> AddTextFields(GUIView* panel, const std::string& title)
{
    return AddMulti<GUITextField, N>(panel, title, [](GUITextField* field, size_t i) {
        field->SetAlignment(GUIAlign::END, GUIAlign::CENTER);
        // The placeholder text counts from value1, while the first control's mName is plain value.
        field->SetText("value" + std::to_string(i + 1));
    });
}

void AddItems(GUIPopup* popup, const std::vector<std::string>& items)
{
    for (const std::string& item : items)
        popup->AddItem(item, "");
}

} // namespace

void SetupRowPanel(GUIView* panel)
{
    panel->SetSizing({STRETCH, FIT, 1.0f, 1.0f});
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing(kStretchWidth);
    panel->SetLayout(layout);
}

void AddRow(GUIView* panel, const std::string& title, GUIView* control)
{
    // Set on each call, so the panel must already have a layout; the gap of one unit applies to
    // the whole column.
    panel->GetLayout()->SetSpacing({0.0f, 1.0f});

    auto* layout = new GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    // Children take the row's height by default, so changing the height of the row alone, as
    // SetRowHeight does, is enough to enlarge the control.
    layout->SetDefaultSizing({DEFAULT, STRETCH, 1.0f, 1.0f});
    auto* row = new GUIView();
    row->SetLayout(layout);
    row->SetHeight(24.0f);
    row->mName = title;

    auto* caption = new GUILabel();
    caption->SetWidth(90.0f);
    caption->SetText(title);
    caption->mForegroundColor = {1.0f, 1.0f, 1.0f, 0.65f};
    caption->mName = "label";
    row->AddView(caption);
    caption->Release();

    // The caption takes 90 units and each gap one: in a row 300 wide, a pair of controls has 300 -
    // 90 - 2 = 208 to share.
    control->SetSizing(kStretchWidth);
    control->mName = "value";
    row->AddView(control);
    // Drops the caller's creation reference; from here the row keeps the control alive, and the
    // plain pointer is good only as long as it does.
    control->Release();

    panel->AddView(row);
    row->Release();
}

void RemoveRow(GUIView* panel, const std::string& title)
{
    // The row held the references to its controls, so pointers returned by the Add call for this
    // title must not be used afterwards unless retained.
    if (GUIView* row = FindRow(panel, title))
        panel->RemoveView(row);
}

GUIButton* AddButtonRow(GUIView* panel, const std::string& title)
{
    return AddSingle(panel, title, new GUIButton());
}

GUILabel* AddLabelRow(GUIView* panel, const std::string& title)
{
    auto* label = new GUILabel();
    label->SetTextAlignment({GUIAlign::END, GUIAlign::CENTER});
    return AddSingle(panel, title, label);
}

GUITextArea* AddTextAreaRow(GUIView* panel, const std::string& title)
{
    GUITextArea* area = AddSingle(panel, title, new GUITextArea());
    SetRowHeight(panel, title, 50.0f);
    return area;
}

GUIStatusRows AddStatusRows(GUIView* panel, const std::string& status, const std::string& reasonTitle,
                            float reasonHeight)
{
    GUIStatusRows rows;
    rows.mLabel = new GUILabel(status);
    rows.mLabel->SetTextAlignment({GUIAlign::START, GUIAlign::CENTER});
    rows.mLabel->mForegroundColor = kStatusColor;
    AddRow(panel, "", rows.mLabel);
    rows.mReason = AddTextAreaRow(panel, reasonTitle);
    rows.mReason->mEditable = false;
    rows.mReason->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    // AddRow puts the control directly in its row, so the parent is the row. This height replaces
    // the 50 set by AddTextAreaRow.
    rows.mReason->GetParent()->SetHeight(reasonHeight);
    ShowStatusRows(rows, std::string());
    return rows;
}

void ShowStatusRows(const GUIStatusRows& rows, const std::string& reason)
{
    const bool shown = !reason.empty();
    // Both pointers must come from AddStatusRows; a default GUIStatusRows holds nulls.
    rows.mLabel->GetParent()->SetVisible(shown);
    rows.mReason->GetParent()->SetVisible(shown);
    // Reasons name files and quote what a library said.
    const std::string cleaned = GUILogView::CleanValue(reason);
    // Unchanged text is left alone, so repeated calls with one reason do not throw the reader back
    // to the start.
    if (rows.mReason->GetText() != cleaned) {
        rows.mReason->SetText(cleaned);
        rows.mReason->SetCursorOffset(0, true);
    }
}

GUITextField* AddTextFieldRow(GUIView* panel, const std::string& title)
{
    auto* field = new GUITextField();
    field->SetAlignment(GUIAlign::END, GUIAlign::CENTER);
    return AddSingle(panel, title, field);
}

GUISlider* AddSliderRow(GUIView* panel, const std::string& title)
{
    return AddSingle(panel, title, new GUISlider());
}

GUISliderInput* AddSliderInputRow(GUIView* panel, const std::string& title)
{
    return AddSingle(panel, title, new GUISliderInput());
}

GUIImage* AddImageRow(GUIView* panel, const std::string& title)
{
    auto* image = new GUIImage();
    image->mFitMode = GUIImage::FIT_INSIDE;
    // The image is fitted inside the control, and the black fills what it leaves free.
    image->mBackgroundColor = kColorBlack;
    AddSingle(panel, title, image);
    SetRowHeight(panel, title, 100.0f);
    return image;
}

GUICheckbox* AddCheckboxRow(GUIView* panel, const std::string& title)
{
    auto* checkbox = new GUICheckbox();
    for (float& inset : checkbox->mIcon->mInsets)
        inset = 1.5f;
    return AddSingle(panel, title, checkbox);
}

GUIColorChooser* AddColorChooserRow(GUIView* panel, const std::string& title)
{
    return AddSingle(panel, title, new GUIColorChooser());
}

GUIPopup* AddPopupRow(GUIView* panel, const std::string& title, const std::vector<std::string>& items)
{
    auto* popup = new GUIPopup();
    // Items go in before the row is built; nothing is selected until SetSelectedIndex or a pick.
    AddItems(popup, items);
    return AddSingle(panel, title, popup);
}

std::array<GUILabel*, 2> AddLabelPairRow(GUIView* panel, const std::string& title)
{
    return AddMulti<GUILabel, 2>(panel, title, [](GUILabel* label, size_t i) {
        label->SetTextAlignment({GUIAlign::END, GUIAlign::CENTER});
        label->SetText("value" + std::to_string(i + 1));
    });
}

std::array<GUITextField*, 2> AddTextFieldPairRow(GUIView* panel, const std::string& title)
{
    return AddTextFields<2>(panel, title);
}

std::array<GUITextField*, 3> AddTextFieldTripleRow(GUIView* panel, const std::string& title)
{
    return AddTextFields<3>(panel, title);
}

std::array<GUITextField*, 4> AddTextFieldQuadRow(GUIView* panel, const std::string& title)
{
    return AddTextFields<4>(panel, title);
}

std::array<GUICheckbox*, 2> AddCheckboxPairRow(GUIView* panel, const std::string& title, const std::string& caption1,
                                               const std::string& caption2)
{
    // Capturing by reference works because AddMulti runs the lambda before it returns.
    return AddMulti<GUICheckbox, 2>(panel, title, [&](GUICheckbox* checkbox, size_t i) {
        checkbox->mText = i == 0 ? caption1 : caption2;
    });
}

std::array<GUIPopup*, 2> AddPopupPairRow(GUIView* panel, const std::string& title, const std::vector<std::string>& items)
{
    return AddMulti<GUIPopup, 2>(panel, title, [&](GUIPopup* popup, size_t) { AddItems(popup, items); });
}

void SetRowLabel(GUIView* panel, const std::string& title, const std::string& text)
{
    if (auto* label = FindControl<GUILabel>(panel, title, "label"))
        label->SetText(text);
}

void SetRowSliderValue(GUIView* panel, const std::string& title, float value)
{
    if (auto* slider = FindControl<GUISlider>(panel, title, "value"))
        slider->SetValue(value);
}

void SetRowSliderInputValue(GUIView* panel, const std::string& title, float value)
{
    if (auto* input = FindControl<GUISliderInput>(panel, title, "value"))
        input->SetValue(value);
}

void SetRowTexture(GUIView* panel, const std::string& title, Texture* texture)
{
    if (auto* image = FindControl<GUIImage>(panel, title, "value"))
        image->SetTexture(texture);
}

void SetRowColor(GUIView* panel, const std::string& title, const ColorRGBA& color)
{
    // Asking for GUIView accepts a control of any kind, unlike the other setters.
    if (auto* control = FindControl<GUIView>(panel, title, "value"))
        control->mBackgroundColor = color;
}

void SetRowChecked(GUIView* panel, const std::string& title, bool checked)
{
    if (auto* checkbox = FindControl<GUICheckbox>(panel, title, "value"))
        checkbox->SetChecked(checked);
}

void SetRowPopupIndex(GUIView* panel, const std::string& title, int32_t index)
{
    if (auto* popup = FindControl<GUIPopup>(panel, title, "value"))
        popup->SetSelectedIndex(index);
}

void SetRowPopupIndices(GUIView* panel, const std::string& title, int32_t index, int32_t index2)
{
    SetRowPopupIndex(panel, title, index);
    if (auto* popup = FindControl<GUIPopup>(panel, title, "value2"))
        popup->SetSelectedIndex(index2);
}

} // namespace v
