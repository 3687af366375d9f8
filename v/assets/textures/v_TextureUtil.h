#pragma once

#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/gpu/device/v_RenderContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Poco {
class Logger;
}

namespace v {

class Shader;
class Texture2D;

// Clears a texture or copies one texture into another by drawing a quad over the destination through
// the render context current on the calling thread. Every operation but GetInstance must run while one
// is current. Missing shader resources leave the draws to the back end, which skips them.
class TextureUtil {
public:
    // The shader resources and logger one copier works with.
    struct Setup {
        std::string mLogger;
        std::string mVertexCopy;
        std::string mFragmentCopy;
        std::string mFragmentCopyRect;
    };

    // The framework's copier, made on first use.
    static TextureUtil& GetInstance();

    explicit TextureUtil(const Setup& setup);
    TextureUtil(const TextureUtil&) = delete;
    TextureUtil& operator=(const TextureUtil&) = delete;
    ~TextureUtil();

    // Fills the destination with the colour; its depth is not written.
    void Clear(Texture2D* destination, const ColorRGBA& color);
    // Draws the source over the whole destination; a null shader is the plain copy. With flip set the
    // destination's top row shows the source's first row.
    void Copy(Texture2D* source, Texture2D* destination, bool flip, Shader* shader, const BlendState& blend);
    // Copy for a source read through a rectangle sampler; the blend stays as the last operation left it.
    void CopyRect(Texture2D* source, Texture2D* destination, bool flip);
    // Draws the source at its own pixel size relative to the destination, centred, then shifted by the
    // offset divided by the destination size (in clip units).
    void CopyAt(Texture2D* source, Texture2D* destination, bool flip, Shader* shader, const BlendState& blend,
                const Point2f& offset);
    // The quad into the copier's target at width x height; the context's viewport and target come back after.
    void Draw(int32_t width, int32_t height, bool flip);

private:
    void SetFragment(Texture2D* source, Texture2D* destination, Shader* shader, const BlendState& blend);

    std::unique_ptr<RenderTarget> mRenderTarget;
    std::unique_ptr<Shader> mVertexShader;
    std::unique_ptr<Shader> mFragmentShader;
    std::unique_ptr<Shader> mRectShader;
    std::unique_ptr<VertexFormat> mVertexFormat;
    std::unique_ptr<VertexBuffer> mVertexBuffer;
    DrawState mDrawState;
    Poco::Logger& mLogger;
};

} // namespace v
