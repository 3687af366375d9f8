/*
 * Builds and runs a row or column of tab buttons that scrolls when it gets too long. The bar lays
 * out a back arrow, a clipping scroll area and a forward arrow; a strip inside the area holds the
 * tabs, and its child list is the only record of their order. Layout, strip resizes, selection,
 * wheel and arrows all end in UpdateScroll, which turns the offset, a fraction from 0 to 1, into
 * an animated strip position. Clicks come in through the buttons' events, are matched to an index
 * by sender and go out through the bar's own events.
 */
#include "v/gui/widgets/v_GUITabBar.h"

#include "v/core/files/v_Util.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIAnimator.h"
#include "v/gui/widgets/v_GUILabel.h"
#include "v/gui/widgets/v_GUIStandardIcon.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

using ActionHandler = EventHandler<GUITabBar, bool>;
using VoidHandler = EventHandler<GUITabBar, VoidEventArg>;

// The returned arrow still carries its creation reference, which the caller releases after adding
// it to a parent. It starts hidden; UpdateScroll decides when it shows.
GUIButton* MakeArrow(const Alignment& alignment, int32_t iconType)
{
    auto* arrow = new GUIButton();
    arrow->SetVisible(false);
    arrow->SetWidth(30.0f);
    arrow->SetSizing({1, 2, 1.0f, 1.0f});
    arrow->SetAlignment(alignment);
    auto* icon = new GUIStandardIcon(iconType);
    icon->mName = "icon";
    icon->SetSizing({1, 1, 1.0f, 1.0f});
    icon->SetSize(3.0f, 4.0f);
    arrow->AddView(icon);
    icon->Release();
    return arrow;
}

// Finds the icon by the name MakeArrow gave it, so the two must agree; with no such child of that
// type nothing changes.
void SetIcon(GUIButton* arrow, int32_t type, float width, float height)
{
    if (auto* icon = dynamic_cast<GUIStandardIcon*>(arrow->FindChild("icon"))) {
        icon->mType = type;
        icon->SetSize(width, height);
    }
}

} // namespace

void GUITabBarButton::OnPointerUp(int32_t id, float x, float y, int32_t button)
{
    if (button != 1) {
        GUIButton::OnPointerUp(id, x, y, button);
        return;
    }
    // The base release handling is skipped for this button, so the press is ended through the
    // cancel path.
    OnPointerCancel(id, x, y, button);
    // A handler may drop the last reference (a panel rebuilt from its own click): the event finishes first.
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    mMiddleClickEvent.Notify(this, VoidEventArg());
}

GUITabBar::GUITabBar() : mArrowTime(GetElapsedMicroseconds())
{
    GUITheme& theme = GUITheme::Get();
    mTabBackgroundColor = theme.GetColor("tabPanel.header.background.off");
    mTabSelectedColor = theme.GetColor("tabPanel.header.background.on");
    mTabTextColor = theme.GetColor("tabPanel.header.text.off");
    mTabSelectedTextColor = theme.GetColor("tabPanel.header.text.on");
    SetFlag(FLAG_SCROLL_TARGET, true);

    auto* layout = new GUILayoutHorizontal();
    layout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
    layout->SetSpacing({1.0f, 1.0f});
    SetLayout(layout);

    mStrip = new GUIView();
    auto* stripLayout = new GUILayoutHorizontal();
    stripLayout->SetSpacing({1.0f, 1.0f});
    stripLayout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
    mStrip->SetLayout(stripLayout);
    mStrip->SetSizing({3, 2, 1.0f, 1.0f});
    // Recorded before the handler is attached, so the first resize event is compared with a real
    // size and not with unset fields.
    mStripWidth = mStrip->GetWidth();
    mStripHeight = mStrip->GetHeight();
    mStrip->mResizeEvent.AddHandler(VoidHandler(this, &GUITabBar::OnStripResized));

    // The order of the AddView calls is the order along the bar: back arrow, scroll area, forward
    // arrow.
    mArrowBack = MakeArrow({1, 2}, GUIStandardIcon::TRIANGLE_LEFT);
    mArrowBack->mActionEvent.AddHandler(ActionHandler(this, &GUITabBar::OnArrowButtonAction));
    AddView(mArrowBack);
    mArrowBack->Release();

    mScrollArea = new GUIView();
    auto* areaLayout = new GUILayoutStack();
    // The scroll update alone places the strip along the bar.
    areaLayout->SetDefaultAlignment({0, 0});
    areaLayout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
    mScrollArea->SetLayout(areaLayout);
    mScrollArea->SetSizing({2, 2, 1.0f, 1.0f});
    AddView(mScrollArea);
    mScrollArea->Release();

    mArrowForward = MakeArrow({3, 2}, GUIStandardIcon::TRIANGLE_RIGHT);
    mArrowForward->mActionEvent.AddHandler(ActionHandler(this, &GUITabBar::OnArrowButtonAction));
    AddView(mArrowForward);
    mArrowForward->Release();

    // The strip joins the tree last because its resize handler runs UpdateScroll, which uses both
    // arrows and the scroll area.
    mScrollArea->AddView(mStrip);
    mStrip->Release();
    UpdateScroll();
}

