#pragma once

#include "v/gui/views/v_GUIView.h"
#include "v/gui/widgets/v_GUIButton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

// A tab: a button whose middle-button release reports on its own event instead of selecting.
class GUITabBarButton : public GUIButton {
public:
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;

    // Fired with the button as sender on every middle-button release.
    Event<VoidEventArg> mMiddleClickEvent;
};

// The header strip of a tabbed container: tab buttons of one size in a row (or a column), one marked
// as selected, and two arrows that appear when the tabs overflow and scroll the row with an animated
// movement, repeating while held; the wheel scrolls too. Only clicks notify. Main thread only.
class GUITabBar : public GUIView {
public:
    static constexpr int32_t POSITION_TOP = 0;
    static constexpr int32_t POSITION_RIGHT = 1;
    static constexpr int32_t POSITION_BOTTOM = 2;
    static constexpr int32_t POSITION_LEFT = 3;
    // Held arrows repeat after this delay, at most once per interval (microseconds).
    static constexpr double kRepeatDelay = 300000.0;
    static constexpr double kRepeatInterval = 80000.0;

    GUITabBar();
    ~GUITabBar() override;

    void AddTab(const std::string& title);
    // Appends at or past the end; the selection index is left as it is.
    void InsertTab(size_t index, const std::string& title);
    // Clears the selection when it is the selected tab; a selection above it is not shifted.
    void RemoveTab(size_t index);
    void RemoveAllTabs();
    // Exchanges two buttons; the selection index is left as it is.
    void SwapTabs(size_t a, size_t b);
    // Marks the button silently and scrolls the strip until the tab shows; any value is stored, one out of
    // range marks nothing.
    void SetSelectedTab(int32_t index);
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    size_t GetTabCount() const;
    GUITabBarButton* GetTabButton(size_t index) const;
    const std::vector<GUIView*>& GetTabButtons() const;
    std::string GetTabTitle(size_t index) const;
    void SetTabTitle(size_t index, const std::string& title);
    bool IsTabVisible(size_t index) const;
    void SetTabVisible(size_t index, bool visible);
    void SetTabWidth(float width);
    void SetTabHeight(float height);
    float GetTabWidth() const { return mTabWidth; }
    float GetTabHeight() const { return mTabHeight; }
    void SetBackgroundColor(const ColorRGBA& color);
    void SetSelectedColor(const ColorRGBA& color);
    void SetTextColor(const ColorRGBA& color);
    void SetSelectedTextColor(const ColorRGBA& color);
    // 0 arrows while the tabs overflow, 1 always, anything else never.
    void SetOverflowMode(int32_t mode);
    void SetPosition(int32_t position);
    int32_t GetPosition() const { return mPosition; }
    bool IsVertical() const { return mPosition == POSITION_RIGHT || mPosition == POSITION_LEFT; }
    float GetScrollOffset() const { return mScrollOffset; }

    // Arrows, clip and the strip's place (animated) for the current offset and lengths.
    void UpdateScroll();
    // Moves the offset by three quarters of a tab.
    void ScrollStep(bool backwards);

    // Only points inside the bar's frame hit anything; the arrows before the tabs under them.
    GUIView* HitTest(const glm::vec2& point, size_t flag) override;
    void OnScroll(float x, float y, float dx, float dy) override;
    void OnLayout() override;
    // Runs the arrow auto-repeat; draws nothing itself.
    void DrawContent(Graphics2D& graphics) override;

    bool OnTabButtonAction(void* sender, bool& pressed);
    bool OnTabButtonMiddleClick(void* sender, VoidEventArg& arg);
    bool OnStripResized(void* sender, VoidEventArg& arg);
    bool OnArrowButtonAction(void* sender, bool& pressed);

    // Sender the bar, argument the tab index.
    Event<unsigned long> mTabSelectedEvent;
    Event<unsigned long> mTabMiddleClickEvent;

    // Children, held by the child lists.
    GUIView* mScrollArea = nullptr;
    GUIView* mStrip = nullptr;
    GUIButton* mArrowBack = nullptr;
    GUIButton* mArrowForward = nullptr;

private:
    void Unbind(GUIView* button);
    // The index of a strip child, or -1.
    int32_t IndexOfTab(const void* sender) const;
    void Mark(int32_t index, bool selected);
    // Stores the colour and hands it to every tab through the button's setter; equal colours do nothing.
    void ApplyColor(ColorRGBA& stored, const ColorRGBA& color, void (GUIButton::*setter)(const ColorRGBA&));
    float Along(const GUIView* view) const;
    // Moves the offset just far enough for the selected tab to lie inside the scroll area.
    void RevealSelectedTab(float strip, float area);

    int32_t mSelectedIndex = -1;
    float mTabWidth = 110.0f;
    float mTabHeight = 30.0f;
    float mScrollOffset = 0.0f;
    // The strip keeps the selected tab in view until the arrows or the wheel scroll it.
    bool mFollowSelection = false;
    int32_t mOverflowMode = 0;
    int32_t mPosition = POSITION_TOP;
    // Microseconds on the program's clock.
    double mArrowTime;
    bool mArrowHeld = false;
    bool mArrowRepeating = false;
    // The strip's size at its last resize event; moves by the animator come through that event too.
    float mStripWidth;
    float mStripHeight;
    // Where the running animation takes the strip, so an update with the same target lets it run.
    float mAnimationTarget = 0.0f;
    // The tabs' colours, apart from the bar's own background.
    ColorRGBA mTabBackgroundColor;
    ColorRGBA mTabSelectedColor;
    ColorRGBA mTabTextColor;
    ColorRGBA mTabSelectedTextColor;
};

} // namespace v
