#pragma once

#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace v {

class GUILabel;
class GUIPanelList;
class GUIStandardIcon;

// The clickable title bar of one panel: a click (press and release inside) toggles the panel; with
// reordering on, a vertical drag of more than 10 units moves the panel instead of clicking.
class GUIPanelHeader : public GUIView {
public:
    GUIPanelHeader(GUIPanelList* list, const std::string& title);

    void SetTitle(const std::string& title);
    void SetTitleColor(const ColorRGBA& color);
    ColorRGBA GetTitleColor() const;
    void SetIconColor(const ColorRGBA& color);
    ColorRGBA GetIconColor() const;
    // Type 0 hides the icon.
    void SetIcon(int32_t type);
    // The arrows only; the content is the list's business.
    void SetExpanded(bool expanded);
    bool IsExpanded() const;
    GUILabel* GetLabel() const { return mLabel; }

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;

    Event<VoidEventArg> mClickEvent;

private:
    GUIPanelList* GetList() const;

    glm::vec2 mPressPosition{0.0f, 0.0f};
    bool mDragging = false;
    int32_t mPressIndex = -1;
    // The header may outlive its list (held as the hovered view or a capture).
    Link<GUIView> mList;
    // Children, held by the child list.
    GUILabel* mLabel;
    GUIStandardIcon* mIconClosed;
    GUIStandardIcon* mIconOpen;
    GUIStandardIcon* mIcon;
};

// A vertical stack of titled panels that expand and collapse (animated) when their titles are
// clicked, and that can be reordered by dragging the titles. The nesting level indents the titles, so
// a list inside another list's panel reads as a sub-level. Bad indices are ignored. Main thread only.
class GUIPanelList : public GUIView {
public:
    explicit GUIPanelList(int32_t level = 0);
    ~GUIPanelList() override;

    // An index past the end appends; the content is renamed "content".
    virtual void InsertPanel(uint64_t index, const std::string& title, GUIView* content);
    virtual void RemovePanel(uint64_t index);
    virtual void RemoveAllPanels();
    virtual void SetPanelVisible(uint64_t index, bool visible);
    virtual void ExpandPanel(uint64_t index, bool expand, bool animate);
    virtual void SetPanelTitle(uint64_t index, const std::string& title);
    virtual void SetPanelIcon(uint64_t index, int32_t type);

    void AddPanel(const std::string& title, GUIView* content);
    void TogglePanel(uint64_t index, bool animate);
    bool IsPanelExpanded(uint64_t index) const;
    GUIPanelHeader* GetPanelHeader(uint64_t index) const;
    GUIView* GetPanelContent(uint64_t index) const;
    void SetPanelContent(uint64_t index, GUIView* content);
    size_t GetPanelCount() const;
    int32_t IndexOfPanel(const GUIView* panel) const;
    int32_t FindPanelByTitle(const std::string& title) const;
    int32_t FindPanelByContentName(const std::string& name) const;
    // Swaps the dragged panel with the first panel the pointer (window coordinates) has passed.
    void DragPanel(GUIView* panel, const glm::vec2& point);

    bool OnHeaderClicked(void* sender, VoidEventArg& arg);

    Event<VoidEventArg> mToggleEvent;
    // {index at the press, index at the release}.
    Event<std::pair<int, int>> mMoveEvent;
    bool mReorderEnabled = false;
    bool mAnimate = true;
    uint64_t mLastClickedIndex = 0;
    int32_t GetNestingLevel() const { return mNestingLevel; }
    GUIView* GetContainer() const { return mContainer; }

private:
    GUIView* GetPanel(uint64_t index) const;

    int32_t mNestingLevel;
    // The only child, held by the child list.
    GUIView* mContainer;
};

class panelListViewFactory final : public GUIFactory<GUIView, GUIPanelList> {
public:
    panelListViewFactory() : GUIFactory("panelList") {}
};

} // namespace v
