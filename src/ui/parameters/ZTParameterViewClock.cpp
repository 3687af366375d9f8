/*
 * Lets the user drive a clock, and shows the time of day and the date. In the clock view, input
 * goes from a control through OnValueChanged or OnButtonClicked to the ZTClock, and the clock's
 * change event comes back through OnClockChanged, which sets the controls from the clock's state.
 * The running time takes another path: UpdateValue reads it from the bytes of the uniform. The
 * time and date views use only that second path and take no input of their own.
 */
#include "ui/parameters/ZTParameterViewClock.h"

#include "app/ZTLocalization.h"
#include "mapping/ZTMapping.h"
#include "parameters/ZTClock.h"
#include "parameters/ZTParameterClock.h"
#include "ui/parameters/ZTParameterViewTexture.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using ClockHandler = v::EventHandler<ZTParameterClockView, v::VoidEventArg>;
using ClockButtonHandler = v::EventHandler<ZTParameterClockView, bool>;

// Keeps a fixed number of decimals: 1.5 with a precision of 2 reads 1.50.
std::string Fixed(float value, int precision)
{
    return Poco::NumberFormatter::format(static_cast<double>(value), precision);
}

// Scales in double and narrows to float last, which keeps more digits of a large count than
// scaling in float would. 1500000 microseconds become 1.5.
std::string Seconds(int64_t microseconds)
{
    return v::FormatShortest(static_cast<float>(static_cast<double>(microseconds) * 1e-6));
}

// Copies at most 16 bytes and leaves the rest zero, so a uniform of one float fills only the first
// element and a longer one is cut off instead of overrunning the array.
std::array<float, 4> Uniform4(const ZTParameter* parameter)
{
    std::array<float, 4> value{};
    const auto& bytes = parameter->GetUniform()->mValue;
    std::memcpy(value.data(), bytes.data(), std::min(sizeof(value), bytes.size()));
    return value;
}

// Marks a control with the parameter and the function number it stands for in the mapping system.
// The numbers given in this view, 1 to 5, differ from control to control.
void Tag(v::GUIView* control, ZTParameter* parameter, int8_t function, bool toggle)
{
    // The cast to ZTMappable comes before the address is taken as a number, since a base part can
    // lie at another address than the whole object. Whoever reads the property must turn it back
    // into a ZTMappable pointer.
    control->mProperties[ZTMappingTag::TARGET] =
        static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(static_cast<ZTMappable*>(parameter)));
    control->mProperties[ZTMappingTag::FUNCTION] = static_cast<Poco::Int8>(function);
    if (toggle)
        control->mProperties[ZTMappingTag::MODE] = static_cast<int32_t>(ZTMappingMode::TOGGLE);
}

// Three-place integer: truncated, padded on the left with spaces.
std::string Padded3(float value)
{
    // Converting a float outside the range of int32_t is undefined, so the value is limited first.
    const double clamped = std::clamp(static_cast<double>(value), -2147483648.0, 2147483647.0);
    // NaN passes through the clamp unchanged and differs from itself, so this test catches it and
    // shows 0.
    std::string text = std::to_string(value != value ? 0 : static_cast<int32_t>(clamped));
    // 7.9 becomes 7 with two spaces before it, 42 gets one space, and 1234 stays as it is.
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), ' ');
    return text;
}

} // namespace

