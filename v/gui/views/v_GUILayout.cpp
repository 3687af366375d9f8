/*
 * Positions a view's visible children, and resizes stretch children and views that fit their
 * content. Layout is the entry: it holds the layout and the view, runs the kind's LayoutViews,
 * marks the result valid and then tells the view. The row and column kinds work in two passes,
 * first adding up what the children need, then placing them, because shares and starting offsets
 * depend on the totals. ModeH, ModeV, AlignH and AlignV settle a child's own choice against the
 * layout's defaults, and PlaceX and PlaceY use them. The setters share one valid flag, cleared
 * only when a value really changes.
 */
#include "v/gui/views/v_GUILayout.h"

#include "v/core/logging/v_Log.h"
#include "v/gui/views/v_GUIView.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace v {

namespace {

// A reference held for the length of a scope.
template <class T>
class Held {
public:
    // The object must not be null: it is dereferenced here and again on release.
    explicit Held(T* object) : mObject(object) { mObject->Retain(); }
    // A copy takes a reference of its own, so when a growing vector copies its elements and
    // destroys the old ones, the count stays balanced.
    Held(const Held& other) : Held(other.mObject) {}
    Held& operator=(const Held&) = delete;
    ~Held() { mObject->Release(); }
    T* operator->() const { return mObject; }
    T* get() const { return mObject; }

private:
    T* mObject;
};

// The visible children as they stand when the pass starts, held so that a handler run by placing
// one cannot destroy another under the pass.
std::vector<Held<GUIView>> VisibleChildren(const GUIView* view)
{
    std::vector<Held<GUIView>> children;
    // Hidden children are left out here, so they take neither room nor a gap in the kinds below.
    for (GUIView* child : view->GetChildren())
        if (child->IsVisible())
            children.emplace_back(child);
    return children;
}

} // namespace

GUILayout::GUILayout() = default;

void GUILayout::SetPadding(const GUIMargins& padding)
{
    // Setting the same value again keeps the layout valid, so a caller may repeat it without
    // causing another pass.
    if (padding == mPadding)
        return;
    mPadding = padding;
    mValid = false;
}

void GUILayout::SetSpacing(const GUISpacing& spacing)
{
    if (spacing == mSpacing)
        return;
    mSpacing = spacing;
    mValid = false;
}

void GUILayout::SetDefaultSizing(const Sizing& sizing)
{
    if (sizing.modeH == mDefaultSizing.modeH && sizing.modeV == mDefaultSizing.modeV &&
        sizing.valueH == mDefaultSizing.valueH && sizing.valueV == mDefaultSizing.valueV)
        return;
    mDefaultSizing = sizing;
    mValid = false;
}

void GUILayout::SetDefaultAlignment(const Alignment& alignment)
{
    if (alignment.h == mDefaultAlignment.h && alignment.v == mDefaultAlignment.v)
        return;
    mDefaultAlignment = alignment;
    mValid = false;
}

void GUILayout::SetScale(float scale)
{
    // The finite test is needed besides the comparison: NaN <= 0 is false and would get through.
    if (!std::isfinite(scale) || scale <= 0.0f) {
        GetLogger("v.GUILayout").warning("Refusing layout scale " + std::to_string(scale));
        return;
    }
    if (scale == mScale)
        return;
    // The stored values already carry the last scale, so only the ratio is applied. Rounding
    // builds on rounding: padding 5 becomes 8 at scale 1.5 (7.5 rounded), and going back to 1
    // gives 5.33, rounded to 5.
    const float r = scale / mScale;
    mPadding = {std::roundf(mPadding.top * r), std::roundf(mPadding.bottom * r), std::roundf(mPadding.left * r),
                std::roundf(mPadding.right * r)};
    mSpacing = {std::roundf(mSpacing.h * r), std::roundf(mSpacing.v * r)};
    mValid = false;
    mScale = scale;
}

void GUILayout::Layout(GUIView* view)
{
    // Placing children runs their resize handlers, which may replace this layout or drop the view.
    const Held<GUILayout> self(this);
    const Held<GUIView> held(view);
    LayoutViews(view);
    // Set after the placing, so an Invalidate reached through a child's handler is overridden, but
    // before OnLayout, so one made there stands.
    mValid = true;
    view->OnLayout();
}

