#pragma once

#include "ui/parameters/ZTParameterView.h"

#include "v/core/events/v_Link.h"

namespace v {
class GUISlider;
class GUITextField;
} // namespace v

// The live spectrum with the three bands and their two split markers, which a press within reach
// takes and a drag moves. Positions are logarithmic: a normalised frequency s stands at
// ln(1 + 99 s) / ln(100) of the width.
class ZTSpectrumView : public v::GUIView {
public:
    explicit ZTSpectrumView(ZTParameter* parameter);
    ~ZTSpectrumView() override;

    void HandlePointers(const std::vector<v::Pointer>& pointers) override;
    void DrawContent(v::Graphics2D& g) override;

    // 0 none, 1 the low marker, 2 the high marker.
    int32_t GetGrab() const { return mGrab; }

    static float Position(float split);
    static float SplitAt(float fraction);

private:
    v::Link<ZTParameter> mParameter;
    int32_t mGrab = 0;
};

// The three-band spectrum: split frequencies, the gain of each band, the decay and the band levels.
class ZTParameterSpectrumSplitView : public ZTParameterView {
public:
    explicit ZTParameterSpectrumSplitView(ZTParameter* parameter);
    ~ZTParameterSpectrumSplitView() override;

    bool UpdateValue(void* sender, v::VoidEventArg& arg) override;
    bool UpdateLists(void* sender, v::VoidEventArg& arg) override;
    bool OnControlChanged(void* sender, v::VoidEventArg& arg);

    v::GUITextField* GetLowFrequencyField() const { return mLowFrequency; }
    v::GUITextField* GetHighFrequencyField() const { return mHighFrequency; }
    v::GUISlider* GetMeter(int band) const { return mMeters[band]; }
    v::GUISlider* GetGainSlider(int band) const { return mGainSliders[band]; }
    v::GUITextField* GetGainField(int band) const { return mGainFields[band]; }
    v::GUISlider* GetDecaySlider() const { return mDecaySlider; }
    v::GUITextField* GetDecayField() const { return mDecayField; }

private:
    void ShowTexts();

    v::GUITextField* mLowFrequency = nullptr;
    v::GUITextField* mHighFrequency = nullptr;
    v::GUISlider* mMeters[3] = {};
    v::GUISlider* mGainSliders[3] = {};
    v::GUITextField* mGainFields[3] = {};
    v::GUISlider* mDecaySlider = nullptr;
    v::GUITextField* mDecayField = nullptr;
};
