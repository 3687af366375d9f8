/*
 * Shows one content view through a clipping container and moves it with two scrollbars. The bar
 * values are the scroll state: UpdateScrollbars combines them with the content and container
 * sizes, decides which bars show, sets the margins and positions the content. Resizes of the
 * panel, container or content and changes of a bar lead there through OnGeometryChanged, while
 * OnScroll and ScrollToPoint change a bar value and then call it themselves. Since new margins
 * resize the container again, OnLayout repeats the pass, up to a fixed depth, when the placement
 * has changed.
 */
#include "v/gui/widgets/v_GUIScrollPanel.h"

#include "v/core/logging/v_Log.h"
#include "v/gui/widgets/v_GUIScrollbar.h"

#include <cmath>

namespace v {

namespace {

constexpr float kBarThickness = 13.0f;

using Handler = EventHandler<GUIScrollPanel, VoidEventArg>;

} // namespace

GUIScrollPanel::GUIScrollPanel()
{
    // Off until UpdateScrollbars finds an overflow, so a panel with nothing to scroll is no scroll
    // target.
    SetFlag(FLAG_SCROLL_TARGET, false);
    SetFlag(FLAG_FOCUSABLE, false);
    SetFlag(FLAG_TEXT_INPUT, false);
    SetLayout(new GUILayoutStack());
    const Handler handler(this, &GUIScrollPanel::OnGeometryChanged);
    mResizeEvent.AddHandler(handler);

    mContainer = new GUIView();
    mContainer->mName = "container";
    auto* containerLayout = new GUILayoutStack();
    // The panel alone positions the content.
    containerLayout->SetDefaultAlignment({0, 0});
    mContainer->SetLayout(containerLayout);
    mContainer->SetSizing({2, 2, 1.0f, 1.0f});
    mContainer->mResizeEvent.AddHandler(handler);
    AddView(mContainer);
    mContainer->Release();

    mScrollbarV = new GUIScrollbar();
    mScrollbarV->mName = "scrollbarV";
    mScrollbarV->mInsets[0] = 0.0f;
    mScrollbarV->mInsets[1] = 0.0f;
    mScrollbarV->mInsets[2] = 1.0f;
    mScrollbarV->mInsets[3] = 1.0f;
    mScrollbarV->SetWidth(kBarThickness);
    mScrollbarV->SetMargins({0.0f, kBarThickness, 0.0f, 0.0f});
    mScrollbarV->SetAlignment({3, 1});
    mScrollbarV->SetSizing({1, 2, 1.0f, 1.0f});
    mScrollbarV->mChangeEvent.AddHandler(handler);
    AddView(mScrollbarV);
    mScrollbarV->Release();

    mScrollbarH = new GUIScrollbar();
    mScrollbarH->mName = "scrollbarH";
    mScrollbarH->mInsets[0] = 1.0f;
    mScrollbarH->mInsets[1] = 1.0f;
    mScrollbarH->mInsets[2] = 0.0f;
    mScrollbarH->mInsets[3] = 0.0f;
    mScrollbarH->SetHeight(kBarThickness);
    mScrollbarH->SetMargins({0.0f, 0.0f, 0.0f, kBarThickness});
    mScrollbarH->SetAlignment({1, 3});
    mScrollbarH->SetSizing({2, 1, 1.0f, 1.0f});
    mScrollbarH->mChangeEvent.AddHandler(handler);
    AddView(mScrollbarH);
    mScrollbarH->Release();

    mCorner = new GUIView();
    mCorner->mName = "corner";
    mCorner->SetSize(kBarThickness, kBarThickness);
    mCorner->SetAlignment({3, 3});
    mCorner->mBackgroundColor = mScrollbarV->mBackgroundColor;
    AddView(mCorner);
    mCorner->Release();
}

GUIScrollPanel::~GUIScrollPanel()
{
    // The content may be held elsewhere and outlive the panel, so its event must let go of this
    // panel.
    Unsubscribe(mContentView.Get());
    // The children die after this body; none of their events may reach a half-destroyed panel.
    const Handler handler(this, &GUIScrollPanel::OnGeometryChanged);
    mResizeEvent.RemoveHandler(handler);
    mContainer->mResizeEvent.RemoveHandler(handler);
    mScrollbarV->mChangeEvent.RemoveHandler(handler);
    mScrollbarH->mChangeEvent.RemoveHandler(handler);
}

void GUIScrollPanel::Unsubscribe(GUIView* view)
{
    if (view)
        view->mResizeEvent.RemoveHandler(Handler(this, &GUIScrollPanel::OnGeometryChanged));
}

bool GUIScrollPanel::OnGeometryChanged(void*, VoidEventArg&)
{
    UpdateScrollbars();
    return false;
}

void GUIScrollPanel::SetContentView(GUIView* view)
{
    // Held across the swap: passing the current content again must not free it in between.
    if (view)
        view->Retain();
    const RefOwner<GUIView> hold(view);
    // The old view leaves before the parent check, so setting the current content again is not
    // refused for being in the container.
    if (GUIView* old = mContentView.Get()) {
        Unsubscribe(old);
        mContainer->RemoveView(old);
    }
    // A view that lives under another parent is refused: the panel would move a view it does not show.
    if (view && view->GetParent()) {
        GetLogger("v.GUIScrollPanel").warning("Content view '" + view->mName + "' already has a parent");
        // The old content is already gone, so a refused view leaves the panel empty.
        view = nullptr;
    }
    // Set before AddView, so a resize event raised while adding already measures the new content.
    mContentView.Set(view);
    if (view) {
        view->mResizeEvent.AddHandler(Handler(this, &GUIScrollPanel::OnGeometryChanged));
        mContainer->AddView(view);
    }
    UpdateScrollbars();
}

void GUIScrollPanel::SetScrollbarPolicy(int32_t vertical, int32_t horizontal)
{
    mVerticalPolicy = vertical;
    mHorizontalPolicy = horizontal;
    UpdateScrollbars();
}

glm::vec2 GUIScrollPanel::ContentSize() const
{
    const GUIView* content = mContentView.Get();
    return content ? glm::vec2(content->GetWidth(), content->GetHeight()) : glm::vec2(0.0f, 0.0f);
}

bool GUIScrollPanel::HasVerticalOverflow() const
{
    return ContentSize().y > mContainer->GetHeight();
}

bool GUIScrollPanel::HasHorizontalOverflow() const
{
    return ContentSize().x > mContainer->GetWidth();
}

void GUIScrollPanel::UpdateScrollbars()
{
    GUIView* content = mContentView.Get();
    const glm::vec2 c = ContentSize() + glm::vec2(mContentPadding[0], mContentPadding[1]);
    const glm::vec2 v(mContainer->GetWidth(), mContainer->GetHeight());
    // The corner's width is where the bar thickness is kept; SetScrollbarSize changes it.
    const float t = mCorner->GetWidth();

    // A policy that is neither automatic nor always hides the bar. The container size already
    // excludes the bars, so one bar can call for the other: without padding, content 95 by 300 in
    // a panel of 100 by 100 first shows the vertical bar, the container narrows to 87, and 95 > 87
    // then shows the horizontal one.
    const bool showV = mVerticalPolicy == POLICY_AUTOMATIC ? c.y > v.y : mVerticalPolicy == POLICY_ALWAYS;
    const bool showH = mHorizontalPolicy == POLICY_AUTOMATIC ? c.x > v.x : mHorizontalPolicy == POLICY_ALWAYS;
    const bool showCorner = showV && showH;

    // The second margin keeps clear of the horizontal bar, the fourth of the vertical one.
    const GUIMargins barVMargins{0.0f, showCorner ? t : 0.0f, 0.0f, 0.0f};
    const GUIMargins barHMargins{0.0f, 0.0f, 0.0f, showCorner ? t : 0.0f};
    const GUIMargins containerMargins{0.0f, showH ? t : 0.0f, 0.0f, showV ? t : 0.0f};
    // Compared before the setters run, as they overwrite the old state; only a real difference
    // asks OnLayout for another pass.
    if (mScrollbarV->IsVisible() != showV || mScrollbarH->IsVisible() != showH ||
        mCorner->IsVisible() != showCorner || mScrollbarV->GetMargins() != barVMargins ||
        mScrollbarH->GetMargins() != barHMargins || mContainer->GetMargins() != containerMargins)
        mPlacementChanged = true;

    mScrollbarV->SetVisible(showV);
    mScrollbarH->SetVisible(showH);
    mCorner->SetVisible(showCorner);
    mScrollbarV->SetMargins(barVMargins);
    mScrollbarH->SetMargins(barHMargins);

    // Halves round away from zero; the content never leaves a gap nor scrolls past its end.
    float y = 0.0f;
    // The value is a share of the hidden length. With v.y 100, c.y 300 and value 0.5 the page size
    // is 1/3 and y is round(-200 * 0.5) = -100; value 1 gives -200, the end of the content.
    if (v.y < c.y) {
        mScrollbarV->SetPageSize(v.y / c.y);
        y = std::round((v.y - c.y) * mScrollbarV->mValue);
    } else {
        mScrollbarV->SetValue(0.0f);
        mScrollbarV->SetPageSize(0.0f);
    }
    float x = 0.0f;
    if (v.x < c.x) {
        mScrollbarH->SetPageSize(v.x / c.x);
        x = std::round((v.x - c.x) * mScrollbarH->mValue);
    } else {
        mScrollbarH->SetValue(0.0f);
        mScrollbarH->SetPageSize(0.0f);
    }
    if (content)
        content->SetPosition(x, y);

    mContainer->SetMargins(containerMargins);

    const bool overflow = HasHorizontalOverflow() || HasVerticalOverflow();
    mContainer->SetFlag(FLAG_CLIP, overflow);
    SetFlag(FLAG_SCROLL_TARGET, overflow);

    GetLayout()->Invalidate();
    if (GUIView* parent = GetParent())
        parent->GetLayout()->Invalidate();
}

void GUIScrollPanel::OnLayout()
{
    // An update run by the clip view's resize inside this pass may have changed margins or bars; the
    // pass marks itself valid afterwards, so it runs once more here instead of waiting for another change.
    if (!mPlacementChanged || mRelayoutDepth >= 2)
        return;
    // Cleared before the nested pass, so a change made during it sets the flag anew. At depth 2
    // the flag stays set for a later pass, which keeps bars that trigger each other from looping
    // for good.
    mPlacementChanged = false;
    ++mRelayoutDepth;
    GetLayout()->Layout(this);
    --mRelayoutDepth;
}

void GUIScrollPanel::OnScroll(float, float, float, float dy)
{
    if (!std::isfinite(dy))
        return;
    GUIScrollbar* bar = HasVerticalOverflow() ? mScrollbarV : (HasHorizontalOverflow() ? mScrollbarH : nullptr);
    if (!bar)
        return;
    // A step covers one page share of the range: with page size 1/3 and dy 1 the value drops by
    // 1/3, so positive dy moves towards the start.
    bar->SetValue(bar->mValue - dy * bar->mPageSize);
    UpdateScrollbars();
}

void GUIScrollPanel::ScrollToPoint(const glm::vec2& point)
{
    GUIView* content = mContentView.Get();
    if (!content)
        return;
    const float cw = content->GetWidth();
    const float ch = content->GetHeight();
    if (!(point.x >= 0.0f && point.x <= cw && point.y >= 0.0f && point.y <= ch))
        return;

    const float clipH = mContainer->GetHeight();
    if (ch > clipH) {
        const float top = std::fabs(content->GetY());
        if (point.y < top || point.y > top + clipH) {
            // Moves just far enough to bring the point to the nearer edge. Without padding,
            // content 300, clip 100, top 0 and y 250 give d = 100 - 250 = -150, and -150 / -200
            // adds 0.75; top is then 150 and the point sits on the lower edge.
            const float d = point.y < top ? top - point.y : top + clipH - point.y;
            mScrollbarV->SetValue(mScrollbarV->mValue + d / (clipH - ch));
            UpdateScrollbars();
        }
    }
    const float clipW = mContainer->GetWidth();
    if (cw > clipW) {
        const float left = std::fabs(content->GetX());
        if (point.x < left || point.x > left + clipW) {
            const float d = point.x < left ? left - point.x : left + clipW - point.x;
            mScrollbarH->SetValue(mScrollbarH->mValue + d / (clipW - cw));
            UpdateScrollbars();
        }
    }
}

void GUIScrollPanel::SetScrollbarSize(float thickness)
{
    if (!std::isfinite(thickness) || thickness <= 0.0f || mCorner->GetWidth() == thickness)
        return;
    mCorner->SetSize(thickness, thickness);
    mScrollbarH->SetHeight(thickness);
    mScrollbarH->SetMargins({0.0f, 0.0f, 0.0f, thickness});
    mScrollbarV->SetWidth(thickness);
    mScrollbarV->SetMargins({0.0f, thickness, 0.0f, 0.0f});
}

GUIView* GUIScrollPanel::HitTest(const glm::vec2& point, size_t flag)
{
    const Rectangle<float>& f = GetFrame();
    // Content reaches past the panel when it overflows, and a point outside the frame must not hit
    // those parts. Points on the edges count as inside, and NaN coordinates fail the test.
    if (!(point.x >= f.x && point.x <= f.x + f.width && point.y >= f.y && point.y <= f.y + f.height))
        return nullptr;
    return GUIView::HitTest(point, flag);
}

} // namespace v
