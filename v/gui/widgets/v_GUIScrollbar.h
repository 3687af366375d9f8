#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

namespace v {

// A track with a cursor: the value (position) and the page size (visible share) are fractions in
// [0, 1] that the owner sets and reads back on the change event. Vertical when taller than wide.
// The cursor moves by dragging only.
class GUIScrollbar : public GUIView {
public:
    GUIScrollbar();

    // Both clamp to [0, 1] and fire nothing.
    void SetValue(float value);
    void SetPageSize(float pageSize);
    bool IsVertical() const { return GetHeight() > GetWidth(); }
    bool IsPressed() const { return mPressed; }
    // The cursor rectangle relative to the bar's frame origin, as drawn.
    Rectangle<float> GetCursorRect() const;

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    void DrawContent(Graphics2D& g) override;

    // Fired with the bar as sender after every drag step, changed value or not.
    Event<VoidEventArg> mChangeEvent;
    // Position (0 start, 1 end) and visible share; owners may write them directly, within [0, 1].
    float mValue = 0.0f;
    float mPageSize = 0.1f;
    // Top, bottom, left, right: the gap between the frame and the track.
    float mInsets[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA mCursorColorOn;
    ColorRGBA mCursorColorOff;

private:
    // Track length along the bar.
    float GetTrackLength() const;
    // A window point relative to the bar's frame origin.
    glm::vec2 ToBar(float x, float y) const;

    glm::vec2 mGrab{0.0f, 0.0f};
    float mGrabValue = 0.0f;
    bool mPressed = false;
};

class scrollbarViewFactory final : public GUIFactory<GUIView, GUIScrollbar> {
public:
    scrollbarViewFactory() : GUIFactory("scrollbar") {}
};

} // namespace v
