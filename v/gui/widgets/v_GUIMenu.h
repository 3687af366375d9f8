#pragma once

#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIRootClients.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace v {

class GUILabel;
class GUIStandardIcon;

// A pop-up list of items (title and shortcut text, a check mark, a submenu arrow) and separators,
// shown by the GUI root beside or below an anchor. A press or drag highlights the row under the
// pointer by its height alone; a release chooses the highlighted item, fires the choose event and
// closes every open popup. Submenus belong to whoever added them; the menu only links to them.
// Main thread only.
class GUIMenu : public GUIScrollPanel, public GUIPopupMenu {
public:
    struct ItemRecord {
        bool enabled = true;
        bool hasSubmenu = false;
        bool isSeparator = false;
        // The record holds a reference, so the parts below stay valid while it exists.
        RefOwner<GUIView> row;
        GUIStandardIcon* check = nullptr;
        GUILabel* title = nullptr;
        GUILabel* shortcut = nullptr;
        GUIStandardIcon* arrow = nullptr;
        Link<GUIView> submenu;
    };

    GUIMenu();
    ~GUIMenu() override;

    // A null submenu makes a plain item.
    void AddSubmenu(const std::string& title, GUIMenu* submenu, const std::string& name);
    void AddItem(const std::string& title, const std::string& shortcut, const std::string& name);
    void AddSeparator(const std::string& name);
    // Any view below the items; it has no record and is never highlighted.
    void AddContentView(GUIView* view);
    void RemoveItem(size_t index);
    void RemoveAllItems();

    // Indices past the end are ignored; title, shortcut and check calls skip separators.
    int32_t FindItemByTitle(const std::string& title) const;
    int32_t FindItemByName(const std::string& name) const;
    bool HasItemWithTitle(const std::string& title) const;
    void SetItemTitle(size_t index, const std::string& title);
    std::string GetItemTitle(size_t index) const;
    void SetItemShortcut(size_t index, const std::string& shortcut);
    std::string GetItemShortcut(size_t index) const;
    void SetItemName(size_t index, const std::string& name);
    std::string GetItemName(size_t index) const;
    std::unordered_map<std::string, Poco::Dynamic::Var>* GetItemProperties(size_t index);
    void SetItemVisible(const std::string& name, bool visible);
    void SetItemVisible(size_t index, bool visible);
    bool IsItemVisible(size_t index) const;
    void SetItemEnabled(const std::string& name, bool enabled);
    void SetItemEnabled(size_t index, bool enabled);
    bool IsItemEnabled(size_t index) const;
    void SetItemChecked(size_t index, bool checked, int32_t iconType);
    bool IsItemChecked(size_t index) const;
    size_t GetItemCount() const { return mItems.size(); }

    void SetFont(int32_t fontId);
    // Also scales the item height with the size.
    void SetFontSize(int32_t size);
    void SetItemHeight(float height);
    void SetTextColor(const ColorRGBA& color);
    void SetDisabledTextColor(const ColorRGBA& color);
    void SetSeparatorColor(const ColorRGBA& color);
    // A fixed height that scrolls instead of one that fits the items.
    void SetScrollable(bool scrollable) override;
    bool HasScrollOverflow() const override;
    // Never narrower than its widest visible item, measured with the labels' own fonts; the width set by
    // the owner is the least it keeps.
    bool FitWidth(Graphics2D& graphics, float maxWidth) override;
    bool IsScrollable() const { return mScrollable; }
    // A negative index clears; an index past the end is ignored.
    void SetHighlightedIndex(int32_t index);
    // While the choose event is delivered, the chosen item.
    int32_t GetHighlightedIndex() const { return mHighlightedIndex; }
    // The enabled item whose row spans y (from the menu's top), else -1.
    int32_t GetItemIndexAt(float y) const;
    float GetItemHeight() const { return mItemHeight; }
    int32_t GetFontSize() const { return mFontSize; }
    GUIView* GetItemsView() const { return mItemsView.get(); }

    bool IsMenu() const override { return true; }
    // A disabled menu dims its items but keeps its background opaque: it lies over other views.
    void Draw(Graphics2D& graphics) override;
    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerUp(int32_t id, float x, float y, int32_t button) override;
    void OnPointerCancel(int32_t id, float x, float y, int32_t button) override;

    // A plain item was chosen; the sender is the menu.
    Event<VoidEventArg> mChooseEvent;

private:
    void TrackPointer(float x, float y);
    void ChangeHighlight(int32_t index);
    void ScrollIntoView();
    void OpenSubmenu();
    void ApplyItemColors(ItemRecord& item);
    int32_t IndexOfName(const std::string& name) const;
    const ItemRecord* Item(size_t index) const;
    ItemRecord* Item(size_t index);

    RefOwner<GUIView> mItemsView;
    bool mScrollable = false;
    int32_t mHighlightedIndex = -1;
    float mItemHeight = 25.0f;
    float mSeparatorHeight = 1.0f;
    int32_t mFontId;
    int32_t mFontSize;
    std::vector<ItemRecord> mItems;
    ColorRGBA mHighlightBackground;
    ColorRGBA mHighlightTextColor;
    ColorRGBA mTextColor;
    ColorRGBA mDisabledTextColor;
    ColorRGBA mSeparatorColor;
};

class menuViewFactory final : public GUIFactory<GUIView, GUIMenu> {
public:
    menuViewFactory() : GUIFactory("menu") {}
};

} // namespace v
