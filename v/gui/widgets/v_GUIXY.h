#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

namespace v {

// A two-axis value: a cross-hair at {x, y}, each in [0, 1] (x from the left, y from the top). A press,
// drag or release moves it to the pointer, pinned to the edges outside the frame. Owners write the
// values directly; that fires nothing and shows at the next draw.
class GUIXY : public GUIView {
public:
    GUIXY();
    ~GUIXY() override;

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override { OnPointer(id, x, y, button); }
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override { OnPointer(id, x, y, button); }
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override { OnPointer(id, x, y, button); }
    void OnPointer(int32_t id, float x, float y, int32_t button);
    void DrawContent(Graphics2D& g) override;

    // Fired with the pad as sender on every press, drag and release, changed or not.
    Event<VoidEventArg> mChangeEvent;
    float mValueX = 0.5f;
    float mValueY = 0.5f;
};

class xyViewFactory final : public GUIFactory<GUIView, GUIXY> {
public:
    xyViewFactory() : GUIFactory("xy") {}
};

} // namespace v
