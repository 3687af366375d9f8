#pragma once

#include "v/app/displays/v_Display.h"
#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/gui/views/v_GUILayout.h"

#include <Poco/Dynamic/Var.h>
#include <glm/vec2.hpp>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class GUI;
class Graphics2D;
class RenderContext;
class RenderTarget;
class Texture2D;

// Base of every view: a reference-counted node of the view tree. A parent holds a reference on each
// child; the child keeps a plain pointer to its parent. Geometry is in logical units times the
// view's scale. Setters that store an equal value do nothing; changes mark layouts dirty, and the
// layouts are recomputed lazily. Weak links to a view read null once it is destroyed. Main thread only.
class GUIView : public RefCounted, public LinkTarget<GUIView> {
public:
    enum Flag : size_t {
        FLAG_VISIBLE = 0,
        FLAG_ENABLED = 1,
        FLAG_OUTLINE = 2,
        FLAG_ROUNDED = 3,
        FLAG_SHADE = 4,
        FLAG_SHADE_INVERTED = 5,
        FLAG_HIGHLIGHT = 6,
        FLAG_HIGHLIGHT_OUTLINE = 7,
        FLAG_CLIP = 8,
        FLAG_POINTER_TARGET = 9,
        FLAG_SCROLL_TARGET = 10,
        FLAG_FOCUSABLE = 11,
        FLAG_TEXT_INPUT = 12,
        FLAG_HOVER_TARGET = 13,
        FLAG_HOVER_FILL = 14,
        FLAG_FOCUS_GROUP = 15,
        // Bits 16 and 17 have no role here; some widgets clear 17 on their parts.
        FLAG_COUNT = 18,
        // Hit tests with this index accept a view whatever its flags.
        FLAG_ANY = 18,
    };
    // Visible, enabled, focusable, hover fill and bit 17.
    static constexpr unsigned long kDefaultFlags = 0x24803;

    // Frame {0, 0, 100, 10} on the theme's default background.
    GUIView();
    GUIView(const Rectangle<float>& frame, const ColorRGBA& background);
    GUIView(const GUIView&) = delete;
    GUIView& operator=(const GUIView&) = delete;
    // Leaves the parent when destroyed directly, and releases the children.
    ~GUIView() override;

    // Tree. A child that already has a parent, or that would hold this view in its own subtree, is
    // refused with a log line; a null child is ignored.
    // The parent takes its own reference; the child is first scaled to the parent's scale.
    void AddView(GUIView* child);
    void AddViewFirst(GUIView* child);
    // An index at or beyond the count appends.
    void InsertView(size_t index, GUIView* child);
    void RemoveView(GUIView* child);
    void RemoveViewAt(size_t index);
    void RemoveAllViews();
    // Puts the children in the given order, which must hold each child exactly once; any other
    // order is refused with a log line and changes nothing.
    bool ReorderViews(const std::vector<GUIView*>& order);
    GUIView* FindChild(const std::string& name) const;
    // Descendants (not this view) holding the key, depth first in pre-order.
    void FindViewsWithProperty(const std::string& key, std::vector<GUIView*>& result) const;
    // All bits set when the view is not a child.
    uint32_t IndexOfView(const GUIView* child) const;
    // The root when it is a GUI, else null.
    GUI* GetGUI() const;
    GUIView* GetParent() const { return mParent; }
    const std::vector<GUIView*>& GetChildren() const { return mChildren; }

    // Geometry and hints; values are stored as given, in the units of the current scale.
    void SetFrame(const Rectangle<float>& frame);
    void SetSize(float width, float height);
    void SetWidth(float width);
    void SetHeight(float height);
    void SetPosition(float x, float y);
    void SetX(float x);
    void SetY(float y);
    void SetMargins(const GUIMargins& margins);
    void SetSizing(const Sizing& sizing);
    void SetAlignment(const Alignment& alignment);
    // Takes over the caller's reference; null is ignored.
    void SetLayout(GUILayout* layout);

    const Rectangle<float>& GetFrame() const { return mFrame; }
    float GetX() const { return mFrame.x; }
    float GetY() const { return mFrame.y; }
    float GetWidth() const { return mFrame.width; }
    float GetHeight() const { return mFrame.height; }
    const GUIMargins& GetMargins() const { return mMargins; }
    const Sizing& GetSizing() const { return mSizing; }
    const Alignment& GetAlignment() const { return mAlignment; }
    GUILayout* GetLayout() const { return mLayout; }
    float GetScale() const { return mScale; }

    // Flags. An index of FLAG_COUNT or more throws std::out_of_range.
    virtual void SetFlag(size_t index, bool on);
    bool GetFlag(size_t index) const { return mFlags.test(index); }
    unsigned long GetFlags() const { return mFlags.to_ulong(); }
    void SetVisible(bool visible);
    bool IsVisible() const { return mFlags.test(FLAG_VISIBLE); }
    // On this view and every descendant.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return mFlags.test(FLAG_ENABLED); }
    bool IsVisibleInHierarchy() const;
    // The defaults, keeping the two highlight bits.
    void ResetFlags();

