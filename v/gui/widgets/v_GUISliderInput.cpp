/*
 * Keeps a slider and a text field on one value, with the slider's mValue as the only stored copy.
 * Both children report to OnChange, which tells them apart by sender, brings the other child into
 * line and then raises this view's own event.
 */
#include "v/gui/widgets/v_GUISliderInput.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <Poco/NumberFormatter.h>

namespace v {

namespace {

std::string TwoDecimals(float value)
{
    // Only the text is rounded; the slider keeps the full value.
    return Poco::NumberFormatter::format(static_cast<double>(value), 2);
}

} // namespace

GUISliderInput::GUISliderInput()
{
    auto* layout = new GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({GUISizingMode::STRETCH, GUISizingMode::STRETCH, 1.0f, 1.0f});
    SetLayout(layout);

    mSlider = new GUISlider();
    mSlider->mName = "slider";
    mSlider->mChangeEvent.AddHandler(EventHandler<GUISliderInput, VoidEventArg>(this, &GUISliderInput::OnChange));
    AddView(mSlider);
    mSlider->Release();

    mTextField = new GUITextField();
    mTextField->mName = "textField";
    mTextField->SetSizing({GUISizingMode::FIXED, GUISizingMode::STRETCH, 1.0f, 1.0f});
    mTextField->SetWidth(35.0f);
    mTextField->mChangeEvent.AddHandler(
        EventHandler<GUISliderInput, VoidEventArg>(this, &GUISliderInput::OnChange));
    AddView(mTextField);
    mTextField->Release();
}

GUISliderInput::~GUISliderInput()
{
    // The children may outlive this view when someone else holds them: they must not call back.
    mSlider->mChangeEvent.RemoveHandler(EventHandler<GUISliderInput, VoidEventArg>(this, &GUISliderInput::OnChange));
    mTextField->mChangeEvent.RemoveHandler(
        EventHandler<GUISliderInput, VoidEventArg>(this, &GUISliderInput::OnChange));
}

float GUISliderInput::GetValue() const
{
    return mSlider->mValue;
}

void GUISliderInput::SetValue(float value)
{
    mSlider->SetValue(value);
    // Formatted from the slider after its clamp, not from the argument: 1.5 shows as 1.00.
    mTextField->SetText(TwoDecimals(mSlider->mValue));
}

bool GUISliderInput::OnChange(void* sender, VoidEventArg&)
{
    // A handler of ours may drop the last reference: the call finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    if (sender == mSlider) {
        mTextField->SetText(TwoDecimals(mSlider->mValue));
    } else if (sender == mTextField) {
        float typed = 0.0f;
        // A typed 3 moves the slider to 1 and leaves the field alone, so field and value can
        // differ until the next write.
        if (ReadTypedNumber(mTextField->GetText(), typed))
            mSlider->SetValue(typed);
        else
            mTextField->SetText(TwoDecimals(mSlider->mValue));
    }
    // Also reached after text that was no number, when the value has not changed, so handlers
    // should not take the event as proof of a new value.
    mChangeEvent.Notify(this, VoidEventArg());
    return false;
}

} // namespace v
