/*
 * Shows rows of cells under a header of titles and keeps selection, column widths and row order in
 * step. The header cells hold the column widths, and UpdateRowLayout copies them to the rows.
 * Pointer and key input moves the selection through SetSelectedIndex, which is silent, so the
 * input handlers fire the event themselves. A title click reaches OnHeaderButton, which changes
 * the sort column or direction and calls Sort. Sort has the sorter order a copy of the rows, then
 * makes the selected index follow its row.
 */
#include "v/gui/widgets/v_GUIList.h"

#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIButton.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIScrollPanel.h"
#include "v/gui/widgets/v_GUIScrollbar.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

constexpr int32_t kKeyDown = 264;
constexpr int32_t kKeyUp = 265;
// A limit for dragging; SetColumnWidth itself accepts smaller widths.
constexpr float kMinColumnWidth = 50.0f;

using HeaderHandler = EventHandler<GUIList, bool>;

// Accepts ASCII digits alone. Unlike the C library test, it is well defined for negative char
// values, which the bytes of UTF-8 text can be.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Runs too long for 64 bits wrap, as the values only order the runs.
uint64_t ReadNumber(const char*& s)
{
    // The pointer is taken by reference and ends on the first byte after the run, so
    // NaturalCompare goes on from there. Leading zeros vanish in the value: "007" gives 7.
    uint64_t value = 0;
    while (IsDigit(*s))
        value = value * 10u + static_cast<uint64_t>(*s++ - '0');
    return value;
}

float FloorToUnits(float value)
{
    // Infinity and NaN become 0, which the drag code then raises to the minimum column width.
    return std::isfinite(value) ? std::floor(value) : 0.0f;
}

} // namespace

// Walks both strings in step and takes two digit runs as one unit when they meet. For "a10b" and
// "a9c" the letters match, then 10 against 9 gives 1 and the rest is not read. Sorting relies on
// this being a consistent order, so a new rule must hold in both directions and across three
// strings.
int32_t NaturalCompare(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;;) {
        // A string that ends first sorts first, so "row" comes before "row 2", and two that end
        // together are equal.
        if (*a == '\0')
            return *b == '\0' ? 0 : -1;
        if (*b == '\0')
            return 1;
        const bool digitA = IsDigit(*a);
        const bool digitB = IsDigit(*b);
        if (digitA && digitB) {
            // Compared, not subtracted: a wrapped difference would break the order's transitivity.
            const uint64_t va = ReadNumber(a);
            const uint64_t vb = ReadNumber(b);
            if (va != vb)
                return va < vb ? -1 : 1;
            // ReadNumber has already moved both pointers past their runs, so the increments at the
            // bottom must be skipped.
            continue;
        }
        if (digitA)
            return -1;
        if (digitB)
            return 1;
        // Whether plain char is signed depends on the platform; the cast makes the order the same
        // everywhere. The byte 0xC3 counts as -61 and sorts before 'a', which is 97.
        const auto ca = static_cast<signed char>(*a);
        const auto cb = static_cast<signed char>(*b);
        if (ca != cb)
            return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        ++a;
        ++b;
    }
}

template <class Label>
void GUIListModelSorterText<Label>::Sort(std::vector<GUIView*>& rows, uint64_t column, bool ascending)
{
    const auto text = [column](const GUIView* row) -> const std::string& {
        // The lambda returns a reference, so the empty text has to outlive the call; a local
        // string would dangle.
        static const std::string empty;
        const std::vector<GUIView*>& cells = row->GetChildren();
        // Checked in 64 bits before the cast to size_t, which could otherwise cut a large column
        // number down to a valid one.
        if (column >= cells.size())
            return empty;
        const auto* label = dynamic_cast<const Label*>(cells[static_cast<size_t>(column)]);
        return label ? label->GetText() : empty;
    };
    // The comparison must stay strictly "less than", as std::sort requires. Rows with equal text
    // may end up in either order, because std::sort is not stable.
    std::sort(rows.begin(), rows.end(),
              [&text](const GUIView* a, const GUIView* b) { return NaturalCompare(text(a), text(b)) < 0; });
    // Reversing the finished result keeps one comparison for both directions; negating the
    // comparison would make equal rows each come before the other, which std::sort does not allow.
    if (!ascending)
        std::reverse(rows.begin(), rows.end());
}

// The body of the template lives in this source file, so a label class used with it elsewhere
// needs its own instantiation line here.
template class GUIListModelSorterText<GUILabel>;

