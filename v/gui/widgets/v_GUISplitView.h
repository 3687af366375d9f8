#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

namespace v {

// The bar between the panes: a grip dot, and the resize cursor while the pointer is over it.
class GUISplitViewSplitter : public GUIView {
public:
    GUISplitViewSplitter();

    void OnPointerEnter() override;
    void OnPointerExit() override;
    void DrawContent(Graphics2D& graphics) override;

private:
    // Pops only what it pushed: an exit without an enter leaves others' cursors alone.
    bool mCursorPushed = false;
};

// Two panes side by side (orientation 0) or stacked (any other), divided at a position in [0, 1]
// that becomes their stretch weights; 0 shows only the second pane, 1 only the first. A pane may have
// a minimum length that the division keeps while both panes show, the other pane giving way. The user
// drags the splitter, and double-clicks it to collapse a pane or to restore the division. Notifies
// nothing.
class GUISplitView : public GUIView {
public:
    static constexpr float kSplitterThickness = 9.0f;

    GUISplitView();

    void SetOrientation(int32_t orientation);
    int32_t GetOrientation() const { return mOrientation; }
    // Values outside [0, 1] are taken as the nearer end; NaN is refused.
    void SetSplitPosition(float position);
    float GetSplitPosition() const { return mSplitPosition; }
    float GetSavedSplitPosition() const { return mSavedSplitPosition; }
    // Pane 0 or 1, in unscaled units along the division; 0 for none, NaN and negatives refused. When
    // both minimums cannot be kept, the second pane's wins.
    void SetMinimumLength(int32_t pane, float length);
    float GetMinimumLength(int32_t pane) const;
    // Run by the layout before it places the panes: a pane that the division would make shorter
    // than its minimum gets its minimum as a fixed length.
    void HoldMinimumLengths();
    bool IsDragging() const { return mDragging; }

    // A point on the splitter hits the split view itself.
    GUIView* HitTest(const glm::vec2& point, size_t flag) override;
    // A double click on the splitter toggles the collapse; with the splitter hidden all input is ignored.
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;

    // Children, held by the child list.
    GUIView* mFirstPane;
    GUIView* mSecondPane;
    GUISplitViewSplitter* mSplitter;
    Sizing mFirstPaneSizing{2, 2, 50.0f, 50.0f};
    Sizing mSecondPaneSizing{2, 2, 50.0f, 50.0f};

private:
    // A window point inside the splitter's frame, edges included.
    bool OnSplitter(float x, float y) const;
    void ShowPanes(bool first, bool second);

    float mMinimumLength[2] = {0.0f, 0.0f};
    float mSplitPosition = 0.5f;
    // Read by a double click at an end before any collapse, so it starts inside (0, 1).
    float mSavedSplitPosition = 0.5f;
    bool mDragging = false;
    int32_t mOrientation = 0;
};

class splitviewViewFactory final : public GUIFactory<GUIView, GUISplitView> {
public:
    splitviewViewFactory() : GUIFactory("splitview") {}
};

} // namespace v
