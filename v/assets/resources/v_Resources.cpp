/*
 * Keeps two tables under the same ids: texture and shader resources, and the source texts of each
 * shader by profile. Shader texts arrive from XML documents or through the setters. A profile that
 * has no stored text is translated from SPIR-V on request, which is itself compiled from the "V"
 * text when needed, and the result is kept. Image files are registered on first request from their
 * header alone. The render device is told before a removed resource is released, and shader
 * lookups elsewhere reach this object through ShaderSourceStore.
 */
#include "v/assets/resources/v_Resources.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/resources/v_ImageFormats.h"
#include "v/core/files/v_Util.h"
#include "v/core/xml/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace v {

namespace {

Poco::Logger& ResourcesLogger()
{
    return GetLogger("v.Resources");
}

// The result may be null, as before a device exists or at exit; the callers here check it.
RenderDevice* CurrentDevice()
{
    return RenderDevice::GetDefaultRenderDevice(false);
}

// Whether a profile can have a text for a stage: GL2 and ES2 have no tessellation, geometry or compute
// stages, and the device's own profile none that the device cannot run.
bool ProfileHasStage(const std::string& profile, ShaderStage::Type type, const RenderDevice* device)
{
    const bool tessellation = type == ShaderStage::TESS_CONTROL || type == ShaderStage::TESS_EVAL;
    if (!tessellation && type != ShaderStage::GEOMETRY && type != ShaderStage::COMPUTE)
        return true;
    // Cuts the version off a generated key: "GL2-120" becomes "GL2". A name without a dash stays
    // whole, since find then gives npos.
    const std::string base = profile.substr(0, profile.find('-'));
    if (base == "GL2" || base == "ES2")
        return false;
    // The capabilities describe only the device's own profile, so another profile is taken to have
    // the stage.
    if (!device || device->mRendererName != base)
        return true;
    const RenderDeviceCapabilities& can = device->mCapabilities;
    return tessellation ? can.SHADER_TESSELLATION : type == ShaderStage::GEOMETRY ? can.SHADER_GEOMETRY : can.SHADER_COMPUTE;
}

// Text whose leading white space a source element may carry from the document's layout.
std::string TrimLeft(const std::string& text)
{
    // Text of nothing but white space gives npos and becomes empty.
    const size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return start == std::string::npos ? std::string() : text.substr(start);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // With start position 0, rfind compares at the beginning and nowhere else, so a long shader
    // text is not searched through.
    return text.rfind(prefix, 0) == 0;
}

// A compiled Metal library is binary; documents carry it as Base64, which begins "TVRM".
constexpr const char* kMetalLibraryMagic = "MTLB";
// Base64 turns three bytes into four characters, so "MTL" alone gives these four; the "B" falls
// into the next group, mixed with the bytes after it, and cannot be tested this way.
constexpr const char* kMetalLibraryBase64 = "TVRM";

// Compressed documents are undone layer by layer; real ones have at most two layers.
constexpr int kMaxCompressionLayers = 4;
// Bounds each inflated layer to 64 MiB, since a small compressed text can unpack to a huge one.
constexpr uint64_t kMaxShaderDocumentSize = 64ull * 1024 * 1024;
// Beyond the largest texture a GPU holds (16384 x 16384 at 16 bytes per pixel): a size from a file
// or project, not an image.
constexpr uint64_t kMaxPixelBytes = 16384ull * 16384ull * 16ull;
// The DOM is built and torn down recursively: deeper documents would overflow the stack.
constexpr int kMaxXMLDepth = 256;
// Without a device to ask, the side is held to what the largest GPUs take.
constexpr int32_t kFallbackMaxTextureSide = 16384;

int32_t MaxTextureSide()
{
    const RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false);
    const int32_t side = device ? device->mCapabilities.MAX_TEXTURE_SIZE : 0;
    // A device that reports no limit (0) is treated like a missing one.
    return side > 0 ? side : kFallbackMaxTextureSide;
}

