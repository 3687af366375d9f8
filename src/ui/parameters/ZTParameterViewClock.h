#pragma once

#include "ui/parameters/ZTParameterView.h"

class ZTClock;

namespace v {
class GUIButton;
class GUISlider;
class GUITextField;
} // namespace v

// The transport of a clock: its time, direction, pause and rewind, loop range and speed. The value
// field follows the uniform frame by frame; everything else follows the clock's change event.
class ZTParameterClockView : public ZTParameterView {
public:
    explicit ZTParameterClockView(ZTParameter* parameter);
    ~ZTParameterClockView() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    bool OnButtonClicked(void* sender, bool& pressed);
    bool OnClockChanged(void* sender, v::VoidEventArg& arg);

    v::GUITextField* GetValueField() const { return mValueField; }
    v::GUIButton* GetBackwardButton() const { return mBackwardButton; }
    v::GUIButton* GetPauseButton() const { return mPauseButton; }
    v::GUIButton* GetForwardButton() const { return mForwardButton; }
    v::GUITextField* GetLoopStartField() const { return mLoopStartField; }
    v::GUITextField* GetLoopEndField() const { return mLoopEndField; }
    v::GUIButton* GetLoopButton() const { return mLoopButton; }
    v::GUISlider* GetSpeedSlider() const { return mSpeedSlider; }
    v::GUITextField* GetSpeedField() const { return mSpeedField; }

private:
    // Null once the parameter is gone.
    ZTClock* Clock() const;

    ZTClock* mClock = nullptr;
    v::GUITextField* mValueField = nullptr;
    v::GUIButton* mBackwardButton = nullptr;
    v::GUIButton* mPauseButton = nullptr;
    v::GUIButton* mForwardButton = nullptr;
    v::GUITextField* mLoopStartField = nullptr;
    v::GUITextField* mLoopEndField = nullptr;
    v::GUIButton* mLoopButton = nullptr;
    v::GUISlider* mSpeedSlider = nullptr;
    v::GUITextField* mSpeedField = nullptr;
};

// Hour, minute, second and millisecond of the time of day, read-only.
class ZTParameterTimeView : public ZTParameterView {
public:
    explicit ZTParameterTimeView(ZTParameter* parameter);
    ~ZTParameterTimeView() override;
    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
};

// Year, month, day and the seconds since midnight, read-only.
class ZTParameterDateView : public ZTParameterView {
public:
    explicit ZTParameterDateView(ZTParameter* parameter);
    ~ZTParameterDateView() override;
    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
};
