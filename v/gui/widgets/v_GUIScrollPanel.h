#pragma once

#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

namespace v {

class GUIScrollbar;

// Shows one content view of any size through a clipping viewport, moved by the wheel and two scroll
// bars. The content decides the range: the panel never sizes it, it follows the content's size and
// its own and derives the content's position from the bars' values. Main thread only.
class GUIScrollPanel : public GUIView {
public:
    static constexpr int32_t POLICY_AUTOMATIC = 0;
    static constexpr int32_t POLICY_ALWAYS = 1;
    static constexpr int32_t POLICY_NEVER = 2;

    GUIScrollPanel();
    // Leaves the content's resize event, since the content may outlive the panel.
    ~GUIScrollPanel() override;

    // Null detaches the content. The panel takes its own reference; the caller keeps and releases its own.
    void SetContentView(GUIView* view);
    GUIView* GetContentView() const { return mContentView.Get(); }
    void SetScrollbarPolicy(int32_t vertical, int32_t horizontal);
    // Bar visibility, margins, page sizes, the content's position, the clip and scroll-target flags.
    void UpdateScrollbars();
    // Raw content size against the clip view's; false without content.
    bool HasVerticalOverflow() const;
    bool HasHorizontalOverflow() const;
    // Scrolls the least distance that brings the point (content coordinates) into the viewport.
    void ScrollToPoint(const glm::vec2& point);
    // Thickness of both bars and size of the corner; not a positive finite number is refused.
    void SetScrollbarSize(float thickness);

    // Only points inside the panel's own frame can hit anything.
    GUIView* HitTest(const glm::vec2& point, size_t flag) override;
    // The vertical delta moves whichever axis overflows, the vertical one first.
    void OnScroll(float x, float y, float dx, float dy) override;
    void OnLayout() override;

    // Bound to the resize events of the panel, the clip view and the content, and to both bars' changes.
    bool OnGeometryChanged(void* sender, VoidEventArg& arg);

    // Children, held by the child lists.
    GUIView* mContainer;
    GUIScrollbar* mScrollbarV;
    GUIScrollbar* mScrollbarH;
    GUIView* mCorner;
    int32_t mVerticalPolicy = POLICY_AUTOMATIC;
    int32_t mHorizontalPolicy = POLICY_AUTOMATIC;
    // Width and height added to the content's when the bars are decided.
    float mContentPadding[2] = {0.0f, 0.0f};

private:
    glm::vec2 ContentSize() const;
    void Unsubscribe(GUIView* view);

    // A weak link: the content is owned by the clip view, and an owner may take it out behind our back.
    Link<GUIView> mContentView;
    // Set when an update changed what the panel's layout places, so a layout pass runs once more.
    bool mPlacementChanged = false;
    int32_t mRelayoutDepth = 0;
};

class scrollPanelViewFactory final : public GUIFactory<GUIView, GUIScrollPanel> {
public:
    scrollPanelViewFactory() : GUIFactory("scrollPanel") {}
};

} // namespace v