// Collects the matching elements at every depth below the node, not just its children. The node
// must be a document or an element, because the casts below allow for nothing else. The pointers
// belong to the document and are good only while it lives.
std::vector<Poco::XML::Element*> DescendantElements(const Poco::XML::Node* node, const std::string& tag)
{
    std::vector<Poco::XML::Element*> elements;
    // getElementsByTagName hands over a list that the caller must release; the AutoPtr does that.
    Poco::AutoPtr<Poco::XML::NodeList> list;
    if (node->nodeType() == Poco::XML::Node::DOCUMENT_NODE)
        list = static_cast<const Poco::XML::Document*>(node)->getElementsByTagName(tag);
    else
        list = static_cast<const Poco::XML::Element*>(node)->getElementsByTagName(tag);
    for (unsigned long i = 0; i < list->length(); ++i)
        elements.push_back(static_cast<Poco::XML::Element*>(list->item(i)));
    return elements;
}

} // namespace
Resources& Resources::GetInstance()
{
    // Built on the first call and destroyed at exit, which is when the destructor below runs.
    static Resources sInstance;
    return sInstance;
}

Resources::Resources()
    : mLogger(ResourcesLogger())
{
    // From here on, code that asks ShaderSourceStore for a text gets it from this object.
    ShaderSourceStore::SetInstance(this);
}

// At exit the device may be gone already, so it is not told; the resources are freed all the same.
Resources::~Resources()
{
    for (auto& [id, resource] : mResources)
        resource->Release();
    mResources.clear();
    mSources.clear();
    // Another store may have been installed since; that one is left in place.
    if (ShaderSourceStore::GetInstance() == this)
        ShaderSourceStore::SetInstance(nullptr);
}

bool Resources::HasResource(const std::string& id) const
{
    return mResources.find(id) != mResources.end();
}

Resource* Resources::GetResource(const std::string& id) const
{
    auto it = mResources.find(id);
    return it == mResources.end() ? nullptr : it->second;
}

// Finishes a removal: forgets the texts of a shader, tells the device, then gives up the
// registry's hold. The caller must already have taken the resource out of mResources, or the map
// would keep a pointer to a released object.
void Resources::DropResource(Resource* resource)
{
    RenderDevice* device = CurrentDevice();
    if (resource->mResourceType == Resource::SHADER) {
        mSources.erase(resource->mId);
        if (device)
            device->DropShader(static_cast<ShaderResource*>(resource));
    } else if (resource->mResourceType == Resource::TEXTURE) {
        if (device)
            device->ReleaseTexture(static_cast<TextureResource*>(resource));
    }
    // Comes last, because the lines above still read the resource's id and hand its pointer to the
    // device.
    resource->Release();
}

void Resources::RemoveResource(const std::string& id)
{
    auto it = mResources.find(id);
    if (it == mResources.end())
        return;
    Resource* resource = it->second;
    // Erased before the drop, so that a lookup made meanwhile cannot find a resource that is on
    // its way out.
    mResources.erase(it);
    DropResource(resource);
}

// Empties the registry in one go, with a single call to the device instead of one for each
// resource. The source texts in mSources are not touched.
void Resources::ReleaseAll()
{
    mLogger.debug("ReleaseAll...");
    if (RenderDevice* device = CurrentDevice())
        device->ReleaseAll();
    std::unordered_map<std::string, Resource*> resources;
    // The member map is empty before the first Release, so the loop walks a map that nobody else
    // can reach or change.
    resources.swap(mResources);
    for (auto& [id, resource] : resources)
        resource->Release();
    mLogger.debug("ReleaseAll... DONE!");
}

void Resources::CreateTextureResource(const std::string& id, TextureFormat format, int32_t width, int32_t height,
                                      int32_t channelCount, int32_t option, bool allocateData, uint32_t usage)
{
    // An id that is taken keeps its resource, of whatever type, and the new arguments are ignored.
    if (HasResource(id))
        return;
    auto* resource = new TextureResource(id, format, width, height, channelCount, usage);
    resource->mOption = option;
    resource->mHasData = allocateData;
    // Negative sides must be kept out here: cast to uint64_t, they would become enormous.
    if (allocateData && width > 0 && height > 0) {
        // Widened before multiplying, as 65536 x 65536 already exceeds an int32_t. For example,
        // 4096 x 4096 at 4 bytes per pixel gives 67108864 bytes.
        const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                              static_cast<uint64_t>(TextureResource::GetBytesPerPixel(format));
        // The limit is 4 GiB, and a buffer of exactly that size still passes.
        if (size > kMaxPixelBytes)
            mLogger.error(Poco::format("CreateTextureResource: %dx%d is too large for a pixel buffer: '%s'", width,
                                       height, id));
        else
            resource->mData.assign(size, 0);
    }
    mResources[id] = resource;
}

