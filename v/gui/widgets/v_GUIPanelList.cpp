/*
 * Builds a stack of collapsible panels that can be reordered, each a plain view holding a header
 * and a content view. Both parts are found again by the names "header" and "content", and the
 * container's child order is the panel order. A click runs from the header's release through its
 * click event to OnHeaderClicked, which flips the panel with ExpandPanel and then fires the toggle
 * event. A drag runs from the header to DragPanel, and the release reports the net move. The
 * header reaches its list through a link that may turn null, so it checks before use.
 */
#include "v/gui/widgets/v_GUIPanelList.h"

#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIAnimator.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

// Also the depth, before scaling, of the zone in which DragPanel accepts an upward move.
constexpr float kHeaderHeight = 25.0f;
constexpr float kDragThreshold = 10.0f;

using ClickHandler = EventHandler<GUIPanelList, VoidEventArg>;

// The returned pointer is borrowed: after the Release the parent's reference keeps the icon alive.
GUIStandardIcon* MakeIcon(GUIView* parent, const char* name, int32_t type, float width, float height,
                          const GUIMargins& margins, bool visible)
{
    auto* icon = new GUIStandardIcon(type);
    icon->mName = name;
    icon->mForegroundColor = GUITheme::Get().GetColor("panelList.header.icon");
    icon->SetSize(width, height);
    icon->SetMargins(margins);
    icon->SetVisible(visible);
    parent->AddView(icon);
    icon->Release();
    return icon;
}

// All four edges count as inside.
bool Contains(const Rectangle<float>& frame, const glm::vec2& p)
{
    return p.x >= frame.x && p.x <= frame.x + frame.width && p.y >= frame.y && p.y <= frame.y + frame.height;
}

} // namespace

GUIPanelHeader::GUIPanelHeader(GUIPanelList* list, const std::string& title) : mList(list)
{
    SetFlag(FLAG_SHADE, true);
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
    GUITheme& theme = GUITheme::Get();
    mBackgroundColor = theme.GetColor("panelList.header.background");
    mHoverColor = theme.GetColor("panelList.header.hover");
    auto* layout = new GUILayoutHorizontal();
    layout->SetPadding({0.0f, 0.0f, 7.0f, 0.0f});
    layout->SetSpacing({5.0f, 0.0f});
    layout->SetDefaultAlignment({1, 2});
    SetLayout(layout);

    mIconClosed = MakeIcon(this, "iconClosed", GUIStandardIcon::TRIANGLE_RIGHT, 3.0f, 4.0f, {0, 0, 0, 1}, true);
    mIconOpen = MakeIcon(this, "iconOpen", GUIStandardIcon::TRIANGLE_DOWN, 4.0f, 3.0f, {}, false);
    mIcon = MakeIcon(this, "iconIcon", GUIStandardIcon::NONE, 5.0f, 5.0f, {0, 0, 2, 0}, false);

    mLabel = new GUILabel();
    mLabel->mName = "label";
    mLabel->SetShadow(true, mLabel->mShadowColor);
    mLabel->mBackgroundColor = {0.0f, 0.0f, 0.0f, 0.0f};
    mLabel->mForegroundColor = theme.GetColor("panelList.header.text");
    mLabel->SetFontSize(Graphics2DResources::sDefaultFontSize);
    mLabel->SetText(title);
    mLabel->SetSizing({2, 2, 1.0f, 1.0f});
    AddView(mLabel);
    mLabel->Release();
}

// Null once the list is gone, since a header may outlive it.
GUIPanelList* GUIPanelHeader::GetList() const
{
    return static_cast<GUIPanelList*>(mList.Get());
}

void GUIPanelHeader::SetTitle(const std::string& title)
{
    mLabel->SetText(title);
}

void GUIPanelHeader::SetTitleColor(const ColorRGBA& color)
{
    mLabel->mForegroundColor = color;
}

ColorRGBA GUIPanelHeader::GetTitleColor() const
{
    return mLabel->mForegroundColor;
}

void GUIPanelHeader::SetIconColor(const ColorRGBA& color)
{
    mIconClosed->mForegroundColor = color;
    mIconOpen->mForegroundColor = color;
    mIcon->mForegroundColor = color;
}

ColorRGBA GUIPanelHeader::GetIconColor() const
{
    // One icon can answer for all three, because the constructor and SetIconColor give them the
    // same colour.
    return mIconClosed->mForegroundColor;
}

void GUIPanelHeader::SetIcon(int32_t type)
{
    mIcon->mType = type;
    mIcon->SetVisible(type != GUIStandardIcon::NONE);
}

// The visibility of the two triangles is the expanded state itself; IsExpanded reads it back, so
// they must change together.
void GUIPanelHeader::SetExpanded(bool expanded)
{
    mIconOpen->SetVisible(expanded);
    mIconClosed->SetVisible(!expanded);
}

