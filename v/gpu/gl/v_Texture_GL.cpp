/*
 * Turns framework textures and resources into GL texture and sampler objects, for the GL variant
 * chosen at build time. Format and sampler codes go through lookup tables that answer out-of-range
 * input with a default. Storage is made by Bind rather than at construction, and parameter calls
 * act on the bound texture, so Bind has to come before ApplySamplerState. Two-dimensional textures
 * from files or sliced resources take a longer path: each Bind moves the upload on by some rows
 * into a second name, which replaces the shown one after its last row.
 */
#include "v/gpu/gl/v_Texture_GL.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace v::V_GL_NAMESPACE {

namespace {

constexpr GLenum UB = GL_UNSIGNED_BYTE;

// Desktop GL takes BGR and BGRA only as pixel formats, so those rows store RGB8 / RGBA8; BGRA asks for
// no size, so that a driver may keep the pixels in the blue-first order of the window, where copies between
// the two are cheapest.
#if defined(V_GL_API_GL3)
const GLTextureFormat sFormats[] = {
    {0, 0, 0},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_R8, GL_RED, UB},
    {GL_R8, GL_RED, UB},
    {GL_RG8, GL_RG, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_SRGB8_ALPHA8, GL_RGBA, UB},
    {GL_RGB8, GL_BGR, UB},
    {GL_RGBA, GL_BGRA, UB},
    {GL_RG16I, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
};
#elif defined(V_GL_API_GL2)
// GL2 keeps one- and two-channel pixels as alpha and luminance. A format without an equivalent
// here still has its all-zero row, as rows are found by position and those after it would
// otherwise shift.
const GLTextureFormat sFormats[] = {
    {0, 0, 0},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_ALPHA8, GL_ALPHA, UB},
    {GL_LUMINANCE8, GL_LUMINANCE, UB},
    {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_RGB8, GL_BGR, UB},
    {GL_RGBA, GL_BGRA, UB},
    {0, 0, 0},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
};
#elif defined(V_GL_API_ES3)
// ES takes a 32-bit float depth texture only with float pixels, and a signed integer one only with
// signed pixels.
const GLTextureFormat sFormats[] = {
    {0, 0, 0},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_R8, GL_RED, UB},
    {GL_R8, GL_RED, UB},
    {GL_RG8, GL_RG, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_RGBA8, GL_RGBA, UB},
    {GL_SRGB8_ALPHA8, GL_RGBA, UB},
    {0, 0, UB},
    {GL_BGRA, GL_BGRA, UB},
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
};
#else
// Core ES 2.0 wants the internal format to equal the pixel format, so the rows of byte pixels
// repeat it, unsized. Half-float pixels need the OES constant, whose value differs from that of
// GL_HALF_FLOAT.
const GLTextureFormat sFormats[] = {
    {0, 0, 0},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_ALPHA, GL_ALPHA, UB},
    {GL_LUMINANCE, GL_LUMINANCE, UB},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, UB},
    {GL_RGBA, GL_RGBA, UB},
    {GL_RGBA, GL_RGBA, UB},
    {GL_RGBA, GL_RGBA, UB},
    {0, 0, UB},
    {GL_BGRA, GL_BGRA, UB},
    {0, 0, 0},
    {GL_R16F, GL_RED, GL_HALF_FLOAT_OES},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT_OES},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
};
#endif
// Catches a row added or left out in the table of the variant being built, but not two rows in the
// wrong order.
static_assert(std::size(sFormats) == TEXTURE_FORMAT_COUNT);

// Looks a code up in a table. The fallback is itself an index and is not checked, so it must lie
// inside the table: with two entries and fallback 1, the codes -1 and 7 both give table[1].
template <size_t N>
GLint Pick(const GLint (&table)[N], int32_t code, int32_t fallback)
{
    return table[code >= 0 && static_cast<size_t>(code) < N ? code : fallback];
}

void GenerateMipmap(GLenum target)
{
#if defined(V_GL_API_GL2)
    // Mipmap generation came into desktop GL's core with 3.0; before that it is reached through
    // the EXT entry point.
    glGenerateMipmapEXT(target);
#else
    glGenerateMipmap(target);
#endif
}

} // namespace

