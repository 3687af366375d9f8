#pragma once

#include "v/core/math/v_Color.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace v {

class GUIButton;
class GUICheckbox;
class GUIColorChooser;
class GUIImage;
class GUILabel;
class GUIPopup;
class GUISlider;
class GUISliderInput;
class GUITextArea;
class GUITextField;
class GUIView;
class Texture;

// Columns of labelled rows for settings pages and property panels. A row is a view named by its
// title, 24 units high: a 90-unit caption "label" and one to four controls "value", "value2",
// "value3", "value4" sharing the rest. Rows are found again by title (the first match) and controls by
// name. The functions hand every creation reference to the parent and return plain pointers that live
// as long as the row. Main thread only.

// Fills its parent's width and takes the height of its rows.
void SetupRowPanel(GUIView* panel);
// Takes over the caller's creation reference of the control, which becomes the row's "value".
void AddRow(GUIView* panel, const std::string& title, GUIView* control);
void RemoveRow(GUIView* panel, const std::string& title);

GUIButton* AddButtonRow(GUIView* panel, const std::string& title);
GUILabel* AddLabelRow(GUIView* panel, const std::string& title);
GUITextArea* AddTextAreaRow(GUIView* panel, const std::string& title);
GUITextField* AddTextFieldRow(GUIView* panel, const std::string& title);
GUISlider* AddSliderRow(GUIView* panel, const std::string& title);
GUISliderInput* AddSliderInputRow(GUIView* panel, const std::string& title);
GUIImage* AddImageRow(GUIView* panel, const std::string& title);
GUICheckbox* AddCheckboxRow(GUIView* panel, const std::string& title);
GUIColorChooser* AddColorChooserRow(GUIView* panel, const std::string& title);
// A drop-down holding the item titles in order, with empty names.
GUIPopup* AddPopupRow(GUIView* panel, const std::string& title, const std::vector<std::string>& items);

std::array<GUILabel*, 2> AddLabelPairRow(GUIView* panel, const std::string& title);
std::array<GUITextField*, 2> AddTextFieldPairRow(GUIView* panel, const std::string& title);
std::array<GUITextField*, 3> AddTextFieldTripleRow(GUIView* panel, const std::string& title);
std::array<GUITextField*, 4> AddTextFieldQuadRow(GUIView* panel, const std::string& title);
std::array<GUICheckbox*, 2> AddCheckboxPairRow(GUIView* panel, const std::string& title, const std::string& caption1,
                                               const std::string& caption2);
// Two drop-downs, each holding every item title.
std::array<GUIPopup*, 2> AddPopupPairRow(GUIView* panel, const std::string& title, const std::vector<std::string>& items);

// Amber, for a state of the machine or of a file: a warning that is no error of the user's.
inline constexpr ColorRGBA kStatusColor{1.0f, 0.75f, 0.3f, 1.0f};

// Saying that something (a file) cannot be used, and why: a status label row and below it a read-only text
// row of the given height for the reason, titled apart from the status row. Both are hidden until
// ShowStatusRows is given a reason.
struct GUIStatusRows {
    GUILabel* mLabel = nullptr;
    GUITextArea* mReason = nullptr;
};
GUIStatusRows AddStatusRows(GUIView* panel, const std::string& status, const std::string& reasonTitle,
                            float reasonHeight);
// Shows the rows with the reason, cleaned as text from outside and read from its start; an empty reason hides
// them.
void ShowStatusRows(const GUIStatusRows& rows, const std::string& reason);

// Updates of a row's control. A missing row or control, or a control of another kind than the
// function expects, is left alone.
void SetRowLabel(GUIView* panel, const std::string& title, const std::string& text);
void SetRowSliderValue(GUIView* panel, const std::string& title, float value);
void SetRowSliderInputValue(GUIView* panel, const std::string& title, float value);
void SetRowTexture(GUIView* panel, const std::string& title, Texture* texture);
// The colour the control shows (its background); a colour chooser's editor is not changed.
void SetRowColor(GUIView* panel, const std::string& title, const ColorRGBA& color);
void SetRowChecked(GUIView* panel, const std::string& title, bool checked);
void SetRowPopupIndex(GUIView* panel, const std::string& title, int32_t index);
// Sets "value" and, when the row has one, "value2".
void SetRowPopupIndices(GUIView* panel, const std::string& title, int32_t index, int32_t index2);

} // namespace v
