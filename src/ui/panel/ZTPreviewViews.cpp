/*
 * Draws live previews of the current document and lets the user drag their height. The two image
 * views ask the document for their texture just before drawing and hand it to GUIImage only when
 * it differs from the one they hold. The resize handle works apart from them: a press records
 * where the drag starts, and each drag step sizes the target view from that record.
 */
#include "ui/panel/ZTPreviewViews.h"

#include "app/ZTApplicationServices.h"
#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"

#include "v/app/displays/v_Display.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <algorithm>

namespace {

constexpr int32_t kCursorResizeHorizontal = 7;
constexpr int32_t kCursorResizeVertical = 8;
const v::ColorRGBA kHandleDot{0.5f, 0.5f, 0.5f, 0.5f};

} // namespace

ZTPreviewView::ZTPreviewView()
{
    mFlipFlags = 0;
    mFitMode = 0;
    mImageAlignment = {2, 2};
}

void ZTPreviewViewMaster::DrawContent(v::Graphics2D& g)
{
    if (ZTDocument* document = ZTApplicationServices::Get().GetCurrentDocument())
        if (document->GetMasterTexture() != GetTexture())
            SetTexture(document->GetMasterTexture());
    v::GUIImage::DrawContent(g);
}

// The texture stays null for a selected index past the end or a pass that is not a render pass,
// which clears the image instead of leaving the previous pass's picture.
void ZTPreviewViewRenderPass::DrawContent(v::Graphics2D& g)
{
    if (ZTDocument* document = ZTApplicationServices::Get().GetCurrentDocument()) {
        const auto passes = document->GetPasses();
        const uint64_t index = document->GetSelectedPassIndex();
        v::Texture* texture = nullptr;
        if (index < passes.size())
            if (auto* pass = dynamic_cast<ZTRenderPass*>(passes[index]))
                texture = pass->GetColorTexture();
        if (texture != GetTexture())
            SetTexture(texture);
    }
    v::GUIImage::DrawContent(g);
}

ZTPreviewResizeView::ZTPreviewResizeView(v::GUIView* target) : mTarget(target)
{
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_HOVER_TARGET, true);
}

void ZTPreviewResizeView::OnPointerDown(int32_t, float x, float y, int32_t)
{
    if (!mTarget)
        return;
    mStartPoint = {x, y};
    mStartSize = {mTarget->GetWidth(), mTarget->GetHeight()};
}

// The height is worked out from the press, not from the last step, so clamping loses nothing when
// the pointer comes back. From a height of 200, 60 down gives 260, and 400 down gives 600, cut to
// 500. The width stays as it was at the press.
void ZTPreviewResizeView::OnPointerDrag(int32_t, float, float y, int32_t)
{
    if (!mTarget)
        return;
    const float height = std::clamp(mStartSize.y + (y - mStartPoint.y), kMinHeight, kMaxHeight);
    mTarget->SetSize(mStartSize.x, height);
}

void ZTPreviewResizeView::OnPointerEnter()
{
    // A handle wider than it is high gets the vertical cursor. Each push needs the pop in
    // OnPointerExit.
    if (v::Display* display = v::Display::GetCurrentDisplay())
        display->PushCursor(GetWidth() > GetHeight() ? kCursorResizeVertical : kCursorResizeHorizontal);
}

void ZTPreviewResizeView::OnPointerExit()
{
    if (v::Display* display = v::Display::GetCurrentDisplay())
        display->PopCursor();
}

void ZTPreviewResizeView::DrawContent(v::Graphics2D& g)
{
    const v::Rectangle<float>& frame = GetFrame();
    g.FillCircle({frame.x + frame.width / 2.0f, frame.y + frame.height / 2.0f}, kHandleDot, 0, 0,
                 2.5f * GetScale());
}
