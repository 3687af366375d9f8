#include "v/gui/widgets/v_GUIImage.h"

#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/render/v_Graphics2D.h"

namespace v {

void GUIImage::SetTexture(Texture* texture)
{
    mTexture.Set(texture);
}

void GUIImage::DrawContent(Graphics2D& g)
{
    // Only 2D textures can be drawn; a destroyed texture has already cleared the link.
    auto* texture = dynamic_cast<Texture2D*>(mTexture.Get());
    if (!texture)
        return;
    ColorRGBA tint = mForegroundColor;
    if (!IsEnabled())
        tint.a *= 0.5f;
    const bool flipBit = (mFlipFlags & FLIP_VERTICAL) != 0;
    const bool flipV = sDefaultFlipY <= 0 ? flipBit : !flipBit;
    const bool flipH = (mFlipFlags & FLIP_HORIZONTAL) != 0;
    g.DrawImage(GetFrame(), tint, texture, flipH, flipV, mFitMode, {0.0f, 0.0f}, {1.0f, 1.0f}, mImageAlignment);
}

} // namespace v
