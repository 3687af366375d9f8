#include "v/graphics2d/fonts/v_Graphics2DResources.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_TextureFormat.h"
#include "v/graphics2d/atlas/v_TextureAtlas.h"

#include <Poco/Format.h>

#include <algorithm>

namespace v {

namespace {

constexpr int32_t kMaxAtlasSide = 4096;

} // namespace

Graphics2DResources& Graphics2DResources::GetInstance()
{
    static Graphics2DResources instance;
    return instance;
}

Graphics2DResources::Graphics2DResources() : mLogger(GetLogger("v.Graphics2DResources"))
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    InitRenderResources();
}

Graphics2DResources::~Graphics2DResources()
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
}

void Graphics2DResources::InitRenderResources()
{
    mLogger.notice("InitRenderResources...");
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true);
    int32_t side = device ? std::min(device->mCapabilities.MAX_TEXTURE_SIZE, kMaxAtlasSide) : 0;
    // A device that reports no size still gets a usable atlas.
    if (side <= 0)
        side = kMaxAtlasSide;
    mAtlas = std::make_unique<TextureAtlas>(TextureAtlas::Size{side, side, 1}, TextureFormat::A8);
    mLogger.notice(Poco::format("Created texture atlas of size %?d", side));
    AddWhitePatch();
    mSolidTexel = {3.0f * mAtlas->mInvWidth, 3.0f * mAtlas->mInvHeight};
    mLogger.notice("InitRenderResources... DONE!");
}

void Graphics2DResources::AddWhitePatch()
{
    const uint8_t white[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    mAtlas->AddRegion(3, 3, white);
}

int32_t Graphics2DResources::AddImage(const uint8_t* pixels, int32_t width, int32_t height)
{
    const int32_t region = mAtlas->AddRegion(width, height, pixels);
    if (region < 0)
        return -1;
    const SkylinePacker::Rect rect = mAtlas->GetRegion(region);
    const SkylinePacker::TexCoords coords = mAtlas->GetRegionTexCoords(region);
    Image image;
    image.mId = mNextImageId++;
    image.mX = rect.x;
    image.mY = rect.y;
    image.mWidth = rect.width;
    image.mHeight = rect.height;
    image.mS0 = coords.x0;
    image.mS1 = coords.x1;
    image.mT0 = coords.y0;
    image.mT1 = coords.y1;
    mImages[image.mId] = image;
    return image.mId;
}

const Graphics2DResources::Image* Graphics2DResources::GetImage(int32_t id) const
{
    const auto it = mImages.find(id);
    return it == mImages.end() ? nullptr : &it->second;
}

Texture2D* Graphics2DResources::GetAtlasTexture() const
{
    return mAtlas ? mAtlas->GetTexture() : nullptr;
}

} // namespace v
