#pragma once

#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

namespace v {

class GUILabel;
class GUIMenu;
class GUIStandardIcon;

// The drop-down selector: shows the selected item's title and a down arrow; a press opens its menu
// below it, and picking a different item there selects and ticks it and fires the change event.
// Each item has a title (shown) and a name (its stable key). Only a pick fires; setting the
// selection from code does not. Main thread only.
class GUIPopup : public GUIView {
public:
    GUIPopup();
    ~GUIPopup() override;

    void AddItem(const std::string& title, const std::string& name);
    void RemoveAllItems();
    // An index outside the items clears the selection.
    void SetSelectedIndex(int32_t index);
    // The first match; no match leaves the selection as it is.
    void SelectByTitle(const std::string& title);
    void SelectByName(const std::string& name);
    std::string GetSelectedTitle() const;
    std::string GetSelectedName() const;
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    void SetTextColor(const ColorRGBA& color);
    ColorRGBA GetTextColor() const;
    void SetFontSize(int32_t size);
    void SetCheckIconType(int32_t type);
    int32_t GetCheckIconType() const { return mCheckIconType; }
    GUIMenu* GetMenu() const { return mMenu.get(); }
    GUILabel* GetLabel() const { return mLabel; }

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnLayout() override;
    // The menu is not a child while closed, so it is scaled here.
    void SetScale(float scale) override;

    bool OnMenuChoose(void* sender, VoidEventArg& arg);

    Event<VoidEventArg> mChangeEvent;

private:
    int32_t mSelectedIndex = -1;
    // Children, held by the child list.
    GUILabel* mLabel;
    GUIStandardIcon* mArrow;
    int32_t mCheckIconType = 8;
    RefOwner<GUIMenu> mMenu;
};

class popupViewFactory final : public GUIFactory<GUIView, GUIPopup> {
public:
    popupViewFactory() : GUIFactory("popup") {}
};

} // namespace v
