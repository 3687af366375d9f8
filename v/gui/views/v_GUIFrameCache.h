#pragma once

#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/graphics2d/render/v_Graphics2DRecording.h"

#include <memory>
#include <string>
#include <vector>

namespace v {

class Graphics2D;
class Shader;
class Texture2D;
class TextureResource;

// A root's frame kept in a texture of its own. Each frame is recorded, compared with the one before,
// and the texture is drawn again only inside the rectangles that changed; the live views (pictures that
// change every frame) are drawn straight to the window, and the texture is laid over them with one quad.
// Main thread only, inside the render step.
class GUIFrameCache {
public:
    // The colour the window holds before each frame: the texture starts from it where it is drawn again, so
    // that it holds the pixels the window would. Transparent when not known.
    explicit GUIFrameCache(const ColorRGBA& background);
    GUIFrameCache(const GUIFrameCache&) = delete;
    GUIFrameCache& operator=(const GUIFrameCache&) = delete;
    ~GUIFrameCache();

    // Starts recording the frame when the context can draw into a texture of the viewport's size at this
    // drawing scale; false leaves the graphics to draw straight through the context.
    bool Begin(Graphics2D& graphics, RenderContext* context);
    // Ends the recording, brings the texture up to date and puts the frame on the context's current target.
    void End(Graphics2D& graphics, RenderContext* context);
    // Drops the texture: the next frame is drawn whole.
    void Invalidate() { mValid = false; }

    // The rectangles drawn again into the texture by the last frame, in window pixels.
    const std::vector<Rectangle<int>>& GetDirtyRects() const { return mDirty; }
    Texture2D* GetTexture() const { return mTexture.get(); }

private:
    void MakeTexture(int32_t width, int32_t height);
    void DropTexture();
    void Redraw(Graphics2D& graphics, RenderContext* context);
    void Compose(Graphics2D& graphics);

    Graphics2DRecording mRecordings[2];
    int mCurrent = 0;
    std::unique_ptr<TextureResource> mResource;
    std::unique_ptr<Texture2D> mTexture;
    RenderTarget mTarget;
    // Lays the texture over the window without the 2D context's vertex colour.
    std::unique_ptr<Shader> mComposeShader;
    // The texture holds the frame of the other recording, drawn on the device of this serial.
    bool mValid = false;
    uint64_t mDeviceSerial = 0;
    ColorRGBA mBackground;
    std::vector<Rectangle<int>> mDirty;
};

} // namespace v