// Wraps a texture that already exists under the native handle. It is marked as loaded from the
// start and gets no pixel buffer here.
void Resources::CreateExternalTextureResource(const std::string& id, int32_t nativeHandle, TextureFormat format,
                                              int32_t width, int32_t height, int32_t channelCount)
{
    if (HasResource(id))
        return;
    auto* resource = new TextureResource(id, format, width, height, channelCount, 0);
    resource->mExternal = true;
    resource->mLoaded = true;
    resource->mNativeHandle = nativeHandle;
    mResources[id] = resource;
}

namespace {

// The header of the image file an id names, within the limits of the device that will hold it. Only the
// header's bytes are read, and no decoder sees them.
bool ReadTextureFileHeader(const std::string& path, ImageHeader& header, std::string& reason)
{
    bool unreadable = false;
    // Both kinds of failure, unreadable or refused, end the same way for the callers, so the flag
    // is not passed on; the reason carries the difference.
    if (!ReadImageFileHeader(path, header, reason, unreadable))
        return false;
    const int32_t maxSide = MaxTextureSide();
    // Each side is checked by itself: with a limit of 16384, a picture of 20000 x 100 is refused
    // although it has few pixels.
    if (header.mWidth > maxSide || header.mHeight > maxSide) {
        reason = Poco::format("the picture is %d x %d pixels; this device holds at most %d a side", header.mWidth,
                              header.mHeight, maxSide);
        return false;
    }
    return true;
}

} // namespace

// Enters a texture for the file without reading its pixels. The id must be free, because the map
// slot is overwritten and a former resource would be lost; FindOrRegisterImageFile sees to that.
TextureResource* Resources::RegisterImageFile(const std::string& id, const ImageHeader& header)
{
    // One component gives A8 and four give RGBA8. Other counts, such as the three of an RGB
    // picture, take the expanded format, while the file's own count is still passed on as the
    // channel count.
    const TextureFormat format = header.mComponents == 1   ? TextureFormat::A8
                                 : header.mComponents == 4 ? TextureFormat::RGBA8
                                                           : TextureFormat::RGBA8_EXPANDED;
    auto* resource = new TextureResource(id, format, header.mWidth, header.mHeight, header.mComponents, 0);
    resource->mFileBacked = true;
    mResources[id] = resource;
    return resource;
}

// Has three kinds of outcome. A texture is returned, which may still carry a read error from a
// refused file; null with a refusal text means the file could not be taken and nothing was
// registered; null with an empty refusal means the id belongs to a resource of another type.
TextureResource* Resources::FindOrRegisterImageFile(const std::string& id, std::string& refusal)
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("GetTextureResource: '%s'", id));
    ImageHeader header;
    if (Resource* resource = GetResource(id)) {
        if (resource->mResourceType != Resource::TEXTURE) {
            mLogger.error("GetTextureResource: Wrong resource type!");
            return nullptr;
        }
        auto* texture = static_cast<TextureResource*>(resource);
        // Textures that were not made from a file, and files without a read error, are returned
        // without touching the disk.
        if (!texture->mFileBacked || texture->GetReadError().empty())
            return texture;
        // Refused before: the file may have been mended since.
        std::string reason;
        if (!ReadTextureFileHeader(id, header, reason)) {
            // The same failure is logged once, not at each request; a changed reason is logged
            // again.
            if (reason != texture->GetReadError())
                mLogger.error(Poco::format("GetTextureResource: '%s' cannot be read: %s", id, reason));
            refusal = reason;
            return texture;
        }
        // The refused entry has to go first, since RegisterImageFile overwrites the slot without
        // releasing what is in it.
        RemoveResource(id);
        return RegisterImageFile(id, header);
    }
    if (!ReadTextureFileHeader(id, header, refusal)) {
        mLogger.error(Poco::format("GetTextureResource: '%s' cannot be read: %s", id, refusal));
        return nullptr;
    }
    return RegisterImageFile(id, header);
}

// A non-null result can still be a texture whose file was refused; callers that need the picture
// check GetReadError, as GetTextureCube does.
TextureResource* Resources::GetTextureResource(const std::string& id)
{
    std::string refusal;
    return FindOrRegisterImageFile(id, refusal);
}

