/*
 * Shows a column of items in a scroll panel and reports the chosen one. An item is a record in
 * mItems plus a row view in mItemsView, added and removed together so that both keep the same
 * order. Pointer presses and drags go through TrackPointer, which finds the item by its y,
 * highlights it and opens its submenu. A release acts on the highlighted item: it opens the
 * submenu, or fires the choose event and closes the popups. Changes to items must keep
 * mHighlightedIndex naming the right record, since release, scrolling and submenus depend on it.
 */
#include "v/gui/widgets/v_GUIMenu.h"

#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIScrollbar.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

// Lets the row's background show through its labels and icons, so painting the row alone
// highlights the whole item.
constexpr ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};

GUI* CurrentGUI()
{
    Display* display = Display::GetCurrentDisplay();
    // Null when there is no current display, so callers test the result.
    return display ? GUI::Get(display) : nullptr;
}

// Takes the colour by value, so the caller's own copy keeps its alpha.
ColorRGBA HalfAlpha(ColorRGBA color)
{
    color.a *= 0.5f;
    return color;
}

} // namespace

GUIMenu::GUIMenu()
    : mFontId(Graphics2DResources::sDefaultFontId), mFontSize(Graphics2DResources::sDefaultFontSize)
{
    GUITheme& theme = GUITheme::Get();
    mHighlightBackground = theme.GetColor("menu.item.background.on");
    mHighlightTextColor = theme.GetColor("menu.item.text.on");
    mTextColor = theme.GetColor("menu.item.text.off");
    mDisabledTextColor = theme.GetColor("menu.item.text.disabled");
    mSeparatorColor = theme.GetColor("menu.item.separator");

    mBackgroundColor = theme.GetColor("menu.background");
    SetFlag(FLAG_OUTLINE, true);
    SetFlag(FLAG_ROUNDED, true);
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    mOutlineColor = {0.5f, 0.5f, 0.5f, 0.5f};
    SetScrollbarPolicy(POLICY_AUTOMATIC, POLICY_NEVER);
    // SetScrollable rewrites the second number of this sizing and of the container's below. The
    // pair set here is the one it uses for a menu that is not scrollable, so change both places
    // together.
    SetSizing({0, 3, 1.0f, 1.0f});
    mContainer->SetSizing({2, 3, 1.0f, 1.0f});
    SetWidth(150.0f);

    // The owner adopts the reference from new, which is why no Release follows, unlike for the
    // parts of a row.
    mItemsView.reset(new GUIView());
    mItemsView->SetSizing({2, 3, 1.0f, 1.0f});
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    mItemsView->SetLayout(layout);
    SetContentView(mItemsView.get());
}

GUIMenu::~GUIMenu() = default;

const GUIMenu::ItemRecord* GUIMenu::Item(size_t index) const
{
    // The pointer leads into the vector, so it is good until an item is added or removed. Null for
    // a bad index is what makes the index-based calls below harmless no-ops.
    return index < mItems.size() ? &mItems[index] : nullptr;
}

GUIMenu::ItemRecord* GUIMenu::Item(size_t index)
{
    return index < mItems.size() ? &mItems[index] : nullptr;
}