void GUIListViewHeaderView::OnPointerEnter()
{
    // Paired with the pop in OnPointerExit; without a current display both do nothing.
    if (Display* display = Display::GetCurrentDisplay())
        display->PushCursor(CURSOR_RESIZE_H);
}

void GUIListViewHeaderView::OnPointerExit()
{
    if (Display* display = Display::GetCurrentDisplay())
        display->PopCursor();
}

// Builds the fixed tree: the list holds the header and the scroll panel, and the panel shows the
// rows view. Columns are later added to the header and rows to the rows view, so the index of a
// child is the index of its column or row.
GUIList::GUIList() : mRowHeight(static_cast<float>(Graphics2DResources::sDefaultFontSize) + 10.0f)
{
    mForegroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_FOCUSABLE, true);
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({2, 1, 1.0f, 1.0f});
    layout->SetSpacing({0.0f, 1.0f});
    SetLayout(layout);

    mHeader = new GUIListViewHeaderView();
    // The header must be a hover target to get the enter and exit calls that switch the cursor.
    // Equal colours keep it from changing its look meanwhile.
    mHeader->mHoverColor = mHeader->mBackgroundColor;
    mHeader->SetFlag(FLAG_SHADE, true);
    mHeader->SetFlag(FLAG_HOVER_TARGET, true);
    auto* headerLayout = new GUILayoutHorizontal();
    headerLayout->SetDefaultSizing({1, 2, 1.0f, 1.0f});
    headerLayout->SetSpacing({1.0f, 0.0f});
    mHeader->SetLayout(headerLayout);
    mHeader->SetSizing({3, 1, 1.0f, 1.0f});
    mHeader->SetHeight(25.0f);
    AddView(mHeader);
    // The child list holds its own reference, so the one from new is given back. The field stays a
    // plain pointer that is good while the header is a child.
    mHeader->Release();

    mScrollPanel = new GUIScrollPanel();
    mScrollPanel->SetSizing({2, 2, 1.0f, 1.0f});
    AddView(mScrollPanel);
    mScrollPanel->Release();

    mRowsView = new GUIView();
    mRowsView->SetSizing({3, 3, 1.0f, 1.0f});
    auto* rowsLayout = new GUILayoutVertical();
    // HandlePointer reads this spacing back from the layout to turn a press into a row number.
    rowsLayout->SetSpacing({0.0f, 1.0f});
    rowsLayout->SetDefaultSizing({1, 0, 1.0f, 1.0f});
    mRowsView->SetLayout(rowsLayout);
    mScrollPanel->SetContentView(mRowsView);
    mRowsView->Release();
}

// The handler built here has to name the same object and method as the one AddColumn registered,
// or it would not match. The header can still be used, since the base class gives up the children
// after this body has run.
GUIList::~GUIList()
{
    // A title button may outlive the list (held as the hovered or focused view).
    for (GUIView* column : mHeader->GetChildren())
        if (auto* button = dynamic_cast<GUIButton*>(column->FindChild("button")))
            button->mActionEvent.RemoveHandler(HeaderHandler(this, &GUIList::OnHeaderButton));
}

size_t GUIList::GetColumnCount() const
{
    return mHeader->GetChildren().size();
}

GUIView* GUIList::GetColumn(size_t column) const
{
    const std::vector<GUIView*>& columns = mHeader->GetChildren();
    // Null past the end lets AddRow take more cells than there are columns; the surplus cells keep
    // their own width.
    return column < columns.size() ? columns[column] : nullptr;
}

