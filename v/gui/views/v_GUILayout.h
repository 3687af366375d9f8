#pragma once

#include "v/core/events/v_RefCounted.h"
#include "v/core/math/v_Geometry.h"

namespace v {

class GUIView;

// Four edge widths: margins around a view, padding inside a layout.
struct GUIMargins {
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const GUIMargins&) const = default;
};

// Gaps between neighbouring children: h within a row, v within a column and between wrapped rows.
struct GUISpacing {
    float h = 0.0f;
    float v = 0.0f;

    bool operator==(const GUISpacing&) const = default;
};

// Sizing modes and alignments of views and layouts (v::Sizing, v::Alignment).
namespace GUISizingMode {
constexpr int32_t DEFAULT = 0;
constexpr int32_t FIXED = 1;
constexpr int32_t STRETCH = 2;
constexpr int32_t FIT = 3;
} // namespace GUISizingMode

namespace GUIAlign {
constexpr int32_t DEFAULT = 0;
constexpr int32_t START = 1;
constexpr int32_t CENTER = 2;
constexpr int32_t END = 3;
} // namespace GUIAlign

// Places a view's visible children inside its frame; this base leaves them where they are.
// Setters mark it dirty; it is laid out lazily before its view is drawn. Main thread only.
class GUILayout : public RefCounted {
public:
    GUILayout();

    void SetPadding(const GUIMargins& padding);
    void SetSpacing(const GUISpacing& spacing);
    void SetDefaultSizing(const Sizing& sizing);
    void SetDefaultAlignment(const Alignment& alignment);
    // Multiplies padding and spacing by the ratio to the last scale, rounded to whole units.
    // A scale that is not a positive finite number is refused.
    virtual void SetScale(float scale);

    // Places the children, marks the layout valid, then calls the view's OnLayout.
    void Layout(GUIView* view);
    virtual void LayoutViews(GUIView* view);

    bool IsValid() const { return mValid; }
    void Invalidate() { mValid = false; }

    const GUIMargins& GetPadding() const { return mPadding; }
    const GUISpacing& GetSpacing() const { return mSpacing; }
    const Sizing& GetDefaultSizing() const { return mDefaultSizing; }
    const Alignment& GetDefaultAlignment() const { return mDefaultAlignment; }
    float GetScale() const { return mScale; }

protected:
    int32_t ModeH(const GUIView* child) const;
    int32_t ModeV(const GUIView* child) const;
    int32_t AlignH(const GUIView* child) const;
    int32_t AlignV(const GUIView* child) const;
    // Cross-axis placement shared by the kinds; availW and availH are the padded inner size.
    void PlaceX(GUIView* child, float availW) const;
    void PlaceY(GUIView* child, float availH) const;

private:
    bool mValid = false;
    GUIMargins mPadding;
    GUISpacing mSpacing;
    Sizing mDefaultSizing{0, 0, 1.0f, 1.0f};
    Alignment mDefaultAlignment{1, 1};
    float mScale = 1.0f;
};

// A row, left to right; stretch children share the free width by their weights.
class GUILayoutHorizontal : public GUILayout {
public:
    void LayoutViews(GUIView* view) override;
};

// A column, top to bottom; the horizontal layout with the axes exchanged.
class GUILayoutVertical : public GUILayout {
public:
    void LayoutViews(GUIView* view) override;
};

// Left to right, wrapping into a new row when a child does not fit; children keep their sizes.
class GUILayoutRows : public GUILayout {
public:
    void LayoutViews(GUIView* view) override;
};

// All children over each other in the padded area.
class GUILayoutStack : public GUILayout {
public:
    void LayoutViews(GUIView* view) override;
};

} // namespace v
