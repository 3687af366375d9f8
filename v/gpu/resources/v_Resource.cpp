/*
 * Keeps the CPU side of textures and shaders and tells the render device when what it made from
 * them is out of date. A file-backed texture passes from a decode job to pixels held until they
 * are uploaded; the other textures keep their bytes in a buffer that callers overwrite.
 * DeliverDecodedImages announces finished jobs, LoadData hands their pixels over, and FinishUpload
 * frees them. Shaders hold their parameters here and their text in a store looked up by id and
 * profile, and changing either releases the compiled shader.
 */
#include "v/gpu/resources/v_Resource.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/core/files/v_Util.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace v {

// Counts across all resources, so two of them never share a version. The first one given is 1, and
// the atomic makes calls from several threads safe to mix.
uint64_t NextResourceVersion()
{
    static std::atomic<uint64_t> sVersion{0};
    return ++sVersion;
}

namespace {

Poco::Logger& ResourcesLogger()
{
    return GetLogger("v.Resources");
}

// May give null, so each caller tests the result before using it.
RenderDevice* CurrentDevice()
{
    return RenderDevice::GetDefaultRenderDevice(false);
}

// File-backed resources whose pixels were asked for and have not been delivered. Main thread only.
std::vector<TextureResource*> gAwaitingPixels;

// Does nothing for a resource that is not in the list, so it can be called whether or not the
// pixels were already announced.
void StopAwaiting(TextureResource* resource)
{
    std::erase(gAwaitingPixels, resource);
}

// UNKNOWN first, then one name per stage.
const std::array<std::string, 7> kStageNames = {"UNKNOWN", "VERTEX", "TESS_CONTROL", "TESS_EVAL",
                                                "GEOMETRY", "FRAGMENT", "COMPUTE"};
// An index in this table is cast to and from the enum's value, so the names must keep the enum's
// order: "FRAGMENT" is 5. The assert catches a missing name but not a swapped one. kParameterNames
// below depends on its order in the same way.
static_assert(kStageNames.size() == ShaderStage::COUNT + 1);
const std::array<std::string, 14> kParameterNames = {"",       "INT1",   "INT2",        "INT3",        "INT4",
                                                     "FLOAT1", "FLOAT2", "FLOAT3",      "FLOAT4",      "FLOAT_MAT22",
                                                     "FLOAT_MAT33", "FLOAT_MAT44", "SAMPLER", "IMAGE"};

// Matches exactly, case included. Text that is not in the table gives 0, the entry for an unknown
// type, so "fragment" becomes UNKNOWN.
template <size_t N>
int32_t IndexOf(const std::array<std::string, N>& names, const std::string& text)
{
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return static_cast<int32_t>(i);
    return 0;
}

// A code outside the table gets the first name instead of reading past the array.
template <size_t N>
const std::string& NameOf(const std::array<std::string, N>& names, int32_t code)
{
    return code >= 0 && static_cast<size_t>(code) < N ? names[static_cast<size_t>(code)] : names[0];
}

} // namespace

ShaderStage::Type ShaderStage::TypeFromString(const std::string& text)
{
    return static_cast<Type>(IndexOf(kStageNames, text));
}

const std::string& ShaderStage::TypeToString(Type type)
{
    return NameOf(kStageNames, static_cast<int32_t>(type));
}

ShaderParameter::Type ShaderParameter::TypeFromString(const std::string& text)
{
    return static_cast<Type>(IndexOf(kParameterNames, text));
}

const std::string& ShaderParameter::TypeToString(int32_t type)
{
    return NameOf(kParameterNames, type);
}

Resource::Resource(const std::string& id, Type type)
    : mId(id)
    , mResourceType(type)
{
}

TextureResource::TextureResource(const std::string& id, TextureFormat format, int32_t width, int32_t height,
                                 int32_t channelCount, uint32_t usage)
    : Resource(id, TEXTURE)
    , mFormat(format)
    , mWidth(width)
    , mHeight(height)
    , mChannelCount(channelCount)
    , mUsage(usage)
{
}

