/*
 * Implements the node of a view tree: who owns whom, where a node sits, and how the tree is laid
 * out, hit-tested and drawn. Changes to children, frame, margins or visibility mark layouts dirty,
 * and UpdateLayout or Draw recomputes them later. Hit tests and drawing go down the tree by adding
 * or removing each parent's frame offset. Drawing uses small scope objects that undo pushed state,
 * and RenderToTexture reuses Draw after pointing the contexts at a texture, then puts their state
 * back.
 */
#include "v/gui/views/v_GUIView.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/render/v_Graphics2D.h"
#include "v/gui/views/v_GUI.h"
#include "v/gui/views/v_GUITheme.h"
#include "v/gui/widgets/v_GUIAnimator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace v {

namespace {

// SetScale divides by the stored scale, so a zero that got in would spoil the next ratio and with
// it the frame and margins.
bool IsUsableScale(float scale)
{
    return std::isfinite(scale) && scale > 0.0f;
}

const ColorRGBA kShadeLight{1.0f, 1.0f, 1.0f, 0.05f};
const ColorRGBA kShadeClear{0.0f, 0.0f, 0.0f, 0.0f};

// Pops what was pushed on the 2D context when the scope ends, also when a draw throws, so that one
// failing view cannot leave its translation or clip on every view drawn after it.
class TranslationScope {
public:
    explicit TranslationScope(Graphics2D& graphics) : mGraphics(graphics) { mGraphics.PushTranslation(); }
    ~TranslationScope() { mGraphics.PopTranslation(); }
    TranslationScope(const TranslationScope&) = delete;
    TranslationScope& operator=(const TranslationScope&) = delete;

private:
    Graphics2D& mGraphics;
};

// Records a live view's drawing as a live area, when the 2D context records; the area takes the background.
class LiveScope {
public:
    // BeginLive is called only for a live view. The pointer is kept only when it returned true, so
    // EndLive never runs without a matching start.
    LiveScope(Graphics2D& graphics, const Rectangle<float>& frame, const ColorRGBA& background, bool live)
        : mGraphics(live && graphics.BeginLive(frame, background) ? &graphics : nullptr)
    {
    }
    ~LiveScope()
    {
        if (mGraphics)
            mGraphics->EndLive();
    }
    LiveScope(const LiveScope&) = delete;
    LiveScope& operator=(const LiveScope&) = delete;