// Builds submenu titles and, with a null submenu, the plain items of AddItem as well. Each of
// these rows gets the same four parts, so code that has ruled out separators can use them without
// testing for null.
void GUIMenu::AddSubmenu(const std::string& title, GUIMenu* submenu, const std::string& name)
{
    ItemRecord item;
    // Kept apart from the reference, so an item added with a submenu is still treated as its title
    // when Get() gives null: a release on it then chooses nothing.
    item.hasSubmenu = submenu != nullptr;
    item.submenu.Set(submenu);

    GUIView* row = new GUIView();
    // The record owns the row next to the view tree, so the row outlives its removal from the tree
    // until the record is erased.
    item.row.reset(row);
    row->mName = name;
    row->SetHeight(mItemHeight);
    row->mBackgroundColor = kTransparent;
    row->SetFlag(FLAG_HOVER_TARGET, true);
    row->mHoverColor = mHighlightBackground;
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
    row->SetLayout(layout);

    item.check = new GUIStandardIcon(GUIStandardIcon::NONE);
    item.check->mName = "dot";
    item.check->mForegroundColor = mTextColor;
    item.check->mBackgroundColor = kTransparent;
    item.check->SetWidth(5.0f);
    item.check->SetMargins({10.0f, 10.0f, 7.0f, 5.0f});

    item.title = new GUILabel();
    item.title->mName = "label";
    item.title->SetText(title);
    item.title->SetSizing({2, 0, 1.0f, 1.0f});
    item.title->mBackgroundColor = kTransparent;
    item.title->mForegroundColor = mTextColor;
    item.title->SetFontSize(mFontSize);
    item.title->SetFont(mFontId);

    item.shortcut = new GUILabel();
    item.shortcut->mName = "shortcut";
    item.shortcut->SetSizing({0, 0, 1.0f, 1.0f});
    item.shortcut->mBackgroundColor = kTransparent;
    item.shortcut->SetFitWidth(true);
    item.shortcut->SetWidth(5.0f);
    item.shortcut->mForegroundColor = HalfAlpha(mTextColor);
    // Shortcuts are set two sizes below the title; SetFontSize has to apply the same difference.
    item.shortcut->SetFontSize(mFontSize - 2);
    item.shortcut->SetFont(mFontId);
    // Clear of the menu's edge: a last key as thin as "-" would seem cut by the outline.
    item.shortcut->SetPadding(0.0f, 0.0f, 2.0f, 10.0f);
    item.shortcut->SetTextAlignment({3, 2});

    item.arrow = new GUIStandardIcon(submenu ? GUIStandardIcon::TRIANGLE_RIGHT : GUIStandardIcon::NONE);
    item.arrow->mName = "arrow";
    item.arrow->mForegroundColor = mTextColor;
    item.arrow->mBackgroundColor = kTransparent;
    item.arrow->SetWidth(4.0f);
    item.arrow->SetMargins({10.0f, 10.0f, 7.0f, 7.0f});
    // A plain item keeps a hidden arrow, so colour changes need no special case.
    item.arrow->SetVisible(submenu != nullptr);

    // The order of this list is the order of the parts in the row. The casts give its elements one
    // common type, and Release leaves the row as the holder of each part.
    for (GUIView* part : {static_cast<GUIView*>(item.check), static_cast<GUIView*>(item.title),
                          static_cast<GUIView*>(item.shortcut), static_cast<GUIView*>(item.arrow)}) {
        row->AddView(part);
        part->Release();
    }
    mItemsView->AddView(row);
    // The record goes to the end just as the row did, which keeps record and row order equal.
    mItems.push_back(std::move(item));
}

void GUIMenu::AddItem(const std::string& title, const std::string& shortcut, const std::string& name)
{
    AddSubmenu(title, nullptr, name);
    // The call above has just appended this record, so back() is the new item.
    mItems.back().shortcut->SetText(shortcut);
}

void GUIMenu::AddSeparator(const std::string& name)
{
    // A separator's record has a row but none of the four parts. Code that touches title, check,
    // shortcut or arrow must first rule it out.
    ItemRecord item;
    item.isSeparator = true;
    GUIView* row = new GUIView();
    item.row.reset(row);
    row->mName = name;
    row->SetHeight(mSeparatorHeight);
    row->mBackgroundColor = mSeparatorColor;
    mItemsView->AddView(row);
    mItems.push_back(std::move(item));
}

void GUIMenu::AddContentView(GUIView* view)
{
    // The view gets no record, so it has no index and cannot be highlighted or chosen. The caller
    // keeps its own reference.
    mItemsView->AddView(view);
}

void GUIMenu::RemoveItem(size_t index)
{
    if (index >= mItems.size())
        return;
    const auto i = static_cast<int32_t>(index);
    // The highlight is settled before the erase, while the indices still match the records. With
    // item 3 highlighted, removing item 1 makes the index 2, and removing item 3 clears it.
    if (mHighlightedIndex == i)
        ChangeHighlight(-1);
    else if (mHighlightedIndex > i)
        --mHighlightedIndex; // keeps naming the same item, whose row shows the highlight
    // The row leaves the view tree first, since the erase below drops the record that supplies the
    // pointer.
    mItemsView->RemoveView(mItems[index].row.get());
    mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(index));
}

