#include "v/assets/textures/v_TextureUtil.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/core/logging/v_Log.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/buffers/v_VertexFormat.h"

#include <cstring>

namespace v {

namespace {

constexpr int32_t kVertexCount = 8;
constexpr int32_t kVertexSize = 16;

// Two strips over the clip square: as is, then with the texture rows reversed.
constexpr float kQuad[kVertexCount][4] = {
    {-1.0f, -1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
    {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f},
};

constexpr float kIdentity[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

const char* const kMatrix = "vs_pcs.mvp";
const char* const kTexture = "texture0";

std::unique_ptr<Shader> MakeShader(const std::string& id)
{
    return std::unique_ptr<Shader>(Resources::GetInstance().CreateShader(id));
}

} // namespace

TextureUtil& TextureUtil::GetInstance()
{
    static TextureUtil instance({"v.TextureUtil", "v.Internal.TextureUtil.Shader.Vertex.Copy",
                                 "v.Internal.TextureUtil.Shader.Fragment.Copy",
                                 "v.Internal.TextureUtil.Shader.Fragment.CopyRect"});
    return instance;
}

TextureUtil::TextureUtil(const Setup& setup) : mLogger(GetLogger(setup.mLogger))
{
    // The draw state's defaults are the copy's render state: no blending, depth, culling or stencil.
    mLogger.notice("Init");
    mRenderTarget = std::make_unique<RenderTarget>();
    mVertexShader = MakeShader(setup.mVertexCopy);
    mFragmentShader = MakeShader(setup.mFragmentCopy);
    mRectShader = MakeShader(setup.mFragmentCopyRect);
    if (mVertexShader)
        mVertexShader->SetMat4(kMatrix, kIdentity);

    mVertexFormat = std::make_unique<VertexFormat>();
    mVertexFormat->AddAttribute("a_position", VAT_FLOAT2, 0);
    mVertexFormat->AddAttribute("a_texcoord", VAT_FLOAT2, 4);
    mVertexBuffer = std::make_unique<VertexBuffer>(kVertexCount, kVertexSize, BUFFER_USAGE_STATIC);
    if (void* data = mVertexBuffer->Lock(Buffer::LOCK_WRITE)) {
        std::memcpy(data, kQuad, sizeof(kQuad));
        mVertexBuffer->Unlock();
    }

    mDrawState.mVertexFormat = mVertexFormat.get();
    mDrawState.mShaders[ShaderStage::SlotOf(ShaderStage::VERTEX)] = mVertexShader.get();
    mDrawState.mVertexBuffers[0] = mVertexBuffer.get();
}

TextureUtil::~TextureUtil() = default;

void TextureUtil::Clear(Texture2D* destination, const ColorRGBA& color)
{
    RenderContext* context = RenderContext::GetCurrent();
    if (!context || !destination)
        return;
    mRenderTarget->SetColorTexture(0, destination, true);
    context->PushRenderTarget(mRenderTarget.get());
    ClearState clear;
    clear.mScissor = ScissorState();
    clear.mFlags = ClearState::CLEAR_COLOR | ClearState::CLEAR_DEPTH | ClearState::CLEAR_STENCIL;
    clear.mColor = color;
    clear.mDepth = 1.0;
    clear.mStencil = 0;
    clear.mColorMask = ColorMask();
    clear.mDepthWrite = false;
    clear.mStencilMask = 255;
    context->Clear(clear);
    context->PopRenderTarget();
}

void TextureUtil::SetFragment(Texture2D* source, Texture2D* destination, Shader* shader, const BlendState& blend)
{
    mDrawState.mRenderState.mBlend = blend;
    mRenderTarget->SetColorTexture(0, destination, true);
    if (!shader)
        shader = mFragmentShader.get();
    if (shader)
        shader->SetTexture(kTexture, source);
    mDrawState.mShaders[ShaderStage::SlotOf(ShaderStage::FRAGMENT)] = shader;
}

void TextureUtil::Copy(Texture2D* source, Texture2D* destination, bool flip, Shader* shader, const BlendState& blend)
{
    if (!source || !destination)
        return;
    SetFragment(source, destination, shader, blend);
    Draw(destination->GetWidth(), destination->GetHeight(), flip);
}

void TextureUtil::CopyRect(Texture2D* source, Texture2D* destination, bool flip)
{
    if (!source || !destination)
        return;
    mRenderTarget->SetColorTexture(0, destination, true);
    if (mRectShader) {
        mRectShader->SetTexture(kTexture, source);
        const float size[2] = {static_cast<float>(source->GetWidth()), static_cast<float>(source->GetHeight())};
        mRectShader->SetFloat2("size", size);
    }
    mDrawState.mShaders[ShaderStage::SlotOf(ShaderStage::FRAGMENT)] = mRectShader.get();
    Draw(destination->GetWidth(), destination->GetHeight(), flip);
}

void TextureUtil::CopyAt(Texture2D* source, Texture2D* destination, bool flip, Shader* shader,
                         const BlendState& blend, const Point2f& offset)
{
    if (!source || !destination)
        return;
    SetFragment(source, destination, shader, blend);
    const int32_t width = destination->GetWidth();
    const int32_t height = destination->GetHeight();
    // A destination of no size draws nothing; the scale would divide by zero.
    if (width <= 0 || height <= 0)
        return;
    const float dw = static_cast<float>(width);
    const float dh = static_cast<float>(height);
    const float matrix[16] = {static_cast<float>(source->GetWidth()) / dw, 0.0f, 0.0f, 0.0f,
                              0.0f, static_cast<float>(source->GetHeight()) / dh, 0.0f, 0.0f,
                              0.0f, 0.0f, 1.0f, 0.0f,
                              offset.x / dw, offset.y / dh, 0.0f, 1.0f};
    if (mVertexShader)
        mVertexShader->SetMat4(kMatrix, matrix);
    Draw(width, height, flip);
    if (mVertexShader)
        mVertexShader->SetMat4(kMatrix, kIdentity);
}

void TextureUtil::Draw(int32_t width, int32_t height, bool flip)
{
    RenderContext* context = RenderContext::GetCurrent();
    if (!context)
        return;
    int32_t saved[4];
    std::memcpy(saved, context->mViewport, sizeof(saved));
    context->mViewport[0] = 0;
    context->mViewport[1] = 0;
    context->mViewport[2] = width;
    context->mViewport[3] = height;
    context->PushRenderTarget(mRenderTarget.get());
    context->Draw(PrimitiveType::TRIANGLE_STRIP, flip ? 4 : 0, 4, &mDrawState, 1);
    context->PopRenderTarget();
    std::memcpy(context->mViewport, saved, sizeof(saved));
}

} // namespace v
