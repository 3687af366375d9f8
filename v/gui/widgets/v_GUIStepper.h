#pragma once

#include "v/core/events/v_Event.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace v {

class GUIButton;
class GUIStandardIcon;
class GUITextField;

// A number between a decrease button and an increase button, kept within a minimum and a maximum.
// The buttons step on a completed click and repeat while held (the repeat runs in the draw pass on the
// clock seam); the field takes typed numbers. Instances: int32_t (saturating at the type's limits) and
// double (NaN and infinity refused, steps snapped to the step's grid). Main thread only.
template <class T>
class GUIStepper : public GUIView {
public:
    // Held this long before repeating starts, then at most one step per repeat interval.
    static constexpr double kRepeatDelay = 600000.0;
    static constexpr double kRepeatInterval = 120000.0;

    GUIStepper();
    ~GUIStepper() override;

    // Clamps, stores and shows the value with prefix and suffix; fires nothing.
    void SetValue(T value);
    void SetMinimum(T minimum);
    void SetMaximum(T maximum);
    // A step that is not positive is ignored.
    void SetStep(T step);
    // int32_t: the least text width, filled with spaces; double: the number of decimals. 0 is plain.
    void SetDigits(int32_t digits);

    // Flag 3 (rounded) reaches the buttons, the field and the stepper; flag 4 (shade) only its parts.
    void SetFlag(size_t index, bool on) override;
    // The repeat clock: runs every frame the stepper is drawn, draws nothing.
    void DrawContent(Graphics2D& g) override;

    bool OnButton(void* sender, bool& pressed);
    bool OnTextCommitted(void* sender, VoidEventArg& arg);
    bool OnEditBegin(void* sender, VoidEventArg& arg);
    bool OnEditEnd(void* sender, VoidEventArg& arg);

    // The bare number as the field shows it while focused.
    std::string FormatNumber() const;

    // Microseconds of the clock at the last button event or repeat step.
    double mRepeatTime;
    bool mHeld = false;
    bool mRepeating = false;
    // Fired with the stepper as sender for a change through the buttons or the field.
    Event<VoidEventArg> mChangedEvent;
    GUITextField* mTextField = nullptr;
    GUIButton* mButtonUp = nullptr;
    GUIButton* mButtonDown = nullptr;
    GUIStandardIcon* mIconUp = nullptr;
    GUIStandardIcon* mIconDown = nullptr;
    T mValue = 0;
    // The number last read from the field, before it was clamped into the range (whole numbers in 64 bits): a
    // caller that refuses numbers past the range names the one asked for. SetValue and the buttons set the value.
    std::conditional_t<std::is_integral_v<T>, int64_t, T> mAsked = 0;
    T mMinimum = 0;
    T mMaximum = 1;
    T mStep = 1;
    int32_t mDigits = 0;
    // Shown around the number from the next SetValue or the next loss of focus.
    std::string mPrefix;
    std::string mSuffix;

private:
    T Clamp(T value) const;
    void Step(bool up);
    void FireChanged();
};

extern template class GUIStepper<int32_t>;
extern template class GUIStepper<double>;

// An int32_t stepper from minimum to maximum with step 1, as the value of a new row named title.
GUIStepper<int32_t>* AddStepperRow(GUIView* panel, const std::string& title, int32_t minimum, int32_t maximum);

} // namespace v
