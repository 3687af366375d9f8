/*
 * Joins a tab bar to a stack of pages, where the button at an index belongs to the content area's
 * child at the same index. Adding, inserting, removing and swapping therefore act on both lists in
 * the same way and then correct the selected index. SetSelectedTab is the central step: it hides
 * the old page, passes the index to the bar and shows the new page. A click travels from the bar's
 * event through OnTabSelected to that step and then out as the panel's change event, while calls
 * made by the program change the selection without an event.
 */
#include "v/gui/widgets/v_GUITabPanel.h"

#include "v/core/logging/v_Log.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUITabBar.h"

#include <algorithm>

namespace v {

namespace {

using IndexHandler = EventHandler<GUITabPanel, unsigned long>;

} // namespace

GUITabPanel::GUITabPanel()
{
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    layout->SetSpacing({1.0f, 1.0f});
    SetLayout(layout);

    mTabBar = new GUITabBar();
    mTabBar->SetFlag(17, false);
    // The bar's own SetSelectedTab does not fire this event, so the panel can call it without
    // coming back into OnTabSelected.
    mTabBar->mTabSelectedEvent.AddHandler(IndexHandler(this, &GUITabPanel::OnTabSelected));
    mTabBar->mTabMiddleClickEvent.AddHandler(IndexHandler(this, &GUITabPanel::OnTabMiddleClick));
    AddView(mTabBar);
    mTabBar->Release();
    mTabBar->SetHeight(25.0f);

    mContentArea = new GUIView();
    mContentArea->SetFlag(17, false);
    mContentArea->SetSizing({2, 2, 1.0f, 1.0f});
    mContentArea->mBackgroundColor = GUITheme::Get().GetColor("tabPanel.content.background");
    auto* areaLayout = new GUILayoutStack();
    areaLayout->SetDefaultSizing({2, 2, 1.0f, 1.0f});
    mContentArea->SetLayout(areaLayout);
    AddView(mContentArea);
    mContentArea->Release();
}

GUITabPanel::~GUITabPanel()
{
    // An owner may hold the bar beyond the panel.
    mTabBar->mTabSelectedEvent.RemoveHandler(IndexHandler(this, &GUITabPanel::OnTabSelected));
    mTabBar->mTabMiddleClickEvent.RemoveHandler(IndexHandler(this, &GUITabPanel::OnTabMiddleClick));
}

// Counts only the indices valid in both lists. With three buttons and two pages it gives 2, so the
// third button cannot lead to a page lookup past the end.
size_t GUITabPanel::GetPageTabCount() const
{
    return std::min(mTabBar->GetTabCount(), mContentArea->GetChildren().size());
}

// Asked before the bar is touched, so a refused page leaves both lists unchanged. Null is refused
// silently, a page with a parent with a warning.
bool GUITabPanel::IsUsablePage(const GUIView* content) const
{
    if (!content)
        return false;
    // A page the content area cannot take would leave a button without its page.
    if (content->GetParent()) {
        GetLogger("v.GUITabPanel").warning("Page '" + content->mName + "' already has a parent");
        return false;
    }
    return true;
}

// Does not select the new tab, not even the first one. The caller's own reference to the page is
// not released here.
void GUITabPanel::AddTab(const std::string& title, GUIView* content)
{
    if (!IsUsablePage(content))
        return;
    mTabBar->InsertTab(mTabBar->GetTabCount(), title);
    content->SetFlag(FLAG_FOCUS_GROUP, true);
    // Hidden before it joins the stack, so it does not appear together with the selected page.
    content->SetVisible(false);
    mContentArea->AddView(content);
}

void GUITabPanel::InsertTab(size_t index, const std::string& title, GUIView* content)
{
    if (index >= mTabBar->GetTabCount()) {
        AddTab(title, content);
        return;
    }
    if (!IsUsablePage(content))
        return;
    mTabBar->InsertTab(index, title);
    content->SetFlag(FLAG_FOCUS_GROUP, true);
    content->SetVisible(false);
    mContentArea->InsertView(index, content);
    // Keeps the same page selected after the shift. With 2 selected, an insert at 1 moves that
    // page to 3; the button there still has its mark, and the page hidden at 2 on the way was
    // hidden already.
    if (mSelectedIndex >= 0 && static_cast<size_t>(mSelectedIndex) >= index)
        SetSelectedTab(mSelectedIndex + 1);
}

void GUITabPanel::RemoveTab(size_t index)
{
    if (index >= GetPageTabCount())
        return;
    mTabBar->RemoveTab(index);
    mContentArea->RemoveViewAt(index);
    // With 2 selected, removing 0 gives 1, which is the same page. Removing the selected tab
    // itself moves to the one before it, and removing a selected tab 0 gives -1, no selection. No
    // change event is sent.
    if (mSelectedIndex >= 0 && static_cast<size_t>(mSelectedIndex) >= index)
        SetSelectedTab(mSelectedIndex - 1);
}

void GUITabPanel::RemoveAllTabs()
{
    mSelectedIndex = -1;
    mTabBar->RemoveAllTabs();
    mContentArea->RemoveAllViews();
}

// Swaps buttons and pages by the same steps, higher index out first and lower index in first, so
// the pairs stay together.
void GUITabPanel::SwapTabs(size_t a, size_t b)
{
    const size_t count = GetPageTabCount();
    if (a == b || a >= count || b >= count)
        return;
    mTabBar->SwapTabs(a, b);
    const size_t first = std::min(a, b);
    const size_t second = std::max(a, b);
    GUIView* early = mContentArea->GetChildren()[first];
    GUIView* late = mContentArea->GetChildren()[second];
    early->Retain();
    late->Retain();
    const RefOwner<GUIView> holdEarly(early);
    const RefOwner<GUIView> holdLate(late);
    mContentArea->RemoveViewAt(second);
    mContentArea->RemoveViewAt(first);
    mContentArea->InsertView(first, late);
    mContentArea->InsertView(second, early);
    mContentArea->GetLayout()->Invalidate();
    // The selection follows its page: when 0 is selected and swapped with 2, it becomes 2. The bar
    // leaves its index alone in a swap, so it is brought up to date here as well.
    if (mSelectedIndex >= 0 && static_cast<size_t>(mSelectedIndex) == a)
        SetSelectedTab(static_cast<int32_t>(b));
    else if (mSelectedIndex >= 0 && static_cast<size_t>(mSelectedIndex) == b)
        SetSelectedTab(static_cast<int32_t>(a));
}

void GUITabPanel::SetSelectedTab(int32_t index)
{
    const auto& pages = mContentArea->GetChildren();
    const int32_t n = static_cast<int32_t>(GetPageTabCount());
    // Negative is no selection; a tab without a page, or none at all, is refused.
    if (index >= n)
        return;
    if (index < 0)
        index = -1;
    // The old index is checked against the current count because the lists may have become shorter
    // since it was stored.
    if (mSelectedIndex >= 0 && mSelectedIndex < n)
        pages[static_cast<size_t>(mSelectedIndex)]->SetVisible(false);
    mSelectedIndex = index;
    mTabBar->SetSelectedTab(index);
    // A hidden tab can be selected; its page stays hidden.
    if (index >= 0 && index < n && mTabBar->IsTabVisible(static_cast<size_t>(index)))
        pages[static_cast<size_t>(index)]->SetVisible(true);
}

// Only the selected tab's page follows the change, since the others stay hidden until selected.
// Hiding the selected tab keeps it selected with an empty content area, and showing it again
// brings the page back.
void GUITabPanel::SetTabVisible(size_t index, bool visible)
{
    if (index >= mTabBar->GetTabCount())
        return;
    mTabBar->SetTabVisible(index, visible);
    if (mSelectedIndex >= 0 && static_cast<size_t>(mSelectedIndex) == index && index < GetPageTabCount())
        mContentArea->GetChildren()[index]->SetVisible(visible);
}

bool GUITabPanel::IsTabVisible(size_t index) const
{
    return mTabBar->IsTabVisible(index);
}

GUIView* GUITabPanel::GetTabContent(size_t index) const
{
    return index < GetPageTabCount() ? mContentArea->GetChildren()[index] : nullptr;
}

void GUITabPanel::SetTabPosition(int32_t position)
{
    if (position == mTabPosition)
        return;
    mTabPosition = position;
    if (position < 0 || position > 3)
        return;
    const bool vertical = position == 1 || position == 3;
    // The panel lays out across the bar's direction: a bar at the side stands beside the content,
    // one at the top or bottom is stacked with it.
    auto* layout = vertical ? static_cast<GUILayout*>(new GUILayoutHorizontal()) : new GUILayoutVertical();
    layout->SetSpacing({1.0f, 1.0f});
    SetLayout(layout);
    mTabBar->SetPosition(position);
    if (vertical) {
        mTabBar->SetWidth(mTabBar->GetTabWidth());
        mTabBar->SetSizing({0, 2, 1.0f, 1.0f});
    } else {
        mTabBar->SetHeight(mTabBar->GetTabHeight());
        mTabBar->SetSizing({2, 0, 1.0f, 1.0f});
    }
    // Held while out of the panel.
    mTabBar->Retain();
    const RefOwner<GUIView> hold(mTabBar);
    RemoveView(mTabBar);
    // The content area keeps its place in the child list, so putting the bar before it gives top
    // or left, and after it bottom or right.
    if (position == 0 || position == 3)
        AddViewFirst(mTabBar);
    else
        AddView(mTabBar);
}

GUIView* GUITabPanel::HitTest(const glm::vec2& point, size_t flag)
{
    if (!IsVisible() || !IsEnabled())
        return nullptr;
    const glm::vec2 local = ConvertFromParent(point);
    // Children are asked before the panel's own frame is checked, so a child reaching outside the
    // panel can still be hit.
    for (GUIView* child : GetChildren())
        if (GUIView* hit = child->HitTest(local, flag))
            return hit;
    const Rectangle<float>& f = GetFrame();
    const bool inside = point.x >= f.x && point.x <= f.x + f.width && point.y >= f.y && point.y <= f.y + f.height;
    // The flag is compared with the count first, so GetFlag is called only with a valid flag
    // number.
    if (inside && (flag == FLAG_ANY || (flag < FLAG_COUNT && GetFlag(flag))))
        return this;
    return nullptr;
}

bool GUITabPanel::OnTabSelected(void*, unsigned long& index)
{
    // A click on the selected tab ends here without a change event. Widening to a signed type
    // keeps a selection of -1 from turning into a large unsigned number in the comparison.
    if (static_cast<long long>(index) == mSelectedIndex)
        return true;
    // A tab without a page is never selected through the panel: the bar gets the panel's selection back.
    if (index >= GetPageTabCount()) {
        // The bar has already marked the clicked tab by now, so the mark must be moved back.
        mTabBar->SetSelectedTab(mSelectedIndex);
        return true;
    }
    SetSelectedTab(static_cast<int32_t>(index));
    // An owner's handler may drop the panel (rebuilt from its own change event): the event finishes first.
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    mSelectionChangedEvent.Notify(this, VoidEventArg());
    return true;
}

// Passes the bar's index on unchanged, even for a tab without a page, and removes nothing itself.
bool GUITabPanel::OnTabMiddleClick(void*, unsigned long& index)
{
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    mTabMiddleClickEvent.Notify(this, index);
    return true;
}

} // namespace v