bool GUIPanelHeader::IsExpanded() const
{
    return mIconOpen->IsVisible();
}

void GUIPanelHeader::OnPointerDown(int32_t, float x, float y, int32_t)
{
    mPressPosition = {x, y};
    const GUIPanelList* list = GetList();
    // The starting index is kept so that OnPointerUp can report where the panel came from; -1 when
    // the list is gone.
    mPressIndex = list ? list->IndexOfPanel(GetParent()) : -1;
}

void GUIPanelHeader::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    GUIPanelList* list = GetList();
    if (!list || !list->mReorderEnabled)
        return;
    if (!mDragging) {
        // Only vertical travel from the press counts, and it must exceed the threshold: after a
        // press at y 100, 110 does nothing and 111 starts the drag. That event only starts it; the
        // panel can move from the next one on.
        if (std::fabs(y - mPressPosition.y) > kDragThreshold) {
            SetEnabled(false);
            mDragging = true;
        }
        return;
    }
    if (GUIView* panel = GetParent())
        list->DragPanel(panel, {x, y});
}

void GUIPanelHeader::OnPointerUp(int32_t, float x, float y, int32_t)
{
    // A handler may rebuild the list and drop this header.
    Retain();
    // Takes over the reference just retained and drops it on every return path.
    const RefOwner<GUIView> keepAlive(this);
    // A release that ends a drag returns before the click test, so moving a panel never toggles
    // it.
    if (mDragging) {
        SetEnabled(true);
        mDragging = false;
        GUIPanelList* list = GetList();
        if (!list)
            return;
        const int32_t index = list->IndexOfPanel(GetParent());
        // Several swaps give one event with the net move: pressed at 1 and dropped at 3 sends {1,
        // 3}, while a panel dragged back to 1 sends nothing.
        if (index != mPressIndex) {
            list->Retain();
            const RefOwner<GUIView> keepList(list);
            list->mMoveEvent.Notify(list, {mPressIndex, index});
        }
        return;
    }
    // Releasing outside the header abandons the click.
    if (Contains(GetFrame(), ConvertFromWindow({x, y})))
        mClickEvent.Notify(this, VoidEventArg());
}

GUIPanelList::GUIPanelList(int32_t level) : mNestingLevel(std::max(0, level))
{
    SetFlag(FLAG_FOCUS_GROUP, true);
    mBackgroundColor = GUITheme::Get().GetColor("panelList.background");
    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    SetLayout(layout);

    mContainer = new GUIView();
    mContainer->mBackgroundColor = GUITheme::Get().GetColor("default.background");
    mContainer->SetSizing({2, 3, 1.0f, 1.0f});
    auto* containerLayout = new GUILayoutVertical();
    containerLayout->SetSpacing({0.0f, 1.0f});
    containerLayout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    mContainer->SetLayout(containerLayout);
    AddView(mContainer);
    mContainer->Release();
}

GUIPanelList::~GUIPanelList()
{
    // Headers may outlive the list; their clicks must not reach it.
    for (size_t i = 0; i < GetPanelCount(); ++i)
        if (GUIPanelHeader* header = GetPanelHeader(i))
            header->mClickEvent.RemoveHandler(ClickHandler(this, &GUIPanelList::OnHeaderClicked));
}

size_t GUIPanelList::GetPanelCount() const
{
    return mContainer->GetChildren().size();
}

GUIView* GUIPanelList::GetPanel(uint64_t index) const
{
    const std::vector<GUIView*>& panels = mContainer->GetChildren();
    return index < panels.size() ? panels[static_cast<size_t>(index)] : nullptr;
}

void GUIPanelList::InsertPanel(uint64_t index, const std::string& title, GUIView* content)
{
    if (!content)
        return;
    auto* panel = new GUIView();
    panel->SetSizing({0, 3, 1.0f, 1.0f});
    auto* layout = new GUILayoutVertical();
    layout->SetSpacing({0.0f, 1.0f});
    layout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
    panel->SetLayout(layout);

    auto* header = new GUIPanelHeader(this, title);
    // The indent grows by 12 per nesting level: level 2 gives 12 * 2 + 7 = 31, and level 0 keeps
    // the 7 set by the header's constructor.
    header->GetLayout()->SetPadding({0.0f, 0.0f, 12.0f * static_cast<float>(mNestingLevel) + 7.0f, 0.0f});
    header->SetHeight(kHeaderHeight);
    // Content that arrives hidden makes a collapsed panel.
    header->SetExpanded(content->IsVisible());
    header->mClickEvent.AddHandler(ClickHandler(this, &GUIPanelList::OnHeaderClicked));
    header->mName = "header";
    panel->AddView(header);
    header->Release();
    content->mName = "content";
    // Unlike the header and panel, the content is not released here; the caller's own reference
    // stays the caller's to drop.
    panel->AddView(content);

    // An index past the end appends: 9 with three panels becomes 3. The minimum is taken in 64
    // bits, before the cast can narrow the index.
    mContainer->InsertView(static_cast<size_t>(std::min<uint64_t>(index, GetPanelCount())), panel);
    panel->Release();
    GetLayout()->Invalidate();
}

