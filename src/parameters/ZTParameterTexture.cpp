/*
 * Puts textures from several sources into one shader uniform. Each source ends in Bind, which sets
 * the uniform and fires the value event if it changed; the handler of that event then copies the
 * sampler state and image parameters onto the bound texture. Owned textures may first wait until
 * their image file is decoded, and Update promotes them. The editor, previous-frame and
 * previous-pass parameters own nothing and fetch a texture from the document or a render pass each
 * time.
 */
#include "parameters/ZTParameterTexture.h"

#include "document/ZTDocument.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"

#include "v/assets/textures/v_TextureBuffer.h"

ZTParameterTexture2D::ZTParameterTexture2D(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, CONSTANT_TEXTURE_2D, v::ShaderParameter::SAMPLER)
{
    mValueChangedEvent.AddHandler(v::EventHandler<ZTParameterTexture2D, v::VoidEventArg>(this, &ZTParameterTexture2D::OnValueChanged));
}

ZTParameterTexture2D::~ZTParameterTexture2D()
{
    // Null as the next texture means that no successor shares the waiting image, so its decode is
    // cancelled as well.
    DropPendingTexture(nullptr);
    mValueChangedEvent.RemoveHandler(v::EventHandler<ZTParameterTexture2D, v::VoidEventArg>(this, &ZTParameterTexture2D::OnValueChanged));
}

void ZTParameterTexture2D::ApplyToTexture()
{
    // The settings are written onto the texture object itself, so a texture bound by two
    // parameters carries whichever settings were written last.
    v::Texture* texture = GetTexture();
    if (!texture)
        return;
    texture->mSamplerState = mSamplerState;
    texture->mImageLevel = mImageParams.level;
    texture->mImageAccess = mImageParams.accessMode;
}

bool ZTParameterTexture2D::OnValueChanged(void*, v::VoidEventArg&)
{
    ApplyToTexture();
    return false;
}

void ZTParameterTexture2D::Bind(v::Texture* texture)
{
    mUniforms[0]->SetTexture(texture);
    FireValueChangedIfDirty();
}

namespace {

// The file-backed resource of a 2-D texture; null for every other texture.
v::TextureResource* ImageFileOf(const v::Texture* texture)
{
    const auto* texture2D = dynamic_cast<const v::Texture2D*>(texture);
    v::TextureResource* resource = texture2D ? texture2D->mResource.Get() : nullptr;
    return resource && resource->mFileBacked ? resource : nullptr;
}

// Asks for the texture's image when it is a file's that the device has not got yet; true while it decodes.
bool AwaitsImage(const v::Texture* texture)
{
    // False means only that no decode is running, not that the picture could be read; Update looks
    // at the read error separately.
    v::TextureResource* resource = ImageFileOf(texture);
    if (!resource)
        return false;
    resource->RequestDecode(true);
    return resource->IsDecoding();
}

} // namespace

// Must run before a new texture is stored, because the given pointer may be the very one that
// waits. In that case ownership returns to the caller instead of the texture being deleted under
// it.
void ZTParameterTexture2D::DropPendingTexture(const v::Texture* next)
{
    if (!mPendingTexture)
        return;
    if (mPendingTexture.get() == next) {
        // Given again: the caller hands it back.
        (void)mPendingTexture.release();
        return;
    }
    v::TextureResource* resource = ImageFileOf(mPendingTexture.get());
    // Two textures can share one file resource. Cancelling is skipped when the next texture shows
    // the same one, since that would stop the decode it needs. The resource is looked up before
    // the reset, while the texture still exists.
    if (resource && resource != ImageFileOf(next))
        resource->CancelDecode();
    mPendingTexture.reset();
}

void ZTParameterTexture2D::Update()
{
    // Releasing empties the waiting slot before the call, so SetOwnedTexture finds nothing to drop
    // and does not cancel or delete the texture it is being given.
    if (mPendingTexture && !AwaitsImage(mPendingTexture.get()))
        SetOwnedTexture(mPendingTexture.release());
    // A picture refused after it was bound (its decode failed, or did not fit the budget) is told to the
    // views, which show why.
    const v::TextureResource* resource = ImageFileOf(GetTexture());
    const bool readable = !resource || resource->GetReadError().empty();
    // Only a change of state is reported: a picture that stays unreadable is told once, and once
    // more when a readable one takes its place.
    if (readable != mReadable) {
        mReadable = readable;
        mValueChangedEvent.Notify(this, v::VoidEventArg());
    }
}

// Takes ownership in every case. With A bound and B still decoding, B waits; if C then arrives, B
// is deleted, its decode is cancelled unless C shows the same resource, and C waits or is bound in
// turn. Null drops the waiting texture, unbinds and deletes the owned one.
void ZTParameterTexture2D::SetOwnedTexture(v::Texture* texture)
{
    DropPendingTexture(texture);
    // Waiting makes sense only while another picture can be shown. With nothing bound, the new
    // texture is bound at once, even if it is still decoding.
    if (GetTexture() && texture != mOwnedTexture.get() && AwaitsImage(texture)) {
        mPendingTexture.reset(texture);
        return;
    }
    // The texture already owned is only bound again. Going on would move it into the previous
    // pointer and store it a second time, and the end of the function would then delete it while
    // bound.
    if (texture == mOwnedTexture.get()) {
        Bind(texture);
        return;
    }
    // The old texture goes only after the new one is bound, so the uniform never links a deleted one.
    std::unique_ptr<v::Texture> previous = std::move(mOwnedTexture);
    mOwnedTexture.reset(texture);
    Bind(texture);
}