// Dropping the job also takes the resource out of gAwaitingPixels, which would otherwise keep a
// pointer to a destroyed object.
TextureResource::~TextureResource()
{
    if (mDecodeJob)
        DropDecodeJob();
    UnloadData();
}

int32_t TextureResource::GetBytesPerPixel(TextureFormat format)
{
    // Indexed by the format's value, so the order must follow the enum. A 0 means no size per
    // pixel, and UpdateRegion refuses such formats.
    static constexpr int32_t kBytes[] = {0, 0, 0, 1, 1, 2, 4, 4, 4, 3, 4, 4, 2,
                                         4, 8, 4, 8, 16, 0, 0, 0, 2, 3, 4, 4};
    static_assert(std::size(kBytes) == TEXTURE_FORMAT_COUNT);
    const int32_t index = ToInt(format);
    return index >= 0 && index < TEXTURE_FORMAT_COUNT ? kBytes[index] : 0;
}

// Never waits. For a file-backed texture the first call submits a decode and returns an empty
// span, and so do later calls until the job is done; a refused file also gives an empty span. The
// span points into memory owned here and ends with UnloadData or FinishUpload. Textures without a
// file return their buffer at once.
std::span<const uint8_t> TextureResource::LoadData(bool expand)
{
    if (!mFileBacked || mLoaded)
        return mDecoded ? std::span<const uint8_t>(mDecoded.get(), mDecodedSize) : std::span<const uint8_t>(mData);

    // 4 asks for expanded pixels; 0 leaves the file's own component count.
    const int wanted = expand && mFormat == TextureFormat::RGBA8_EXPANDED ? 4 : 0;
    // Asked for with other components: asked for again. The device is not told, as it is binding now.
    if (mDecodeJob && mDecodeJob->GetWanted() != wanted)
        DropDecodeJob();
    if (!mDecodeJob) {
        SubmitDecode(wanted);
        return {};
    }
    if (!mDecodeJob->IsDone())
        return {};
    DecodedImage image = TakeDecode();
    if (!image.mPixels)
        return {};
    mLoaded = true;
    mDecoded = std::move(image.mPixels);
    mDecodedSize = image.mSize;
    // Outlives the pixels: UnloadData clears mLoaded but not this, so RequestDecode does not
    // decode again a picture the device already took. Release and DropPicture clear it.
    mDecodedForDevice = true;
    // The picture the device shows keeps its share until this one has replaced it.
    if (mShare.GetBytes() > 0)
        mShownShare = std::move(mShare);
    mShare = std::move(image.mShare);
    return {mDecoded.get(), mDecodedSize};
}

// Starts the decode ahead of use, so that a later LoadData may find it finished. It should be
// given the same expand as that call, or LoadData drops the job and starts over.
void TextureResource::RequestDecode(bool expand)
{
    if (mFileBacked && !mLoaded && !mDecodeJob && !mDecodedForDevice && !IsRefused())
        SubmitDecode(expand && mFormat == TextureFormat::RGBA8_EXPANDED ? 4 : 0);
}

// False as soon as the job is done, even if its result has not been taken yet.
bool TextureResource::IsDecoding() const
{
    return mDecodeJob && !mDecodeJob->IsDone();
}

// Sets the job and the list entry together, which lets DeliverDecodedImages use mDecodeJob of any
// listed resource without a null test. For a refused file no job is made.
void TextureResource::SubmitDecode(int wanted)
{
    if (IsRefused())
        return;
    mDecodeJob = ImageDecoder::GetInstance().Submit(mId, wanted);
    gAwaitingPixels.push_back(this);
}