void GUIPanelList::AddPanel(const std::string& title, GUIView* content)
{
    InsertPanel(GetPanelCount(), title, content);
}

void GUIPanelList::RemovePanel(uint64_t index)
{
    if (index < GetPanelCount())
        mContainer->RemoveViewAt(static_cast<size_t>(index));
}

void GUIPanelList::RemoveAllPanels()
{
    mContainer->RemoveAllViews();
}

// Hides the header along with the content, whereas collapsing leaves the header showing.
void GUIPanelList::SetPanelVisible(uint64_t index, bool visible)
{
    if (GUIView* panel = GetPanel(index))
        panel->SetVisible(visible);
}

void GUIPanelList::ExpandPanel(uint64_t index, bool expand, bool animate)
{
    GUIView* panel = GetPanel(index);
    if (!panel)
        return;
    auto* header = dynamic_cast<GUIPanelHeader*>(panel->FindChild("header"));
    GUIView* content = panel->FindChild("content");
    // Set before any animation starts, so IsPanelExpanded reports the target state while the panel
    // is still moving.
    if (header)
        header->SetExpanded(expand);
    if (content) {
        // Animation needs both the caller's request and the list's own setting.
        if (!animate || !mAnimate) {
            content->SetVisible(expand);
        } else {
            const float headerHeight = header ? header->GetHeight() : 0.0f;
            const float contentHeight = content->GetHeight();
            // Frame and sizing are saved before the changes below, for the completion callback to
            // put back.
            const Rectangle<float> frame = panel->GetFrame();
            const Sizing sizing = panel->GetSizing();
            const Rectangle<float> contentFrame = content->GetFrame();
            // With a header of 25 and content of 100, expanding runs from 25 to 125 and collapsing
            // from 125 to 25.
            const float from = expand ? headerHeight : headerHeight + contentHeight;
            const float to = expand ? headerHeight + contentHeight : headerHeight;

            panel->SetSizing({sizing.modeH, 1, 1.0f, 1.0f});
            // While the panel is shorter than its content, clipping hides the part that sticks
            // out.
            panel->SetFlag(FLAG_CLIP, true);
            // Needed in both directions: a collapsing panel must still show its content while it
            // shrinks, so the callback hides it only at the end.
            content->SetVisible(true);
            // Weak links: the panel or its content may be gone when the animation ends.
            const Link<GUIView> panelLink(panel);
            const Link<GUIView> contentLink(content);
            // The end frame is passed before the start frame. The first argument grows slowly with
            // the content: a height of 500 gives 500 / 25 + 50 = 70. The callback captures by
            // value because these locals are gone by the time it runs.
            GUIAnimator::GetInstance().Animate(
                panel, GUIAnimator::AnimationInfo(
                           contentHeight / 25.0 + 50.0, {frame.x, frame.y, frame.width, to},
                           {frame.x, frame.y, frame.width, from}, &GUIAnimator::EaseLinear,
                           [panelLink, contentLink, frame, sizing, contentFrame, expand] {
                               if (GUIView* p = panelLink.Get()) {
                                   p->SetFrame(frame);
                                   p->SetSizing(sizing);
                                   p->SetFlag(FLAG_CLIP, false);
                               }
                               if (GUIView* c = contentLink.Get()) {
                                   c->SetFrame(contentFrame);
                                   c->SetVisible(expand);
                                   c->GetLayout()->Invalidate();
                               }
                           }));
        }
    }
    // A changed panel height can affect the container, the list and whatever holds the list, so
    // all three layouts are invalidated.
    mContainer->GetLayout()->Invalidate();
    GetLayout()->Invalidate();
    if (GUIView* parent = GetParent())
        parent->GetLayout()->Invalidate();
}

void GUIPanelList::SetPanelTitle(uint64_t index, const std::string& title)
{
    if (GUIPanelHeader* header = GetPanelHeader(index))
        header->SetTitle(title);
}

void GUIPanelList::SetPanelIcon(uint64_t index, int32_t type)
{
    if (GUIPanelHeader* header = GetPanelHeader(index))
        header->SetIcon(type);
}

void GUIPanelList::TogglePanel(uint64_t index, bool animate)
{
    // The check is needed because IsPanelExpanded returns false for a missing panel as well as for
    // a collapsed one.
    if (GetPanel(index))
        ExpandPanel(index, !IsPanelExpanded(index), animate);
}