void GUILayout::LayoutViews(GUIView*) {}

int32_t GUILayout::ModeH(const GUIView* child) const
{
    // Each axis falls back on its own. If the layout's default is DEFAULT too, that value comes
    // back and the callers treat the child as not stretching.
    return child->GetSizing().modeH != GUISizingMode::DEFAULT ? child->GetSizing().modeH : mDefaultSizing.modeH;
}

int32_t GUILayout::ModeV(const GUIView* child) const
{
    return child->GetSizing().modeV != GUISizingMode::DEFAULT ? child->GetSizing().modeV : mDefaultSizing.modeV;
}

int32_t GUILayout::AlignH(const GUIView* child) const
{
    return child->GetAlignment().h != GUIAlign::DEFAULT ? child->GetAlignment().h : mDefaultAlignment.h;
}

int32_t GUILayout::AlignV(const GUIView* child) const
{
    return child->GetAlignment().v != GUIAlign::DEFAULT ? child->GetAlignment().v : mDefaultAlignment.v;
}

void GUILayout::PlaceX(GUIView* child, float availW) const
{
    const GUIMargins& m = child->GetMargins();
    // Stretch wins over alignment: the child fills the room between its margins.
    if (ModeH(child) == GUISizingMode::STRETCH) {
        child->SetX(mPadding.left + m.left);
        child->SetWidth(availW - m.left - m.right);
        return;
    }
    switch (AlignH(child)) {
    case GUIAlign::START:
        child->SetX(mPadding.left + m.left);
        break;
    case GUIAlign::CENTER:
        // Centres the child together with its margins. With left padding 10, availW 200, left
        // margin 20, no right margin and width 80, x is 10 + 20 + 0.5 * (200 - 100) = 80.
        child->SetX(mPadding.left + m.left + 0.5f * (availW - (child->GetWidth() + m.left + m.right)));
        break;
    case GUIAlign::END:
        // The inner area ends at availW + mPadding.left; the child's right edge stops short of
        // that by its right margin.
        child->SetX(availW + mPadding.left - child->GetWidth() - m.right);
        break;
    // An unresolved alignment leaves the child's x as it was.
    default:
        break;
    }
}

void GUILayout::PlaceY(GUIView* child, float availH) const
{
    const GUIMargins& m = child->GetMargins();
    if (ModeV(child) == GUISizingMode::STRETCH) {
        child->SetY(mPadding.top + m.top);
        child->SetHeight(availH - m.top - m.bottom);
        return;
    }
    switch (AlignV(child)) {
    case GUIAlign::START:
        child->SetY(mPadding.top + m.top);
        break;
    case GUIAlign::CENTER:
        child->SetY(mPadding.top + m.top + 0.5f * (availH - (child->GetHeight() + m.top + m.bottom)));
        break;
    case GUIAlign::END:
        child->SetY(availH + mPadding.top - child->GetHeight() - m.bottom);
        break;
    default:
        break;
    }
}

