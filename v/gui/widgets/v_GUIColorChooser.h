#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/math/v_Color.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <glm/vec2.hpp>

namespace v {

class GUISlider;
class GUITextField;

// The colour editor: a hue-and-lightness field to pick from, a slider and a 0..255 number field per
// channel (alpha optional) and a hexadecimal field. Every edit fires mChangedEvent; being detached
// from its parent (the pop-up closed) fires mClosedEvent. Main thread only.
class GUIColorChooserDialog : public GUIView {
public:
    GUIColorChooserDialog();
    ~GUIColorChooserDialog() override;

    // Shows the colour; fires nothing.
    void SetColor(const ColorRGBA& color);
    // Show or hide the rows "editAlpha" and "editHex".
    void SetAlphaEditable(bool editable);
    void SetHexEditable(bool editable);
    // Writes mColor into the sliders, number fields and hex field.
    void UpdateControls();
    // Picks the colour under a point of the editor's own space (clamped to the field) and fires.
    void PickColorAt(float x, float y);

    bool OnSliderChanged(void* sender, VoidEventArg& arg);
    bool OnTextCommitted(void* sender, VoidEventArg& arg);

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    void OnPointerCancel(int32_t id, float x, float y, int32_t button) override;
    void OnDetached() override;
    void DrawContent(Graphics2D& g) override;

    Event<VoidEventArg> mChangedEvent;
    Event<VoidEventArg> mClosedEvent;
    ColorRGBA mColor = kColorWhite;
    GUIView* mColorField = nullptr;
    // Red, green, blue, alpha.
    GUISlider* mSliders[4] = {};
    GUITextField* mNumberFields[4] = {};
    GUITextField* mHexField = nullptr;
    bool mAlphaEditable = true;
    bool mHexEditable = true;
    bool mDragging = false;
    // Fractions of the field's width and height.
    glm::vec2 mPickPosition{0.0f, 0.0f};

private:
    // The point in the editor's own space.
    glm::vec2 ToLocal(float x, float y) const;
    bool InColorField(const glm::vec2& point) const;
    void EndDrag();
    void FireChanged();
};

// The colour swatch: its background is the colour, over a checkerboard when translucent. A press opens
// the editor as a pop-up below it; each edit there is taken over at once.
class GUIColorChooser : public GUIView {
public:
    GUIColorChooser();
    ~GUIColorChooser() override;

    // Shows the colour in the swatch and the editor; fires nothing.
    void SetColor(const ColorRGBA& color);
    const ColorRGBA& GetColor() const { return mBackgroundColor; }

    bool OnDialogChanged(void* sender, VoidEventArg& arg);
    bool OnDialogClosed(void* sender, VoidEventArg& arg);

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void DrawContent(Graphics2D& g) override;

    // Fired with the swatch as sender when it takes a new colour from the editor.
    Event<VoidEventArg> mChangedEvent;
    // Fired when the editor pop-up has closed.
    Event<VoidEventArg> mClosedEvent;
    RefOwner<GUIColorChooserDialog> mDialog;

private:
    bool TakeDialogColor();
};

class colorChooserViewFactory final : public GUIFactory<GUIView, GUIColorChooser> {
public:
    colorChooserViewFactory() : GUIFactory("colorChooser") {}
};

} // namespace v
