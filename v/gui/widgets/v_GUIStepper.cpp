/*
 * Runs a number field between two step buttons, with one template body for int32_t and double.
 * mValue is the state that counts: new numbers pass through Clamp, and the field's text is
 * rewritten from it. OnButton and DrawContent share mHeld, mRepeating and mRepeatTime: a press
 * arms them, frames drawn during the hold run the repeat, and a release either steps once or ends
 * the repeat. The setters fire nothing; the buttons, the repeat and the field report through
 * FireChanged.
 */
#include "v/gui/widgets/v_GUIStepper.h"

#include "v/core/files/v_Util.h"
#include "v/core/text/v_NumberReader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace v {

namespace {

using namespace GUISizingMode;

// A value a double stepper may hold: NaN and infinity are refused.
template <class T>
bool Acceptable(T value)
{
    if constexpr (std::is_integral_v<T>)
        return true;
    else
        return std::isfinite(value);
}

template <class T>
using EventHandlerBool = EventHandler<GUIStepper<T>, bool>;
template <class T>
using EventHandlerVoid = EventHandler<GUIStepper<T>, VoidEventArg>;

} // namespace

template <class T>
GUIStepper<T>::GUIStepper() : mRepeatTime(GetElapsedMicroseconds())
{
    SetFlag(FLAG_POINTER_TARGET, true);
    mBackgroundColor = GUITheme::Get().GetColor("stepper.background");
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({DEFAULT, STRETCH, 1.0f, 1.0f});
    SetLayout(layout);

    GUITheme& theme = GUITheme::Get();
    const auto makeButton = [&](const char* name, int32_t iconType, GUIStandardIcon*& icon) {
        auto* button = new GUIButton();
        button->mName = name;
        button->SetWidth(25.0f);
        button->SetBackgroundColorOff(kColorTransparent);
        button->SetBackgroundColorOn(theme.GetColor("stepper.button.background.on"));
        button->SetForegroundColorOff(theme.GetColor("stepper.text"));
        button->SetForegroundColorOn(theme.GetColor("stepper.button.text.on"));
        button->mActionEvent.AddHandler(EventHandlerBool<T>(this, &GUIStepper::OnButton));
        // The creator's reference is dropped once the child list holds the button, so the member
        // pointers own nothing.
        AddView(button);
        button->Release();

        icon = new GUIStandardIcon(iconType);
        icon->mName = "icon";
        // Both icons take the down button's colour, as the up button's is the same.
        icon->mForegroundColor = (mButtonDown ? mButtonDown : button)->mForegroundColor;
        icon->SetSize(4.0f, 4.0f);
        icon->SetSizing({FIXED, FIXED, 1.0f, 1.0f});
        icon->SetAlignment({GUIAlign::CENTER, GUIAlign::CENTER});
        button->AddView(icon);
        icon->Release();
        return button;
    };

    mButtonDown = makeButton("buttonDown", GUIStandardIcon::TRIANGLE_LEFT, mIconDown);

    mTextField = new GUITextField();
    mTextField->mName = "value";
    mTextField->SetSizing({STRETCH, DEFAULT, 1.0f, 1.0f});
    mTextField->mBackgroundColor = kColorTransparent;
    mTextField->SetTextColor(theme.GetColor("stepper.text"));
    mTextField->SetAlignment(GUIAlign::CENTER, GUIAlign::CENTER);
    mTextField->mChangeEvent.AddHandler(EventHandlerVoid<T>(this, &GUIStepper::OnTextCommitted));
    mTextField->mFocusEvent.AddHandler(EventHandlerVoid<T>(this, &GUIStepper::OnEditBegin));
    mTextField->mBlurEvent.AddHandler(EventHandlerVoid<T>(this, &GUIStepper::OnEditEnd));
    AddView(mTextField);
    mTextField->Release();

    mButtonUp = makeButton("buttonUp", GUIStandardIcon::TRIANGLE_RIGHT, mIconUp);
    // Shows the starting number; it writes to the field, so it must follow the field's creation.
    SetValue(mValue);
}

