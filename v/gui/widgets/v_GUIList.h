#pragma once

#include "v/core/events/v_RefCounted.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class GUIScrollPanel;

// Natural order: digit runs compare by their value ("file2" before "file10", "x01" equal to "x1"), a
// digit sorts before any other byte, other bytes compare as signed bytes (case-sensitive). Negative
// when a sorts first, 0 when equal.
int32_t NaturalCompare(const char* a, const char* b);
inline int32_t NaturalCompare(const std::string& a, const std::string& b) { return NaturalCompare(a.c_str(), b.c_str()); }
inline int32_t NaturalCompare(const std::string& a, const char* b) { return NaturalCompare(a.c_str(), b); }
inline int32_t NaturalCompare(const char* a, const std::string& b) { return NaturalCompare(a, b.c_str()); }

// Orders the rows of a list by one column.
class GUIListModelSorter : public RefCounted {
public:
    // Reorders the rows in place.
    virtual void Sort(std::vector<GUIView*>& rows, uint64_t column, bool ascending) = 0;
};

// Orders rows by the text of the cell in the column, in natural order; a cell that is missing or of
// another class counts as empty text.
template <class Label>
class GUIListModelSorterText : public GUIListModelSorter {
public:
    void Sort(std::vector<GUIView*>& rows, uint64_t column, bool ascending) override;
};

// The row of column titles; while the pointer is over it, the cursor offers to resize the columns.
class GUIListViewHeaderView : public GUIView {
public:
    static constexpr int32_t CURSOR_RESIZE_H = 7;

    void OnPointerEnter() override;
    void OnPointerExit() override;
};

// A table: a header of column titles over rows of cell views in a scroll panel. One row is
// selected; Up and Down move the selection, a second press on the selected row activates it, the
// column edges can be dragged, and a click on a sortable title sorts through the sorter. Rows carry
// their owner's properties. Main thread only.
class GUIList : public GUIView {
public:
    using Properties = std::unordered_map<std::string, Poco::Dynamic::Var>;

    GUIList();
    ~GUIList() override;

    void AddColumn(const std::string& title, bool sortable);
    // An index past the last column is ignored.
    void SetColumnWidth(size_t column, float width);
    size_t GetColumnCount() const;
    GUIView* GetColumn(size_t column) const;
    // Takes over the caller's references to the cells.
    void AddRow(const std::vector<GUIView*>& cells, const Properties& properties);
    void AddRow(const std::vector<std::string>& texts, const Properties& properties);
    void RemoveAllRows();
    size_t GetRowCount() const;
    GUIView* GetRow(size_t index) const;
    // Fires nothing; an index that names no row selects nothing.
    void SetSelectedIndex(int32_t index);
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    // Takes over the caller's reference; null removes the sorter.
    void SetSorter(GUIListModelSorter* sorter);
    void SetSortingEnabled(bool enabled);
    uint64_t GetSortColumn() const { return mSortColumn; }
    bool IsAscending() const { return mAscending; }
    void Sort();
    void UpdateRowLayout();

    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnLayout() override;
    bool OnKey(Display::KeyEventData& key) override;

    bool OnHeaderButton(void* sender, bool& pressed);

    Event<VoidEventArg> mSelectionEvent;
    Event<VoidEventArg> mActivateEvent;
    Event<Display::KeyEventData> mKeyEvent;

    // Children, held by the child lists.
    GUIListViewHeaderView* mHeader;
    GUIView* mRowsView;
    GUIScrollPanel* mScrollPanel;
    float mRowHeight;

private:
    void HandlePointer(const Pointer& pointer);

    int32_t mSelectedIndex = -1;
    bool mSortingEnabled = false;
    RefOwner<GUIListModelSorter> mSorter;
    uint64_t mSortColumn = 0;
    int32_t mResizingColumn = -1;
    float mResizeStartX = 0.0f;
    float mResizeStartWidth = 0.0f;
    bool mAscending = true;
};

class listViewFactory final : public GUIFactory<GUIView, GUIList> {
public:
    listViewFactory() : GUIFactory("list") {}
};

} // namespace v
