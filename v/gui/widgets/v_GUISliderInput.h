#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

namespace v {

class GUISlider;
class GUITextField;

// A slider and a narrow number field in one row, one value in [0, 1] and one change event. Dragging
// writes the value into the field with two decimals; a committed number moves the slider (clamped)
// while the field keeps the text as typed; text that is no number puts the value's text back.
class GUISliderInput : public GUIView {
public:
    GUISliderInput();
    ~GUISliderInput() override;

    float GetValue() const;
    // Sets slider and field; fires nothing.
    void SetValue(float value);
    // Bound to both children's change events.
    bool OnChange(void* sender, VoidEventArg& arg);

    // Fired with the slider input as sender after every change from the slider or the field.
    Event<VoidEventArg> mChangeEvent;
    // Children named "slider" and "textField", held by the children list.
    GUISlider* mSlider;
    GUITextField* mTextField;
};

class sliderInputViewFactory final : public GUIFactory<GUIView, GUISliderInput> {
public:
    sliderInputViewFactory() : GUIFactory("sliderInput") {}
};

} // namespace v