void GUIMenu::RemoveAllItems()
{
    // Done while the highlighted record still exists; afterwards the index would point past the
    // end.
    ChangeHighlight(-1);
    // Working from the back avoids moving the remaining records on each step.
    while (!mItems.empty()) {
        mItemsView->RemoveView(mItems.back().row.get());
        mItems.pop_back();
    }
}

// Returns the first match, so later items with the same title are not found. Separators are passed
// over before their missing title would be read.
int32_t GUIMenu::FindItemByTitle(const std::string& title) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (!mItems[i].isSeparator && mItems[i].title->GetText() == title)
            return static_cast<int32_t>(i);
    return -1;
}

// The name sits on the row, so separators can be found by it too. With duplicate names the first
// one wins.
int32_t GUIMenu::IndexOfName(const std::string& name) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].row->mName == name)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t GUIMenu::FindItemByName(const std::string& name) const
{
    return IndexOfName(name);
}

bool GUIMenu::HasItemWithTitle(const std::string& title) const
{
    return FindItemByTitle(title) >= 0;
}

void GUIMenu::SetItemTitle(size_t index, const std::string& title)
{
    // A bad index or a separator is ignored here; the matching getter returns an empty string for
    // both.
    if (ItemRecord* item = Item(index); item && !item->isSeparator)
        item->title->SetText(title);
}

std::string GUIMenu::GetItemTitle(size_t index) const
{
    const ItemRecord* item = Item(index);
    return item && !item->isSeparator ? item->title->GetText() : std::string();
}

void GUIMenu::SetItemShortcut(size_t index, const std::string& shortcut)
{
    if (ItemRecord* item = Item(index); item && !item->isSeparator)
        item->shortcut->SetText(shortcut);
}

std::string GUIMenu::GetItemShortcut(size_t index) const
{
    const ItemRecord* item = Item(index);
    return item && !item->isSeparator ? item->shortcut->GetText() : std::string();
}

void GUIMenu::SetItemName(size_t index, const std::string& name)
{
    if (ItemRecord* item = Item(index))
        item->row->mName = name;
}

std::string GUIMenu::GetItemName(size_t index) const
{
    const ItemRecord* item = Item(index);
    return item ? item->row->mName : std::string();
}

std::unordered_map<std::string, Poco::Dynamic::Var>* GUIMenu::GetItemProperties(size_t index)
{
    ItemRecord* item = Item(index);
    // The map belongs to the row, so the pointer must not be kept after the item is removed. Null
    // means that the index names no item.
    return item ? &item->row->mProperties : nullptr;
}

void GUIMenu::SetItemVisible(const std::string& name, bool visible)
{
    const int32_t index = IndexOfName(name);
    if (index >= 0)
        SetItemVisible(static_cast<size_t>(index), visible);
}

void GUIMenu::SetItemVisible(size_t index, bool visible)
{
    ItemRecord* item = Item(index);
    if (!item)
        return;
    // OnPointerUp acts on the highlighted item without looking at its visibility, so a hidden item
    // must lose the highlight.
    if (!visible && mHighlightedIndex == static_cast<int32_t>(index))
        ChangeHighlight(-1);
    item->row->SetVisible(visible);
}

bool GUIMenu::IsItemVisible(size_t index) const
{
    const ItemRecord* item = Item(index);
    return item && item->row->IsVisible();
}

void GUIMenu::SetItemEnabled(const std::string& name, bool enabled)
{
    const int32_t index = IndexOfName(name);
    if (index >= 0)
        SetItemEnabled(static_cast<size_t>(index), enabled);
}

void GUIMenu::SetItemEnabled(size_t index, bool enabled)
{
    ItemRecord* item = Item(index);
    if (!item)
        return;
    // Comes before ApplyItemColors because ChangeHighlight gives the title the normal text colour,
    // which would otherwise overwrite the disabled one.
    if (!enabled && mHighlightedIndex == static_cast<int32_t>(index))
        ChangeHighlight(-1);
    if (item->isSeparator)
        return;
    item->enabled = enabled;
    // Without this a disabled row would still light up under the pointer.
    item->row->SetFlag(FLAG_HOVER_TARGET, enabled);
    ApplyItemColors(*item);
}

void GUIMenu::ApplyItemColors(ItemRecord& item)
{
    const ColorRGBA& color = item.enabled ? mTextColor : mDisabledTextColor;
    item.title->mForegroundColor = color;
    item.check->mForegroundColor = color;
    item.arrow->mForegroundColor = color;
    item.shortcut->mForegroundColor = HalfAlpha(color);
}

