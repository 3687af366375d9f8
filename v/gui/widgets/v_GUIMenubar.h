#pragma once

#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

class GUILabel;
class GUIMenu;

// A row of menu titles. A press on a title opens its menu below it; while a menu is open the root
// hands the bar the pointers outside the menus, so pressing or dragging onto another title switches
// menus. The menus belong to whoever added them; the bar links to them. Main thread only.
class GUIMenubar : public GUIView {
public:
    GUIMenubar();

    void AddMenu(const std::string& title, GUIMenu* menu);
    // x in the bar's parent coordinates; -1 when no title spans it.
    int32_t FindMenuAt(float x) const;
    size_t GetMenuCount() const { return mMenus.size(); }
    GUILabel* GetTitle(size_t index) const;

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;

private:
    struct Entry {
        Link<GUIView> title;
        Link<GUIView> menu;
    };
    std::vector<Entry> mMenus;
};

class menubarViewFactory final : public GUIFactory<GUIView, GUIMenubar> {
public:
    menubarViewFactory() : GUIFactory("menubar") {}
};

} // namespace v