Texture2D* Resources::GetTexture2D(const std::string& id)
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("GetTexture2D: '%s'", id));
    std::string refusal;
    TextureResource* resource = FindOrRegisterImageFile(id, refusal);
    if (resource)
        return new Texture2D(resource);
    // Null without a refusal means that a resource of another type holds the id, so no placeholder
    // may take its slot.
    if (refusal.empty())
        return nullptr;
    // Registered all the same, so that what asked for it can say why it shows nothing.
    resource = new TextureResource(id, TextureFormat::RGBA8, 0, 0, 4, 0);
    // Marks the placeholder for the retry in FindOrRegisterImageFile: the next request reads the
    // header again and replaces it once the file is good.
    resource->mFileBacked = true;
    resource->Refuse(refusal);
    mResources[id] = resource;
    return new Texture2D(resource);
}

TextureCube* Resources::GetTextureCube(const std::array<std::string, 6>& ids)
{
    std::array<TextureResource*, 6> faces{};
    for (size_t i = 0; i < ids.size(); ++i) {
        faces[i] = GetTextureResource(ids[i]);
        // One bad face fails the whole cube. The faces found before it stay registered under their
        // own ids.
        if (!faces[i] || !faces[i]->GetReadError().empty())
            return nullptr;
    }
    return new TextureCube(faces);
}

void Resources::CreateShaderResource(const std::string& id, ShaderStage::Type type)
{
    if (HasResource(id))
        return;
    mResources[id] = new ShaderResource(id, type);
}

ShaderResource* Resources::GetShaderResource(const std::string& id) const
{
    Resource* resource = GetResource(id);
    // The type is checked before the cast, so the id of a texture gives null just like an unknown
    // id.
    return resource && resource->mResourceType == Resource::SHADER ? static_cast<ShaderResource*>(resource) : nullptr;
}

Shader* Resources::CreateShader(const std::string& id) const
{
    ShaderResource* resource = GetShaderResource(id);
    return resource ? new Shader(resource) : nullptr;
}

// Gives the name under which a text is stored. An empty profile stands for the current device's,
// and ES2 shares the slot of GL2, so a text set for "ES2" is filed under "GL2". The result is
// empty when no profile is given and there is no device.
std::string Resources::StoredProfile(const std::string& profile) const
{
    std::string stored = profile;
    if (stored.empty()) {
        if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true))
            stored = device->mRendererName;
    }
    return stored == "ES2" ? "GL2" : stored;
}

// Returns a copy; a missing source and an empty one look the same here, while
// GetSharedShaderSource tells them apart by null.
std::string Resources::GetShaderSource(const std::string& id, const std::string& profile)
{
    const std::shared_ptr<const std::string> text = GetSharedShaderSource(id, profile);
    return text ? *text : std::string();
}