void ZTParameterTexture2D::SetSamplerState(const v::SamplerState& state)
{
    // Only the fields compared here count as a change; a setting missing from this test would be
    // dropped when it alone differs.
    if (state.minFilter == mSamplerState.minFilter && state.magFilter == mSamplerState.magFilter && state.wrapS == mSamplerState.wrapS &&
        state.wrapT == mSamplerState.wrapT && state.compareFunc == mSamplerState.compareFunc)
        return;
    mSamplerState = state;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    // Applied directly, because the uniform still holds the same texture and so no value event
    // would do it.
    ApplyToTexture();
}

void ZTParameterTexture2D::SetImageParams(const v::ImageParams& params)
{
    if (params.level == mImageParams.level && params.accessMode == mImageParams.accessMode)
        return;
    mImageParams = params;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    ApplyToTexture();
}

void ZTParameterTexture2D::SetVariant(int variant)
{
    if (variant == mVariant)
        return;
    mVariant = variant;
    // The texture is read before the uniform's type changes and set again afterwards, so switching
    // between sampler and image keeps the picture.
    v::Texture* texture = GetTexture();
    if (variant == 0)
        SetUniformType(v::ShaderParameter::SAMPLER, 0);
    else if (variant == 1)
        SetUniformType(v::ShaderParameter::IMAGE, 0);
    mUniforms[0]->SetTexture(texture);
    FireValueChangedIfDirty();
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

ZTParameterEditorFrame::ZTParameterEditorFrame(const std::string& displayName, const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName)
{
    mType = FRAME_EDITOR_FRAME;
}

void ZTParameterEditorFrame::Update()
{
    ZTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // The request is stamped with the current frame number, so it must be renewed at each update.
    // Without a document the method leaves the last texture bound.
    document->mEditorRequestFrame = document->mFrameNumber;
    Bind(document->GetEditorTexture());
}

ZTParameterPrevFrame::ZTParameterPrevFrame(const std::string& displayName, const std::string& variableName, ZTDocument* document)
    : ZTParameterTexture2D(displayName, variableName), mDocument(document)
{
    mType = FRAME_PREV_FRAME;
}

void ZTParameterPrevFrame::Update()
{
    v::TextureBuffer* ring = mDocument ? mDocument->GetTextureBuffer() : nullptr;
    // Binds null when there is no document or no ring, so an image from an earlier update does not
    // linger.
    Bind(ring ? ring->GetPreviousTexture() : nullptr);
}

ZTParameterPrevPass::ZTParameterPrevPass(const std::string& displayName, const std::string& variableName, ZTDocument* document)
    : ZTParameterTexture2D(displayName, variableName), mDocument(document)
{
    mType = FRAME_PREV_PASS;
}

ZTParameterPrevPass::~ZTParameterPrevPass()
{
    // The link yields null if it holds no pass; then there is no event to leave.
    if (ZTRenderPass* pass = mRenderPass.Get())
        pass->mLabelEvent.RemoveHandler(v::EventHandler<ZTParameterPrevPass, v::VoidEventArg>(this, &ZTParameterPrevPass::OnRenderPassChanged));
}

void ZTParameterPrevPass::BindPass(ZTRenderPass* pass)
{
    v::Texture* texture = nullptr;
    if (pass)
        texture = mAttachment ? pass->GetColorTexture() : pass->GetDepthTexture();
    Bind(texture);
}

void ZTParameterPrevPass::Update()
{
    // An unlinked parameter is left alone here, because its texture comes from BindBeforePass;
    // binding null would wipe that out.
    if (ZTRenderPass* pass = mRenderPass.Get())
        BindPass(pass);
}

void ZTParameterPrevPass::BindPreviousPass(ZTRenderPass* previous)
{
    BindPass(previous);
}

// Only stores the choice and reports it; the texture follows at the next Update, or at the next
// BindBeforePass when the choice is null.
void ZTParameterPrevPass::SetRenderPass(ZTRenderPass* pass)
{
    if (pass == mRenderPass.Get())
        return;
    const v::EventHandler<ZTParameterPrevPass, v::VoidEventArg> handler(this, &ZTParameterPrevPass::OnRenderPassChanged);
    // The old pass must be left before the link is moved, since afterwards the link no longer
    // leads to it.
    if (ZTRenderPass* old = mRenderPass.Get())
        old->mLabelEvent.RemoveHandler(handler);
    mRenderPass.Set(pass);
    if (pass)
        pass->mLabelEvent.AddHandler(handler);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterPrevPass::SetAttachment(bool color)
{
    if (color == mAttachment)
        return;
    mAttachment = color;
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

bool ZTParameterPrevPass::OnRenderPassChanged(void*, v::VoidEventArg&)
{
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    return false;
}

// Must be called anew for each pass drawn. With passes A, B and C drawn in that order, an unlinked
// document parameter shows A while B is drawn and B while C is drawn. A null previous pass unbinds
// the texture.
void ZTParameterPrevPass::BindBeforePass(ZTDocument* document, ZTPass* pass, ZTRenderPass* previous)
{
    auto bind = [previous](const auto& parameters) {
        for (ZTParameter* parameter : parameters) {
            if (parameter->GetType() != FRAME_PREV_PASS)
                continue;
            // The type test above is what makes this cast valid: the constructor of the
            // previous-pass parameter sets that type.
            auto* prevPass = static_cast<ZTParameterPrevPass*>(parameter);
            if (!prevPass->mRenderPass.Get())
                prevPass->BindPreviousPass(previous);
        }
    };
    if (document)
        bind(document->GetParameters());
    if (!pass)
        return;
    bind(pass->GetParameters());
    for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
        if (ZTShaderStage* stage = pass->GetShaderStage(slot))
            bind(stage->GetParameters());
}