// The parameter must be a ZTParameterClock, because the cast is dereferenced at once; KindView
// tests this beforehand. All controls are made before the first updates, since OnClockChanged
// writes to nearly all of them.
ZTParameterClockView::ZTParameterClockView(ZTParameter* parameter) : ZTParameterView(parameter)
{
    mClock = &dynamic_cast<ZTParameterClock*>(parameter)->GetClock();

    mValueField = v::AddTextFieldRow(this, ZTLocalize(ZTText::VALUE));
    mValueField->mChangeEvent.AddHandler(ClockHandler(this, &ZTParameterClockView::OnValueChanged));

    const ZTTransportButtons transport = ZTAddTransportRow(this, ZTLocalize(ZTText::CONTROL));
    mBackwardButton = transport.backward;
    mPauseButton = transport.pause;
    mForwardButton = transport.forward;
    Tag(mPauseButton, parameter, 2, true);
    Tag(mForwardButton, parameter, 3, true);
    Tag(mBackwardButton, parameter, 4, true);

    // The loop row: start, the loop toggle, end.
    const ZTTransportButtons loop = ZTAddTransportRow(this, ZTLocalize(ZTText::LOOP));
    // Reuses a transport row for its middle button: the outer two are taken out and text fields
    // put in their places.
    v::GUIView* loopRow = FindChild(ZTLocalize(ZTText::LOOP));
    loopRow->RemoveView(loop.backward);
    loopRow->RemoveView(loop.forward);
    mLoopButton = loop.pause;
    mLoopButton->mLabel->SetText("O");
    const auto addLoopField = [&](size_t index) {
        auto* field = new v::GUITextField();
        field->SetAlignment(2, 2);
        field->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::DEFAULT, 1.0f, 1.0f});
        field->mChangeEvent.AddHandler(ClockHandler(this, &ZTParameterClockView::OnValueChanged));
        loopRow->InsertView(index, field);
        // Gives up the reference from new; the row keeps the field from here on, so the returned
        // pointer is a borrowed one.
        field->Release();
        return field;
    };
    // The order matters: inserting the start field at 1 moves the loop button to 2, which leaves 3
    // for the end field.
    mLoopStartField = addLoopField(1);
    mLoopEndField = addLoopField(3);
    Tag(mLoopButton, parameter, 5, true);
    // One handler serves all four buttons and tells them apart by the sender.
    for (v::GUIButton* button : {mBackwardButton, mPauseButton, mForwardButton, mLoopButton})
        button->mActionEvent.AddHandler(ClockButtonHandler(this, &ZTParameterClockView::OnButtonClicked));

    mSpeedField = v::AddTextFieldRow(this, ZTLocalize(ZTText::SPEED));
    mSpeedField->mChangeEvent.AddHandler(ClockHandler(this, &ZTParameterClockView::OnValueChanged));
    mSpeedSlider = ZTInsertRowSlider(FindChild(ZTLocalize(ZTText::SPEED)), false);
    mSpeedSlider->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 2.0f, 1.0f});
    Tag(mSpeedSlider, parameter, 1, false);
    mSpeedSlider->mChangeEvent.AddHandler(ClockHandler(this, &ZTParameterClockView::OnValueChanged));

    v::VoidEventArg arg;
    ZTParameterClockView::UpdateValue(this, arg);
    OnClockChanged(this, arg);
    // Attached last, so that no clock event can reach a view whose controls are only partly made.
    mClock->mChangedEvent.AddHandler(ClockHandler(this, &ZTParameterClockView::OnClockChanged));
}

// Runs before the base destructor, while the parameter link still works. The clock is skipped when
// the parameter is gone, but the fields are detached in either case, for the same reason as the
// name field in the base class.
ZTParameterClockView::~ZTParameterClockView()
{
    if (ZTClock* clock = Clock())
        clock->mChangedEvent.RemoveHandler(ClockHandler(this, &ZTParameterClockView::OnClockChanged));
    for (v::GUITextField* field : {mValueField, mLoopStartField, mLoopEndField, mSpeedField})
        field->mChangeEvent.RemoveHandler(ClockHandler(this, &ZTParameterClockView::OnValueChanged));
}

// mClock was obtained from the parameter and is a plain pointer that cannot tell when its target
// dies. The weak link answers that instead, so other methods should come through here and not use
// mClock directly.
ZTClock* ZTParameterClockView::Clock() const
{
    return mParameter.Get() ? mClock : nullptr;
}

// Only the first float of the uniform is shown, so 12.346 reads 12.35.
bool ZTParameterClockView::UpdateValue(void*, v::VoidEventArg&)
{
    if (const ZTParameter* parameter = mParameter.Get())
        mValueField->SetText(Fixed(Uniform4(parameter)[0], 2));
    return false;
}

// Leaves exactly one of the three transport buttons selected: pause when stopped, otherwise the
// one for the current direction.
bool ZTParameterClockView::OnClockChanged(void*, v::VoidEventArg&)
{
    const ZTClock* clock = Clock();
    if (!clock)
        return false;
    const bool running = clock->IsRunning();
    mBackwardButton->SetSelected(running && !clock->GetDirection());
    mForwardButton->SetSelected(running && clock->GetDirection());
    mPauseButton->SetSelected(!running);
    mLoopButton->SetSelected(clock->GetLoop());
    mLoopStartField->SetText(Seconds(clock->GetLoopStart()));
    mLoopEndField->SetText(Seconds(clock->GetLoopEnd()));
    mSpeedField->SetText(Fixed(static_cast<float>(clock->GetSpeed()), 4));
    // The slider holds a tenth of the speed, so a speed of 2.5 puts it at 0.25. OnValueChanged
    // multiplies by the same 10, and the two must change together.
    mSpeedSlider->SetValue(static_cast<float>(clock->GetSpeed() / 10.0));
    return false;
}