// Tries the cheapest source first: the text stored under the profile itself, then GL2's for ES2,
// then one generated earlier for this shading version, and last a translation from SPIR-V. Null
// means that there is no text, and the failure has been logged.
std::shared_ptr<const std::string> Resources::GetSharedShaderSource(const std::string& id, const std::string& profile)
{
    RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true);
    const std::string wanted = profile.empty() && device ? device->mRendererName : profile;
    auto fail = [&]() {
        const std::string missing = Poco::format("No source found for Profile/Shader: ['%s'/'%s']", wanted, id);
        // The editors and the recovery project ask for every stage of a pass, also for those the back end
        // does not have: no text is to be expected there.
        const ShaderResource* resource = GetShaderResource(id);
        // An unknown id is logged as an error too, since no stage is known that could excuse the
        // missing text.
        if (!resource || ProfileHasStage(wanted, resource->mType, device))
            mLogger.error(missing);
        else if (mLogger.debug())
            mLogger.debug(missing);
        return std::shared_ptr<const std::string>();
    };
    if (wanted.empty())
        return fail();

    unsigned int version = 0;
    if (device) {
        auto it = device->mProperties.find("shadingversion");
        if (it != device->mProperties.end()) {
            try {
                version = it->second.convert<unsigned int>();
            } catch (const Poco::Exception&) {
                // A property that is no number counts as version 0, the same as a missing one.
                version = 0;
            }
        }
    }

    auto entry = mSources.find(id);
    if (entry == mSources.end())
        return fail();
    SourceProfiles& sources = entry->second;

    if (auto it = sources.find(wanted); it != sources.end())
        return it->second;
    // The counterpart of StoredProfile. The exact name was tried first because documents are
    // stored under the profile they name, so a real "ES2" text can exist and wins.
    if (wanted == "ES2") {
        if (auto it = sources.find("GL2"); it != sources.end())
            return it->second;
    }
    // The version is part of the key, so a text made for one shading version is not given out for
    // another: version 120 of GL2 is kept as "GL2-120".
    const std::string key = wanted + "-" + std::to_string(version);
    if (auto it = sources.find(key); it != sources.end())
        return it->second;

    std::vector<uint32_t> words;
    // Stored SPIR-V takes precedence over the "V" text. If it is empty or invalid, words stays
    // empty and the request fails below; the "V" text is not tried instead.
    if (auto spv = sources.find("SPV"); spv != sources.end()) {
        // Bytes from documents and projects are checked before the translator sees them.
        std::string error;
        if (!spv->second->empty() && !sc::SPIRVCross::SPVFromBytes(*spv->second, words, error))
            mLogger.error(Poco::format("Invalid SPIR-V for [%s]: %s", id, error));
    } else if (auto glsl = sources.find("V"); glsl != sources.end()) {
        if (mLogger.debug())
            mLogger.debug(Poco::format("Compiling [%s]: V -> SPV", id));
        const ShaderResource* resource = GetShaderResource(id);
        // Texts can be set for an id that has no shader resource; the stage is then unknown.
        const int stage = sc::SPIRVCross::StageFromShaderStageType(resource ? resource->mType : ShaderStage::UNKNOWN);
        // Created at the first need and kept, so programs that find all their texts stored never
        // build a translator.
        if (!mCompiler)
            mCompiler = std::make_unique<sc::SPIRVCross>();
        std::string log;
        if (!mCompiler->GLSLToSPV(stage, *glsl->second, words, log))
            words.clear();
        auto stored = std::make_shared<const std::string>(sc::SPIRVCross::SPVToBytes(words));
        // Kept so that the next profile asked of this shader starts from the SPIR-V and skips the
        // compilation.
        sources["SPV"] = stored;
        if (wanted == "SPV")
            return stored;
    } else {
        return fail();
    }
    if (words.empty())
        return fail();

    if (mLogger.debug())
        mLogger.debug(Poco::format("Generating source for [%s]: SPV -> %s (%?d)", id, wanted, version));
    if (!mCompiler)
        mCompiler = std::make_unique<sc::SPIRVCross>();
    std::string text;
    std::string error;
    if (!mCompiler->TryCompile(words, wanted, false, static_cast<int>(version), text, error)) {
        mLogger.error(Poco::format("Error in sc::SPIRVCross::Compile: '%s'", error));
        return fail();
    }
    // A profile the translator does not know gives no text; nothing is kept for it.
    if (text.empty())
        return fail();
    auto generated = std::make_shared<const std::string>(std::move(text));
    // Filed under the versioned key, which leaves the plain profile name to texts that were
    // supplied.
    sources[key] = generated;
    return generated;
}

void Resources::SetShaderSource(const std::string& id, const std::string& text, const std::string& profile)
{
    const std::string stored = StoredProfile(profile);
    if (stored.empty()) {
        mLogger.error(Poco::format("SetShaderSource: No render device for the current profile of '%s'", id));
        return;
    }
    // Replaces the pointer, not the string behind it, so whoever holds a text from
    // GetSharedShaderSource keeps the old one unchanged.
    mSources[id][stored] = std::make_shared<const std::string>(text);
}

void Resources::SetSharedShaderSource(const std::string& id, std::shared_ptr<const std::string> text,
                                      const std::string& profile)
{
    const std::string stored = StoredProfile(profile);
    // Both odd cases go through SetShaderSource: a null text is stored as an empty one, and a
    // missing profile is logged there.
    if (stored.empty() || !text) {
        SetShaderSource(id, text ? *text : std::string(), profile);
        return;
    }
    mSources[id][stored] = std::move(text);
}

// The list also holds what was produced on request, such as "SPV" or "GL2-120", not just the
// profiles that were supplied.
std::vector<std::string> Resources::GetShaderProfiles(const std::string& id) const
{
    std::vector<std::string> profiles;
    auto entry = mSources.find(id);
    if (entry != mSources.end())
        for (const auto& [profile, text] : entry->second)
            profiles.push_back(profile);
    return profiles;
}