// Needs a job that is done. Consumes it and settles the outcome: pixels that match what was
// registered, or none, with mReadError set and the refusal remembered.
DecodedImage TextureResource::TakeDecode()
{
    DecodedImage image = mDecodeJob->Take();
    mDecodeJob.reset();
    StopAwaiting(this);
    Poco::Logger& logger = ResourcesLogger();
    if (image.mUnreadable) {
        logger.information("v::TextureResource::LoadData: Cannot open file!");
        mReadError = image.mError.empty() ? "the file cannot be opened" : image.mError;
    } else if (image.mPixels && (image.mWidth != mWidth || image.mHeight != mHeight || image.mComponents != mChannelCount)) {
        // The device sizes the GPU texture from what was registered; a file rewritten since then would be
        // read past its end or uploaded as the wrong layout.
        logger.error(Poco::format("v::TextureResource::LoadData: File changed since it was registered: '%s'", mId));
        // Without pixels, the file is treated as refused further down.
        image.mPixels.reset();
        image.mShare.Reset();
        mReadError = "the file changed since it was opened";
    } else if (!image.mPixels) {
        logger.error(Poco::format("v::TextureResource::LoadData: Cannot decode '%s': %s", mId, image.mError));
        mReadError = image.mError.empty() ? "the picture cannot be decoded" : image.mError;
    } else {
        mReadError.clear();
    }
    // Not asked for again until the next release. The device drops what it showed, and its share goes.
    mDecodeRefused = !image.mPixels;
    if (mDecodeRefused) {
        mShare.Reset();
        mShownShare.Reset();
    }
    return image;
}

// Needs a job. Tells the device nothing, which is why LoadData can use it while the device is
// binding; CancelDecode adds the release.
void TextureResource::DropDecodeJob()
{
    mDecodeJob->Cancel();
    mDecodeJob.reset();
    StopAwaiting(this);
}

void TextureResource::CancelDecode()
{
    if (!mDecodeJob)
        return;
    DropDecodeJob();
    Release();
}

void TextureResource::DeliverDecodedImages()
{
    // Over a copy: a release may reach code that asks for other pixels.
    const std::vector<TextureResource*> awaiting = gAwaitingPixels;
    for (TextureResource* resource : awaiting) {
        // The search comes first: an earlier release in this loop may have dropped the job or
        // destroyed the resource, and the pointer may be followed only while it is still listed.
        if (std::find(gAwaitingPixels.begin(), gAwaitingPixels.end(), resource) == gAwaitingPixels.end() ||
            !resource->mDecodeJob->IsDone())
            continue;
        StopAwaiting(resource);
        // A refusal has nothing to show: it is taken now, so that it is logged at once, and only once, and
        // the texture samples as empty, whatever it showed before.
        if (resource->mDecodeJob->IsRefused()) {
            // Release is not used here because it clears mDecodeRefused, and the broken file would
            // be decoded again on the next use.
            resource->TakeDecode();
            resource->MarkContentChanged();
            if (RenderDevice* device = CurrentDevice())
                device->ReleaseTexture(resource);
        } else {
            // The finished job stays in place; the next LoadData takes it.
            resource->Release();
        }
    }
}

// Frees only pixels that came from a file and can be decoded again. The buffer of any other
// texture is its only copy and stays. The shares are left alone as well.
void TextureResource::UnloadData()
{
    if (!mFileBacked || !mLoaded)
        return;
    mDecoded.reset();
    mDecodedSize = 0;
    mLoaded = false;
}

// To be called once the device has copied the pixels. The replaced picture's share goes; mShare
// stays for the one now shown.
void TextureResource::FinishUpload()
{
    UnloadData();
    mShownShare.Reset();
}