    // Points: from and to the parent's space, from and to window coordinates (the frame's space).
    glm::vec2 ConvertFromParent(const glm::vec2& point) const;
    glm::vec2 ConvertToParent(const glm::vec2& point) const;
    glm::vec2 ConvertFromWindow(const glm::vec2& point) const;
    glm::vec2 ConvertToWindow(const glm::vec2& point) const;

    // The property's value converted to T; a missing key or a value that does not convert gives fallback.
    template <class T>
    T GetProperty(const std::string& key, const T& fallback) const
    {
        const auto it = mProperties.find(key);
        if (it == mProperties.end())
            return fallback;
        try {
            return it->second.convert<T>();
        } catch (const Poco::Exception&) {
            return fallback;
        } catch (const std::exception&) {
            return fallback;
        }
    }

    // Lays out the dirty layouts of the visible subtree, children before their parent.
    void UpdateLayout();

    // Scales frame and margins by the ratio to the current scale, then passes the scale to every
    // child and to the layout. A scale that is not a positive finite number is refused.
    virtual void SetScale(float scale);

    // The topmost visible, enabled view under the point (in the parent's space) that has the flag, or
    // any such view for FLAG_ANY. Children are searched even outside this view's frame, last first.
    // An index above FLAG_ANY throws std::out_of_range.
    virtual GUIView* HitTest(const glm::vec2& point, size_t flag);
    // Calls the pointer slot of each sample's type in order; unknown types are skipped.
    virtual void HandlePointers(const std::vector<Pointer>& pointers);

    // Background, content, children (clipped with FLAG_CLIP), shade, outline and highlights, in the
    // parent's space. The context's translation and clip stacks are as before afterwards, also when a
    // part throws.
    virtual void Draw(Graphics2D& graphics);
    virtual void DrawContent(Graphics2D&) {}
    // Draws each child relative to this view's top-left corner; a child that throws is skipped.
    virtual void DrawChildren(Graphics2D& graphics);

    // A view that shows a picture changing every frame (a render target): a root that keeps its frame in a
    // texture draws such a view every frame apart from the rest, when its background is opaque.
    virtual bool IsLive() const { return false; }
    virtual bool IsMenu() const { return false; }
    // Whether the view is a GUITextResponder, so the root can drive it without a cast that fails.
    virtual bool IsTextResponder() const { return false; }
    virtual void OnPointerDown(int32_t, float, float, int32_t) {}
    virtual void OnPointerMove(int32_t, float, float, int32_t) {}
    virtual void OnPointerDrag(int32_t, float, float, int32_t) {}
    virtual void OnPointerUp(int32_t, float, float, int32_t) {}
    virtual void OnPointerCancel(int32_t, float, float, int32_t) {}
    virtual void OnScroll(float, float, float, float) {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnDetached() {}
    virtual void OnAttached() {}
    // After the layout has placed the children.
    virtual void OnLayout() {}
    virtual bool OnKey(Display::KeyEventData&) { return false; }
    // Text from the GUI: typed characters and pasted text.
    virtual void OnTextInput(const std::string&) {}
    virtual void SetMarkedText(const Display::TextEditEventData&) {}
    virtual void OnFocus() {}
    virtual void OnBlur() {}

    // Draws the view into the texture through the program's one offscreen target. A missing context or
    // 2D context is the current display's; with resize the view is drawn at the texture's size as a
    // root and gets its frame and parent back afterwards. The context's target and viewport and the 2D
    // context's viewport and scale are as before afterwards.
    void RenderToTexture(Texture2D* texture, bool resize, RenderContext* context, Graphics2D* graphics);

    // Free-form tags other subsystems attach and search for.
    std::unordered_map<std::string, Poco::Dynamic::Var> mProperties;
    // Fired with the view as sender when the frame changes size or is scaled (not on moves).
    Event<VoidEventArg> mResizeEvent;
    std::string mName;
    ColorRGBA mBackgroundColor;
    ColorRGBA mForegroundColor;
    ColorRGBA mHoverColor;
    ColorRGBA mOutlineColor;
    ColorRGBA mHighlightColor;
    ColorRGBA mHighlightOutlineColor;

private:
    void Insert(size_t index, GUIView* child);
    void Detach(GUIView* child);
    // Stores the frame; fires the resize event when resized is set, and marks both layouts dirty.
    void ChangeFrame(const Rectangle<float>& frame, bool resized);
    void MarkLayoutsDirty();

    // In the parent's coordinate space; a root's in window coordinates.
    Rectangle<float> mFrame;
    GUIView* mParent = nullptr;
    std::vector<GUIView*> mChildren;
    // Never null.
    GUILayout* mLayout;
    GUIMargins mMargins;
    Sizing mSizing{0, 0, 1.0f, 1.0f};
    Alignment mAlignment;
    float mScale = 1.0f;
    std::bitset<FLAG_COUNT> mFlags{kDefaultFlags};
};

} // namespace v
