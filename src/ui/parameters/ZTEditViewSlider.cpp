/*
 * Turns a slider position between 0 and 1 into a number, and lets the user edit the two bounds in
 * a pop-up menu. SetValue and GetValue convert through the current bounds, so a new bound changes
 * the number read from an unmoved slider. The slider and both range fields report to
 * OnControlChanged, which tells them apart by sender, settles the widget that changed and then
 * fires the value event. The constructor connects the widgets once they all exist; the destructor
 * disconnects them before it closes an open pop-up.
 */
#include "ui/parameters/ZTEditViewSlider.h"

#include "app/ZTLocalization.h"

#include "v/core/text/v_NumberReader.h"
#include "v/gui/editor/v_GUITextField.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUILayout.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIMenu.h"
#include "v/gui/widgets/v_GUIRows.h"
#include "v/gui/widgets/v_GUISlider.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

constexpr v::ColorRGBA kFaint{1.0f, 1.0f, 1.0f, 0.5f};

// Two overloads, so that the template can write Format(bound) for either number type.
std::string Format(int32_t value)
{
    return std::to_string(value);
}

std::string Format(float value)
{
    return v::FormatShortest(value);
}

} // namespace

template <class Number, class Range>
ZTEditViewSlider<Number, Range>::ZTEditViewSlider(const Range& defaults)
    : mMinimum(defaults.x), mMaximum(defaults.y), mRangePopup(new v::GUIMenu())
{
    v::SetupRowPanel(this);

    v::GUIMenu* popup = mRangePopup.get();
    popup->AddItem(ZTLocalize(ZTText::RANGE), "", "");
    // The title was just added, so it is the last item; disabling it makes it a heading that
    // cannot be chosen.
    popup->SetItemEnabled(popup->GetItemCount() - 1, false);
    popup->AddSeparator("");
    mMinimumField = AddRangeField(ZTLocalize(ZTText::RANGE_START), 5.0f, 2.5f, mMinimum);
    mMaximumField = AddRangeField(ZTLocalize(ZTText::END), 2.5f, 5.0f, mMaximum);

    auto* content = new v::GUIView();
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({v::GUISizingMode::DEFAULT, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    content->SetLayout(layout);

    mSlider = new v::GUISlider();
    mSlider->mShowTicks = true;
    mSlider->SetSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    content->AddView(mSlider);
    // The content view keeps the slider alive from here on, so the creation reference is given
    // back and mSlider stays a plain pointer.
    mSlider->Release();

    mRangeButton = new v::GUIButton();
    mRangeButton->SetWidth(24.0f);
    mRangeButton->SetForegroundColorOff(kFaint);
    auto* icon = new v::GUIStandardIcon(v::GUIStandardIcon::DISC);
    icon->SetMargins({10.0f, 10.0f, 10.0f, 10.0f});
    icon->mForegroundColor = kFaint;
    mRangeButton->AddView(icon);
    icon->Release();
    mRangeButton->UpdateColors();
    content->AddView(mRangeButton);
    mRangeButton->Release();

    // SetLabel finds the row again by this same caption, so the two must use the same text key.
    v::AddRow(this, ZTLocalize(ZTText::CONTROL), content);
    // Comes last because Bind dereferences the button, the slider and both fields.
    Bind(true);
}

template <class Number, class Range>
ZTEditViewSlider<Number, Range>::~ZTEditViewSlider()
{
    // Disconnecting first means that a field which commits while its pop-up closes cannot call
    // into a half-destroyed view.
    Bind(false);
    // An open pop-up would keep its fields on screen with nothing behind them.
    if (auto* root = dynamic_cast<v::GUI*>(mPopupRoot.Get())) {
        const auto isOpen = [&] {
            return std::ranges::any_of(root->GetPopups(),
                                       [&](const v::Link<v::GUIView>& popup) { return popup.Get() == mRangePopup.get(); });
        };
        // ClosePopup takes no argument, so it is repeated until this menu has left the root's
        // list; other pop-ups may close on the way.
        while (isOpen())
            root->ClosePopup();
    }
}

template <class Number, class Range>
v::GUITextField* ZTEditViewSlider<Number, Range>::AddRangeField(const std::string& caption, float top, float bottom,
                                                                Number value)
{
    auto* row = new v::GUIView();
    // The first two margins are top and bottom. The calls pass 5 and 2.5, then 2.5 and 5, which
    // gives the pair wide outer edges and narrow inner ones.
    row->SetMargins({top, bottom, 17.0f, 15.0f});
    row->SetHeight(22.0f);
    auto* layout = new v::GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({v::GUISizingMode::STRETCH, v::GUISizingMode::STRETCH, 1.0f, 1.0f});
    row->SetLayout(layout);

    auto* label = new v::GUILabel(caption);
    label->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    row->AddView(label);
    label->Release();

    auto* field = new v::GUITextField();
    field->SetAlignment(3, 2);
    field->SetText(Format(value));
    row->AddView(field);
    field->Release();

    mRangePopup->AddContentView(row);
    row->Release();
    return field;
}

template <class Number, class Range>
void ZTEditViewSlider<Number, Range>::Bind(bool bind)
{
    using Self = ZTEditViewSlider<Number, Range>;
    // Removal gets newly built handlers, so it relies on equal target and method, not on identity.
    // An event added to one branch below needs its counterpart in the other.
    const v::EventHandler<Self, bool> button(this, &Self::OnRangeButton);
    const v::EventHandler<Self, v::VoidEventArg> control(this, &Self::OnControlChanged);
    if (bind) {
        mRangeButton->mActionEvent.AddHandler(button);
        mSlider->mChangeEvent.AddHandler(control);
        mMinimumField->mChangeEvent.AddHandler(control);
        mMaximumField->mChangeEvent.AddHandler(control);
    } else {
        mRangeButton->mActionEvent.RemoveHandler(button);
        mSlider->mChangeEvent.RemoveHandler(control);
        mMinimumField->mChangeEvent.RemoveHandler(control);
        mMaximumField->mChangeEvent.RemoveHandler(control);
    }
}

template <class Number, class Range>
void ZTEditViewSlider<Number, Range>::SetLabel(const std::string& text)
{
    v::GUIView* row = FindChild(ZTLocalize(ZTText::CONTROL));
    if (!row)
        return;
    if (auto* label = dynamic_cast<v::GUILabel*>(row->FindChild("label")))
        label->SetText(text);
}

template <class Number, class Range>
void ZTEditViewSlider<Number, Range>::SetRange(const Range& range)
{
    // An owner that passes the same range back in reply to an event ends here, without a second
    // value event.
    if (range.x == mMinimum && range.y == mMaximum)
        return;
    mMinimum = range.x;
    mMaximum = range.y;
    mMinimumField->SetText(Format(mMinimum));
    mMaximumField->SetText(Format(mMaximum));
    // The value read has changed although the slider stayed put: at position 0.75 a range of -10
    // to 10 reads 5, and 0 to 20 reads 15.
    mValueEvent.Notify(this, v::VoidEventArg());
}

template <class Number, class Range>
void ZTEditViewSlider<Number, Range>::SetValue(Number value)
{
    const double span = Span();
    if (span == 0.0) {
        mSlider->SetValue(0.0f);
        return;
    }
    // In a range of -10 to 10 the value 5 becomes 15 / 20 = 0.75. The zero span was handled above
    // because it would divide by zero here.
    mSlider->SetValue(static_cast<float>((static_cast<double>(value) - static_cast<double>(mMinimum)) / span));
}

template <class Number, class Range>
Number ZTEditViewSlider<Number, Range>::GetValue() const
{
    const double span = Span();
    if (span == 0.0)
        return mMinimum;
    // This also holds for bounds in reverse order: from 10 to -10 the span is -20, and position
    // 0.25 reads 5.
    const double value = span * static_cast<double>(mSlider->mValue) + static_cast<double>(mMinimum);
    if constexpr (std::is_integral_v<Number>) {
        // Halves away from zero; the result lies between the bounds, so it fits.
        const double rounded = std::round(value);
        // Clamping happens in double, before the cast, because converting a double outside the
        // integer's range is undefined. In a range of -10 to 10, position 0.625 gives 2.5 and
        // reads 3, and 0.375 gives -2.5 and reads -3.
        return static_cast<Number>(std::clamp(rounded, static_cast<double>(std::numeric_limits<Number>::min()),
                                              static_cast<double>(std::numeric_limits<Number>::max())));
    } else {
        return static_cast<Number>(value);
    }
}

template <class Number, class Range>
bool ZTEditViewSlider<Number, Range>::OnRangeButton(void*, bool& pressed)
{
    // The action event carries the pressed state; the pop-up opens when it arrives with false.
    if (pressed)
        return true;
    v::GUI* root = GetGUI();
    if (!root)
        return true;
    const glm::vec2 origin = mRangeButton->ConvertToWindow({mRangeButton->GetX(), mRangeButton->GetY()});
    // Remembered for the destructor, since GetGUI may no longer lead to this root once the view
    // has been detached.
    mPopupRoot.Set(root);
    root->ShowPopup(mRangePopup.get(), mRangeButton,
                    {origin.x, origin.y, mRangeButton->GetWidth(), mRangeButton->GetHeight()}, v::GUI::POPUP_BESIDE,
                    false);
    return true;
}

template <class Number, class Range>
bool ZTEditViewSlider<Number, Range>::OnControlChanged(void* sender, v::VoidEventArg&)
{
    if (sender == mMinimumField || sender == mMaximumField) {
        auto* field = static_cast<v::GUITextField*>(sender);
        Number& bound = sender == mMinimumField ? mMinimum : mMaximum;
        // Parsing goes into a separate variable, so text that is not a number leaves the bound as
        // it was.
        Number typed{};
        if (v::ReadTypedNumber(field->GetText(), typed))
            bound = typed;
        // Written back in either case: rejected text gives way to the bound in force, and accepted
        // text takes the standard format.
        field->SetText(Format(bound));
        // Goes out before the value event, so an owner can store the new range before it reads the
        // value.
        mRangeEvent.Notify(this, v::VoidEventArg());
    } else if (sender == mSlider && std::is_integral_v<Number>) {
        // The slider rests only where a whole number lies.
        const double span = Span();
        if (span == 0.0) {
            mSlider->SetValue(0.0f);
        } else {
            // In a range of -10 to 10, position 0.63 stands for 2.6, rounds to 3 and moves the
            // slider to 13 / 20 = 0.65.
            const double whole = std::round(span * static_cast<double>(mSlider->mValue) + static_cast<double>(mMinimum));
            mSlider->SetValue(static_cast<float>((whole - static_cast<double>(mMinimum)) / span));
        }
    }
    mValueEvent.Notify(this, v::VoidEventArg());
    return true;
}

// The member definitions live in this source file, so another number type needs its own
// instantiation here or its users will not link.
template class ZTEditViewSlider<int32_t, glm::ivec2>;
template class ZTEditViewSlider<float, glm::vec2>;

ZTEditViewSliderInt::ZTEditViewSliderInt() : ZTEditViewSlider(glm::ivec2(-10, 10)) {}

ZTEditViewSliderFloat::ZTEditViewSliderFloat() : ZTEditViewSlider(glm::vec2(-1.0f, 1.0f)) {}