void TextureResource::SetData(const void* bytes, uint64_t size, bool deferred)
{
    if (!mHasData)
        return;
    // Fewer bytes than the buffer holds are accepted and leave the rest as it was. A size of 0
    // copies nothing but still sends the buffer to the device.
    if (size > mData.size() || (size > 0 && !bytes)) {
        ResourcesLogger().error(Poco::format("SetData: %?u bytes do not fit the %?u-byte buffer of '%s'", size,
                                             static_cast<uint64_t>(mData.size()), mId));
        return;
    }
    if (size > 0)
        std::memcpy(mData.data(), bytes, size);
    // Without a current context the device picks the new pixels up when it next uses the texture.
    RenderContext* context = RenderContext::GetCurrent();
    if (deferred || !context) {
        Release();
        return;
    }
    context->UpdateTexture(this, 0, 0, 0, mWidth, mHeight, mFormat, mData.data());
}

// The source rows are packed, width x bytes per pixel each, with no gaps. A rectangle not wholly
// inside the picture is refused, not clipped.
void TextureResource::UpdateRegion(int32_t x, int32_t y, int32_t width, int32_t height, const void* bytes)
{
    if (!mHasData)
        return;
    const int64_t bpp = GetBytesPerPixel(mFormat);
    // 64-bit, so that neither this product nor x + width below can overflow and slip past the
    // checks.
    const int64_t needed = static_cast<int64_t>(mWidth) * mHeight * bpp;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<int64_t>(x) + width > mWidth ||
        static_cast<int64_t>(y) + height > mHeight || bpp == 0 || !bytes ||
        needed > static_cast<int64_t>(mData.size())) {
        ResourcesLogger().error(Poco::format("UpdateRegion: rectangle %d,%d %dx%d refused for '%s'", x, y, width,
                                             height, mId));
        return;
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    const size_t rowBytes = static_cast<size_t>(width * bpp);
    for (int64_t r = 0; r < height; ++r) {
        // In a picture 100 wide with 4 bytes a pixel, a rectangle at 10,2 starts at (2 x 100 + 10)
        // x 4 = 840, and its next row at 1240.
        const int64_t offset = ((y + r) * static_cast<int64_t>(mWidth) + x) * bpp;
        std::memcpy(mData.data() + offset, source + r * static_cast<int64_t>(rowBytes), rowBytes);
    }
    RenderContext* context = RenderContext::GetCurrent();
    if (!context) {
        Release();
        return;
    }
    // Takes the whole buffer, not the rectangle's rows, so the copy above has to come first.
    context->UpdateTextureRegion(this, 0, x, y, width, height, mFormat, mData.data());
}

// Marks the content as changed and lets a file whose decode failed be tried again. A running or
// finished job is kept. File-backed and sliced textures are renewed, others released; without a
// device only the marks change.
void TextureResource::Release()
{
    // What is made again holds the resource's data, or nothing drawn yet.
    mDecodedForDevice = false;
    mDecodeRefused = false;
    MarkContentChanged();
    RenderDevice* device = CurrentDevice();
    if (!device)
        return;
    if (mFileBacked || (mUsage & USAGE_SLICED))
        device->RenewTexture(this);
    else
        device->ReleaseTexture(this);
}

// Lasting, unlike a failed decode: neither Release nor DropPicture clears mFileRefused.
void TextureResource::Refuse(const std::string& reason)
{
    mFileRefused = true;
    mReadError = reason;
    DropPicture();
}

// The count stops at 0, so an extra call does no harm. When the last user goes, a file-backed
// texture gives up its picture; the others keep theirs, as no file could bring it back.
void TextureResource::RemoveTextureUser()
{
    if (mTextureUsers > 0 && --mTextureUsers == 0 && mFileBacked)
        DropPicture();
}

// Goes further than Release: it also cancels the decode, gives up both shares, and has the device
// release the texture, not renew it.
void TextureResource::DropPicture()
{
    if (mDecodeJob)
        DropDecodeJob();
    UnloadData();
    mShare.Reset();
    mShownShare.Reset();
    mDecodedForDevice = false;
    // Read again by the next texture made on it; a file refused when registered stays refused.
    mDecodeRefused = false;
    MarkContentChanged();
    if (RenderDevice* device = CurrentDevice())
        device->ReleaseTexture(this);
}