GUITabBar::~GUITabBar()
{
    // Buttons an owner still holds, and the strip dying after this body, must not call back into the bar.
    for (GUIView* button : mStrip->GetChildren())
        Unbind(button);
    mStrip->mResizeEvent.RemoveHandler(VoidHandler(this, &GUITabBar::OnStripResized));
    mArrowBack->mActionEvent.RemoveHandler(ActionHandler(this, &GUITabBar::OnArrowButtonAction));
    mArrowForward->mActionEvent.RemoveHandler(ActionHandler(this, &GUITabBar::OnArrowButtonAction));
}

// Undoes the two bindings made by InsertTab. The handlers are rebuilt here from the same object
// and method, so a change to either binding has to be made in both places.
void GUITabBar::Unbind(GUIView* view)
{
    if (auto* button = dynamic_cast<GUITabBarButton*>(view)) {
        button->mActionEvent.RemoveHandler(ActionHandler(this, &GUITabBar::OnTabButtonAction));
        button->mMiddleClickEvent.RemoveHandler(VoidHandler(this, &GUITabBar::OnTabButtonMiddleClick));
    }
}

size_t GUITabBar::GetTabCount() const
{
    return mStrip->GetChildren().size();
}

const std::vector<GUIView*>& GUITabBar::GetTabButtons() const
{
    return mStrip->GetChildren();
}

// Gives null past the end, which lets Mark and the title methods accept any index without their
// own range check.
GUITabBarButton* GUITabBar::GetTabButton(size_t index) const
{
    const auto& tabs = mStrip->GetChildren();
    return index < tabs.size() ? dynamic_cast<GUITabBarButton*>(tabs[index]) : nullptr;
}

void GUITabBar::AddTab(const std::string& title)
{
    InsertTab(GetTabCount(), title);
}

// The new button takes the bar's current size and colours, so later tabs match those already
// restyled by the setters. It starts unmarked even when it lands on the selected index.
void GUITabBar::InsertTab(size_t index, const std::string& title)
{
    auto* button = new GUITabBarButton();
    button->mManualState = true;
    button->mLabel->mShadow = true;
    button->SetSize(mTabWidth, mTabHeight);
    button->mLabel->SetText(title);
    button->SetBackgroundColorOff(mTabBackgroundColor);
    button->SetBackgroundColorOn(mTabSelectedColor);
    button->SetForegroundColorOff(mTabTextColor);
    button->SetForegroundColorOn(mTabSelectedTextColor);
    button->mActionEvent.AddHandler(ActionHandler(this, &GUITabBar::OnTabButtonAction));
    button->mMiddleClickEvent.AddHandler(VoidHandler(this, &GUITabBar::OnTabButtonMiddleClick));
    mStrip->InsertView(index, button);
    button->Release();
}

void GUITabBar::RemoveTab(size_t index)
{
    if (index >= GetTabCount())
        return;
    if (mSelectedIndex >= 0 && static_cast<size_t>(mSelectedIndex) == index) {
        // Unmarked while still in the strip, since Mark finds the button by index and an owner may
        // keep the button afterwards.
        Mark(mSelectedIndex, false);
        mSelectedIndex = -1;
    }
    // Must come before the removal, which may drop the last reference to the button.
    Unbind(mStrip->GetChildren()[index]);
    mStrip->RemoveViewAt(index);
}