const GLTextureFormat& GetTextureFormat(TextureFormat format)
{
    const int32_t index = ToInt(format);
    // Row 0 is all zero, so a caller sees an out-of-range format just as it sees one that this
    // variant lacks.
    return sFormats[index >= 0 && index < TEXTURE_FORMAT_COUNT ? index : 0];
}

// Multiplies the number of components by the bytes of each, except for packed types, where one
// value holds the whole pixel. GL_RGBA with GL_HALF_FLOAT gives 4 * 2 = 8, but GL_RGBA with
// GL_UNSIGNED_SHORT_4_4_4_4 gives 2. Compressed formats have no size per pixel and give 0, which
// ContinueUpload takes as a picture it cannot load.
int32_t GetPixelSize(GLenum format, GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_4_4_4_4:
        return 2;
    case GL_UNSIGNED_INT_24_8:
        return 4;
    default:
        break;
    }
    int32_t components = 0;
    switch (format) {
    case GL_RED:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
        components = 1;
        break;
    case GL_RG:
    case GL_RG_INTEGER:
    case GL_LUMINANCE_ALPHA:
        components = 2;
        break;
    case GL_RGB:
    case GL_BGR:
        components = 3;
        break;
    case GL_RGBA:
    case GL_BGRA:
        components = 4;
        break;
    default:
        return 0;
    }
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return components;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
    case GL_HALF_FLOAT_OES:
        return components * 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return components * 4;
    default:
        return 0;
    }
}

GLint GetMinFilter(int32_t code)
{
    static const GLint table[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                  GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    // Falls back to entry 1, GL_LINEAR, which needs no mipmaps: code 5 gives
    // GL_LINEAR_MIPMAP_LINEAR, code 6 gives GL_LINEAR.
    return Pick(table, code, 1);
}

GLint GetMagFilter(int32_t code)
{
    // GL has no mipmapped magnification filters, so the codes 2 to 5 that GetMinFilter knows end
    // up as GL_LINEAR here.
    static const GLint table[] = {GL_NEAREST, GL_LINEAR};
    return Pick(table, code, 1);
}

GLint GetWrap(int32_t code)
{
    static const GLint table[] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
    return Pick(table, code, 1);
}

GLint GetCompareFunc(int32_t code)
{
    // Codes 0 and 1 share GL_NEVER but do not mean the same: GetCompareMode turns comparison off
    // for 0, so that the function has no effect, and on for 1.
    static const GLint table[] = {GL_NEVER, GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return Pick(table, code, 0);
}

GLint GetCompareMode(int32_t code)
{
    // Comparison is on just for the codes that name a function: 4 compares with GL_LEQUAL, while 0
    // and 9 sample the texture as usual.
    return code >= 1 && code <= 8 ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE;
}

GLenum GetTextureTarget(int32_t kind)
{
    switch (kind) {
    case Texture::KIND_2D:
        return GL_TEXTURE_2D;
#if !defined(V_GL_API_ES2)
    case Texture::KIND_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
#endif
    case Texture::KIND_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return 0;
    }
}

// Leaves mName at 0: each derived constructor makes its own name, or takes over an external one.
PdrTexture::PdrTexture(PdrRenderDevice* device, int32_t kind)
    : mDevice(device)
    , mKind(kind)
    , mTarget(GetTextureTarget(kind))
{
}

PdrTexture::~PdrTexture()
{
    // Runs after the derived destructor and deletes the name shown last; a name owned elsewhere is
    // left alone.
    if (mName && mOwnsName)
        glDeleteTextures(1, &mName);
}

// Writes the cached values to the bound texture without comparing them first, as a new name holds
// GL's defaults instead. GL's default minification filter wants mipmaps, and a texture with level
// 0 alone would be incomplete under it.
void PdrTexture::SetParameters(bool withCompare)
{
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_S, GetWrap(mWrapS));
    glTexParameteri(mTarget, GL_TEXTURE_WRAP_T, GetWrap(mWrapT));
    glTexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GetMinFilter(mMinFilter));
    glTexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GetMagFilter(mMagFilter));
    if (withCompare) {
        glTexParameteri(mTarget, GL_TEXTURE_COMPARE_FUNC, GetCompareFunc(mCompareFunc));
        glTexParameteri(mTarget, GL_TEXTURE_COMPARE_MODE, GetCompareMode(mCompareFunc));
    }
}

