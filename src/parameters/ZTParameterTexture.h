#pragma once

#include "parameters/ZTParameter.h"

#include "v/core/events/v_Link.h"
#include "v/gpu/textures/v_Texture.h"

#include <cstdint>
#include <memory>

class ZTRenderPass;

namespace v {
// Level and access of a texture bound as an image: 0 read-only, 1 write-only, 2 read-write.
struct ImageParams {
    int32_t level = 0;
    int32_t accessMode = 0;
};
} // namespace v

// A texture the shader samples (variant 0) or reads and writes as an image (variant 1). Whatever is
// bound to the uniform takes this parameter's sampler state and image parameters.
class ZTParameterTexture2D : public ZTParameter {
public:
    ZTParameterTexture2D(const std::string& displayName, const std::string& variableName);
    ~ZTParameterTexture2D() override;

    void SetVariant(int variant);
    void SetSamplerState(const v::SamplerState& state);
    void SetImageParams(const v::ImageParams& params);
    int GetVariant() const { return mVariant; }
    const v::SamplerState& GetSamplerState() const { return mSamplerState; }
    const v::ImageParams& GetImageParams() const { return mImageParams; }
    v::Texture* GetTexture() const { return mUniforms[0]->mTexture.Get(); }
    // The texture last given, bound or still waiting for its image.
    v::Texture* GetChosenTexture() const { return mPendingTexture ? mPendingTexture.get() : GetTexture(); }
    // Binds a texture that this parameter keeps and deletes, in place of the one it kept before. An image
    // file still decoding waits beside the texture bound now, which is shown until the image is ready; a
    // newer texture replaces one that waits.
    void SetOwnedTexture(v::Texture* texture);
    // Binds the waiting texture once its image is ready.
    void Update() override;

    bool OnValueChanged(void* sender, v::VoidEventArg& arg);
    // Binds a texture and reports it when the uniform changed.
    void Bind(v::Texture* texture);

private:
    void ApplyToTexture();
    // Drops the waiting texture, and the decode of its image unless the texture given next shows it too.
    void DropPendingTexture(const v::Texture* next);

    int32_t mVariant = 0;
    v::SamplerState mSamplerState;
    v::ImageParams mImageParams;
    std::unique_ptr<v::Texture> mOwnedTexture;
    std::unique_ptr<v::Texture> mPendingTexture;
    // Whether the bound picture could be read when last looked at.
    bool mReadable = true;
};

// The document's image of the shader-source editor; asks the renderer to draw it this frame.
class ZTParameterEditorFrame : public ZTParameterTexture2D {
public:
    ZTParameterEditorFrame(const std::string& displayName, const std::string& variableName);
    void Update() override;
};

// The document's final image of the previous frame.
class ZTParameterPrevFrame : public ZTParameterTexture2D {
public:
    ZTParameterPrevFrame(const std::string& displayName, const std::string& variableName, ZTDocument* document);
    void Update() override;

private:
    ZTDocument* mDocument;
};

// The colour or depth image of a chosen render pass, or, unlinked, of the render pass drawn just
// before the pass being drawn (bound by the renderer).
class ZTParameterPrevPass : public ZTParameterTexture2D {
public:
    ZTParameterPrevPass(const std::string& displayName, const std::string& variableName, ZTDocument* document);
    ~ZTParameterPrevPass() override;
    void Update() override;

    void SetRenderPass(ZTRenderPass* pass);
    ZTRenderPass* GetRenderPass() const { return mRenderPass.Get(); }
    void SetAttachment(bool color);
    bool GetAttachment() const { return mAttachment; }
    ZTDocument* GetDocument() const { return mDocument; }
    void BindPreviousPass(ZTRenderPass* previous);
    // For the renderer, before it draws `pass`: binds `previous` to every unlinked previous-pass
    // parameter of the document, of the pass and of its stages, in that order.
    static void BindBeforePass(ZTDocument* document, ZTPass* pass, ZTRenderPass* previous);

    bool OnRenderPassChanged(void* sender, v::VoidEventArg& arg);

private:
    void BindPass(ZTRenderPass* pass);

    ZTDocument* mDocument;
    v::Link<ZTRenderPass> mRenderPass;
    bool mAttachment = true;
};