// Each text field follows one pattern: read the number, apply it if it parses, then write back
// what is in force. Unreadable text is thus replaced by the old value, and a value the clock
// adjusted shows as adjusted.
bool ZTParameterClockView::OnValueChanged(void* sender, v::VoidEventArg&)
{
    ZTClock* clock = Clock();
    if (!clock)
        return true;
    float typed = 0.0f;
    if (sender == mLoopStartField) {
        if (v::ReadTypedNumber(mLoopStartField->GetText(), typed))
            clock->SetLoopStart(typed);
        mLoopStartField->SetText(Seconds(clock->GetLoopStart()));
    } else if (sender == mLoopEndField) {
        if (v::ReadTypedNumber(mLoopEndField->GetText(), typed))
            clock->SetLoopEnd(typed);
        mLoopEndField->SetText(Seconds(clock->GetLoopEnd()));
    } else if (sender == mSpeedSlider) {
        // Writes nothing back itself; the speed field follows through OnClockChanged. A slider
        // value of 0.1 sets a speed of 1.
        clock->SetSpeed(10.0 * static_cast<double>(mSpeedSlider->mValue));
    } else if (sender == mSpeedField) {
        double speed = 0.0;
        if (v::ReadTypedNumber(mSpeedField->GetText(), speed))
            clock->SetSpeed(speed);
        mSpeedField->SetText(Fixed(static_cast<float>(clock->GetSpeed()), 4));
    } else if (sender == mValueField) {
        // The clock clamps the seconds before they become whole microseconds.
        if (v::ReadTypedNumber(mValueField->GetText(), typed))
            clock->SetTime(typed);
        // The link needs no test here, because Clock() returned non-null above. The text comes
        // from the uniform, not from the clock, and UpdateValue refreshes it on the next value
        // change.
        mValueField->SetText(Fixed(Uniform4(mParameter.Get())[0], 2));
    }
    return true;
}

// Acts only when the event carries false and ignores the one that carries true, so that one click
// does not count twice.
bool ZTParameterClockView::OnButtonClicked(void* sender, bool& pressed)
{
    ZTClock* clock = Clock();
    if (pressed || !clock)
        return true;
    if (sender == mPauseButton) {
        // The first click on pause stops a running clock; a second one finds it stopped and resets
        // it as well.
        if (!clock->IsRunning())
            clock->Reset();
        clock->SetRunning(false);
    } else if (sender == mBackwardButton) {
        // The direction is set before the start, so the clock does not begin to run the old way.
        clock->SetDirection(false);
        clock->SetRunning(true);
    } else if (sender == mForwardButton) {
        clock->SetDirection(true);
        clock->SetRunning(true);
    } else if (sender == mLoopButton) {
        clock->SetLoop(!clock->GetLoop());
    }
    return true;
}

// Time and date.

ZTParameterTimeView::ZTParameterTimeView(ZTParameter* parameter) : ZTParameterView(parameter)
{
    // The rows are named by the same localized strings that UpdateValue looks up, and they must
    // exist before the first call below, since a missing row is skipped silently.
    for (ZTText::Row row : {ZTText::HOUR, ZTText::MINUTE, ZTText::SECOND, ZTText::MILLISECOND})
        v::AddLabelRow(this, ZTLocalize(row));
    v::VoidEventArg arg;
    ZTParameterTimeView::UpdateValue(this, arg);
}

ZTParameterTimeView::~ZTParameterTimeView() = default;

// Reads hour, minute, second and millisecond from elements 0 to 3, in the order of the rows.
bool ZTParameterTimeView::UpdateValue(void*, v::VoidEventArg&)
{
    const ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return false;
    const std::array<float, 4> value = Uniform4(parameter);
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::HOUR), v::FormatShortest(value[0]));
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::MINUTE), v::FormatShortest(value[1]));
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::SECOND), v::FormatShortest(value[2]));
    // Padding keeps the text at three characters for 0 to 999.
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::MILLISECOND), Padded3(value[3]));
    return false;
}

namespace {

// Builds the row title in one place, because the constructor creates the row under it and
// UpdateValue finds the row by it; two differing spellings would leave the label empty.
std::string DateTimeRow()
{
    return ZTLocalize(ZTText::TIME) + " (" + ZTLocalize(ZTText::SEC_SHORT) + ")";
}

} // namespace

ZTParameterDateView::ZTParameterDateView(ZTParameter* parameter) : ZTParameterView(parameter)
{
    for (ZTText::Row row : {ZTText::YEAR, ZTText::MONTH, ZTText::DAY})
        v::AddLabelRow(this, ZTLocalize(row));
    v::AddLabelRow(this, DateTimeRow());
    v::VoidEventArg arg;
    ZTParameterDateView::UpdateValue(this, arg);
}

ZTParameterDateView::~ZTParameterDateView() = default;

// Elements 0 to 2 hold the year, month and day, and element 3 the seconds, which keep three
// decimals: 3661.5 reads 3661.500.
bool ZTParameterDateView::UpdateValue(void*, v::VoidEventArg&)
{
    const ZTParameter* parameter = mParameter.Get();
    if (!parameter)
        return false;
    const std::array<float, 4> value = Uniform4(parameter);
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::YEAR), v::FormatShortest(value[0]));
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::MONTH), v::FormatShortest(value[1]));
    ZTSetRowValueLabel(this, ZTLocalize(ZTText::DAY), v::FormatShortest(value[2]));
    ZTSetRowValueLabel(this, DateTimeRow(), Fixed(value[3], 3));
    return false;
}
