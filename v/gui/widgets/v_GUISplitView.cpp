/*
 * Divides an area between two panes with a splitter that can be dragged, or double-clicked to
 * collapse a pane and bring it back. SetSplitPosition turns the position into pane weights and
 * visibility. During layout, SplitLayout first calls HoldMinimumLengths, which may give one pane a
 * fixed length in place of its weight, and then lets the base layout place the children.
 * HandlePointers takes the double click itself and leaves the rest to the base class, while
 * OnPointerDown decides whether later drag steps count.
 */
#include "v/gui/widgets/v_GUISplitView.h"

#include "v/graphics2d/render/v_Graphics2D.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

constexpr int32_t kCursorHorizontalResize = 7;
constexpr int32_t kCursorVerticalResize = 8;

// The panes' layout, which lets the split view hold its panes' minimum lengths first.
template <class Base>
class SplitLayout final : public Base {
public:
    void LayoutViews(GUIView* view) override
    {
        // The cast is unchecked, so this layout may be set on a GUISplitView only.
        static_cast<GUISplitView*>(view)->HoldMinimumLengths();
        Base::LayoutViews(view);
    }
};

// The caller receives the new pane's reference and releases it once the pane has been added.
GUIView* MakePane(const Sizing& sizing)
{
    auto* pane = new GUIView();
    auto* layout = new GUILayoutStack();
    layout->SetDefaultSizing({2, 2, 1.0f, 1.0f});
    pane->SetLayout(layout);
    pane->SetSizing(sizing);
    return pane;
}

} // namespace

GUISplitViewSplitter::GUISplitViewSplitter()
{
    SetFlag(FLAG_HOVER_TARGET, true);
    auto* layout = new GUILayoutStack();
    layout->SetDefaultAlignment({2, 2});
    SetLayout(layout);
    mBackgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    SetWidth(GUISplitView::kSplitterThickness);
    SetSizing({1, 2, 1.0f, 1.0f});
}

void GUISplitViewSplitter::OnPointerEnter()
{
    Display* display = Display::GetCurrentDisplay();
    // The flag pairs each push with one pop: a second enter without an exit pushes nothing, and an
    // exit without a push must not pop a cursor that belongs to someone else.
    if (!display || mCursorPushed)
        return;
    display->PushCursor(GetWidth() > GetHeight() ? kCursorVerticalResize : kCursorHorizontalResize);
    mCursorPushed = true;
}

void GUISplitViewSplitter::OnPointerExit()
{
    Display* display = Display::GetCurrentDisplay();
    if (!display || !mCursorPushed)
        return;
    display->PopCursor();
    mCursorPushed = false;
}

void GUISplitViewSplitter::DrawContent(Graphics2D& graphics)
{
    // The frame's own x and y are part of the centre, so no translation is pushed here.
    const Rectangle<float>& f = GetFrame();
    const float radius = 0.3f * std::min(f.width, f.height);
    graphics.FillCircle({f.x + 0.5f * f.width, f.y + 0.5f * f.height}, {0.5f, 0.5f, 0.5f, 0.5f}, 0, 0, radius);
}

GUISplitView::GUISplitView()
{
    SetFlag(FLAG_POINTER_TARGET, true);
    SetLayout(new SplitLayout<GUILayoutHorizontal>());

    mFirstPane = MakePane(mFirstPaneSizing);
    AddView(mFirstPane);
    mFirstPane->Release();

    mSplitter = new GUISplitViewSplitter();
    AddView(mSplitter);
    mSplitter->Release();

    mSecondPane = MakePane(mSecondPaneSizing);
    AddView(mSecondPane);
    mSecondPane->Release();
}