bool GUIMenu::IsItemEnabled(size_t index) const
{
    const ItemRecord* item = Item(index);
    // A separator reports false whatever its flag holds, as it cannot be chosen.
    return item && !item->isSeparator && item->enabled;
}

void GUIMenu::SetItemChecked(size_t index, bool checked, int32_t iconType)
{
    if (ItemRecord* item = Item(index); item && !item->isSeparator)
        item->check->mType = checked ? iconType : GUIStandardIcon::NONE;
}

bool GUIMenu::IsItemChecked(size_t index) const
{
    const ItemRecord* item = Item(index);
    return item && !item->isSeparator && item->check->mType != GUIStandardIcon::NONE;
}

void GUIMenu::SetFont(int32_t fontId)
{
    if (fontId == mFontId)
        return;
    // Stored as well as applied, since AddSubmenu reads it for items added later.
    mFontId = fontId;
    for (ItemRecord& item : mItems) {
        if (item.isSeparator)
            continue;
        item.title->SetFont(fontId);
        item.shortcut->SetFont(fontId);
    }
}

void GUIMenu::SetFontSize(int32_t size)
{
    if (size == mFontSize)
        return;
    mFontSize = size;
    for (ItemRecord& item : mItems) {
        if (item.isSeparator)
            continue;
        item.title->SetFontSize(size);
        item.shortcut->SetFontSize(size - 2);
    }
    const float defaultSize = static_cast<float>(Graphics2DResources::sDefaultFontSize);
    // Guards the division below.
    if (defaultSize > 0.0f) {
        // The row height follows the font in proportion, with 25 for the default size; twice the
        // default gives 50. This replaces a height set earlier through SetItemHeight.
        const float height = static_cast<float>(size) / defaultSize * 25.0f;
        if (height != mItemHeight) {
            mItemHeight = -1.0f; // forces SetItemHeight to run
            SetItemHeight(height);
        }
    }
}

void GUIMenu::SetItemHeight(float height)
{
    if (height == mItemHeight)
        return;
    // Items added later read this field, while separators keep the height of their own.
    mItemHeight = height;
    for (ItemRecord& item : mItems)
        if (!item.isSeparator)
            item.row->SetHeight(height);
}

void GUIMenu::SetTextColor(const ColorRGBA& color)
{
    if (color == mTextColor)
        return;
    mTextColor = color;
    for (ItemRecord& item : mItems) {
        // A disabled item keeps its colour; ApplyItemColors gives it the new one when it is
        // enabled again.
        if (item.isSeparator || !item.enabled)
            continue;
        item.title->mForegroundColor = color;
        item.shortcut->mForegroundColor = color;
        item.check->mForegroundColor = color;
        item.arrow->mForegroundColor = color;
    }
}

void GUIMenu::SetDisabledTextColor(const ColorRGBA& color)
{
    if (color == mDisabledTextColor)
        return;
    mDisabledTextColor = color;
    for (ItemRecord& item : mItems) {
        // The counterpart of SetTextColor: enabled items are left alone and pick this colour up
        // when they are disabled.
        if (item.isSeparator || item.enabled)
            continue;
        item.title->mForegroundColor = color;
        item.shortcut->mForegroundColor = color;
        item.check->mForegroundColor = color;
        item.arrow->mForegroundColor = color;
    }
}

void GUIMenu::SetSeparatorColor(const ColorRGBA& color)
{
    mSeparatorColor = color;
    for (ItemRecord& item : mItems)
        if (item.isSeparator)
            item.row->mBackgroundColor = color;
}

void GUIMenu::SetScrollable(bool scrollable)
{
    if (scrollable == mScrollable)
        return;
    mScrollable = scrollable;
    // The menu and its container switch together, and the layout is then updated at once, so the
    // new mode does not wait for a later change.
    SetSizing({0, scrollable ? 1 : 3, 1.0f, 1.0f});
    mContainer->SetSizing({2, scrollable ? 2 : 3, 1.0f, 1.0f});
    UpdateLayout();
}

bool GUIMenu::HasScrollOverflow() const
{
    return HasVerticalOverflow() || HasHorizontalOverflow();
}

