#pragma once

#include "v/gui/widgets/v_GUIImage.h"

#include <glm/vec2.hpp>

// A live image of the current document that finds its texture at each draw, so it needs no binding.
class ZTPreviewView : public v::GUIImage {
public:
    ZTPreviewView();
};

// The whole project's output.
class ZTPreviewViewMaster : public ZTPreviewView {
public:
    void DrawContent(v::Graphics2D& g) override;
};

// The selected pass's colour target; empty for a compute pass.
class ZTPreviewViewRenderPass : public ZTPreviewView {
public:
    void DrawContent(v::Graphics2D& g) override;
};

// The thin handle under a preview that drags its height.
class ZTPreviewResizeView : public v::GUIView {
public:
    static constexpr float kMinHeight = 50.0f;
    static constexpr float kMaxHeight = 500.0f;

    // The target is not owned and must outlive the handle; null ignores pointers.
    explicit ZTPreviewResizeView(v::GUIView* target);

    void OnPointerDown(int32_t id, float x, float y, int32_t button) override;
    void OnPointerDrag(int32_t id, float x, float y, int32_t button) override;
    void OnPointerEnter() override;
    void OnPointerExit() override;
    void DrawContent(v::Graphics2D& g) override;

private:
    v::GUIView* mTarget;
    glm::vec2 mStartPoint{0.0f};
    glm::vec2 mStartSize{0.0f};
};
