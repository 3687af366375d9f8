#pragma once

#include "v/core/events/v_Link.h"
#include "v/core/events/v_RefCounted.h"
#include "v/gpu/resources/v_ImageDecoder.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_TextureFormat.h"

#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Poco::XML {
class Document;
class Element;
} // namespace Poco::XML

namespace sc {
class SPIRVCross;
}

namespace v {

class Texture2D;
class TextureCube;

// Versions of resources' contents, counted over the whole process: a resource made where a dropped one lay
// never shows one of that one's versions, so comparing address and version cannot take one for the other.
uint64_t NextResourceVersion();

// Something the program draws with, kept under a string id; reference-counted. The registry holds
// the one strong reference; everything else points at a resource through weak links.
class Resource : public RefCounted {
public:
    enum Type : int32_t {
        SHADER = 2,
        TEXTURE = 3,
    };

    Resource(const std::string& id, Type type);

    std::string mId;
    Type mResourceType;
};

// One image: what a GPU texture is made from. The render device keys its textures by the address.
class TextureResource : public Resource, public LinkTarget<TextureResource> {
public:
    // Usage bit that asks for mip-mapped (immutable) GPU storage.
    static constexpr uint32_t USAGE_IMMUTABLE_STORAGE = 4;
    // Usage bit of a texture whose pixels change while it is shown, or that is drawn into: it reaches the
    // device as a picture from a file does, its storage off the drawing thread and its pixels a slice of rows
    // per frame, and the last complete pixels are shown until then.
    static constexpr uint32_t USAGE_SLICED = 8;

    TextureResource(const std::string& id, TextureFormat format, int32_t width, int32_t height, int32_t channelCount,
                    uint32_t usage);
    ~TextureResource() override;

    // Bytes of one pixel of a format; 0 for packed, compressed and unknown formats.
    static int32_t GetBytesPerPixel(TextureFormat format);

    // A file-backed resource decodes its image on the image worker: the first call after an unload asks
    // for it and returns no pixels, a later one returns them once they came (expand turns two or three
    // channels of RGBA8_EXPANDED into four). Every resource returns its current pixels. Decoded pixels stay
    // in the decoder's buffer, so an image is never held twice.
    std::span<const uint8_t> LoadData(bool expand);
    void UnloadData();
    // The device holds the whole picture that LoadData gave: the pixels are dropped, and so is the share of
    // the picture it showed before. The share of this one is kept while the device holds it.
    void FinishUpload();
    uint64_t GetDataSize() const { return mDecoded ? mDecodedSize : mData.size(); }
    const std::vector<uint8_t>& GetData() const { return mData; }

    // Main thread. Asks the image worker for the pixels of a file-backed resource, unless they are asked for
    // already, the device made its texture from them, or the file was refused since the last release.
    void RequestDecode(bool expand);
    // The pixels asked for have not come yet.
    bool IsDecoding() const;
    // The pixels asked for are no longer awaited; what the device made while it waited is made again at
    // its next use.
    void CancelDecode();
    // Once a frame on the main thread: each resource whose pixels came changes its content, so that the
    // device makes its texture again with them and the views that show it draw again. A refused file is
    // logged.
    static void DeliverDecodedImages();

    // Only resources made with a pixel buffer take data; sizes beyond the buffer are refused.
    void SetData(const void* bytes, uint64_t size, bool deferred);
    // A rectangle of pixels, row after row; a rectangle outside the image is refused.
    void UpdateRegion(int32_t x, int32_t y, int32_t width, int32_t height, const void* bytes);
    // The render device makes its GPU textures again from this resource on their next use. A file's picture
    // is read again, and the device shows the one it has until the new one is complete.
    void Release();

    // Why the picture of a file-backed resource cannot be read: empty while it can, or while it decodes.
    const std::string& GetReadError() const { return mReadError; }
    // The picture cannot be read: nothing is decoded or uploaded from it, and it samples as empty.
    void Refuse(const std::string& reason);
    // The file was refused, or its last decode was: nothing is read from it until a release.
    bool IsRefused() const { return mDecodeRefused || mFileRefused; }

    // Main thread. The 2-D textures made on this resource. When the last one of a file-backed resource goes,
    // its decode, pixels and GPU texture go with it and its share of the picture budget is given back; the
    // next texture made on it reads the file again.
    void AddTextureUser() { ++mTextureUsers; }
    void RemoveTextureUser();
    int32_t GetTextureUsers() const { return mTextureUsers; }
    // The bytes of the picture budget this resource holds.
    uint64_t GetBudgetBytes() const { return mShare.GetBytes() + mShownShare.GetBytes(); }