void Resources::DuplicateShaderResource(const std::string& sourceId, const std::string& newId)
{
    const ShaderResource* source = GetShaderResource(sourceId);
    if (!source || sourceId == newId)
        return;
    // Does nothing when newId is taken. An existing shader then receives the parameters and texts,
    // while a texture under that id makes the next lookup null and ends the copy.
    CreateShaderResource(newId, source->mType);
    ShaderResource* copy = GetShaderResource(newId);
    if (!copy)
        return;
    copy->mParameters = source->mParameters;
    auto entry = mSources.find(sourceId);
    // Copied out before mSources[newId] may add an element, so nothing relies on the iterator
    // surviving the insertion. The strings themselves are shared, not duplicated.
    SourceProfiles texts = entry == mSources.end() ? SourceProfiles() : entry->second;
    mSources[newId] = std::move(texts);
}

void Resources::LoadShadersFromMemory(const void* bytes, uint64_t size)
{
    // Null is accepted together with size 0, which is then handled as an empty document.
    if (!bytes && size > 0) {
        mLogger.error("Error parsing XML: 'no data'");
        return;
    }
    LoadShaders(size ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string(), 0);
}

void Resources::LoadShadersFromString(const std::string& text)
{
    LoadShaders(text, 0);
}

void Resources::LoadShadersFromFile(const std::string& path)
{
    // Poco's file queries throw for some paths instead of answering false; that is reported as a
    // file not found.
    try {
        Poco::File file(path);
        if (!file.exists() || !file.isFile()) {
            mLogger.error(Poco::format("Can't find file: '%s'", path));
            return;
        }
        if (!file.canRead() || !IsFileReadable(path)) {
            mLogger.error(Poco::format("Can't read file: '%s'", path));
            return;
        }
    } catch (const Poco::Exception&) {
        mLogger.error(Poco::format("Can't find file: '%s'", path));
        return;
    }
    LoadShaders(ReadFile(path), 0);
}

void Resources::LoadShaders(const std::string& text, int depth)
{
    // An XML document cannot begin with "x", whereas a zlib stream usually does, so the first byte
    // tells the two apart.
    if (!text.empty() && text[0] == 'x') {
        // Depth counts the layers already undone: 0 to 3 are inflated, and a text that is still
        // compressed at depth 4 is refused.
        if (depth >= kMaxCompressionLayers) {
            mLogger.error("Error inflating shader document: 'too many layers of compression'");
            return;
        }
        std::string inflated;
        try {
            inflated = Inflate(text, kMaxShaderDocumentSize);
        } catch (const Poco::Exception& e) {
            mLogger.error(Poco::format("Error inflating shader document: '%s'", e.displayText()));
            return;
        }
        LoadShaders(inflated, depth + 1);
        return;
    }

    XMLScanLimits limits;
    limits.maxDepth = kMaxXMLDepth;
    // Has to run before the parser, because the depth limit is of use only if the deep tree is
    // never built.
    if (const std::string refused = CheckXMLText(text, limits, "shader documents"); !refused.empty()) {
        mLogger.error(Poco::format("Error parsing XML: '%s'", refused));
        return;
    }
    Poco::AutoPtr<Poco::XML::Document> document;
    try {
        Poco::XML::DOMParser parser;
        document = parser.parseString(text);
    } catch (const Poco::Exception& e) {
        // Some exceptions carry no message of their own; displayText then at least names their
        // kind.
        mLogger.error(Poco::format("Error parsing XML: '%s'", e.message().empty() ? e.displayText() : e.message()));
        return;
    } catch (const std::exception& e) {
        mLogger.error(Poco::format("Error parsing XML: '%s'", std::string(e.what())));
        return;
    }
    // A try block of its own, so that a failure here is not reported as a parsing error. Shaders
    // read before the failure stay registered.
    try {
        ReadShaders(document);
    } catch (const std::exception& e) {
        mLogger.error(Poco::format("Error reading shader document: '%s'", std::string(e.what())));
    }
}

void Resources::ReadShaders(const Poco::XML::Document* document)
{
    if (!document)
        return;
    for (Poco::XML::Element* element : DescendantElements(document, "shader"))
        ReadShaderNode(element);
}