// Only ever widens the menu, up to maxWidth, and returns whether it did. The rows need a finished
// layout beforehand, because their current widths enter the sum.
bool GUIMenu::FitWidth(Graphics2D& graphics, float maxWidth)
{
    // What the rows hold besides their two texts (icons, margins) and what the menu holds besides its rows
    // (a scroll bar) come from the last layout; the texts are measured as the labels draw them.
    const auto textNeed = [&](const GUILabel* label) {
        const float* padding = label->GetPadding();
        const float text = label->GetText().empty()
                               ? 0.0f
                               : graphics.GetTextWidth(static_cast<float>(label->GetFontSize()), label->GetText(),
                                                       label->GetFont());
        // Indices 2 and 3 are left and right in the padding order of GUILabel.
        return padding[2] + text + padding[3];
    };
    float needed = 0.0f;
    for (const ItemRecord& item : mItems) {
        if (item.isSeparator || !item.row->IsVisible())
            continue;
        // For a menu and row of 150 with a title of 100 and a shortcut of 20, the rest is 30. If
        // the title needs 134 and the shortcut still 20, the menu needs 0 + 30 + 134 + 20 = 184.
        const float rest = item.row->GetWidth() - item.title->GetWidth() - item.shortcut->GetWidth();
        // An empty shortcut counts with its present width, because a label without text leaves
        // DrawContent before fitting itself.
        needed = std::max(needed, GetWidth() - item.row->GetWidth() + rest + textNeed(item.title) +
                                      (item.shortcut->GetText().empty() ? item.shortcut->GetWidth()
                                                                        : textNeed(item.shortcut)));
    }
    // Rounded up, as a fraction too little would make the label clip its text. The widest item
    // decides, unless maxWidth is smaller.
    const float width = std::min(std::ceil(needed), maxWidth);
    if (!(width > GetWidth()))
        return false;
    SetWidth(width);
    return true;
}

// Moves the highlight without scrolling, firing an event or checking the range, so callers pass a
// valid index or a negative one for none. The old item is restored first, because both may be the
// same record.
void GUIMenu::ChangeHighlight(int32_t index)
{
    if (ItemRecord* old = mHighlightedIndex >= 0 ? Item(static_cast<size_t>(mHighlightedIndex)) : nullptr) {
        old->row->mBackgroundColor = kTransparent;
        // Separators have no title, so this is tested although their row can be painted.
        if (old->title)
            old->title->mForegroundColor = mTextColor;
    }
    mHighlightedIndex = index < 0 ? -1 : index;
    if (ItemRecord* item = mHighlightedIndex >= 0 ? Item(static_cast<size_t>(mHighlightedIndex)) : nullptr) {
        item->row->mBackgroundColor = mHighlightBackground;
        if (item->title)
            item->title->mForegroundColor = mHighlightTextColor;
    }
}

void GUIMenu::ScrollIntoView()
{
    const ItemRecord* item = mHighlightedIndex >= 0 ? Item(static_cast<size_t>(mHighlightedIndex)) : nullptr;
    if (!item || !mScrollable || !mScrollbarV->IsVisible())
        return;
    // The y of the items view changes with scrolling, so this is the row's place as seen in the
    // menu; a negative value lies above the visible part.
    const float top = item->row->GetY() + mItemsView->GetY();
    const float rowHeight = item->row->GetHeight();
    float delta = 0.0f;
    if (top < 0.0f)
        delta = top;
    else if (top + rowHeight > GetHeight())
        delta = top + rowHeight - GetHeight();
    else
        return;
    // The scroll bar's value is a share of the overflow, not a distance. With 500 of items in a
    // container and menu of 200, the range is 300; a row of 25 at 210 sticks out by 35 and moves
    // the value by 35 / 300, about 0.12.
    const float range = mItemsView->GetHeight() - mContainer->GetHeight();
    if (!(range > 0.0f))
        return;
    mScrollbarV->SetValue(mScrollbarV->mValue + delta / range);
    UpdateScrollbars();
}

void GUIMenu::SetHighlightedIndex(int32_t index)
{
    // An index past the end changes nothing, whereas a negative one clears the highlight.
    if (index == mHighlightedIndex || (index >= 0 && static_cast<size_t>(index) >= mItems.size()))
        return;
    ChangeHighlight(index);
    if (mHighlightedIndex >= 0)
        ScrollIntoView();
}