template <class T>
GUIStepper<T>::~GUIStepper()
{
    // The parts may outlive the stepper when someone else holds them: they must not call back.
    for (GUIButton* button : {mButtonDown, mButtonUp})
        button->mActionEvent.RemoveHandler(EventHandlerBool<T>(this, &GUIStepper::OnButton));
    mTextField->mChangeEvent.RemoveHandler(EventHandlerVoid<T>(this, &GUIStepper::OnTextCommitted));
    mTextField->mFocusEvent.RemoveHandler(EventHandlerVoid<T>(this, &GUIStepper::OnEditBegin));
    mTextField->mBlurEvent.RemoveHandler(EventHandlerVoid<T>(this, &GUIStepper::OnEditEnd));
}

// The maximum is applied last and wins when the bounds are crossed, where std::clamp would be
// undefined: 0 with minimum 10 and maximum 1 becomes 10, then 1.
template <class T>
T GUIStepper<T>::Clamp(T value) const
{
    if (mMinimum >= value)
        value = mMinimum;
    if (value > mMaximum)
        value = mMaximum;
    return value;
}

template <class T>
std::string GUIStepper<T>::FormatNumber() const
{
    if constexpr (std::is_integral_v<T>) {
        if (mDigits > 0)
            return Poco::NumberFormatter::format(mValue, std::min(mDigits, 32));
        return Poco::NumberFormatter::format(mValue);
    } else {
        if (mDigits > 0) {
            // Fixed notation has no text for very large numbers; they fall back to the plain form.
            const std::string fixed = Poco::NumberFormatter::format(mValue, std::min(mDigits, 60));
            if (!fixed.empty())
                return fixed;
        }
        return Poco::NumberFormatter::format(mValue);
    }
}

template <class T>
void GUIStepper<T>::SetValue(T value)
{
    if (Acceptable(value))
        mValue = Clamp(value);
    // Brings the asked number back in line with the stored one: with a maximum of 10, SetValue(15)
    // leaves both at 10.
    mAsked = mValue;
    mTextField->SetText(mPrefix + FormatNumber() + mSuffix);
}

template <class T>
void GUIStepper<T>::SetMinimum(T minimum)
{
    // The bound is stored first, so that setting the current value again pulls it into the new
    // range.
    if (Acceptable(minimum))
        mMinimum = minimum;
    SetValue(mValue);
}

template <class T>
void GUIStepper<T>::SetMaximum(T maximum)
{
    if (Acceptable(maximum))
        mMaximum = maximum;
    SetValue(mValue);
}

template <class T>
void GUIStepper<T>::SetStep(T step)
{
    // A zero step would divide by zero when snapping; a negative one would swap the buttons.
    if (Acceptable(step) && step > 0)
        mStep = step;
}

template <class T>
void GUIStepper<T>::SetDigits(int32_t digits)
{
    mDigits = digits;
    SetValue(mValue);
}

