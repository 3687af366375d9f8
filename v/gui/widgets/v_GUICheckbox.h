#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {

class GUIStandardIcon;

// A two-state check box: a square box at the left with a tick while checked, and an optional caption
// right of it. A release inside toggles the state (unless the owner keeps it, with the manual state)
// and fires the action event.
class GUICheckbox : public GUIView {
public:
    GUICheckbox() : GUICheckbox(false) {}
    explicit GUICheckbox(bool checked);

    // Shows the tick exactly when checked; fires nothing.
    void SetChecked(bool checked);

    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    // Places the tick inside the box square.
    void OnLayout() override;
    void Draw(Graphics2D& g) override;
    // Scales the caption's font size (truncated) with the view.
    void SetScale(float scale) override;
    // The width follows the box and the caption (as it stands now), measured at the next draw.
    void SetFitWidth(bool fit);

    // Fired with the check box as sender on every release inside it, after the toggle.
    Event<VoidEventArg> mActionEvent;
    bool mChecked = false;
    bool mManualState = false;
    std::string mText;
    int32_t mFontSize;
    int32_t mFont;
    // The tick; a child held by the child list.
    GUIStandardIcon* mIcon;

private:
    void PlaceIcon();

    bool mFitWidth = false;
    bool mFitDirty = false;
};

class checkBoxViewFactory final : public GUIFactory<GUIView, GUICheckbox> {
public:
    checkBoxViewFactory() : GUIFactory("checkBox") {}
};

} // namespace v