// 0 puts the panes side by side and any other value stacks them. The layout is replaced, and the
// splitter's fixed axis changes with it. Both branches need the SplitLayout wrapper, or the
// minimum lengths would no longer be held.
void GUISplitView::SetOrientation(int32_t orientation)
{
    if (orientation == mOrientation)
        return;
    mOrientation = orientation;
    const float thickness = kSplitterThickness * GetScale();
    if (orientation == 0) {
        SetLayout(new SplitLayout<GUILayoutHorizontal>());
        mSplitter->SetWidth(thickness);
        mSplitter->SetSizing({1, 2, 1.0f, 1.0f});
    } else {
        SetLayout(new SplitLayout<GUILayoutVertical>());
        mSplitter->SetHeight(thickness);
        mSplitter->SetSizing({2, 1, 1.0f, 1.0f});
    }
}

void GUISplitView::ShowPanes(bool first, bool second)
{
    mFirstPane->SetVisible(first);
    mSecondPane->SetVisible(second);
}

void GUISplitView::SetSplitPosition(float position)
{
    // NaN fails each comparison below and would end up in the pane weights.
    if (std::isnan(position))
        return;
    // Positions outside the range collapse a pane just as the ends do: -0.2 is stored as 0 and
    // hides the first pane, 1.2 is stored as 1 and hides the second.
    if (position < 0.0f) {
        if (mSplitPosition == 0.0f)
            return;
        mSplitPosition = 0.0f;
        ShowPanes(false, true);
        return;
    }
    if (position > 1.0f) {
        if (mSplitPosition == 1.0f)
            return;
        mSplitPosition = 1.0f;
        ShowPanes(true, false);
        return;
    }
    if (position == mSplitPosition)
        return;
    mSplitPosition = position;
    if (position == 0.0f) {
        ShowPanes(false, true);
    } else if (position == 1.0f) {
        ShowPanes(true, false);
    } else {
        // The ends keep the weights, so a restored division comes back as it was.
        const float first = 100.0f * position;
        // Position 0.25 gives weights 25 and 75. Both axes get them, so the division survives a
        // change of orientation.
        mFirstPaneSizing.valueH = mFirstPaneSizing.valueV = first;
        mSecondPaneSizing.valueH = mSecondPaneSizing.valueV = 100.0f - first;
        mFirstPane->SetSizing(mFirstPaneSizing);
        mSecondPane->SetSizing(mSecondPaneSizing);
        ShowPanes(true, true);
    }
}

void GUISplitView::SetMinimumLength(int32_t pane, float length)
{
    // The negated comparison refuses NaN along with negative lengths. Lengths are kept unscaled
    // and are multiplied by the scale when they are applied.
    if ((pane != 0 && pane != 1) || !(length >= 0.0f) || length == mMinimumLength[pane])
        return;
    mMinimumLength[pane] = length;
    GetLayout()->Invalidate();
}

float GUISplitView::GetMinimumLength(int32_t pane) const
{
    return pane == 0 || pane == 1 ? mMinimumLength[pane] : 0.0f;
}

// Starts from the stored sizings on each pass, so a hold from an earlier pass does not linger.
// mSplitPosition is left untouched, which lets the requested division return once there is room
// for it. A minimum counts only while both panes are visible.
void GUISplitView::HoldMinimumLengths()
{
    const bool across = mOrientation == 0;
    const float scale = GetScale();
    const float splitter = mSplitter->IsVisible() ? kSplitterThickness * scale : 0.0f;
    const float length = std::max((across ? GetWidth() : GetHeight()) - splitter, 0.0f);
    Sizing sizings[2] = {mFirstPaneSizing, mSecondPaneSizing};
    if (mFirstPane->IsVisible() && mSecondPane->IsVisible()) {
        const float natural[2] = {length * mSplitPosition, length * (1.0f - mSplitPosition)};
        // At most one pane is held, and the second is checked first, so it wins when both fall
        // short. With length 300, position 0.9 and a second minimum of 50 at scale 1, its natural
        // 30 is too small: it is fixed at 50, leaving 250.
        const int32_t held = natural[1] < mMinimumLength[1] * scale   ? 1
                             : natural[0] < mMinimumLength[0] * scale ? 0
                                                                      : -1;
        if (held >= 0) {
            GUIView* pane = held == 0 ? mFirstPane : mSecondPane;
            // Capped at the available length, so a minimum larger than the whole split cannot push
            // the pane past it.
            const float kept = std::min(mMinimumLength[held] * scale, length);
            if (across) {
                sizings[held].modeH = GUISizingMode::FIXED;
                pane->SetWidth(kept);
            } else {
                sizings[held].modeV = GUISizingMode::FIXED;
                pane->SetHeight(kept);
            }
        }
    }
    mFirstPane->SetSizing(sizings[0]);
    mSecondPane->SetSizing(sizings[1]);
}

