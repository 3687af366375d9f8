#pragma once

#include "v/core/events/v_Link.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/views/v_GUIFactory.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>

namespace v {

// Shows a texture in the frame, stretched or placed by a fit mode, flipped on request and tinted by the
// foreground colour. The texture is held by a weak link: destroying it empties the view.
class GUIImage : public GUIView {
public:
    static constexpr uint64_t FLIP_HORIZONTAL = 1;
    static constexpr uint64_t FLIP_VERTICAL = 2;

    // Fit modes: anything else stretches over the frame.
    static constexpr int32_t FIT_STRETCH = 0;
    static constexpr int32_t FIT_FILL = 2;
    static constexpr int32_t FIT_INSIDE = 3;
    static constexpr int32_t FIT_NATURAL = 4;

    GUIImage() = default;

    // Null empties the view; the texture is not owned.
    virtual void SetTexture(Texture* texture);
    Texture* GetTexture() const { return mTexture.Get(); }

    void DrawContent(Graphics2D& g) override;

    uint64_t mFlipFlags = 0;
    int32_t mFitMode = FIT_STRETCH;
    // Placement of a fitted image: 1 start, 2 centre, 3 end.
    Alignment mImageAlignment{2, 2};

    // Set to 1 by the application: textures whose first row is the bottom one then show upright, and
    // the vertical flip bit turns them over again.
    inline static int32_t sDefaultFlipY = 0;

private:
    Link<Texture> mTexture;
};

class imageViewFactory final : public GUIFactory<GUIView, GUIImage> {
public:
    imageViewFactory() : GUIFactory("image") {}
};

} // namespace v