// Builds a header cell that other methods search by name and position: Sort and the destructor
// look up "button", Sort looks up "icon" inside it, and OnHeaderButton expects the button as the
// first child. Renaming or reordering these parts means changing those methods too.
void GUIList::AddColumn(const std::string& title, bool sortable)
{
    auto* column = new GUIView();
    column->mBackgroundColor = GUITheme::Get().GetColor("button.background.off");
    auto* layout = new GUILayoutHorizontal();
    layout->SetPadding({0.0f, 0.0f, 3.0f, 3.0f});
    column->SetLayout(layout);
    column->SetSizing({1, 2, 1.0f, 1.0f});
    column->SetWidth(100.0f);
    // Read by OnHeaderButton when the title is clicked; the column can be shown as sorted without
    // it.
    column->mProperties["sort"] = sortable;

    auto* button = new GUIButton();
    button->mName = "button";
    button->SetBackgroundColorOff({0.0f, 0.0f, 0.0f, 0.0f});
    button->SetFlag(FLAG_SHADE, false);
    button->mLabel->SetText(title);
    button->SetSizing({2, 2, 1.0f, 1.0f});
    button->mActionEvent.AddHandler(HeaderHandler(this, &GUIList::OnHeaderButton));

    auto* icon = new GUIStandardIcon(GUIStandardIcon::TRIANGLE_DOWN);
    icon->mName = "icon";
    icon->SetSizing({1, 1, 1.0f, 1.0f});
    icon->SetAlignment({3, 2});
    icon->SetSize(3.0f, 2.0f);
    icon->SetMargins({0.0f, 0.0f, 5.0f, 5.0f});
    icon->SetVisible(false);
    button->AddView(icon);
    icon->Release();
    column->AddView(button);
    button->Release();
    mHeader->AddView(column);
    column->Release();
    // Sets the arrows for the new column and, through UpdateRowLayout, gives existing rows a cell
    // for it.
    Sort();
}

void GUIList::SetColumnWidth(size_t column, float width)
{
    GUIView* cell = GetColumn(column);
    if (!cell)
        return;
    // The header cell is changed first because UpdateRowLayout reads the width from there.
    cell->SetWidth(width);
    UpdateRowLayout();
}

void GUIList::AddRow(const std::vector<GUIView*>& cells, const Properties& properties)
{
    auto* row = new GUIView();
    row->mProperties = properties;
    row->mOutlineColor = {1.0f, 1.0f, 0.0f, 0.66f};
    row->SetSizing({3, 1, 1.0f, 1.0f});
    auto* layout = new GUILayoutHorizontal();
    layout->SetSpacing({1.0f, 0.0f});
    layout->SetDefaultSizing({1, 2, 1.0f, 1.0f});
    row->SetLayout(layout);
    for (size_t i = 0; i < cells.size(); ++i) {
        GUIView* cell = cells[i];
        if (!cell)
            continue;
        if (const GUIView* column = GetColumn(i))
            cell->SetWidth(column->GetWidth());
        row->AddView(cell);
        // The row now holds the cell, so the reference the caller handed over is given back. A
        // caller must not release the cell again.
        cell->Release();
    }
    mRowsView->AddView(row);
    row->Release();
    // Sorting may put the new row ahead of the selected one. The selected index then moves, say
    // from 1 to 2, and the selection event fires from inside AddRow.
    Sort();
}

void GUIList::AddRow(const std::vector<std::string>& texts, const Properties& properties)
{
    std::vector<GUIView*> cells;
    cells.reserve(texts.size());
    for (const std::string& text : texts) {
        auto* label = new GUILabel();
        label->SetText(text);
        // Each label still carries its reference from new, which the other overload takes over.
        cells.push_back(label);
    }
    AddRow(cells, properties);
}

void GUIList::RemoveAllRows()
{
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    if (mSelectedIndex >= 0) {
        // Cleared before the event, so a handler that asks for the index gets -1, while the rows
        // themselves are still there.
        mSelectedIndex = -1;
        mSelectionEvent.Notify(this, VoidEventArg());
    }
    mRowsView->RemoveAllViews();
    // Both bars go back to the start, so rows added later are seen from the first one instead of
    // at the old offset.
    mScrollPanel->mScrollbarV->SetValue(0.0f);
    mScrollPanel->mScrollbarH->SetValue(0.0f);
    mScrollPanel->UpdateScrollbars();
    UpdateRowLayout();
}

size_t GUIList::GetRowCount() const
{
    return mRowsView->GetChildren().size();
}

GUIView* GUIList::GetRow(size_t index) const
{
    const std::vector<GUIView*>& rows = mRowsView->GetChildren();
    return index < rows.size() ? rows[index] : nullptr;
}

void GUIList::SetSelectedIndex(int32_t index)
{
    if (index == mSelectedIndex)
        return;
    // The outline is the visible mark of the selection, so it leaves the old row before the new
    // one gets it. The old row may be gone, in which case GetRow gives null.
    if (mSelectedIndex >= 0)
        if (GUIView* old = GetRow(static_cast<size_t>(mSelectedIndex)))
            old->SetFlag(FLAG_OUTLINE, false);
    mSelectedIndex = index;
    if (index >= 0)
        if (GUIView* row = GetRow(static_cast<size_t>(index)))
            row->SetFlag(FLAG_OUTLINE, true);
}

