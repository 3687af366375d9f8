#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

namespace v {

class GUILabel;

// The push button: a centred caption that shows the on colours while the pointer holds the button,
// and one event for the press (true) and for a release inside (false). With the manual state the
// owner alone decides the look (toggles, tabs); the events keep coming.
class GUIButton : public GUIView {
public:
    GUIButton();

    // Shows the state without firing anything; also in manual state.
    void SetSelected(bool selected);
    bool IsSelected() const { return mSelected; }
    // Background by the state; every child's foreground by the state, so added icons follow it.
    void UpdateColors();
    void SetBackgroundColorOff(const ColorRGBA& color);
    void SetBackgroundColorOn(const ColorRGBA& color);
    void SetForegroundColorOff(const ColorRGBA& color);
    void SetForegroundColorOn(const ColorRGBA& color);

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    void OnPointerCancel(int32_t id, float x, float y, int32_t button) override;

    // True on every press, false on a release inside the frame; the sender is the button.
    Event<bool> mActionEvent;
    bool mManualState = false;
    // The caption; a child held by the child list.
    GUILabel* mLabel;
    ColorRGBA mBackgroundColorOff;
    ColorRGBA mBackgroundColorOn;
    ColorRGBA mForegroundColorOn;

protected:
    // Whether a window point lies in the frame, edges included.
    bool IsInside(float x, float y) const;
    void ChangeSelection(bool selected);

private:
    bool mSelected = false;
};

class buttonViewFactory final : public GUIFactory<GUIView, GUIButton> {
public:
    buttonViewFactory() : GUIFactory("button") {}
};

} // namespace v