void GUITabBar::RemoveAllTabs()
{
    mSelectedIndex = -1;
    for (GUIView* button : mStrip->GetChildren())
        Unbind(button);
    mStrip->RemoveAllViews();
}

// The same buttons are put back, so their event handlers and selected marks travel with them.
void GUITabBar::SwapTabs(size_t a, size_t b)
{
    const size_t count = GetTabCount();
    if (a == b || a >= count || b >= count)
        return;
    const size_t first = std::min(a, b);
    const size_t second = std::max(a, b);
    GUIView* early = mStrip->GetChildren()[first];
    GUIView* late = mStrip->GetChildren()[second];
    // Held while out of the strip.
    early->Retain();
    late->Retain();
    const RefOwner<GUIView> holdEarly(early);
    const RefOwner<GUIView> holdLate(late);
    // Taking out the higher index first keeps the lower one valid, and inserting runs the other
    // way round. Swapping 1 and 3 in A B C D gives A B C, A C, A D C and finally A D C B.
    mStrip->RemoveViewAt(second);
    mStrip->RemoveViewAt(first);
    mStrip->InsertView(first, late);
    mStrip->InsertView(second, early);
    mStrip->GetLayout()->Invalidate();
}

void GUITabBar::Mark(int32_t index, bool selected)
{
    if (index < 0)
        return;
    if (GUITabBarButton* button = GetTabButton(static_cast<size_t>(index)))
        button->SetSelected(selected);
}

// Sends no event, so owners can call it from their own selection handlers without being called
// back.
void GUITabBar::SetSelectedTab(int32_t index)
{
    // The old mark goes first: when the same index is selected again, the reverse order would
    // leave the tab unmarked.
    Mark(mSelectedIndex, false);
    mSelectedIndex = index;
    Mark(index, true);
    // Until the arrows or the wheel move the strip, it follows the selected tab through later layouts:
    // the selection is often made before the bar has its size.
    mFollowSelection = true;
    UpdateScroll();
}

// Takes the lengths of the strip and the scroll area along the bar. With a strip of 554, an area
// of 300 and offset 0, a tab from 333 to 443 ends past 300, so the view must begin at 443 - 300 =
// 143 and the offset becomes 143 / 254, about 0.56. A tab already in view leaves the offset as it
// was.
void GUITabBar::RevealSelectedTab(float strip, float area)
{
    const float range = strip - area;
    // Written as a negation so that NaN is turned away along with zero and negative ranges; the
    // division at the end needs a positive range.
    if (mSelectedIndex < 0 || !(range > 0.0f))
        return;
    const GUIView* tab = GetTabButton(static_cast<size_t>(mSelectedIndex));
    if (!tab || !tab->IsVisible())
        return;
    const float start = IsVertical() ? tab->GetY() : tab->GetX();
    const float end = start + Along(tab);
    // The part of the strip in view begins at range * offset.
    float shown = range * mScrollOffset;
    if (start < shown)
        shown = start;
    else if (end > shown + area)
        shown = end - area;
    mScrollOffset = std::clamp(shown / range, 0.0f, 1.0f);
}

std::string GUITabBar::GetTabTitle(size_t index) const
{
    const GUITabBarButton* button = GetTabButton(index);
    return button ? button->mLabel->GetText() : std::string();
}

void GUITabBar::SetTabTitle(size_t index, const std::string& title)
{
    if (GUITabBarButton* button = GetTabButton(index))
        button->mLabel->SetText(title);
}

bool GUITabBar::IsTabVisible(size_t index) const
{
    const auto& tabs = mStrip->GetChildren();
    return index < tabs.size() && tabs[index]->IsVisible();
}

void GUITabBar::SetTabVisible(size_t index, bool visible)
{
    const auto& tabs = mStrip->GetChildren();
    if (index < tabs.size())
        tabs[index]->SetVisible(visible);
}

void GUITabBar::SetTabWidth(float width)
{
    // NaN never equals itself, so without the finite check it would pass the comparison and reach
    // every tab.
    if (!std::isfinite(width) || width == mTabWidth)
        return;
    mTabWidth = width;
    for (GUIView* button : mStrip->GetChildren())
        button->SetWidth(width);
}