void GUIList::SetSorter(GUIListModelSorter* sorter)
{
    // The list adopts the sorter and lets go of the previous one. Without a sorter, Sort leaves
    // the rows in their current order.
    mSorter.reset(sorter);
    Sort();
}

void GUIList::SetSortingEnabled(bool enabled)
{
    mSortingEnabled = enabled;
    Sort();
}

void GUIList::Sort()
{
    const std::vector<GUIView*>& columns = mHeader->GetChildren();
    for (size_t i = 0; i < columns.size(); ++i) {
        GUIView* button = columns[i]->FindChild("button");
        auto* icon = button ? dynamic_cast<GUIStandardIcon*>(button->FindChild("icon")) : nullptr;
        if (!icon)
            continue;
        // Runs even with sorting off, which is what hides the arrow after
        // SetSortingEnabled(false).
        icon->SetVisible(mSortingEnabled && i == mSortColumn);
        icon->mType = mAscending ? GUIStandardIcon::TRIANGLE_UP : GUIStandardIcon::TRIANGLE_DOWN;
    }

    if (mSortingEnabled && mSorter) {
        // The view is remembered, not the index, because after sorting the same index may name
        // another row.
        GUIView* selected = mSelectedIndex >= 0 ? GetRow(static_cast<size_t>(mSelectedIndex)) : nullptr;
        // A copy, so the sorter never works on the child list itself; ReorderViews puts the result
        // into effect.
        std::vector<GUIView*> rows = mRowsView->GetChildren();
        mSorter->Sort(rows, mSortColumn, mAscending);
        // A sorter that dropped or added rows is refused; the order stays as it was.
        mRowsView->ReorderViews(rows);
        mRowsView->GetLayout()->Invalidate();
        if (selected) {
            // With rows c, a, b and c selected, the index goes from 0 to 2 and the event fires
            // once. If the row kept its place, nothing fires.
            const uint32_t index = mRowsView->IndexOfView(selected);
            if (index != UINT32_MAX && static_cast<int32_t>(index) != mSelectedIndex) {
                // The outline goes with the row; only the index moves.
                mSelectedIndex = static_cast<int32_t>(index);
                Retain();
                const RefOwner<GUIView> keepAlive(this);
                mSelectionEvent.Notify(this, VoidEventArg());
            }
        }
    }
    UpdateRowLayout();
}

// Brings the rows in line with the header: height from the scaled row height, cell widths from the
// columns. It is called after each change to columns, rows or order, and on layout.
void GUIList::UpdateRowLayout()
{
    const std::vector<GUIView*>& columns = mHeader->GetChildren();
    const float height = mRowHeight * GetScale();
    for (GUIView* row : mRowsView->GetChildren()) {
        row->SetHeight(height);
        for (size_t j = 0; j < columns.size(); ++j) {
            // Adding one label is enough, since j grows by one and the earlier steps filled the
            // cells before it. A row with one cell under three columns gains two empty labels.
            if (row->GetChildren().size() < j + 1) {
                auto* label = new GUILabel();
                row->AddView(label);
                label->Release();
            }
            row->GetChildren()[j]->SetWidth(columns[j]->GetWidth());
        }
    }
}

void GUIList::OnLayout()
{
    // The rows view moves sideways when scrolled; giving the header the same x keeps the titles
    // above their cells.
    mHeader->SetX(mRowsView->GetX());
    UpdateRowLayout();
}

bool GUIList::OnHeaderButton(void* sender, bool& pressed)
{
    // The event comes with the button's state; the sort waits for the one in which it is no longer
    // pressed.
    if (!mSortingEnabled || pressed)
        return true;
    const std::vector<GUIView*>& columns = mHeader->GetChildren();
    for (size_t i = 0; i < columns.size(); ++i) {
        GUIView* column = columns[i];
        // The sender is an untyped pointer, so the column is found by comparing addresses with its
        // first child.
        if (column->GetChildren().empty() || column->GetChildren()[0] != sender)
            continue;
        // A value that is no bool counts as not sortable rather than throwing out of a click.
        if (!column->GetProperty<bool>("sort", false))
            return true;
        // A second click on the same title flips the direction, while another title keeps it:
        // descending on column 0 and then a click on column 2 gives column 2, still descending.
        if (mSortColumn == i)
            mAscending = !mAscending;
        else
            mSortColumn = i;
        Sort();
        return true;
    }
    return true;
}

