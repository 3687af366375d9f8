#pragma once

#include "v/gpu/gl/v_GL.h"
#include "v/gpu/gl/v_TextureStorage_GL.h"

#include "v/core/events/v_Link.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace v::V_GL_NAMESPACE {

class PdrRenderDevice;

// GL values of a framework texture format.
struct GLTextureFormat {
    GLenum mInternalFormat;
    GLenum mFormat;
    GLenum mType;
};

// Formats outside the table give the all-zero entry.
const GLTextureFormat& GetTextureFormat(TextureFormat format);
// Bytes of one pixel as GL reads or writes it for the format's pixel format and type; 0 when unknown.
int32_t GetPixelSize(GLenum format, GLenum type);
// Sampler codes to GL values; a code outside its table gives the framework's default.
GLint GetMinFilter(int32_t code);
GLint GetMagFilter(int32_t code);
GLint GetWrap(int32_t code);
GLint GetCompareFunc(int32_t code);
GLint GetCompareMode(int32_t code);
// The GL target of a texture kind; 0 where the back end has none.
GLenum GetTextureTarget(int32_t kind);

// A GL texture of the device's share group, standing for one framework texture or resource.
class PdrTexture {
public:
    PdrTexture(const PdrTexture&) = delete;
    PdrTexture& operator=(const PdrTexture&) = delete;
    virtual ~PdrTexture();

    // Binds on the active unit; the first call also makes and fills the storage.
    virtual void Bind() = 0;
    void ApplySamplerState(const Texture& texture);
    // True while the framework object it was made for is alive.
    virtual bool IsAlive() const = 0;

    PdrRenderDevice* mDevice;
    GLuint mName = 0;
    int32_t mKind;
    GLenum mTarget;
    int32_t mMinFilter = 1;
    int32_t mMagFilter = 1;
    int32_t mWrapS = 1;
    int32_t mWrapT = 1;
    int32_t mCompareFunc = 0;
    bool mMipmapsGenerated = false;
    bool mCreated = false;
    bool mSamplerDirty = true;
    // Names owned elsewhere (external resources) are neither made nor deleted here.
    bool mOwnsName = true;

protected:
    PdrTexture(PdrRenderDevice* device, int32_t kind);
    void SetParameters(bool withCompare);
    void SetSwizzle();
};

// A picture from a file, or a sliced resource's pixels, reach the texture a slice of rows per frame, within the
// device's allowance, in a second GL name: mName keeps the last complete picture (mCreated) until the new one's
// last row is in. A sliced resource without a pixel buffer is complete once its storage is made.
class PdrTexture2D : public PdrTexture {
public:
    PdrTexture2D(PdrRenderDevice* device, TextureResource* resource);
    ~PdrTexture2D() override;
    void Bind() override;
    bool IsAlive() const override { return static_cast<bool>(mResource); }

    // The resource's picture is to be read again; the one shown stays until the new one is complete.
    void Renew() { mStale = true; }
    // A picture is awaited or on its way: each frame that binds the texture moves it on.
    bool IsUploading() const
    {
        return mPendingName != 0 || mStorageJob || mStale || (!mCreated && IsSliced());
    }

    Link<TextureResource> mResource;
    // The name that receives the picture on its way, and its next row.
    GLuint mPendingName = 0;
    int32_t mUploadRow = 0;

private:
    bool IsSliced() const;
    void ContinueUpload(TextureResource& resource);
    // Nothing to show: the picture cannot be read.
    void DropPicture();
    // The name that receives the picture, with storage for it; false while the storage is being made.
    bool MakePendingStorage(const TextureResource& resource, uint64_t bytes);
    void AbandonStorageJob();

    bool mStale = false;
    // A sliced resource keeps its size: the name of the pixels before receives the next ones, so that a frame
    // after another makes no storage.
    GLuint mSpareName = 0;
    // The storage of a large picture, being made on the device's storage thread.
    std::shared_ptr<PdrStorageJob> mStorageJob;
};

class PdrTexture2DArray : public PdrTexture {
public:
    PdrTexture2DArray(PdrRenderDevice* device, Texture2DArray* texture);
    ~PdrTexture2DArray() override;
    void Bind() override;
    bool IsAlive() const override { return static_cast<bool>(mSource); }

    std::vector<Link<TextureResource>> mLayers;
    Link<Texture> mSource;
};

class PdrTextureCube : public PdrTexture {
public:
    PdrTextureCube(PdrRenderDevice* device, TextureCube* texture);
    ~PdrTextureCube() override;
    void Bind() override;
    bool IsAlive() const override { return static_cast<bool>(mSource); }

    Link<TextureResource> mFaces[6];
    Link<Texture> mSource;
};

// One GL sampler object per distinct sampler state (ES2 keeps only the values).
class PdrSampler {
public:
    PdrSampler(PdrRenderDevice* device, const SamplerState& state);
    PdrSampler(const PdrSampler&) = delete;
    PdrSampler& operator=(const PdrSampler&) = delete;
    ~PdrSampler();

    void Bind(int unit);

    GLuint mName = 0;
    int32_t mMinFilter;
    int32_t mMagFilter;
    int32_t mWrapS;
    int32_t mWrapT;
    int32_t mCompareFunc;
};

} // namespace v::V_GL_NAMESPACE