void GUILayoutHorizontal::LayoutViews(GUIView* view)
{
    const GUIMargins& pad = GetPadding();
    const GUISpacing& spacing = GetSpacing();
    // Read from the view's own sizing, not through ModeH: the layout's default sizing is meant for
    // children.
    const bool fitWidth = view->GetSizing().modeH == GUISizingMode::FIT;
    const bool fitHeight = view->GetSizing().modeV == GUISizingMode::FIT;
    const std::vector<Held<GUIView>> children = VisibleChildren(view);

    // Becomes the width left for stretch children, or for shifting the whole row when there are
    // none.
    float free = view->GetWidth() - pad.left - pad.right;
    float availH = view->GetHeight() - pad.top - pad.bottom;
    float fitSum = 0.0f;
    float weights = 0.0f;
    float maxH = 0.0f;
    int stretchCount = 0;
    for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
        const GUIMargins& m = k->GetMargins();
        // In a view that fits its width, stretch children count at their present width and add no
        // weight, so the sharing below stays off.
        if (fitWidth)
            fitSum += m.left + k->GetWidth() + m.right;
        else if (ModeH(k) == GUISizingMode::STRETCH) {
            stretchCount += 1;
            weights += k->GetSizing().valueH;
            free -= m.left + m.right;
        } else
            free -= m.left + k->GetWidth() + m.right;
        if (fitHeight)
            maxH = std::max(maxH, m.top + k->GetHeight() + m.bottom);
    }
    // One gap fewer than children; the empty case is apart because the unsigned size minus 1 would
    // wrap round.
    const float gaps = children.empty() ? 0.0f : static_cast<float>(children.size() - 1);
    // The height must be settled before the placing, since PlaceY aligns and stretches within
    // availH.
    if (fitHeight) {
        view->SetHeight(pad.top + maxH + pad.bottom);
        availH = view->GetHeight() - pad.top - pad.bottom;
    }
    free -= gaps * spacing.h;

    float x = pad.left;
    if (fitWidth)
        view->SetWidth(fitSum + pad.left + pad.right + gaps * spacing.h);
    else if (stretchCount == 0) {
        // Without stretch children the row moves as a block by the layout's default alignment.
        // Inner width 300, children of 100 and 50 and a spacing of 10 leave 140: CENTER starts 70
        // further in, END 140.
        if (GetDefaultAlignment().h == GUIAlign::CENTER)
            x += free * 0.5f;
        else if (GetDefaultAlignment().h == GUIAlign::END)
            x += free;
    }

    // Without a weight to share by (a view that fits its width, or weights of 0) stretch children
    // keep their widths rather than receive an infinite or undefined one.
    const bool share = GetDefaultSizing().modeH != GUISizingMode::FIT && weights > 0.0f;
    for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
        // The cross axis goes first, so a width changed by the child's resize handler is already
        // in place when x advances.
        PlaceY(k, availH);
        // With 300 free and weights 1 and 2 the widths are 100 and 200. Each share is rounded by
        // itself, so three equal shares of 100 give 33 each and leave 1 unit over.
        if (share && ModeH(k) == GUISizingMode::STRETCH)
            k->SetWidth(std::roundf(k->GetSizing().valueH / weights * free));
        const GUIMargins& m = k->GetMargins();
        x += m.left;
        k->SetX(x);
        x += k->GetWidth() + m.right + spacing.h;
    }
}

void GUILayoutVertical::LayoutViews(GUIView* view)
{
    const GUIMargins& pad = GetPadding();
    const GUISpacing& spacing = GetSpacing();
    const bool fitWidth = view->GetSizing().modeH == GUISizingMode::FIT;
    const bool fitHeight = view->GetSizing().modeV == GUISizingMode::FIT;
    const std::vector<Held<GUIView>> children = VisibleChildren(view);

    // Here the height is what gets shared out, and the width is the cross axis.
    float free = view->GetHeight() - pad.top - pad.bottom;
    float availW = view->GetWidth() - pad.left - pad.right;
    float fitSum = 0.0f;
    float weights = 0.0f;
    float maxW = 0.0f;
    int stretchCount = 0;
    for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
        const GUIMargins& m = k->GetMargins();
        if (fitHeight)
            fitSum += m.top + k->GetHeight() + m.bottom;
        else if (ModeV(k) == GUISizingMode::STRETCH) {
            stretchCount += 1;
            weights += k->GetSizing().valueV;
            free -= m.top + m.bottom;
        } else
            free -= m.top + k->GetHeight() + m.bottom;
        if (fitWidth)
            maxW = std::max(maxW, m.left + k->GetWidth() + m.right);
    }
    const float gaps = children.empty() ? 0.0f : static_cast<float>(children.size() - 1);
    // Settled before any child is placed, because PlaceX works within availW.
    if (fitWidth) {
        view->SetWidth(pad.left + maxW + pad.right);
        availW = view->GetWidth() - pad.left - pad.right;
    }
    free -= gaps * spacing.v;

    float y = pad.top;
    if (fitHeight)
        view->SetHeight(fitSum + pad.top + pad.bottom + gaps * spacing.v);
    else if (stretchCount == 0) {
        if (GetDefaultAlignment().v == GUIAlign::CENTER)
            y += free * 0.5f;
        else if (GetDefaultAlignment().v == GUIAlign::END)
            y += free;
    }

    const bool share = GetDefaultSizing().modeV != GUISizingMode::FIT && weights > 0.0f;
    for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
        // Must come before the height is read: a child whose handler adapts its height to a new
        // width then moves the next ones down correctly.
        PlaceX(k, availW);
        if (share && ModeV(k) == GUISizingMode::STRETCH)
            k->SetHeight(std::roundf(k->GetSizing().valueV / weights * free));
        const GUIMargins& m = k->GetMargins();
        y += m.top;
        k->SetY(y);
        y += k->GetHeight() + m.bottom + spacing.v;
    }
}