    std::vector<uint8_t> mData;
    // The decoded image of a file-backed resource while it is loaded.
    std::unique_ptr<uint8_t, DecodedImage::Deleter> mDecoded;
    uint64_t mDecodedSize = 0;
    bool mLoaded = false;
    bool mFileBacked = false;
    bool mExternal = false;
    int32_t mNativeHandle = 0;
    TextureFormat mFormat;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mChannelCount;
    int32_t mOption = 0;
    bool mHasData = false;
    uint32_t mUsage;
    // Changes whenever the pixels may have changed: new data, an upload, a draw or dispatch into the texture.
    // Views that show the texture compare it to know whether to draw again.
    uint64_t mContentVersion = NextResourceVersion();
    void MarkContentChanged() { mContentVersion = NextResourceVersion(); }
    // The render device's frame in which a draw or dispatch last sampled the texture; 0 before any.
    int32_t mSampledFrame = 0;

private:
    void SubmitDecode(int wanted);
    void DropDecodeJob();
    // The finished decode's result. A refusal is logged, and the file is not asked for again until the next
    // release.
    DecodedImage TakeDecode();

    // Drops everything read from the file; what is drawn with the resource afterwards reads it again.
    void DropPicture();

    std::shared_ptr<ImageDecodeJob> mDecodeJob;
    // The device's texture holds the decoded pixels, until a release.
    bool mDecodedForDevice = false;
    bool mDecodeRefused = false;
    // Refused when registered: never read.
    bool mFileRefused = false;
    std::string mReadError;
    int32_t mTextureUsers = 0;
    // The budget share of the picture last taken from a decode, and of the one the device shows while that
    // one uploads.
    ImageMemoryShare mShare;
    ImageMemoryShare mShownShare;
};

// One shader stage's declarations. The render device keys its compiled shaders by the address; its
// source texts live in the registry's source map under the same id.
class ShaderResource : public Resource {
public:
    using Parameter = ShaderResourceParameter;

    ShaderResource(const std::string& id, ShaderStage::Type type);

    // The declaration at index; null past the end.
    const Parameter* GetParameter(int32_t index) const;
    const Parameter* FindParameter(const std::string& id) const;
    // A declaration whose id is taken is ignored. Every change of the list drops what the render
    // device compiled for this resource.
    void AddParameter(const Parameter& parameter);
    void AddParameter(const std::string& id, const std::string& name, ShaderParameter::Type type, int32_t count);
    void RemoveParameter(const std::string& id);
    void ClearParameters();
    // The whole list at once: what was compiled is dropped only when the list changes.
    void SetParameters(std::vector<Parameter> parameters);

    // An empty profile is the render device's own.
    std::string GetSource(const std::string& profile) const;
    void SetSource(const std::string& text, const std::string& profile);
    // The same texts without a copy; null where GetSource gives nothing.
    std::shared_ptr<const std::string> GetSharedSource(const std::string& profile) const;
    void SetSharedSource(std::shared_ptr<const std::string> text, const std::string& profile);

    ShaderStage::Type mType;
    std::vector<Parameter> mParameters;
    // Changes with every change of the texts or the declarations.
    uint64_t mVersion = NextResourceVersion();

private:
    friend class Resources;
    void ReleaseCompiled();
};

// Where shader resources keep their source texts: the registry of the assets module sets itself here,
// so this module reaches it without depending on it.
class ShaderSourceStore {
public:
    virtual ~ShaderSourceStore() = default;
    virtual std::string GetShaderSource(const std::string& id, const std::string& profile) = 0;
    virtual void SetShaderSource(const std::string& id, const std::string& text, const std::string& profile) = 0;
    // Texts other threads may keep: a store that holds them apart gives copies.
    virtual std::shared_ptr<const std::string> GetSharedShaderSource(const std::string& id, const std::string& profile)
    {
        return std::make_shared<const std::string>(GetShaderSource(id, profile));
    }
    virtual void SetSharedShaderSource(const std::string& id, std::shared_ptr<const std::string> text,
                                       const std::string& profile)
    {
        SetShaderSource(id, text ? *text : std::string(), profile);
    }

    // Null until a store is set; shader resources then have no texts.
    static ShaderSourceStore* GetInstance();
    static void SetInstance(ShaderSourceStore* store);
};

} // namespace v