bool GUISplitView::OnSplitter(float x, float y) const
{
    // The splitter's frame is relative to this view's origin, so the window point is brought into
    // that space first.
    const glm::vec2 p = ConvertFromWindow({x, y}) - glm::vec2(GetX(), GetY());
    const Rectangle<float>& s = mSplitter->GetFrame();
    return p.x >= s.x && p.x <= s.x + s.width && p.y >= s.y && p.y <= s.y + s.height;
}

GUIView* GUISplitView::HitTest(const glm::vec2& point, size_t flag)
{
    if (!IsVisible() || !IsEnabled())
        return nullptr;
    // A hit on the splitter returns the split view itself instead of the child, because the drag
    // and double-click handling lives here. The flag is likewise tested on this view.
    if (mSplitter->IsVisible() && flag <= FLAG_ANY) {
        const glm::vec2 p = ConvertFromParent(point);
        const Rectangle<float>& s = mSplitter->GetFrame();
        if (p.x >= s.x && p.x <= s.x + s.width && p.y >= s.y && p.y <= s.y + s.height &&
            (flag == FLAG_ANY || GetFlag(flag)))
            return this;
    }
    return GUIView::HitTest(point, flag);
}

void GUISplitView::HandlePointers(const std::vector<Pointer>& pointers)
{
    if (!mSplitter->IsVisible() || pointers.empty())
        return;
    const Pointer& first = pointers.front();
    if (first.type == Pointer::UP && first.clickCount == 2 && OnSplitter(first.x, first.y)) {
        // The release ends the drag its press started, though no release reaches OnPointerUp.
        mDragging = false;
        // Collapses towards the nearer end and remembers where it was: from 0.3 the first double
        // click saves 0.3 and goes to 0, the next returns to 0.3.
        if (mSplitPosition == 0.0f || mSplitPosition == 1.0f) {
            SetSplitPosition(mSavedSplitPosition);
        } else {
            mSavedSplitPosition = mSplitPosition;
            SetSplitPosition(mSplitPosition < 0.5f ? 0.0f : 1.0f);
        }
        return;
    }
    GUIView::HandlePointers(pointers);
}

void GUISplitView::OnPointerDown(int32_t, float x, float y, int32_t)
{
    // A press beside the splitter (on an empty pane) starts nothing.
    mDragging = OnSplitter(x, y);
}

void GUISplitView::OnPointerDrag(int32_t, float x, float y, int32_t)
{
    if (!mDragging)
        return;
    const float s = GetScale();
    const glm::vec2 p = ConvertFromWindow({x, y}) - glm::vec2(GetX(), GetY());
    const float along = mOrientation == 0 ? p.x : p.y;
    const float length = (mOrientation == 0 ? GetWidth() : GetHeight()) - kSplitterThickness * s;
    // A split no longer than its splitter has no room to divide.
    if (!(length > 0.0f))
        return;
    // Taking off half the thickness keeps the splitter's centre under the pointer. If the scaled
    // thickness were 10 in a width of 410, a pointer at 105 would give (105 - 5) / 400 = 0.25.
    // Dragging up to or past an end clamps to 0 or 1 and so hides that pane.
    SetSplitPosition(std::clamp((along - 0.5f * kSplitterThickness * s) / length, 0.0f, 1.0f));
}

void GUISplitView::OnPointerUp(int32_t, float, float, int32_t)
{
    mDragging = false;
}

} // namespace v