void Resources::ReadShaderNode(const Poco::XML::Element* element)
{
    if (!element)
        return;
    const std::string id = element->getAttribute("id");
    // getAttribute gives an empty string for a missing attribute, so this covers both a missing
    // and an empty id.
    if (id.empty()) {
        mLogger.error("ReadShaderNode: Shader without id!");
        return;
    }
    const ShaderStage::Type type = ShaderStage::TypeFromString(element->getAttribute("type"));

    ShaderResource* resource = GetShaderResource(id);
    if (resource) {
        // Checked before anything is cleared, so a refused reload leaves the old shader with its
        // texts and parameters.
        if (resource->mType != type) {
            mLogger.error("ReadShaderNode: Shader type differs from existing resource! Bailing reload!");
            return;
        }
        // Reloaded in place: stages and shader instances keep holding the same object.
        resource->ReleaseCompiled();
        resource->ClearParameters();
        // Drops the generated texts along with the supplied ones; otherwise translations of the
        // former source would still be found and returned.
        mSources[id].clear();
    } else {
        // A texture under this id goes the way removal would take it, not leaked by the overwrite.
        if (Resource* other = GetResource(id)) {
            mResources.erase(id);
            DropResource(other);
        }
        resource = new ShaderResource(id, type);
        mResources[id] = resource;
    }

    SourceProfiles& sources = mSources[id];
    for (const Poco::XML::Element* source : DescendantElements(element, "source")) {
        if (!source->hasAttribute("profile")) {
            mLogger.error(Poco::format("ReadShaderNode: Source without profile in '%s'", id));
            continue;
        }
        const std::string profile = source->getAttribute("profile");
        std::string text;
        GetXMLText(source, text);
        // Must come before the Base64 test, which looks at the very first characters.
        text = TrimLeft(text);
        // Metal sources come in two forms, plain text and compiled library; only the latter is
        // decoded. SPIR-V is binary and is expected as Base64 in each case.
        if (profile == "SPV" || (profile == "MTL" && StartsWith(text, kMetalLibraryBase64))) {
            try {
                text = DecodeBase64(text);
            } catch (const Poco::Exception& e) {
                mLogger.error(Poco::format("ReadShaderNode: Bad Base64 in '%s' (%s): '%s'", id, profile,
                                           e.displayText()));
                // Only this source is skipped; the shader keeps its other profiles.
                continue;
            }
        }
        // When a profile occurs twice in one shader, the later text wins.
        sources[profile] = std::make_shared<const std::string>(std::move(text));
    }

    for (const Poco::XML::Element* parameter : DescendantElements(element, "parameter")) {
        const std::string parameterId = parameter->getAttribute("id");
        if (parameterId.empty()) {
            mLogger.error(Poco::format("ReadShaderNode: Parameter without id in '%s'", id));
            continue;
        }
        resource->AddParameter(parameterId, parameter->getAttribute("name"),
                               ShaderParameter::TypeFromString(parameter->getAttribute("type")), 1);
    }
}

// Writes the form that ReadShaderNode reads back, with the parameters in their stored order. An id
// without a shader resource gives an empty string.
std::string Resources::WriteShaderNode(const std::string& id) const
{
    const ShaderResource* resource = GetShaderResource(id);
    if (!resource)
        return {};
    std::ostringstream out;
    out << "\n<shader id='" << EscapeXML(id) << "' type='" << ShaderStage::TypeToString(resource->mType) << "'>\n";
    for (const ShaderResource::Parameter& parameter : resource->mParameters)
        out << "<parameter id='" << EscapeXML(parameter.mId) << "' type='"
            << ShaderParameter::TypeToString(parameter.mType) << "' name='" << EscapeXML(parameter.mName) << "'/>\n";
    auto entry = mSources.find(id);
    if (entry != mSources.end()) {
        // Generated texts are written too, under keys such as "GL2-120", so a program that loads
        // the result finds them without translating again.
        for (const auto& [profile, shared] : entry->second) {
            const std::string& text = *shared;
            // Stored texts are already decoded, so a Metal library is recognised here by its raw
            // first bytes, not by the Base64 form tested on reading.
            const bool binary = profile == "SPV" || (profile == "MTL" && StartsWith(text, kMetalLibraryMagic));
            out << "<source profile='" << EscapeXML(profile) << "'>";
            // XML cannot carry arbitrary bytes, hence the Base64 for binaries; CDATA lets the "<"
            // and "&" of shader code stand as they are.
            WriteXMLCDATA(binary ? EncodeBase64(text) : text, out);
            out << "</source>\n";
        }
    }
    out << "</shader>\n";
    return out.str();
}

} // namespace v