bool GUIPanelList::IsPanelExpanded(uint64_t index) const
{
    const GUIPanelHeader* header = GetPanelHeader(index);
    return header && header->IsExpanded();
}

GUIPanelHeader* GUIPanelList::GetPanelHeader(uint64_t index) const
{
    const GUIView* panel = GetPanel(index);
    // The cast yields null if the child named "header" is of another type, so callers must test
    // the result.
    return panel ? dynamic_cast<GUIPanelHeader*>(panel->FindChild("header")) : nullptr;
}

GUIView* GUIPanelList::GetPanelContent(uint64_t index) const
{
    const GUIView* panel = GetPanel(index);
    return panel ? panel->FindChild("content") : nullptr;
}

void GUIPanelList::SetPanelContent(uint64_t index, GUIView* content)
{
    GUIView* panel = GetPanel(index);
    if (!panel || !content)
        return;
    // The old content goes before the new one takes its name and before the insertion index is
    // read, so neither step sees two contents.
    if (GUIView* old = panel->FindChild("content"))
        panel->RemoveView(old);
    content->mName = "content";
    GUIView* header = panel->FindChild("header");
    const uint32_t at = header ? panel->IndexOfView(header) : UINT32_MAX;
    // Content goes right after the header, so a header at 0 gives 1. Without a header it is
    // appended; the test also keeps UINT32_MAX + 1 from wrapping to 0.
    panel->InsertView(at == UINT32_MAX ? panel->GetChildren().size() : at + 1u, content);
    if (auto* h = dynamic_cast<GUIPanelHeader*>(header))
        h->SetExpanded(content->IsVisible());
}

int32_t GUIPanelList::IndexOfPanel(const GUIView* panel) const
{
    const uint32_t index = mContainer->IndexOfView(panel);
    return index == UINT32_MAX ? -1 : static_cast<int32_t>(index);
}

// With duplicate titles the first panel wins.
int32_t GUIPanelList::FindPanelByTitle(const std::string& title) const
{
    for (size_t i = 0; i < GetPanelCount(); ++i)
        if (const GUIPanelHeader* header = GetPanelHeader(i); header && header->GetLabel()->GetText() == title)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t GUIPanelList::FindPanelByContentName(const std::string& name) const
{
    for (size_t i = 0; i < GetPanelCount(); ++i)
        if (const GUIView* content = GetPanelContent(i); content && content->mName == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Makes at most one swap per call; later drag events carry on from the new order.
void GUIPanelList::DragPanel(GUIView* panel, const glm::vec2& point)
{
    const int32_t i = IndexOfPanel(panel);
    if (i < 0)
        return;
    // Clamping makes a pointer beyond either end of the list act as if it were at that end.
    const float y = std::clamp(ConvertFromWindow(point).y - GetY(), 0.0f, GetHeight());
    std::vector<GUIView*> panels = mContainer->GetChildren();
    for (size_t j = 0; j < panels.size(); ++j) {
        if (static_cast<int32_t>(j) == i)
            continue;
        const GUIView* other = panels[j];
        // The pointer must leave the dragged panel and also reach the other one. At scale 1, with
        // panels 100 high at 0, 101 and 202, dragging the middle one swaps it upward at y 20 but
        // not at 60, where it is below the first header's zone. Downward it swaps at 203, past
        // both its own bottom at 201 and the next top at 202.
        const bool qualifies =
            static_cast<int32_t>(j) < i
                ? y < panel->GetY() && y < other->GetY() + kHeaderHeight * GetScale()
                : y > panel->GetY() + panel->GetHeight() && y > other->GetY();
        if (qualifies) {
            // Works on a copy of the child list; the container changes only through ReorderViews.
            std::swap(panels[j], panels[static_cast<size_t>(i)]);
            mContainer->ReorderViews(panels);
            GetLayout()->Invalidate();
            return;
        }
    }
}

bool GUIPanelList::OnHeaderClicked(void* sender, VoidEventArg&)
{
    int32_t index = -1;
    // The index is looked up on each click because inserting, removing or dragging panels shifts
    // it.
    for (size_t i = 0; i < GetPanelCount(); ++i)
        if (GetPanelHeader(i) == sender) {
            index = static_cast<int32_t>(i);
            break;
        }
    if (index < 0)
        return false;
    ExpandPanel(static_cast<uint64_t>(index), !IsPanelExpanded(static_cast<uint64_t>(index)), mAnimate);
    // Stored before the event fires, so a toggle handler can already read the clicked index and
    // the new expanded state.
    mLastClickedIndex = static_cast<uint64_t>(index);
    // A toggle handler may rebuild whatever holds the list.
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    mToggleEvent.Notify(this, VoidEventArg());
    return false;
}

} // namespace v