void GUITabBar::SetTabHeight(float height)
{
    if (!std::isfinite(height) || height == mTabHeight)
        return;
    mTabHeight = height;
    for (GUIView* button : mStrip->GetChildren())
        button->SetHeight(height);
}

// The stored copy matters as much as the loop, because InsertTab reads it for tabs added later.
void GUITabBar::ApplyColor(ColorRGBA& stored, const ColorRGBA& color, void (GUIButton::*setter)(const ColorRGBA&))
{
    if (stored == color)
        return;
    stored = color;
    for (GUIView* view : mStrip->GetChildren())
        if (auto* button = dynamic_cast<GUIButton*>(view))
            (button->*setter)(color);
}

void GUITabBar::SetBackgroundColor(const ColorRGBA& color)
{
    ApplyColor(mTabBackgroundColor, color, &GUIButton::SetBackgroundColorOff);
}

void GUITabBar::SetSelectedColor(const ColorRGBA& color)
{
    ApplyColor(mTabSelectedColor, color, &GUIButton::SetBackgroundColorOn);
}

void GUITabBar::SetTextColor(const ColorRGBA& color)
{
    ApplyColor(mTabTextColor, color, &GUIButton::SetForegroundColorOff);
}

void GUITabBar::SetSelectedTextColor(const ColorRGBA& color)
{
    ApplyColor(mTabSelectedTextColor, color, &GUIButton::SetForegroundColorOn);
}

void GUITabBar::SetOverflowMode(int32_t mode)
{
    if (mode == mOverflowMode)
        return;
    mOverflowMode = mode;
    UpdateScroll();
}

// Turns the whole bar to the new axis: its own layout, the strip's sizing and layout, and the
// arrows' shape and icons. The offset is a fraction of the scroll range, so it carries over to the
// other axis.
void GUITabBar::SetPosition(int32_t position)
{
    if (position == mPosition)
        return;
    mPosition = position;
    const bool vertical = IsVertical();
    // The cast gives both branches of the conditional a common pointer type; the two layout
    // classes do not convert to each other.
    auto* layout = vertical ? static_cast<GUILayout*>(new GUILayoutVertical()) : new GUILayoutHorizontal();
    layout->SetDefaultSizing(vertical ? Sizing{2, 0, 1.0f, 1.0f} : Sizing{0, 2, 1.0f, 1.0f});
    layout->SetSpacing({1.0f, 1.0f});
    SetLayout(layout);
    // The two sizing modes change places with the axes, so the strip keeps the same behaviour
    // along the bar and across it. The arrows below follow the same rule.
    mStrip->SetSizing(vertical ? Sizing{2, 3, 1.0f, 1.0f} : Sizing{3, 2, 1.0f, 1.0f});
    if (vertical) {
        mArrowBack->SetSizing({2, 1, 1.0f, 1.0f});
        mArrowBack->SetSize(mTabHeight, mTabHeight);
        mArrowForward->SetSizing({2, 1, 1.0f, 1.0f});
        mArrowForward->SetHeight(mTabHeight);
        SetIcon(mArrowBack, GUIStandardIcon::TRIANGLE_UP, 4.0f, 3.0f);
        SetIcon(mArrowForward, GUIStandardIcon::TRIANGLE_DOWN, 4.0f, 3.0f);
        auto* stripLayout = new GUILayoutVertical();
        stripLayout->SetSpacing({1.0f, 1.0f});
        stripLayout->SetDefaultSizing({2, 0, 1.0f, 1.0f});
        mStrip->SetLayout(stripLayout);
    } else {
        mArrowBack->SetSizing({1, 2, 1.0f, 1.0f});
        mArrowBack->SetWidth(mTabHeight);
        mArrowForward->SetSizing({1, 2, 1.0f, 1.0f});
        mArrowForward->SetWidth(mTabHeight);
        SetIcon(mArrowBack, GUIStandardIcon::TRIANGLE_LEFT, 3.0f, 4.0f);
        SetIcon(mArrowForward, GUIStandardIcon::TRIANGLE_RIGHT, 3.0f, 4.0f);
        if (position == POSITION_TOP || position == POSITION_BOTTOM) {
            auto* stripLayout = new GUILayoutHorizontal();
            stripLayout->SetSpacing({1.0f, 1.0f});
            stripLayout->SetDefaultSizing({0, 2, 1.0f, 1.0f});
            mStrip->SetLayout(stripLayout);
        }
    }
    // Needed last: the axis has changed, so lengths, arrows and the strip's position have to be
    // worked out again.
    UpdateScroll();
}