template <class T>
void GUIStepper<T>::Step(bool up)
{
    if constexpr (std::is_integral_v<T>) {
        // Saturates at the type's limits instead of wrapping.
        const int64_t next = static_cast<int64_t>(mValue) + (up ? 1 : -1) * static_cast<int64_t>(mStep);
        // 2147483640 plus a step of 100 is 2147483740 in 64 bits, cut to 2147483647 before the
        // cast and then to mMaximum in SetValue.
        SetValue(static_cast<T>(std::clamp<int64_t>(next, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
    } else {
        const T limit = std::numeric_limits<T>::max();
        const T next = std::clamp(up ? mValue + mStep : mValue - mStep, -limit, limit);
        // The grid is counted from zero, not from the minimum: 0.3 plus a step of 0.25 is 0.55,
        // times 4 is 2.2, which rounds to 2 and gives 0.5.
        const T inverse = 1 / mStep;
        const T snapped = std::round(next * inverse) / inverse;
        // A step too small to invert, or a value beyond the grid's range, keeps the unsnapped sum.
        SetValue(std::isfinite(snapped) ? snapped : next);
    }
}

// The reference let go at the end may be the last one, so callers touch no member after this call.
template <class T>
void GUIStepper<T>::FireChanged()
{
    // A handler may drop the owner's last reference; the call finishes first.
    Retain();
    const RefOwner<const GUIView> keepAlive(this);
    mChangedEvent.Notify(this, VoidEventArg());
}

template <class T>
bool GUIStepper<T>::OnButton(void* sender, bool& pressed)
{
    // Worked out before the lines below overwrite the old time and state. A press at 0 released at
    // 200000 steps once; released at 700000, it does not step.
    const double now = GetElapsedMicroseconds();
    // A hold past the repeat delay counts as repeated even when no frame ran the repeat.
    const bool heldLong = mHeld && !pressed && now - mRepeatTime > kRepeatDelay;
    mRepeatTime = now;
    mHeld = pressed;
    if (pressed)
        return true;
    if (mRepeating || heldLong) {
        mRepeating = false;
        return true;
    }
    Step(sender == mButtonUp);
    FireChanged();
    return true;
}

template <class T>
void GUIStepper<T>::DrawContent(Graphics2D&)
{
    if (!mHeld)
        return;
    const double now = GetElapsedMicroseconds();
    // The first frame past the delay only arms the repeat. mRepeatTime still holds the press, so
    // with a press at 0 and frames at 610000 and 626000, the second one steps.
    if (!mRepeating) {
        if (now - mRepeatTime > kRepeatDelay)
            mRepeating = true;
        return;
    }
    if (now - mRepeatTime <= kRepeatInterval)
        return;
    // Counted from this frame, not from when the step was due, so a slow frame gives one step and
    // no burst to catch up.
    mRepeatTime = now;
    if (mButtonUp->IsSelected()) {
        Step(true);
    } else if (mButtonDown->IsSelected()) {
        Step(false);
    } else {
        // With neither button selected the hold is over, and later frames return at the top until
        // the next press.
        mHeld = false;
        mRepeating = false;
        return;
    }
    FireChanged();
}

template <class T>
bool GUIStepper<T>::OnTextCommitted(void*, VoidEventArg&)
{
    const std::string text = mTextField->GetText();
    bool read = false;
    T typed = 0;
    decltype(mAsked) asked = 0;
    if constexpr (std::is_integral_v<T>) {
        read = ReadTypedNumber(text, asked);
        // Cut to the type's range before the narrowing cast: a typed 3000000000 stays whole in
        // asked, while typed becomes 2147483647.
        typed = static_cast<T>(std::clamp<int64_t>(asked, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
        read = ReadTypedNumber(text, typed);
        asked = typed;
    }
    bool changed = false;
    // Unreadable text leaves mValue and mAsked as they were.
    if (read) {
        mAsked = asked;
        typed = Clamp(typed);
        if (typed != mValue) {
            mValue = typed;
            changed = true;
        }
    }
    // The field keeps the focus, so it shows the bare number.
    mTextField->SetText(FormatNumber());
    // Fired after the text is written, so a handler that calls SetValue has the last word on what
    // the field shows.
    if (changed)
        FireChanged();
    return true;
}

template <class T>
bool GUIStepper<T>::OnEditBegin(void*, VoidEventArg&)
{
    mTextField->SetText(FormatNumber());
    mTextField->SelectAll();
    return true;
}

template <class T>
bool GUIStepper<T>::OnEditEnd(void*, VoidEventArg&)
{
    // Written from mValue, so leftover text that was not taken as a number is dropped.
    mTextField->SetText(mPrefix + FormatNumber() + mSuffix);
    return true;
}

template <class T>
void GUIStepper<T>::SetFlag(size_t index, bool on)
{
    if (index == FLAG_ROUNDED || index == FLAG_SHADE) {
        // The constructor calls SetFlag before the parts exist, hence the null check.
        for (GUIView* part : {static_cast<GUIView*>(mButtonDown), static_cast<GUIView*>(mTextField),
                              static_cast<GUIView*>(mButtonUp)})
            if (part)
                part->SetFlag(index, on);
        if (index == FLAG_SHADE)
            return;
    }
    GUIView::SetFlag(index, on);
}

// The header's extern declarations rely on these two instances. A 64-bit integer type would need
// more than this line, as the sum in Step could then overflow.
template class GUIStepper<int32_t>;
template class GUIStepper<double>;

GUIStepper<int32_t>* AddStepperRow(GUIView* panel, const std::string& title, int32_t minimum, int32_t maximum)
{
    auto* stepper = new GUIStepper<int32_t>();
    // The maximum is still 1 here: for a range of 10 to 20 the value is 1 after this call and 10
    // after the next.
    stepper->SetMinimum(minimum);
    stepper->SetMaximum(maximum);
    stepper->SetStep(1);
    AddRow(panel, title, stepper);
    return stepper;
}

} // namespace v
