#pragma once

#include "ui/parameters/ZTParameterView.h"
#include "v/gui/widgets/v_GUIRows.h"

#include <string>

class ZTEditViewTexture2D;

namespace v {
class AVPlayerImpl;
class GUIButton;
class GUILabel;
class GUISlider;
class GUITextField;
} // namespace v

// Plain textures (images, the full spectrum, the editor and previous frames): the texture editor.
class ZTParameterViewTexture2D : public ZTParameterView {
public:
    explicit ZTParameterViewTexture2D(ZTParameter* parameter);
    ~ZTParameterViewTexture2D() override;

    ZTEditViewTexture2D* GetTextureEditor() const { return mTextureEditor; }

private:
    ZTEditViewTexture2D* mTextureEditor = nullptr;
};

// A video: file, transport, speed, position and the texture editor of the current frame. The speed
// lives in the view only; the transport state lives in the player and is shown from its change event.
class ZTParameterViewAVPlayer : public ZTParameterView {
public:
    explicit ZTParameterViewAVPlayer(ZTParameter* parameter);
    ~ZTParameterViewAVPlayer() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    bool OnButtonClicked(void* sender, bool& pressed);
    bool OnPlayerChanged(void* sender, v::VoidEventArg& arg);

    float GetSpeed() const { return mSpeed; }
    v::GUITextField* GetFileField() const { return mFileField; }
    v::GUIButton* GetBrowseButton() const { return mBrowseButton; }
    v::GUISlider* GetPositionSlider() const { return mPositionSlider; }
    v::GUITextField* GetPositionField() const { return mPositionField; }
    v::GUISlider* GetSpeedSlider() const { return mSpeedSlider; }
    v::GUITextField* GetSpeedField() const { return mSpeedField; }
    v::GUIButton* GetReverseButton() const { return mReverseButton; }
    v::GUIButton* GetPauseButton() const { return mPauseButton; }
    v::GUIButton* GetPlayButton() const { return mPlayButton; }
    // Say that the file cannot be played, and why; hidden while nothing is wrong.
    v::GUILabel* GetStatusLabel() const { return mFailure.mLabel; }
    v::GUITextArea* GetReasonArea() const { return mFailure.mReason; }
    ZTEditViewTexture2D* GetTextureEditor() const { return mTextureEditor; }

private:
    void BindPlayer(bool bind);
    // The transport, speed and position act only on a video that plays.
    void ShowPlayable(v::AVPlayerImpl* player);
    // Plays at the speed now set, in the direction the video played before a speed of 0 stopped it.
    void ApplySpeed(v::AVPlayerImpl* player);

    v::GUITextField* mFileField = nullptr;
    v::GUIButton* mBrowseButton = nullptr;
    v::GUISlider* mPositionSlider = nullptr;
    v::GUITextField* mPositionField = nullptr;
    float mSpeed = 1.0f;
    // The direction a video played in when a speed of 0 stopped it (0 when none did), and its file.
    float mStoppedDirection = 0.0f;
    std::string mStoppedPath;
    v::GUISlider* mSpeedSlider = nullptr;
    v::GUITextField* mSpeedField = nullptr;
    v::GUIButton* mReverseButton = nullptr;
    v::GUIButton* mPauseButton = nullptr;
    v::GUIButton* mPlayButton = nullptr;
    v::GUIStatusRows mFailure;
    ZTEditViewTexture2D* mTextureEditor = nullptr;
};

// The "Control" row of transports: a caption and three equal buttons (backward, pause, forward) that
// show what the owner sets. Shared by the clock and video views.
struct ZTTransportButtons {
    v::GUIButton* backward = nullptr;
    v::GUIButton* pause = nullptr;
    v::GUIButton* forward = nullptr;
};
ZTTransportButtons ZTAddTransportRow(v::GUIView* panel, const std::string& title);
// A slider with twice the share of the row's text field, put between the row's caption and field.
v::GUISlider* ZTInsertRowSlider(v::GUIView* row, bool ticks);