float GUITabBar::Along(const GUIView* view) const
{
    return IsVertical() ? view->GetHeight() : view->GetWidth();
}

// Can be called at any time and as often as needed; when the strip is already in place, or on its
// way to the same target, no new animation starts.
void GUITabBar::UpdateScroll()
{
    const bool vertical = IsVertical();
    const float l = Along(mStrip);
    const float a = Along(mScrollArea);
    const float b = Along(this);
    // The strip is measured against the whole bar and not the scroll area, because the arrows
    // share the bar with that area and showing them would otherwise influence the test that shows
    // them.
    const bool overflow = mOverflowMode == 0 ? l > b : mOverflowMode == 1;
    mArrowBack->SetVisible(overflow);
    mArrowForward->SetVisible(overflow);
    mScrollArea->SetFlag(FLAG_CLIP, overflow);
    // Once everything fits, the offset returns to the start, so a later overflow does not begin
    // half scrolled.
    if (!overflow)
        mScrollOffset = 0.0f;
    else if (mFollowSelection)
        RevealSelectedTab(l, a);
    // The strip moves against the scroll direction: a strip of 554 in an area of 300 at offset 0.5
    // goes to 254 * -0.5 = -127.
    const float target = overflow ? (l - a) * -mScrollOffset : 0.0f;

    GUIAnimator& animator = GUIAnimator::GetInstance();
    // Already on its way there: restarting would snap it to the end and back.
    if (animator.IsAnimating(mStrip) && target == mAnimationTarget)
        return;
    const float current = vertical ? mStrip->GetY() : mStrip->GetX();
    if (target == current)
        return;
    // The end frame copies the current one and changes only the coordinate along the bar, so size
    // and cross position stay as the layout set them.
    const Rectangle<float> start = mStrip->GetFrame();
    Rectangle<float> end = start;
    (vertical ? end.y : end.x) = target;
    mAnimationTarget = target;
    // One millisecond per unit of travel.
    animator.Animate(mStrip, GUIAnimator::AnimationInfo(std::fabs(target - current), end, start,
                                                        &GUIAnimator::EaseLinear, [] {}));
}

// Ends the following of the selected tab first; otherwise UpdateScroll would pull the strip
// straight back to it.
void GUITabBar::ScrollStep(bool backwards)
{
    mFollowSelection = false;
    // Converts three quarters of a tab into a fraction of the scroll range. For tabs of 110, a
    // strip of 554 and an area of 300 this is 110 / 254 * 0.75, about 0.325, which moves the strip
    // 82.5 units.
    const float step = (IsVertical() ? mTabHeight : mTabWidth) / (Along(mStrip) - Along(mScrollArea)) * 0.75f;
    // A range of zero with tabs of normal size makes the step infinite; the clamp below then lands
    // on 0 or 1, and the target position is still 0.
    const float offset = backwards ? mScrollOffset - step : mScrollOffset + step;
    // Zero-size tabs in a strip that exactly fills the area give 0 / 0: no step.
    if (!std::isnan(offset))
        mScrollOffset = offset < 0.0f ? 0.0f : std::min(offset, 1.0f);
    UpdateScroll();
}

GUIView* GUITabBar::HitTest(const glm::vec2& point, size_t flag)
{
    if (!IsVisible() || !IsEnabled())
        return nullptr;
    // Tabs scrolled beyond the bar are clipped away and must not take clicks meant for the neighbours.
    const Rectangle<float>& f = GetFrame();
    // The point and the frame are both in the parent's coordinates. The negated form also rejects
    // NaN.
    if (!(point.x >= f.x && point.x <= f.x + f.width && point.y >= f.y && point.y <= f.y + f.height))
        return nullptr;
    const glm::vec2 local = ConvertFromParent(point);
    // Returns the arrow itself rather than what its own test found, so a hit on the icon inside
    // still goes to the button.
    if (mArrowBack->HitTest(local, flag))
        return mArrowBack;
    if (mArrowForward->HitTest(local, flag))
        return mArrowForward;
    // Takes the unconverted point, because HitTest expects parent coordinates at every level.
    return GUIView::HitTest(point, flag);
}