    bool TakesBackground() const { return mGraphics != nullptr; }

private:
    Graphics2D* mGraphics;
};

// The same pairing for the clip stack: the clip is popped when the block in Draw ends, also when
// content or a child throws.
class ClipScope {
public:
    ClipScope(Graphics2D& graphics, const Rectangle<int>& rect) : mGraphics(graphics) { mGraphics.PushClipRect(rect); }
    ~ClipScope() { mGraphics.PopClipRect(); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    Graphics2D& mGraphics;
};

// Rounds toward zero: 12.9 gives 12 and -3.7 gives -3.
int32_t TruncateToInt(float value)
{
    // Frames are not checked for size; a NaN or huge value must not become undefined behaviour.
    if (!std::isfinite(value))
        return 0;
    // The bound is the largest float below 2^31; the next float up is 2^31 itself, which int32_t
    // cannot hold.
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// The program's one offscreen target, kept to the end of the program so its framebuffer is reused.
RenderTarget& OffscreenTarget()
{
    // Held through a plain pointer that is not deleted, so its destructor does not run during
    // static destruction.
    static RenderTarget* target = new RenderTarget();
    return *target;
}

} // namespace

GUIView::GUIView() : GUIView({0.0f, 0.0f, 100.0f, 10.0f}, GUITheme::Get().GetColor("default.background")) {}

// The colours are copied from the theme. The new layout's first reference belongs to this view,
// which gives it up in SetLayout or in the destructor.
GUIView::GUIView(const Rectangle<float>& frame, const ColorRGBA& background)
    : mBackgroundColor(background),
      mForegroundColor(GUITheme::Get().GetColor("default.foreground")),
      mHoverColor(GUITheme::Get().GetColor("default.hover")),
      mOutlineColor(GUITheme::Get().GetColor("default.outline")),
      mHighlightColor(GUITheme::Get().GetColor("default.highlight")),
      mHighlightOutlineColor(GUITheme::Get().GetColor("default.highlight.outline")),
      mFrame(frame),
      mLayout(new GUILayout())
{
}

GUIView::~GUIView()
{
    // A running animation ends now: the owner's completion must not wait for a view that is gone.
    GUIAnimator::FinishIfAnimating(this);
    // The hovered view is a plain pointer, so it must be cleared here or it would point at a
    // destroyed view.
    if (GUI::sHoveredView == this)
        GUI::sHoveredView = nullptr;
    if (mParent) {
        // Destroyed directly while still attached: the parent must not keep a dead child.
        auto& siblings = mParent->mChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        mParent = nullptr;
    }
    // The list is emptied and each child's parent cleared before Release, so a child destroyed by
    // it does not try to erase itself from this view. OnDetached is not called on this path.
    std::vector<GUIView*> children;
    children.swap(mChildren);
    for (GUIView* child : children) {
        child->mParent = nullptr;
        child->Release();
    }
    mLayout->Release();
}

void GUIView::AddView(GUIView* child)
{
    Insert(mChildren.size(), child);
}

void GUIView::AddViewFirst(GUIView* child)
{
    Insert(0, child);
}

void GUIView::InsertView(size_t index, GUIView* child)
{
    Insert(std::min(index, mChildren.size()), child);
}

// The common path of the three add methods. The checks come before any change, so a refused child
// keeps its scale and its reference count.
void GUIView::Insert(size_t index, GUIView* child)
{
    if (!child)
        return;
    if (child->mParent) {
        GetLogger("v").debug("v::GUIView::AddView: Adding view that already has parent!");
        return;
    }
    for (const GUIView* view = this; view; view = view->mParent) {
        if (view == child) {
            // A view inside its own subtree would make a cycle that nothing ever releases.
            GetLogger("v").debug("v::GUIView::AddView: Adding view to its own subtree!");
            return;
        }
    }
    // Done while the child has no parent yet, so the frame change marks only the child's own
    // layout. Its frame is then in the same units as its new siblings'.
    child->SetScale(mScale);
    // The scaling runs the child's resize handlers, which may have attached it elsewhere or changed
    // this view's children.
    if (child->mParent) {
        GetLogger("v").debug("v::GUIView::AddView: Adding view that already has parent!");
        return;
    }
    // The index was clamped against the old list. If a handler shrank it from five children to
    // two, index 4 must become 2 before it is used as an iterator offset.
    index = std::min(index, mChildren.size());
    mChildren.insert(mChildren.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->Retain();
    child->mParent = this;
    // Called once the list, the reference and the parent pointer are all in place, so a handler
    // can already walk up to the root.
    child->OnAttached();
    MarkLayoutsDirty();
}

void GUIView::RemoveView(GUIView* child)
{
    // The search only compares pointers, so null or a view that is not a child is ignored without
    // being touched.
    const auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end())
        return;
    // Out of the list before any code of the child runs, so a handler that edits the tree finds it gone.
    mChildren.erase(it);
    Detach(child);
    MarkLayoutsDirty();
}

void GUIView::RemoveViewAt(size_t index)
{
    if (index >= mChildren.size())
        return;
    GUIView* child = mChildren[index];
    mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(index));
    Detach(child);
    MarkLayoutsDirty();
}

void GUIView::RemoveAllViews()
{
    // Swapping first gives the handlers an empty list to work on: a view that OnDetached adds here
    // goes into the new list and survives the loop.
    std::vector<GUIView*> children;
    children.swap(mChildren);
    for (GUIView* child : children)
        Detach(child);
    MarkLayoutsDirty();
}

bool GUIView::ReorderViews(const std::vector<GUIView*>& order)
{
    // Comparing sorted copies catches missing, foreign and repeated entries alike: for children a
    // and b, the order {a, a} is refused. Accepted orders change no reference counts and call no
    // attach handlers.
    std::vector<GUIView*> sortedOld = mChildren;
    std::vector<GUIView*> sortedNew = order;
    std::sort(sortedOld.begin(), sortedOld.end());
    std::sort(sortedNew.begin(), sortedNew.end());
    if (sortedOld != sortedNew) {
        GetLogger("v").debug("v::GUIView::ReorderViews: the order does not hold the same children");
        return false;
    }
    mChildren = order;
    MarkLayoutsDirty();
    return true;
}

// The caller must have taken the child out of mChildren already. Release comes last because it may
// destroy the child, whose destructor then finds no parent to leave.
void GUIView::Detach(GUIView* child)
{
    child->mParent = nullptr;
    child->OnDetached();
    child->Release();
}

// Looks at direct children only; when names repeat, the first in list order is returned.
GUIView* GUIView::FindChild(const std::string& name) const
{
    for (GUIView* child : mChildren)
        if (child->mName == name)
            return child;
    return nullptr;
}

// Matches are appended, so whatever the caller already has in result stays.
void GUIView::FindViewsWithProperty(const std::string& key, std::vector<GUIView*>& result) const
{
    for (GUIView* child : mChildren) {
        if (child->mProperties.count(key) != 0)
            result.push_back(child);
        child->FindViewsWithProperty(key, result);
    }
}

uint32_t GUIView::IndexOfView(const GUIView* child) const
{
    const auto it = std::find(mChildren.begin(), mChildren.end(), child);
    return it == mChildren.end() ? UINT32_MAX : static_cast<uint32_t>(it - mChildren.begin());
}

GUI* GUIView::GetGUI() const
{
    const GUIView* root = this;
    while (root->mParent)
        root = root->mParent;
    return dynamic_cast<GUI*>(const_cast<GUIView*>(root));
}

// Any difference counts as a resize here, even one in x or y alone. SetPosition is the way to move
// a view without firing the event.
void GUIView::SetFrame(const Rectangle<float>& frame)
{
    if (frame != mFrame)
        ChangeFrame(frame, true);
}

void GUIView::SetSize(float width, float height)
{
    SetFrame({mFrame.x, mFrame.y, width, height});
}

void GUIView::SetWidth(float width)
{
    SetFrame({mFrame.x, mFrame.y, width, mFrame.height});
}

void GUIView::SetHeight(float height)
{
    SetFrame({mFrame.x, mFrame.y, mFrame.width, height});
}

void GUIView::SetPosition(float x, float y)
{
    const Rectangle<float> frame{x, y, mFrame.width, mFrame.height};
    if (frame != mFrame)
        ChangeFrame(frame, false);
}

void GUIView::SetX(float x)
{
    SetPosition(x, mFrame.y);
}

void GUIView::SetY(float y)
{
    SetPosition(mFrame.x, y);
}

// The frame is stored before the event so that handlers read the new one. Layouts are marked
// afterwards, so one that a handler has just recomputed is still done again.
void GUIView::ChangeFrame(const Rectangle<float>& frame, bool resized)
{
    mFrame = frame;
    if (resized)
        mResizeEvent.Notify(this, VoidEventArg());
    MarkLayoutsDirty();
}

void GUIView::SetMargins(const GUIMargins& margins)
{
    if (margins == mMargins)
        return;
    mMargins = margins;
    MarkLayoutsDirty();
}

void GUIView::SetSizing(const Sizing& sizing)
{
    if (sizing.modeH == mSizing.modeH && sizing.modeV == mSizing.modeV && sizing.valueH == mSizing.valueH &&
        sizing.valueV == mSizing.valueV)
        return;
    mSizing = sizing;
    MarkLayoutsDirty();
}

// Only the parent's layout is marked, since the view's own children are not affected.
void GUIView::SetAlignment(const Alignment& alignment)
{
    if (alignment.h == mAlignment.h && alignment.v == mAlignment.v)
        return;
    mAlignment = alignment;
    if (mParent)
        mParent->mLayout->Invalidate();
}

void GUIView::SetLayout(GUILayout* layout)
{
    if (!layout || layout == mLayout)
        return;
    mLayout->Release();
    mLayout = layout;
    // The new layout has not seen the scale set on this view before, so it is handed over here.
    mLayout->SetScale(mScale);
    mLayout->Invalidate();
}

// Reaches one level up, to the layout that places this view, and the view's own, which places its
// children.
void GUIView::MarkLayoutsDirty()
{
    if (mParent)
        mParent->mLayout->Invalidate();
    mLayout->Invalidate();
}

void GUIView::SetFlag(size_t index, bool on)
{
    mFlags.set(index, on);
}

// Goes through SetFlag so that overrides see the change. Only the parent's layout is marked; the
// view's own frame and children stay as they are.
void GUIView::SetVisible(bool visible)
{
    if (mFlags.test(FLAG_VISIBLE) == visible)
        return;
    SetFlag(FLAG_VISIBLE, visible);
    if (mParent)
        mParent->mLayout->Invalidate();
}

// There is no early return for an equal value, so descendants that differ are brought into line.
// Enabling a parent therefore also enables children that were disabled one by one.
void GUIView::SetEnabled(bool enabled)
{
    SetFlag(FLAG_ENABLED, enabled);
    for (GUIView* child : mChildren)
        child->SetEnabled(enabled);
}

bool GUIView::IsVisibleInHierarchy() const
{
    for (const GUIView* view = this; view; view = view->mParent)
        if (!view->IsVisible())
            return false;
    return true;
}

// Assigns the bits directly, so an overridden SetFlag is not called.
void GUIView::ResetFlags()
{
    std::bitset<FLAG_COUNT> flags(kDefaultFlags);
    flags.set(FLAG_HIGHLIGHT, mFlags.test(FLAG_HIGHLIGHT));
    flags.set(FLAG_HIGHLIGHT_OUTLINE, mFlags.test(FLAG_HIGHLIGHT_OUTLINE));
    mFlags = flags;
}

// With the frame at (10, 20), the parent's point (15, 25) becomes (5, 5), measured from this
// view's top-left corner.
glm::vec2 GUIView::ConvertFromParent(const glm::vec2& point) const
{
    return {point.x - mFrame.x, point.y - mFrame.y};
}

glm::vec2 GUIView::ConvertToParent(const glm::vec2& point) const
{
    return {point.x + mFrame.x, point.y + mFrame.y};
}

// Starts at the parent, so the result is in the space of mFrame and not relative to this view's
// corner. Under a root at (0, 0) and a parent at (100, 50), window point (130, 70) becomes (30,
// 20).
glm::vec2 GUIView::ConvertFromWindow(const glm::vec2& point) const
{
    glm::vec2 result = point;
    for (const GUIView* view = mParent; view; view = view->mParent)
        result = view->ConvertFromParent(result);
    return result;
}

glm::vec2 GUIView::ConvertToWindow(const glm::vec2& point) const
{
    glm::vec2 result = point;
    for (const GUIView* view = mParent; view; view = view->mParent)
        result = view->ConvertToParent(result);
    return result;
}

// A hidden view is skipped with its whole subtree, and its layouts stay dirty until it is shown.
// If a parent's layout then resizes a child, that child is dirty again and Draw settles it.
void GUIView::UpdateLayout()
{
    if (!IsVisible())
        return;
    for (GUIView* child : mChildren)
        child->UpdateLayout();
    if (!mLayout->IsValid())
        mLayout->Layout(this);
}

void GUIView::SetScale(float scale)
{
    if (!IsUsableScale(scale)) {
        GetLogger("v.GUIView").warning("Refusing view scale " + std::to_string(scale));
        return;
    }
    if (scale != mScale) {
        // Values are rescaled from their current state. Going from scale 1 to 2, r is 2 and a
        // width of 100 becomes 200; going on to 1.5, r is 0.75 and it becomes 150.
        const float r = scale / mScale;
        const Rectangle<float> frame{mFrame.x * r, mFrame.y * r, mFrame.width * r, mFrame.height * r};
        // Resize handlers run here while GetScale still returns the old scale.
        if (frame != mFrame)
            ChangeFrame(frame, true);
        const GUIMargins margins{mMargins.top * r, mMargins.bottom * r, mMargins.left * r, mMargins.right * r};
        if (margins != mMargins) {
            mMargins = margins;
            MarkLayoutsDirty();
        }
        mScale = scale;
    }
    // Runs even when the scale is unchanged, so a child with a different scale is still corrected.
    for (GUIView* child : mChildren)
        child->SetScale(mScale);
    mLayout->SetScale(mScale);
}

GUIView* GUIView::HitTest(const glm::vec2& point, size_t flag)
{
    // Checked before the visibility test so that a bad index throws for hidden views too.
    if (flag > FLAG_ANY)
        throw std::out_of_range("view flag index " + std::to_string(flag));
    if (!mFlags.test(FLAG_VISIBLE) || !mFlags.test(FLAG_ENABLED))
        return nullptr;
    const glm::vec2 local = ConvertFromParent(point);
    // Later children are drawn on top, so they are asked first. The test comes before the
    // decrement: three children give 2, 1, 0, and an empty list never enters the loop.
    for (size_t i = mChildren.size(); i-- > 0;)
        if (GUIView* hit = mChildren[i]->HitTest(local, flag))
            return hit;
    // All four edges count as inside, so a point on the border shared by two siblings goes to the
    // later one.
    const bool inside = mFrame.x <= point.x && point.x <= mFrame.x + mFrame.width && mFrame.y <= point.y &&
                        point.y <= mFrame.y + mFrame.height;
    // FLAG_ANY must be tested first, because it is one past the last bit and mFlags.test would
    // throw on it.
    if (inside && (flag == FLAG_ANY || mFlags.test(flag)))
        return this;
    return nullptr;
}

void GUIView::HandlePointers(const std::vector<Pointer>& pointers)
{
    // Coordinates are passed on as they came, without conversion to this view's space.
    for (const Pointer& p : pointers) {
        switch (p.type) {
        case Pointer::MOVE:
            OnPointerMove(p.id, p.x, p.y, p.button);
            break;
        case Pointer::DOWN:
            OnPointerDown(p.id, p.x, p.y, p.button);
            break;
        case Pointer::DRAG:
            OnPointerDrag(p.id, p.x, p.y, p.button);
            break;
        case Pointer::UP:
            OnPointerUp(p.id, p.x, p.y, p.button);
            break;
        case Pointer::CANCEL:
            OnPointerCancel(p.id, p.x, p.y, p.button);
            break;
        default:
            break;
        }
    }
}

void GUIView::Draw(Graphics2D& graphics)
{
    if (!mFlags.test(FLAG_VISIBLE))
        return;
    // Recomputed before anything is drawn, so the children are placed when their turn comes.
    if (!mLayout->IsValid())
        mLayout->Layout(this);

    // The hover colour replaces the background and is not dimmed. Otherwise a disabled view gets
    // half the alpha: an opaque 1.0 becomes 0.5, which also rules out a live area below.
    ColorRGBA fill = mBackgroundColor;
    if (GUI::sHoveredView == this && mFlags.test(FLAG_HOVER_FILL))
        fill = mHoverColor;
    else if (!mFlags.test(FLAG_ENABLED))
        fill.a *= 0.5f;
    const bool rounded = mFlags.test(FLAG_ROUNDED);
    // Only an opaque background hides all that lies below the view's pixels.
    LiveScope live(graphics, mFrame, fill, fill.a >= 1.0f && !rounded && IsLive());
    // Nothing is filled when the live area has taken the colour or when it is fully transparent.
    if (fill.a > 0.0f && !live.TakesBackground()) {
        if (rounded)
            graphics.FillRoundedRect(mFrame, fill, 3.0f);
        else
            graphics.FillRect(mFrame, fill);
    }

    // The clip is built in window coordinates by adding every ancestor's offset: x 10 inside a
    // parent at 100 under a root at 0 gives 110. It covers content and children only; shade,
    // outline and highlights come after it is popped.
    if (mFlags.test(FLAG_CLIP)) {
        Rectangle<float> clip = mFrame;
        for (const GUIView* view = mParent; view; view = view->mParent) {
            clip.x += view->mFrame.x;
            clip.y += view->mFrame.y;
        }
        ClipScope scope(graphics, {TruncateToInt(clip.x), TruncateToInt(clip.y), TruncateToInt(clip.width),
                                   TruncateToInt(clip.height)});
        DrawContent(graphics);
        DrawChildren(graphics);
    } else {
        DrawContent(graphics);
        DrawChildren(graphics);
    }

    // The light end is at the top unless inverted. From here on the layers go over the children,
    // each covering the one before.
    if (mFlags.test(FLAG_SHADE)) {
        const bool inverted = mFlags.test(FLAG_SHADE_INVERTED);
        const ColorRGBA& top = inverted ? kShadeClear : kShadeLight;
        const ColorRGBA& bottom = inverted ? kShadeLight : kShadeClear;
        graphics.FillRectGradient(mFrame, top, top, bottom, bottom);
    }
    if (mFlags.test(FLAG_OUTLINE)) {
        if (rounded)
            graphics.DrawRoundedRect(mFrame, mOutlineColor, 1.0f, 3.0f);
        else
            graphics.DrawRect(mFrame, mOutlineColor, 1.0f);
    }
    if (mFlags.test(FLAG_HIGHLIGHT)) {
        if (rounded)
            graphics.FillRoundedRect(mFrame, mHighlightColor, 3.0f);
        else
            graphics.FillRect(mFrame, mHighlightColor);
    }
    if (mFlags.test(FLAG_HIGHLIGHT_OUTLINE)) {
        if (rounded)
            graphics.DrawRoundedRect(mFrame, mHighlightOutlineColor, 1.0f, 3.0f);
        else
            graphics.DrawRect(mFrame, mHighlightOutlineColor, 1.0f);
    }
}

void GUIView::DrawChildren(Graphics2D& graphics)
{
    // Tested again because DrawContent has run since Draw looked at the flag, and this method can
    // be called by itself.
    if (!mFlags.test(FLAG_VISIBLE) || mChildren.empty())
        return;
    TranslationScope scope(graphics);
    // Child frames are relative to this corner, so the shift must be in force for the whole loop;
    // the scope takes it back.
    graphics.Translate({mFrame.x, mFrame.y});
    // A child's handlers may edit this list while it draws; the copy keeps each child alive meanwhile.
    for (size_t i = 0; i < mChildren.size(); ++i) {
        GUIView* child = mChildren[i];
        child->Retain();
        // Catching here lets the remaining siblings draw and guarantees that the Release below
        // matches the Retain. The name in the log is readable because of that reference.
        try {
            child->Draw(graphics);
        } catch (const std::exception& e) {
            GetLogger("v.GUIView").error(std::string("Drawing view '") + child->mName + "' failed: " + e.what());
        } catch (...) {
            GetLogger("v.GUIView").error("Drawing view '" + child->mName + "' failed");
        }
        // May drop the last reference if the child was removed while drawing, so the child must
        // not be used after this.
        child->Release();
    }
}

void GUIView::RenderToTexture(Texture2D* texture, bool resize, RenderContext* context, Graphics2D* graphics)
{
    if (!texture)
        return;
    // The current display only fills in what the caller left null. If either context is still
    // missing, the method returns with the texture untouched.
    Display* display = Display::GetCurrentDisplay();
    if (!context && display)
        context = display->mRenderContext;
    if (!graphics && display)
        if (GUI* gui = GUI::Get(display))
            graphics = gui->GetGraphics();
    if (!context || !graphics)
        return;
    RenderTarget& target = OffscreenTarget();
    // Sends out what is already batched while the old target and viewport still apply.
    graphics->Flush();
    // A frame being recorded keeps what it has; this drawing goes to the texture now.
    Graphics2DRecording* recording = graphics->GetRecording();
    if (recording)
        graphics->StopRecording();

    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    // Everything changed below is copied first; the matching restores stand at the end of the
    // method.
    int32_t viewport[4];
    std::copy(context->mViewport, context->mViewport + 4, viewport);
    const Rectangle<int> graphicsViewport = graphics->mViewport;
    const float graphicsScale = graphics->mScale;

    target.SetColorTexture(0, texture, true);
    context->PushRenderTarget(&target);
    context->mViewport[0] = 0;
    context->mViewport[1] = 0;
    context->mViewport[2] = width;
    context->mViewport[3] = height;
    graphics->SetViewport({0, 0, width, height});
    // At scale 1 one unit is one texture pixel, so the full-size frame used for resize covers the
    // texture exactly.
    graphics->SetScale(1.0f);
    graphics->Begin();

    const Rectangle<float> saved = mFrame;
    GUIView* parent = mParent;
    // Errors are logged and swallowed so that the restoring code below still runs.
    try {
        if (resize) {
            // Drawn as a root: no parent layout is marked dirty by the borrowed frame.
            mParent = nullptr;
            const Rectangle<float> full{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
            if (mFrame != full)
                ChangeFrame(full, true);
        }
        // Without resize the view keeps its frame offset: one at x 40 starts 40 pixels in from the
        // texture's left edge.
        Draw(*graphics);
    } catch (const std::exception& e) {
        GetLogger("v.GUIView").error(std::string("Drawing view '") + mName + "' into a texture failed: " + e.what());
    } catch (...) {
        GetLogger("v.GUIView").error("Drawing view '" + mName + "' into a texture failed");
    }
    // The frame goes back before the parent pointer, so the parent's layout is not marked.
    // Handlers get a second resize event, and the view's own layout is dirty again.
    if (resize) {
        if (mFrame != saved)
            ChangeFrame(saved, true);
        mParent = parent;
    }

    // Batched drawing must reach the texture before the viewport and target are switched back.
    graphics->Flush();
    graphics->SetViewport(graphicsViewport);
    graphics->SetScale(graphicsScale);
    std::copy(viewport, viewport + 4, context->mViewport);
    context->PopRenderTarget();
    // The target must not keep a texture that may be deleted before the next draw.
    target.SetColorTexture(0, nullptr, false);
    // Resumed last, once the target, viewport and scale are back to what the recorded frame was
    // using.
    if (recording)
        graphics->StartRecording(recording);
}

} // namespace v