void GUILayoutRows::LayoutViews(GUIView* view)
{
    const GUIMargins& pad = GetPadding();
    const GUISpacing& spacing = GetSpacing();
    const float availW = view->GetWidth() - pad.left - pad.right;

    // Plain pointers are enough, as the held list below keeps the children alive until the method
    // returns.
    std::vector<std::vector<GUIView*>> rows;
    std::vector<GUIView*> row;
    float remaining = availW;
    const std::vector<Held<GUIView>> children = VisibleChildren(view);
    for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
        const float w = k->GetWidth() + k->GetMargins().left + k->GetMargins().right;
        // A child wider than the whole row still gets a row to itself; the empty test keeps an
        // empty row from being added before it.
        if (w > remaining && !row.empty()) {
            rows.push_back(std::move(row));
            row.clear();
            remaining = availW;
        }
        row.push_back(k);
        // The gap is charged after the child, so only a following one pays for it: with availW 100
        // and spacing 10, two children of 45 fit exactly.
        remaining -= w + spacing.h;
    }
    if (!row.empty())
        rows.push_back(std::move(row));

    float y = pad.top;
    for (const std::vector<GUIView*>& r : rows) {
        float x = pad.left;
        float rowH = 0.0f;
        for (GUIView* k : r) {
            const GUIMargins& m = k->GetMargins();
            // Children hang from the top of their row; alignment and stretch modes are not
            // consulted in this kind.
            k->SetY(y + m.top);
            x += m.left;
            rowH = std::max(rowH, m.top + k->GetHeight() + m.bottom);
            k->SetX(x);
            x += k->GetWidth() + m.right + spacing.h;
        }
        y += rowH + spacing.v;
    }
    // y has run one gap past the last row, which is taken back. Two rows 20 high with spacing 10
    // and padding 5 end at y 65, giving a height of 65 - 10 + 5 = 60.
    if (view->GetSizing().modeV == GUISizingMode::FIT)
        view->SetHeight(rows.empty() ? pad.top + pad.bottom : y - spacing.v + pad.bottom);
}

void GUILayoutStack::LayoutViews(GUIView* view)
{
    const GUIMargins& pad = GetPadding();
    const std::vector<Held<GUIView>> children = VisibleChildren(view);
    float availW = view->GetWidth() - pad.left - pad.right;
    float availH = view->GetHeight() - pad.top - pad.bottom;
    const bool fitWidth = view->GetSizing().modeH == GUISizingMode::FIT;
    const bool fitHeight = view->GetSizing().modeV == GUISizingMode::FIT;
    // Fitting comes before placing, so children stretch and align within the final size. Children
    // 50 and 80 wide with padding 4 make the view 88 wide, and the narrower one, if centred, lands
    // at x 19.
    if (fitWidth || fitHeight) {
        float maxW = 0.0f;
        float maxH = 0.0f;
        for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
            const GUIMargins& m = k->GetMargins();
            maxW = std::max(maxW, k->GetWidth() + m.left + m.right);
            maxH = std::max(maxH, k->GetHeight() + m.top + m.bottom);
        }
        if (fitWidth) {
            view->SetWidth(pad.left + maxW + pad.right);
            availW = view->GetWidth() - pad.left - pad.right;
        }
        if (fitHeight) {
            view->SetHeight(pad.top + maxH + pad.bottom);
            availH = view->GetHeight() - pad.top - pad.bottom;
        }
    }
    // Each child is placed by itself against the same area, so spacing plays no part.
    for (const Held<GUIView>& held : children) {
        GUIView* k = held.get();
        PlaceX(k, availW);
        PlaceY(k, availH);
    }
}

} // namespace v