// Makes each channel read the single stored one, so that an A8 texel of 0.5 is sampled as (0.5,
// 0.5, 0.5, 0.5). The source is red or alpha, depending on where the format table of the variant
// stores A8.
void PdrTexture::SetSwizzle()
{
#if defined(V_GL_API_GL3)
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    glTexParameteriv(mTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#elif defined(V_GL_API_GL2)
    const GLint swizzle[4] = {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_ALPHA};
    glTexParameteriv(mTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#elif defined(V_GL_API_ES3)
    // ES has no GL_TEXTURE_SWIZZLE_RGBA, so the channels are set one at a time; red reads red by
    // default.
    const GLint red = GL_RED;
    glTexParameteriv(mTarget, GL_TEXTURE_SWIZZLE_G, &red);
    glTexParameteriv(mTarget, GL_TEXTURE_SWIZZLE_B, &red);
    glTexParameteriv(mTarget, GL_TEXTURE_SWIZZLE_A, &red);
#endif
}

// Brings the bound texture in line with the framework's sampler state. The texture must be bound
// to its target on the active unit, as no call here names it.
void PdrTexture::ApplySamplerState(const Texture& texture)
{
    const SamplerState& s = texture.mSamplerState;
    const RenderDeviceCapabilities& caps = mDevice->mCapabilities;
    // With sampler objects the values are left to PdrSampler, since a sampler bound to a unit
    // overrides the texture's own parameters.
    if (!caps.TEXTURE_SAMPLER) {
        auto apply = [&](int32_t& cached, int32_t value, GLenum name, GLint glValue) {
            // An unchanged value costs no GL call, unless mSamplerDirty says that the cache does
            // not describe the current name.
            if (!mSamplerDirty && cached == value)
                return;
            cached = value;
            glTexParameteri(mTarget, name, glValue);
        };
        apply(mWrapS, s.wrapS, GL_TEXTURE_WRAP_S, GetWrap(s.wrapS));
        apply(mWrapT, s.wrapT, GL_TEXTURE_WRAP_T, GetWrap(s.wrapT));
        apply(mMinFilter, s.minFilter, GL_TEXTURE_MIN_FILTER, GetMinFilter(s.minFilter));
        apply(mMagFilter, s.magFilter, GL_TEXTURE_MAG_FILTER, GetMagFilter(s.magFilter));
        // Function and mode both come from the one code, so they are set together; through the
        // helper above, the second would find the cache already updated and be skipped.
        if (mSamplerDirty || mCompareFunc != s.compareFunc) {
            mCompareFunc = s.compareFunc;
            glTexParameteri(mTarget, GL_TEXTURE_COMPARE_FUNC, GetCompareFunc(mCompareFunc));
            glTexParameteri(mTarget, GL_TEXTURE_COMPARE_MODE, GetCompareMode(mCompareFunc));
        }
    }
    // Never of a picture that is not complete: they would be kept as they were made.
    if (texture.mGenerateMipmaps && !mMipmapsGenerated && mCreated) {
        // Done once per picture: ContinueUpload clears the flag when a new name takes over.
        mMipmapsGenerated = true;
        GenerateMipmap(mTarget);
    }
#if !defined(V_GL_API_ES2)
    if (mSamplerDirty && caps.TEXTURE_SWIZZLE && texture.mFormat == TextureFormat::A8)
        SetSwizzle();
#endif
}

PdrTexture2D::PdrTexture2D(PdrRenderDevice* device, TextureResource* resource)
    : PdrTexture(device, Texture::KIND_2D)
    , mResource(resource)
{
    if (resource && resource->mExternal) {
        // Another owner made the GL texture; it is used as it is.
        mName = static_cast<GLuint>(resource->mNativeHandle);
        mOwnsName = false;
        mCreated = true;
        return;
    }
    glGenTextures(1, &mName);
}

// Releases what lies beside mName, which the base destructor deletes afterwards. The job goes
// first, so that a name still in the making is deleted by the maker.
PdrTexture2D::~PdrTexture2D()
{
    AbandonStorageJob();
    if (mPendingName)
        glDeleteTextures(1, &mPendingName);
    if (mSpareName)
        glDeleteTextures(1, &mSpareName);
}

void PdrTexture2D::AbandonStorageJob()
{
    if (!mStorageJob)
        return;
    if (PdrTextureStorageMaker* maker = mDevice->GetStorageMaker(false))
        maker->Abandon(*mStorageJob);
    // Drops this side's reference alone; the maker holds its own while the job is queued or being
    // made.
    mStorageJob.reset();
}

// Gets mPendingName ready in one of four ways: it is there already, the spare name is reused, a
// finished storage job is collected, or the storage is made on the spot. False means that a job is
// still running, and the caller tries again at the next Bind.
bool PdrTexture2D::MakePendingStorage(const TextureResource& r, uint64_t bytes)
{
    if (mPendingName)
        return true;
    if (mSpareName) {
        // The spare keeps its storage, sampler values and swizzle, so nothing is set again. Its
        // size is not compared with the request: this relies on the resource keeping its size.
        mPendingName = std::exchange(mSpareName, 0);
        mUploadRow = 0;
        return true;
    }
    const GLTextureFormat& f = GetTextureFormat(r.mFormat);
    const RenderDeviceCapabilities& caps = mDevice->mCapabilities;
    PdrStorageRequest request;
    request.mTarget = mTarget;
    request.mInternalFormat = f.mInternalFormat;
    request.mFormat = f.mFormat;
    request.mType = f.mType;
    request.mWidth = r.mWidth;
    request.mHeight = r.mHeight;
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    request.mImmutable = caps.TEXTURE_STORAGE && (r.mUsage & TextureResource::USAGE_IMMUTABLE_STORAGE);
#endif
    if (mStorageJob) {
        // Take does not wait. It gives 0 until the job is done, and the texture shows its former
        // picture meanwhile.
        mPendingName = mDevice->GetStorageMaker(false)->Take(*mStorageJob);
        if (!mPendingName)
            return false;
        mStorageJob.reset();
        // The parameter calls below need the name bound, and binding it is also what makes the
        // other context's work on it visible in this one.
        glBindTexture(mTarget, mPendingName);
    } else if (PdrTextureStorageMaker* maker = mDevice->GetStorageMaker(bytes > RenderDevice::UPLOAD_BYTES_PER_FRAME);
               maker && maker->IsAvailable() && bytes > RenderDevice::UPLOAD_BYTES_PER_FRAME) {
        // More than a frame's slice: its storage is made off this thread, as clearing it would take a long frame.
        mStorageJob = maker->Submit(request);
        // There is nothing to write into yet; later calls come back through the branch above.
        return false;
    } else {
        glGenTextures(1, &mPendingName);
        glBindTexture(mTarget, mPendingName);
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
        if (request.mImmutable)
            glTexStorage2D(mTarget, 1, f.mInternalFormat, r.mWidth, r.mHeight);
        else
#endif
            glTexImage2D(mTarget, 0, static_cast<GLint>(f.mInternalFormat), r.mWidth, r.mHeight, 0, f.mFormat,
                         f.mType, nullptr);
    }
    // The storage is new, whichever thread made it, and has none of the cached sampler values yet.
    if (!caps.TEXTURE_SAMPLER)
        SetParameters(true);
#if !defined(V_GL_API_ES2)
    if (caps.TEXTURE_SWIZZLE && r.mFormat == TextureFormat::A8)
        SetSwizzle();
#endif
    mUploadRow = 0;
    return true;
}

bool PdrTexture2D::IsSliced() const
{
    const TextureResource* r = mResource.Get();
    // False once the resource is gone, so Bind then goes on binding the name it has and starts no
    // upload.
    return r && (r->mFileBacked || (r->mUsage & TextureResource::USAGE_SLICED));
}

// Binds the texture, and on the way makes its storage or moves its upload on. Sliced resources do
// a part of the work at each call; others do all of it at the first.
void PdrTexture2D::Bind()
{
    TextureResource* r = mResource.Get();
    if (IsSliced()) {
        if (IsUploading())
            ContinueUpload(*r);
        // Has to follow the upload step, which may leave the pending name bound, delete mName or
        // put another name in its place.
        glBindTexture(mTarget, mName);
        return;
    }
    glBindTexture(mTarget, mName);
    if (mCreated)
        return;
    // Set before the resource is looked at, so a texture whose resource is gone stays without
    // storage and is not tried again.
    mCreated = true;
    if (!r)
        return;
    const GLTextureFormat& f = GetTextureFormat(r->mFormat);
    const std::span<const uint8_t> data = r->LoadData(true);
    // Without data a null pointer goes to GL, which then makes the storage and leaves its contents
    // undefined.
    const void* pixels = data.empty() ? nullptr : data.data();
    const RenderDeviceCapabilities& caps = mDevice->mCapabilities;
    if (!caps.TEXTURE_SAMPLER)
        SetParameters(true);
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    if (caps.TEXTURE_STORAGE && (r->mUsage & TextureResource::USAGE_IMMUTABLE_STORAGE)) {
        // ES 3.0 has the command in its core; the EXT entry point is not loaded without the extension.
        glTexStorage2D(mTarget, 1, f.mInternalFormat, r->mWidth, r->mHeight);
        // Immutable storage takes no pixels as it is made, so they follow in a second call.
        if (pixels)
            glTexSubImage2D(mTarget, 0, 0, 0, r->mWidth, r->mHeight, f.mFormat, f.mType, pixels);
    } else
#endif
    {
        glTexImage2D(mTarget, 0, static_cast<GLint>(f.mInternalFormat), r->mWidth, r->mHeight, 0, f.mFormat,
                     f.mType, pixels);
    }
#if !defined(V_GL_API_ES2)
    if (caps.TEXTURE_SWIZZLE && r->mFormat == TextureFormat::A8)
        SetSwizzle();
#endif
}

// Does one step of a sliced upload: checks the picture, gets storage, writes the rows granted for
// this call and, after the last row, swaps the names. An early return without DropPicture keeps
// the progress made, and the next Bind goes on from there.
void PdrTexture2D::ContinueUpload(TextureResource& r)
{
    if (r.IsRefused()) {
        DropPicture();
        return;
    }
    const GLTextureFormat& f = GetTextureFormat(r.mFormat);
    // Computed in 64 bits because the whole picture can exceed 32: 40000 by 40000 pixels of 4
    // bytes are 6.4 billion bytes. A negative width counts as 0 and ends in DropPicture below.
    const uint64_t rowBytes = static_cast<uint64_t>(std::max(r.mWidth, 0)) *
                              static_cast<uint64_t>(GetPixelSize(f.mFormat, f.mType));
    const bool drawnInto = !r.mFileBacked && !r.mHasData;
    // Until the pixels come (an image file gets no storage before: storage of the size its header claims,
    // filled with nothing, would cost as much as the picture), the texture shows what it has. A texture that
    // is drawn into needs its storage alone.
    const std::span<const uint8_t> data = drawnInto ? std::span<const uint8_t>() : r.LoadData(true);
    // mStale stays set on this path, so IsUploading remains true and the next Bind asks for the
    // pixels again.
    if (data.empty() && !drawnInto)
        return;
    // A picture without size, or with fewer bytes than its rows need, is dropped here, before GL
    // could read past the end of the data.
    if (rowBytes == 0 || r.mHeight <= 0 ||
        (!drawnInto && data.size() < rowBytes * static_cast<uint64_t>(r.mHeight))) {
        DropPicture();
        return;
    }
    if (mStale) {
        // Pixels other than those on their way: they start again from the first row.
        mStale = false;
        mUploadRow = 0;
    }
    if (!MakePendingStorage(r, rowBytes * static_cast<uint64_t>(r.mHeight)))
        return;
    if (drawnInto) {
        // Counts every row as written, so the swap below happens in this same call.
        mUploadRow = r.mHeight;
    } else {
        // The grant may be smaller than the request. With 4000 rows and mUploadRow at 1000, 3000
        // are asked for; if 512 are granted, rows 1000 to 1511 are written and the next call
        // starts at 1512.
        const int32_t rows = mDevice->ClaimUploadRows(r.mHeight - mUploadRow, rowBytes);
        if (rows <= 0)
            return;
        // MakePendingStorage binds a name only when its storage is new, so in later slices, or
        // with a reused spare, another texture may be bound.
        glBindTexture(mTarget, mPendingName);
        // Rows of one- and three-byte pixels are packed without padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(mTarget, 0, 0, mUploadRow, r.mWidth, rows, f.mFormat, f.mType,
                        data.data() + static_cast<uint64_t>(mUploadRow) * rowBytes);
        mUploadRow += rows;
        r.MarkContentChanged();
    }
    if (mUploadRow < r.mHeight)
        return;
    // The old name becomes the spare if it holds a complete picture of a resource that is not
    // file-backed. No spare is lost by this, as pending storage is made only when there is none.
    // Say the constructor made name 1: the first picture arrives in 2 and 1 is deleted, the second
    // arrives in 3 and 2 becomes the spare, the third arrives in 2 again. From then on the two
    // take turns.
    if (mName && mOwnsName && mCreated && !r.mFileBacked)
        mSpareName = mName;
    else if (mName && mOwnsName)
        glDeleteTextures(1, &mName);
    mName = mPendingName;
    mPendingName = 0;
    mUploadRow = 0;
    mCreated = true;
    // The new name has its own state: sampler values and mipmaps are set on it again.
    mSamplerDirty = true;
    mMipmapsGenerated = false;
    r.FinishUpload();
}

// Gives up the upload and the picture shown, and frees their storage. A sliced texture still
// counts as uploading afterwards, so each Bind tries again and a resource that becomes readable
// later is shown. Repeated calls find nothing left to delete.
void PdrTexture2D::DropPicture()
{
    mStale = false;
    mUploadRow = 0;
    AbandonStorageJob();
    if (mPendingName) {
        glDeleteTextures(1, &mPendingName);
        mPendingName = 0;
    }
    if (mSpareName) {
        glDeleteTextures(1, &mSpareName);
        mSpareName = 0;
    }
    // A name that was never completed has no storage, so it can be kept as it is.
    if (!mCreated)
        return;
    // Its storage goes with the picture; the name stays, without storage.
    glDeleteTextures(1, &mName);
    glGenTextures(1, &mName);
    mCreated = false;
    // The fresh name has GL's default parameters, so the cached values no longer describe it.
    mSamplerDirty = true;
}

PdrTexture2DArray::PdrTexture2DArray(PdrRenderDevice* device, Texture2DArray* texture)
    : PdrTexture(device, Texture::KIND_2D_ARRAY)
    , mSource(texture)
{
    // Empty layers are copied too, so that a position in mLayers stays the layer index in GL.
    for (const Link<TextureResource>& layer : texture->mLayers)
        mLayers.emplace_back(layer.Get());
    glGenTextures(1, &mName);
}

PdrTexture2DArray::~PdrTexture2DArray() = default;

// The first call makes storage for all layers, with size and format taken from the first one, then
// fills them one by one. ES2 has no array textures, and there the call does nothing.
void PdrTexture2DArray::Bind()
{
#if !defined(V_GL_API_ES2)
    glBindTexture(mTarget, mName);
    if (mCreated)
        return;
    mCreated = true;
    // Without a first layer there is nothing to take the size from: the texture stays without storage.
    TextureResource* first = mLayers.empty() ? nullptr : mLayers.front().Get();
    if (!first)
        return;
    const GLTextureFormat& f = GetTextureFormat(first->mFormat);
    // The depth counts empty layers as well. A layer without a resource or data keeps undefined
    // contents, and so does the part that a smaller layer does not cover.
    glTexImage3D(mTarget, 0, static_cast<GLint>(f.mInternalFormat), first->mWidth, first->mHeight,
                 static_cast<GLsizei>(mLayers.size()), 0, f.mFormat, f.mType, nullptr);
    SetParameters(false);
    for (size_t i = 0; i < mLayers.size(); ++i) {
        TextureResource* r = mLayers[i].Get();
        if (!r)
            continue;
        const GLTextureFormat& lf = GetTextureFormat(r->mFormat);
        const std::span<const uint8_t> data = r->LoadData(true);
        // A layer larger than the first would be written past the storage; GL refuses it, so skip it.
        if (!data.empty() && r->mWidth <= first->mWidth && r->mHeight <= first->mHeight)
            glTexSubImage3D(mTarget, 0, 0, 0, static_cast<GLint>(i), r->mWidth, r->mHeight, 1, lf.mFormat, lf.mType,
                            data.data());
        // GL has read the pixels by the time the upload call returns, so they can be released,
        // also when the layer was skipped for its size.
        r->UnloadData();
    }
#endif
}

PdrTextureCube::PdrTextureCube(PdrRenderDevice* device, TextureCube* texture)
    : PdrTexture(device, Texture::KIND_CUBE)
    , mSource(texture)
{
    for (size_t i = 0; i < 6; ++i)
        mFaces[i].Set(texture->mFaces[i].Get());
    glGenTextures(1, &mName);
}

PdrTextureCube::~PdrTextureCube() = default;

// Fills the six faces at the first call, each with the size and format of its own resource. A
// missing face gets no storage, which leaves the cube map incomplete for GL.
void PdrTextureCube::Bind()
{
    glBindTexture(mTarget, mName);
    if (mCreated)
        return;
    mCreated = true;
    SetParameters(false);
    for (GLenum i = 0; i < 6; ++i) {
        TextureResource* r = mFaces[i].Get();
        if (!r)
            continue;
        const GLTextureFormat& f = GetTextureFormat(r->mFormat);
        const std::span<const uint8_t> data = r->LoadData(true);
        // The face targets are consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so i = 3
        // addresses -Y. Without data the face still gets its storage.
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, static_cast<GLint>(f.mInternalFormat), r->mWidth,
                     r->mHeight, 0, f.mFormat, f.mType, data.empty() ? nullptr : data.data());
        r->UnloadData();
    }
}

