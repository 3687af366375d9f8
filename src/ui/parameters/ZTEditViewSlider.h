#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/gui/views/v_GUIView.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace v {
class GUIButton;
class GUIMenu;
class GUISlider;
class GUITextField;
} // namespace v

// A slider over a range (minimum, maximum) that the user edits in a pop-up opened from the button
// beside it. The value lives in the slider's position; owners set and read it through the range and
// keep the range themselves. A range whose ends are equal puts the slider at 0 and reads the minimum.
// Main thread only.
template <class Number, class Range>
class ZTEditViewSlider : public v::GUIView {
public:
    ~ZTEditViewSlider() override;

    // The caption of the slider's row; nothing when the row is missing.
    void SetLabel(const std::string& text);
    // New bounds show in the range fields and fire the value event; the slider does not move.
    void SetRange(const Range& range);
    // Places the slider, clamped to its ends; fires nothing.
    void SetValue(Number value);
    Number GetValue() const;
    Number GetMinimum() const { return mMinimum; }
    Number GetMaximum() const { return mMaximum; }
    Range GetRange() const { return Range(mMinimum, mMaximum); }

    v::GUISlider* GetSlider() const { return mSlider; }
    v::GUIButton* GetRangeButton() const { return mRangeButton; }
    v::GUIMenu* GetRangePopup() const { return mRangePopup.get(); }
    v::GUITextField* GetMinimumField() const { return mMinimumField; }
    v::GUITextField* GetMaximumField() const { return mMaximumField; }

    bool OnRangeButton(void* sender, bool& pressed);
    bool OnControlChanged(void* sender, v::VoidEventArg& arg);

    // The value may have changed.
    v::Event<v::VoidEventArg> mValueEvent;
    // The user committed a bound; the value event follows.
    v::Event<v::VoidEventArg> mRangeEvent;

protected:
    explicit ZTEditViewSlider(const Range& defaults);

private:
    v::GUITextField* AddRangeField(const std::string& caption, float top, float bottom, Number value);
    void Bind(bool bind);
    // Ends in 64 bits or doubles, so no bound pair overflows.
    double Span() const { return static_cast<double>(mMaximum) - static_cast<double>(mMinimum); }

    Number mMinimum;
    Number mMaximum;
    // Children of the row, and of the pop-up's rows.
    v::GUISlider* mSlider = nullptr;
    v::GUIButton* mRangeButton = nullptr;
    v::RefOwner<v::GUIMenu> mRangePopup;
    v::GUITextField* mMinimumField = nullptr;
    v::GUITextField* mMaximumField = nullptr;
    // The root the pop-up was last shown on.
    v::Link<v::GUIView> mPopupRoot;
};

class ZTEditViewSliderInt final : public ZTEditViewSlider<int32_t, glm::ivec2> {
public:
    ZTEditViewSliderInt();
};

class ZTEditViewSliderFloat final : public ZTEditViewSlider<float, glm::vec2> {
public:
    ZTEditViewSliderFloat();
};