// Only the sign of dy counts: a large movement in one event is still one step, and a positive one
// goes backwards.
void GUITabBar::OnScroll(float, float, float, float dy)
{
    if (!std::isfinite(dy))
        return;
    ScrollStep(dy > 0.0f);
}

void GUITabBar::OnLayout()
{
    UpdateScroll();
}

// Works as the repeat timer, so held arrows advance only while the bar is being drawn. With a
// press at 0 ms, the first frame after 300 ms only switches repeating on, the next frame takes the
// first step, and later steps are more than 80 ms apart.
void GUITabBar::DrawContent(Graphics2D&)
{
    if (!mArrowHeld)
        return;
    const double now = GetElapsedMicroseconds();
    if (!mArrowRepeating) {
        mArrowRepeating = now - mArrowTime > kRepeatDelay;
        return;
    }
    if (now - mArrowTime <= kRepeatInterval)
        return;
    // Restarts from the current time instead of adding the interval, so a long frame is not
    // followed by a burst of catch-up steps.
    mArrowTime = now;
    if (mArrowBack->IsSelected()) {
        ScrollStep(true);
    } else if (mArrowForward->IsSelected()) {
        ScrollStep(false);
    } else {
        // Released outside the arrow, which reports nothing.
        mArrowHeld = false;
        mArrowRepeating = false;
    }
}

// Looked up at each event because inserting, removing and swapping shift positions; a number kept
// in the button would go stale.
int32_t GUITabBar::IndexOfTab(const void* sender) const
{
    const auto& tabs = mStrip->GetChildren();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == sender)
            return static_cast<int32_t>(i);
    return -1;
}

// The action event comes for press and release; the press is ignored and the release selects. A
// click on the tab already selected is reported too.
bool GUITabBar::OnTabButtonAction(void* sender, bool& pressed)
{
    if (pressed)
        return true;
    const int32_t index = IndexOfTab(sender);
    if (index < 0)
        return true;
    // Done before notifying, so handlers already read the new index from the bar.
    SetSelectedTab(index);
    // An owner's handler may drop the bar (a panel rebuilt from its own click): the event finishes first.
    Retain();
    const RefOwner<GUIView> keepAlive(this);
    mTabSelectedEvent.Notify(this, static_cast<unsigned long>(index));
    return true;
}

// Only reports the index; the selection stays as it is, and what a middle click means is up to the
// owner.
bool GUITabBar::OnTabButtonMiddleClick(void* sender, VoidEventArg&)
{
    const int32_t index = IndexOfTab(sender);
    if (index >= 0) {
        Retain();
        const RefOwner<GUIView> keepAlive(this);
        mTabMiddleClickEvent.Notify(this, static_cast<unsigned long>(index));
    }
    return true;
}

bool GUITabBar::OnStripResized(void*, VoidEventArg&)
{
    // The animator moves the strip through its frame, which fires this event without a size change.
    if (mStrip->GetWidth() == mStripWidth && mStrip->GetHeight() == mStripHeight)
        return false;
    mStripWidth = mStrip->GetWidth();
    mStripHeight = mStrip->GetHeight();
    UpdateScroll();
    return false;
}

// Shared by both arrows. A press starts the clock that DrawContent reads; a short click scrolls
// once on release.
bool GUITabBar::OnArrowButtonAction(void* sender, bool& pressed)
{
    mArrowTime = GetElapsedMicroseconds();
    mArrowHeld = pressed;
    if (pressed)
        return false;
    // The hold has already scrolled through DrawContent, so its release must not add another step.
    if (mArrowRepeating) {
        mArrowRepeating = false;
        return true;
    }
    ScrollStep(sender == mArrowBack);
    return true;
}

} // namespace v
