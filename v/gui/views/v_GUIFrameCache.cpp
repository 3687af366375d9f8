#include "v/gui/views/v_GUIFrameCache.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <algorithm>

namespace v {

namespace {

// Into the texture: colour as the window gets it, alpha composed the same way, so that the texture holds
// the frame premultiplied by its coverage: opaque over the background, transparent where only live views
// show.
constexpr BlendState kRecordBlend{true, BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_ONE,
                                  BLEND_ONE_MINUS_SRC_ALPHA, BLEND_ADD, BLEND_ADD};
// Onto the window: the premultiplied frame over the live views. Where the frame is opaque this writes its
// colour unchanged.
constexpr BlendState kComposeBlend{true, BLEND_ONE, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_ONE, BLEND_ONE_MINUS_SRC_ALPHA,
                                   BLEND_ADD, BLEND_ADD};
const ColorRGBA kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Swaps the 2D context's blending for the length of a scope.
class BlendScope {
public:
    BlendScope(Graphics2D& graphics, const BlendState& blend)
        : mBlend(graphics.mDrawState.mRenderState.mBlend), mSaved(mBlend)
    {
        mBlend = blend;
    }
    ~BlendScope() { mBlend = mSaved; }
    BlendScope(const BlendScope&) = delete;
    BlendScope& operator=(const BlendScope&) = delete;

private:
    BlendState& mBlend;
    BlendState mSaved;
};

} // namespace

GUIFrameCache::GUIFrameCache(const ColorRGBA& background)
    : mComposeShader(Resources::GetInstance().CreateShader("v.Internal.G2D.Shader.Fragment.Texture"))
    , mBackground(background)
{
}

GUIFrameCache::~GUIFrameCache()
{
    DropTexture();
}

void GUIFrameCache::DropTexture()
{
    mTarget.SetColorTexture(0, nullptr, false);
    mTexture.reset();
    // The device keeps its GPU texture for a resource until told.
    if (mResource)
        mResource->Release();
    mResource.reset();
    mValid = false;
}

void GUIFrameCache::MakeTexture(int32_t width, int32_t height)
{
    DropTexture();
    // Blue first, as windows keep their pixels: the copy onto the window is then cheapest.
    mResource = std::make_unique<TextureResource>(GetObjectId(this) + ".GUI", TextureFormat::BGRA8, width, height, 4, 0);
    mTexture = std::make_unique<Texture2D>(mResource.get());
    // Laid over the window pixel for pixel: nothing to filter.
    mTexture->mSamplerState.minFilter = 0;
    mTexture->mSamplerState.magFilter = 0;
    mTarget.SetColorTexture(0, mTexture.get(), true);
}

bool GUIFrameCache::Begin(Graphics2D& graphics, RenderContext* context)
{
    const Rectangle<int>& viewport = graphics.mViewport;
    // Targets are drawn without the window's content scale; such windows keep drawing straight.
    if (!context || !context->mCapabilities.FRAMEBUFFER_OBJECT || graphics.mScale != 1.0f || viewport.x != 0 ||
        viewport.y != 0 || viewport.width <= 0 || viewport.height <= 0) {
        if (mTexture)
            DropTexture();
        return false;
    }
    if (!mTexture || mTexture->GetWidth() != viewport.width || mTexture->GetHeight() != viewport.height)
        MakeTexture(viewport.width, viewport.height);
    // A device made since has none of the pixels.
    const uint64_t serial = context->mDevice ? context->mDevice->mSerial : 0;
    if (serial != mDeviceSerial) {
        mDeviceSerial = serial;
        mValid = false;
    }
    Graphics2DRecording& recording = mRecordings[mCurrent];
    recording.Clear();
    graphics.StartRecording(&recording);
    return true;
}

void GUIFrameCache::End(Graphics2D& graphics, RenderContext* context)
{
    graphics.Flush();
    graphics.StopRecording();
    Graphics2DRecording& now = mRecordings[mCurrent];
    mCurrent = 1 - mCurrent;
    mDirty.clear();
    if (!context || !mTexture)
        return;
    if (mValid)
        now.Compare(mRecordings[mCurrent], graphics.mViewport, mDirty);
    else
        mDirty.push_back(graphics.mViewport);
    if (!mDirty.empty())
        Redraw(graphics, context);
    mValid = true;
    graphics.Replay(now, true, {});
    Compose(graphics);
}

void GUIFrameCache::Redraw(Graphics2D& graphics, RenderContext* context)
{
    const Graphics2DRecording& now = mRecordings[1 - mCurrent];
    int32_t viewport[4];
    std::copy(context->mViewport, context->mViewport + 4, viewport);
    context->PushRenderTarget(&mTarget);
    context->mViewport[0] = 0;
    context->mViewport[1] = 0;
    context->mViewport[2] = mTexture->GetWidth();
    context->mViewport[3] = mTexture->GetHeight();
    ClearState clear;
    clear.mFlags = ClearState::CLEAR_COLOR;
    clear.mColor = mBackground;
    clear.mScissor.enabled = true;
    for (const Rectangle<int>& rect : mDirty) {
        clear.mScissor.x = rect.x;
        clear.mScissor.y = rect.y;
        clear.mScissor.width = rect.width;
        clear.mScissor.height = rect.height;
        context->Clear(clear);
    }
    {
        BlendScope blend(graphics, kRecordBlend);
        graphics.Replay(now, false, mDirty);
    }
    context->PopRenderTarget();
    std::copy(viewport, viewport + 4, context->mViewport);
}

void GUIFrameCache::Compose(Graphics2D& graphics)
{
    BlendScope blend(graphics, kComposeBlend);
    const Rectangle<int>& viewport = graphics.mViewport;
    graphics.Begin();
    // The texture's first row is the frame's bottom one.
    graphics.DrawImageQuad({0.0f, 0.0f, static_cast<float>(viewport.width), static_cast<float>(viewport.height)},
                           kWhite, mTexture.get(), {0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f},
                           mComposeShader.get());
    graphics.Flush();
}

} // namespace v