// Fixes the state in a sampler object once. The calls name the sampler directly, so nothing has to
// be bound. On ES2, which has no sampler objects, mName stays 0 and the values are merely kept.
PdrSampler::PdrSampler(PdrRenderDevice*, const SamplerState& state)
    : mMinFilter(state.minFilter)
    , mMagFilter(state.magFilter)
    , mWrapS(state.wrapS)
    , mWrapT(state.wrapT)
    , mCompareFunc(state.compareFunc)
{
#if !defined(V_GL_API_ES2)
    glGenSamplers(1, &mName);
    glSamplerParameteri(mName, GL_TEXTURE_MIN_FILTER, GetMinFilter(mMinFilter));
    glSamplerParameteri(mName, GL_TEXTURE_MAG_FILTER, GetMagFilter(mMagFilter));
    glSamplerParameteri(mName, GL_TEXTURE_WRAP_S, GetWrap(mWrapS));
    glSamplerParameteri(mName, GL_TEXTURE_WRAP_T, GetWrap(mWrapT));
    glSamplerParameteri(mName, GL_TEXTURE_COMPARE_FUNC, GetCompareFunc(mCompareFunc));
    glSamplerParameteri(mName, GL_TEXTURE_COMPARE_MODE, GetCompareMode(mCompareFunc));
#endif
}

PdrSampler::~PdrSampler()
{
#if !defined(V_GL_API_ES2)
    if (mName)
        glDeleteSamplers(1, &mName);
#endif
}

void PdrSampler::Bind([[maybe_unused]] int unit)
{
#if !defined(V_GL_API_ES2)
    // Takes the plain index of the unit, 2 and not GL_TEXTURE0 + 2. The binding belongs to the
    // unit, so it holds for whichever texture is bound there next.
    glBindSampler(static_cast<GLuint>(unit), mName);
#endif
}

} // namespace v::V_GL_NAMESPACE