// Adds up the heights of the visible rows, starting at the scrolled position of the items view.
// With rows of 25, 5 and 25 from 0, where the middle one is a separator, y 40 gives index 2 and y
// 28 gives -1. A spacing set on the rows' layout would have to be added here as well.
int32_t GUIMenu::GetItemIndexAt(float y) const
{
    float bottom = mItemsView->GetY();
    for (size_t i = 0; i < mItems.size(); ++i) {
        const ItemRecord& item = mItems[i];
        if (!item.row->IsVisible())
            continue;
        bottom += item.row->GetHeight();
        if (y < bottom)
            return item.enabled && !item.isSeparator ? static_cast<int32_t>(i) : -1;
    }
    return -1;
}

void GUIMenu::TrackPointer(float x, float y)
{
    const glm::vec2 p = ConvertFromWindow({x, y});
    const int32_t target = GetItemIndexAt(p.y - GetY());
    // Nothing was highlighted and nothing is hit, so there is no paint to undo.
    if (target == -1 && mHighlightedIndex == -1)
        return;
    if (target != mHighlightedIndex) {
        ChangeHighlight(target);
        if (target == -1)
            return;
        ScrollIntoView();
    }
    // Also reached when the pointer stays on the same item, so its submenu is asked for again on
    // each move.
    OpenSubmenu();
}

void GUIMenu::OpenSubmenu()
{
    const ItemRecord* item = mHighlightedIndex >= 0 ? Item(static_cast<size_t>(mHighlightedIndex)) : nullptr;
    if (!item || !item->hasSubmenu)
        return;
    GUIView* submenu = item->submenu.Get();
    GUI* gui = CurrentGUI();
    if (!submenu || !gui)
        return;
    // The row's place as the menu shows it, scrolled with the items.
    const float rowTop = item->row->GetY() + mItemsView->GetY() + mContainer->GetY();
    // The popup is anchored to a rectangle as wide as the menu and as high as the row, in window
    // coordinates, so that it opens beside the item.
    const glm::vec2 origin = ConvertToWindow({GetX(), GetY() + rowTop});
    gui->ShowPopup(submenu, this, {origin.x, origin.y, GetWidth(), item->row->GetHeight()}, GUI::POPUP_BESIDE,
                   false);
}

void GUIMenu::Draw(Graphics2D& graphics)
{
    // A disabled menu paints its background here, before the panel draws, and the shape follows
    // the rounded flag.
    if (IsVisible() && !IsEnabled() && mBackgroundColor.a > 0.0f) {
        if (GetFlag(FLAG_ROUNDED))
            graphics.FillRoundedRect(GetFrame(), mBackgroundColor, 3.0f);
        else
            graphics.FillRect(GetFrame(), mBackgroundColor);
    }
    GUIScrollPanel::Draw(graphics);
}

void GUIMenu::OnPointerDown(int32_t, float x, float y, int32_t)
{
    TrackPointer(x, y);
}

void GUIMenu::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    // Following the drag lets a user press, slide to another item and release there.
    TrackPointer(x, y);
}

// Ignores the position of the release and relies on the highlight left by the last TrackPointer
// call. A pointer that had moved onto a separator or a disabled item has cleared it, so nothing is
// chosen.
void GUIMenu::OnPointerUp(int32_t, float, float, int32_t)
{
    ItemRecord* item = mHighlightedIndex >= 0 ? Item(static_cast<size_t>(mHighlightedIndex)) : nullptr;
    if (!item)
        return;
    if (item->hasSubmenu) {
        OpenSubmenu();
        return;
    }
    // Only the paint is undone; mHighlightedIndex still names the chosen item while the handlers
    // run.
    item->row->mBackgroundColor = kTransparent;
    item->title->mForegroundColor = mTextColor;
    // A handler may rebuild or release whatever opened the menu, and the menu with it.
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    // A handler may change the items, so the item pointer must not be used after this call.
    mChooseEvent.Notify(this, VoidEventArg());
    if (GUI* gui = CurrentGUI())
        gui->CloseAllPopups();
}

void GUIMenu::OnPointerCancel(int32_t, float, float, int32_t)
{
    // A cancelled press drops the highlight, so a later release has no item to choose.
    if (mHighlightedIndex >= 0)
        ChangeHighlight(-1);
}

} // namespace v