ShaderResource::ShaderResource(const std::string& id, ShaderStage::Type type)
    : Resource(id, SHADER)
    , mType(type)
{
}

// The pointer goes into the vector, so it is valid only until the parameters next change. An index
// out of range gives null.
const ShaderResource::Parameter* ShaderResource::GetParameter(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(mParameters.size()))
        return nullptr;
    return &mParameters[static_cast<size_t>(index)];
}

const ShaderResource::Parameter* ShaderResource::FindParameter(const std::string& id) const
{
    for (const Parameter& parameter : mParameters)
        if (parameter.mId == id)
            return &parameter;
    return nullptr;
}

// The first parameter with an id wins: a second is ignored, even if its name, type or count
// differ, and the compiled shader is kept.
void ShaderResource::AddParameter(const Parameter& parameter)
{
    if (FindParameter(parameter.mId))
        return;
    mParameters.push_back(parameter);
    ReleaseCompiled();
}

void ShaderResource::AddParameter(const std::string& id, const std::string& name, ShaderParameter::Type type,
                                  int32_t count)
{
    Parameter parameter;
    parameter.mId = id;
    parameter.mName = name;
    parameter.mType = type;
    parameter.mCount = count;
    AddParameter(parameter);
}

void ShaderResource::RemoveParameter(const std::string& id)
{
    auto it = std::find_if(mParameters.begin(), mParameters.end(), [&](const Parameter& p) { return p.mId == id; });
    if (it == mParameters.end())
        return;
    mParameters.erase(it);
    ReleaseCompiled();
}

void ShaderResource::ClearParameters()
{
    mParameters.clear();
    ReleaseCompiled();
}

// An equal list in the same order changes nothing and spares a new compile. Unlike AddParameter,
// this does not look for repeated ids.
void ShaderResource::SetParameters(std::vector<Parameter> parameters)
{
    if (parameters == mParameters)
        return;
    mParameters = std::move(parameters);
    ReleaseCompiled();
}

// Without a store the text is empty, which a caller cannot tell from an empty source.
std::string ShaderResource::GetSource(const std::string& profile) const
{
    ShaderSourceStore* store = ShaderSourceStore::GetInstance();
    return store ? store->GetShaderSource(mId, profile) : std::string();
}

// Without a store the text is dropped, yet the compiled shader is still released.
void ShaderResource::SetSource(const std::string& text, const std::string& profile)
{
    if (ShaderSourceStore* store = ShaderSourceStore::GetInstance())
        store->SetShaderSource(mId, text, profile);
    ReleaseCompiled();
}

std::shared_ptr<const std::string> ShaderResource::GetSharedSource(const std::string& profile) const
{
    ShaderSourceStore* store = ShaderSourceStore::GetInstance();
    return store ? store->GetSharedShaderSource(mId, profile) : nullptr;
}

void ShaderResource::SetSharedSource(std::shared_ptr<const std::string> text, const std::string& profile)
{
    if (ShaderSourceStore* store = ShaderSourceStore::GetInstance())
        store->SetSharedShaderSource(mId, std::move(text), profile);
    ReleaseCompiled();
}

// Every change to parameters or source ends here. The version is renewed even without a device, so
// a shader compiled earlier can be told from the current one.
void ShaderResource::ReleaseCompiled()
{
    mVersion = NextResourceVersion();
    if (RenderDevice* device = CurrentDevice())
        device->ReleaseShader(this);
}

namespace {
// Not owned: replacing the store deletes nothing, so whoever set it must reset it before
// destroying it.
ShaderSourceStore* gShaderSourceStore = nullptr;
}

ShaderSourceStore* ShaderSourceStore::GetInstance()
{
    return gShaderSourceStore;
}

void ShaderSourceStore::SetInstance(ShaderSourceStore* store)
{
    gShaderSourceStore = store;
}

} // namespace v
