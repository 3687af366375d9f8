#pragma once

#include "v/core/math/v_Geometry.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <map>
#include <memory>

namespace v {

class Texture2D;
class TextureAtlas;

// The process-wide owner of the one-channel glyph atlas that all 2D text and shapes sample. Its first
// region is a white patch; untextured shapes use a texel inside it. Main thread only.
class Graphics2DResources {
public:
    // A packed image: position and size in atlas pixels (border excluded) and its texture rectangle.
    struct Image {
        int32_t mId = 0;
        int32_t mX = 0;
        int32_t mY = 0;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        float mS0 = 0.0f;
        float mS1 = 0.0f;
        float mT0 = 0.0f;
        float mT1 = 0.0f;
    };

    // The first call needs a render device (one is made when there is none).
    static Graphics2DResources& GetInstance();

    Graphics2DResources(const Graphics2DResources&) = delete;
    Graphics2DResources& operator=(const Graphics2DResources&) = delete;

    // Packs 8-bit pixels (rows of width bytes) into the atlas; -1 when there is no room.
    int32_t AddImage(const uint8_t* pixels, int32_t width, int32_t height);
    // Null for an id that was never handed out.
    const Image* GetImage(int32_t id) const;
    Texture2D* GetAtlasTexture() const;

    int32_t mNextImageId = 1;
    std::map<int32_t, Image> mImages;
    std::unique_ptr<TextureAtlas> mAtlas;
    // A texture coordinate inside the white patch.
    Point2f mSolidTexel;
    Poco::Logger& mLogger;

private:
    Graphics2DResources();
    ~Graphics2DResources();

    void InitRenderResources();
    // The 3 x 3 white patch, always the first region of an empty atlas.
    void AddWhitePatch();
};

} // namespace v
