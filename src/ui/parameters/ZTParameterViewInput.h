/*
 * Declares the parameter views for the mouse, noise, MIDI-channel and gamepad inputs. They share
 * one pattern: the constructor creates the widgets and stores plain pointers to them, the Update
 * overrides bring parameter state into the widgets, and the On... handlers carry user edits back.
 * Getters hand out the widgets themselves, so callers must not keep them beyond the view's life.
 * The classes hold no copy of the parameter's settings; what a widget shows can be rebuilt from
 * the parameter.
 */
#pragma once

#include "ui/parameters/ZTParameterView.h"

// Forward declarations are enough because the header uses these types through pointers; code that
// calls into a widget has to include its header.
class ZTEditViewTexture2D;
class ZTEditViewTextureSampler;

namespace v {
class GUICheckbox;
class GUILabel;
class GUIPopup;
class GUITextField;
template <class T>
class GUIStepper;
} // namespace v

// The pointer over the output: what the uniform carries (drag, or drag and start), normalisation and
// the inversion of each axis; the values follow the pointer.
class ZTParameterViewMouseSimple : public ZTParameterView {
public:
    explicit ZTParameterViewMouseSimple(ZTParameter* parameter);
    ~ZTParameterViewMouseSimple() override;

    // Refreshes the numbers shown for the uniform, while UpdateLists refreshes the choices and
    // UpdateInfo the visibility of the start row.
    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    bool UpdateInfo(void* sender, v::VoidEventArg& arg) override;
    // Must be told which control changed: the sender is compared with the widget pointers below,
    // and an unknown sender changes nothing.
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetVariantPopup() const { return mVariant; }
    v::GUICheckbox* GetNormalizeBox() const { return mNormalize; }
    v::GUICheckbox* GetInvertXBox() const { return mInvertX; }
    v::GUICheckbox* GetInvertYBox() const { return mInvertY; }

private:
    // Set in the constructor and not reassigned or deleted by this class.
    v::GUIPopup* mVariant = nullptr;
    v::GUICheckbox* mNormalize = nullptr;
    v::GUICheckbox* mInvertX = nullptr;
    v::GUICheckbox* mInvertY = nullptr;
    // Index 0 is x and index 1 is y, here and in mXYStart.
    v::GUILabel* mXY[2] = {};
    v::GUILabel* mXYStart[2] = {};
};

// The noise texture: resolution, inversion, and the generator's settings that apply to its type.
class ZTParameterViewNoise : public ZTParameterView {
public:
    explicit ZTParameterViewNoise(ZTParameter* parameter);
    // Does real work, unlike the other destructors here: it detaches the text fields' handlers.
    ~ZTParameterViewNoise() override;

    // Also decides which rows are visible, so it has to run after the noise type changes for the
    // view to match.
    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool OnValueChanged(void* sender, v::VoidEventArg& arg);

    v::GUICheckbox* GetInvertBox() const { return mInvert; }
    v::GUIPopup* GetTypePopup() const { return mType; }
    v::GUITextField* GetSeedField() const { return mSeed; }
    v::GUITextField* GetFrequencyField() const { return mFrequency; }
    v::GUIPopup* GetInterpolationPopup() const { return mInterpolation; }
    v::GUITextField* GetWidthField() const { return mWidth; }
    v::GUITextField* GetHeightField() const { return mHeight; }
    v::GUIPopup* GetFractalTypePopup() const { return mFractalType; }
    v::GUIStepper<int32_t>* GetOctavesStepper() const { return mOctaves; }
    v::GUITextField* GetLacunarityField() const { return mLacunarity; }
    v::GUITextField* GetGainField() const { return mGain; }
    v::GUIPopup* GetCellReturnPopup() const { return mCellReturn; }
    v::GUIPopup* GetCellDistancePopup() const { return mCellDistance; }
    ZTEditViewTextureSampler* GetSamplerEditor() const { return mSamplerEditor; }

private:
    v::GUICheckbox* mInvert = nullptr;
    v::GUIPopup* mType = nullptr;
    v::GUITextField* mSeed = nullptr;
    v::GUITextField* mFrequency = nullptr;
    v::GUIPopup* mInterpolation = nullptr;
    // Width and height share one row and are checked one at a time against the same limits.
    v::GUITextField* mWidth = nullptr;
    v::GUITextField* mHeight = nullptr;
    v::GUIPopup* mFractalType = nullptr;
    v::GUIStepper<int32_t>* mOctaves = nullptr;
    v::GUITextField* mLacunarity = nullptr;
    v::GUITextField* mGain = nullptr;
    v::GUIPopup* mCellReturn = nullptr;
    v::GUIPopup* mCellDistance = nullptr;
    ZTEditViewTextureSampler* mSamplerEditor = nullptr;
};

// The MIDI channel a MIDI-channel texture listens to ("Any" or 1..16), over its texture editor.
class ZTParameterViewMIDIChannel : public ZTParameterView {
public:
    explicit ZTParameterViewMIDIChannel(ZTParameter* parameter);
    ~ZTParameterViewMIDIChannel() override;

    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    // Stores the popup's index unchanged as the channel, with 0 for "Any".
    bool OnChannelSelected(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetChannelPopup() const { return mPopup; }
    ZTEditViewTexture2D* GetTextureEditor() const { return mTextureEditor; }

private:
    v::GUIPopup* mPopup = nullptr;
    ZTEditViewTexture2D* mTextureEditor = nullptr;
};

// Which of the four gamepads a gamepad texture shows, over its texture editor.
class ZTParameterViewGamePad : public ZTParameterView {
public:
    explicit ZTParameterViewGamePad(ZTParameter* parameter);
    ~ZTParameterViewGamePad() override;

    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    // Ignores an empty selection, so the parameter keeps its gamepad.
    bool OnGamePadSelected(void* sender, v::VoidEventArg& arg);

    v::GUIPopup* GetGamePadPopup() const { return mPopup; }
    ZTEditViewTexture2D* GetTextureEditor() const { return mTextureEditor; }

private:
    v::GUIPopup* mPopup = nullptr;
    ZTEditViewTexture2D* mTextureEditor = nullptr;
};
