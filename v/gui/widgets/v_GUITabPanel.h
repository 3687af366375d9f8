#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {

class GUITabBar;

// The tabbed container: a tab bar on one side and a content area showing the selected tab's page,
// one page per tab in the bar's order. Reports the user's selection changes and middle clicks on
// tabs; programmatic changes notify nothing. Tabs added to the bar directly (a button without a page)
// are never selected, shown, removed or swapped through the panel. Main thread only.
class GUITabPanel : public GUIView {
public:
    GUITabPanel();
    ~GUITabPanel() override;

    // The page gets the focus-scope flag, is hidden and is appended; nothing is selected. A null page,
    // or one that already has a parent, is refused with its tab.
    void AddTab(const std::string& title, GUIView* content);
    // Keeps the same page selected when the tab lands before it.
    void InsertTab(size_t index, const std::string& title, GUIView* content);
    // Removing the selected tab selects the one before it.
    void RemoveTab(size_t index);
    void RemoveAllTabs();
    // The same page stays selected.
    void SwapTabs(size_t a, size_t b);
    // Hides the old page, marks the tab and shows its page when its tab is visible; notifies nothing.
    // Negative clears the selection; an index without a page is refused.
    void SetSelectedTab(int32_t index);
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    void SetTabVisible(size_t index, bool visible);
    bool IsTabVisible(size_t index) const;
    // Null past the tabs or the pages.
    GUIView* GetTabContent(size_t index) const;
    // 0 top, 1 right, 2 bottom, 3 left.
    void SetTabPosition(int32_t position);
    int32_t GetTabPosition() const { return mTabPosition; }

    // The bar before the content area, the reverse of the base order.
    GUIView* HitTest(const glm::vec2& point, size_t flag) override;

    bool OnTabSelected(void* sender, unsigned long& index);
    bool OnTabMiddleClick(void* sender, unsigned long& index);

    // Sender the panel.
    Event<VoidEventArg> mSelectionChangedEvent;
    // Sender the panel, argument the tab index.
    Event<unsigned long> mTabMiddleClickEvent;

    // Children, held by the child list.
    GUITabBar* mTabBar = nullptr;
    GUIView* mContentArea = nullptr;

private:
    // Not null and without a parent; logs a refusal.
    bool IsUsablePage(const GUIView* content) const;
    // Tabs that have both a button and a page.
    size_t GetPageTabCount() const;

    int32_t mSelectedIndex = -1;
    int32_t mTabPosition = 0;
};

class tabPanelViewFactory final : public GUIFactory<GUIView, GUITabPanel> {
public:
    tabPanelViewFactory() : GUIFactory("tabPanel") {}
};

} // namespace v
