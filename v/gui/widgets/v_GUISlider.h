#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

namespace v {

class GUILabel;

// A horizontal value in [0, 1], drawn as a bar from the left (or a square handle) with optional ticks
// and a centred value label. A press or drag anywhere jumps to the pointer's horizontal fraction of the
// frame; owners map the value onto their own range.
class GUISlider : public GUIView {
public:
    enum Inset { TOP, BOTTOM, LEFT, RIGHT };

    GUISlider();
    ~GUISlider() override;

    // Clamps to [0, 1] (NaN gives 0) and fires nothing.
    void SetValue(float value);
    // Top, bottom, left, right, in unscaled units.
    void SetInsets(const float (&insets)[4]);
    void SetShowValue(bool show);

    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void DrawContent(Graphics2D& g) override;
    void SetScale(float scale) override;

    // The value shape as drawn, relative to the frame's origin.
    Rectangle<float> GetValueRect() const;

    // Fired with the slider as sender on every press, drag and release, changed or not.
    Event<VoidEventArg> mChangeEvent;
    // True while a pointer is pressed on the slider; owners leave the value alone meanwhile.
    bool mPressed = false;
    bool mShowHandle = false;
    bool mShowTicks = false;
    // Distance between ticks as a fraction of the width.
    float mTickStep = 0.125f;
    float mValue = 0.0f;
    float mInsets[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The value label while shown; a child of the slider.
    GUILabel* mValueLabel = nullptr;

private:
    void UpdateValueLabel();
};

class sliderViewFactory final : public GUIFactory<GUIView, GUISlider> {
public:
    sliderViewFactory() : GUIFactory("slider") {}
};

} // namespace v