void GUIList::HandlePointers(const std::vector<Pointer>& pointers)
{
    // A selection or activation handler may rebuild the panel holding the list.
    Retain();
    // Held over the whole batch, because pointers after the one whose handler ran are still
    // handled on this list.
    const RefOwner<GUIView> keepAlive(this);
    for (const Pointer& pointer : pointers)
        HandlePointer(pointer);
}

// A press below the header selects or activates a row, and one on the header may take hold of a
// column edge. Drags then resize that column until the pointer goes up or is cancelled.
void GUIList::HandlePointer(const Pointer& pointer)
{
    const Rectangle<float>& frame = GetFrame();
    const glm::vec2 p = ConvertFromWindow({pointer.x, pointer.y});
    const glm::vec2 local(p.x - frame.x, p.y - frame.y);
    const float headerHeight = mHeader->GetHeight();
    switch (pointer.type) {
    case Pointer::DOWN:
        if (local.y > headerHeight) {
            // Measured from the scroll panel's top, which lies the list's spacing below the header.
            const float pitch = mRowHeight * GetScale() + mRowsView->GetLayout()->GetSpacing().v;
            // The y of the rows view carries the scroll offset, so the same press finds a later
            // row once the list is scrolled down.
            const float top = mScrollPanel->GetY() + mRowsView->GetY();
            // With a pitch of 24 and the top at 26, a press at 80 gives 54 / 24 = 2.25, so row 2.
            // Rounding down matters just above the rows, where -5 / 24 must give -1 and not 0.
            const float position = pitch > 0.0f ? std::floor((local.y - top) / pitch) : -1.0f;
            int32_t index = -1;
            // The range is tested as a float, so the cast to int sees a valid row number. A press
            // below the last row leaves -1, which clears the selection.
            if (position >= 0.0f && position < static_cast<float>(GetRowCount()))
                index = static_cast<int32_t>(position);
            if (index == mSelectedIndex) {
                if (pointer.clickCount == 2)
                    mActivateEvent.Notify(this, VoidEventArg());
            } else {
                SetSelectedIndex(index);
                mSelectionEvent.Notify(this, VoidEventArg());
            }
        } else {
            const float x = local.x - mRowsView->GetX();
            mResizingColumn = -1;
            const std::vector<GUIView*>& columns = mHeader->GetChildren();
            for (size_t i = 0; i < columns.size(); ++i) {
                const float edge = columns[i]->GetX() + columns[i]->GetWidth();
                // The grab zone grows with the scale. At scale 1 an edge at 100 is caught from 94
                // to 106, and the leftmost matching column wins.
                if (std::fabs(edge - x) <= 6.0f * GetScale()) {
                    mResizingColumn = static_cast<int32_t>(i);
                    mResizeStartX = local.x;
                    mResizeStartWidth = columns[i]->GetWidth();
                    break;
                }
            }
        }
        break;
    case Pointer::DRAG:
        if (mResizingColumn >= 0) {
            // The width is worked out from the press, not from the last drag, so rounding does not
            // add up. A column 100 wide dragged by 30.7 becomes 130; dragged by -80 it stops at
            // 50.
            const float width = std::max(kMinColumnWidth, FloorToUnits(mResizeStartWidth + (local.x - mResizeStartX)));
            SetColumnWidth(static_cast<size_t>(mResizingColumn), width);
        }
        break;
    case Pointer::UP:
    case Pointer::CANCEL:
        mResizingColumn = -1;
        break;
    default:
        break;
    }
}

bool GUIList::OnKey(Display::KeyEventData& key)
{
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    if (key.key == kKeyDown || key.key == kKeyUp) {
        // Other actions of the arrow keys are swallowed too, so they do not reach mKeyEvent.
        if (key.action != Display::KEY_ACTION_DOWN)
            return true;
        const int32_t next = mSelectedIndex + (key.key == kKeyDown ? 1 : -1);
        // With nothing selected the index is -1, so Down goes to row 0 and Up gives -2, which is
        // refused. At either end the selection stays where it is, and no event fires.
        if (next >= 0 && next < static_cast<int32_t>(GetRowCount())) {
            SetSelectedIndex(next);
            mSelectionEvent.Notify(this, VoidEventArg());
        }
        return true;
    }
    mKeyEvent.Notify(this, key);
    return true;
}

} // namespace v
