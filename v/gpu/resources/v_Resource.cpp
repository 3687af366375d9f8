#include "v/gpu/resources/v_Resource.h"

#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_Texture.h"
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

#include <stb/stb_image.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace v {

namespace {

Poco::Logger& ResourcesLogger()
{
    return GetLogger("v.Resources");
}

RenderDevice* CurrentDevice()
{
    return RenderDevice::GetDefaultRenderDevice(false);
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForReading(const std::string& path)
{
    return FilePtr(std::fopen(path.c_str(), "rb"));
}

// Text whose leading white space a source element may carry from the document's layout.
std::string TrimLeft(const std::string& text)
{
    const size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return start == std::string::npos ? std::string() : text.substr(start);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// CDATA content that reads back as written: "]]>" would end the section early.
std::string CDATAContent(const std::string& text)
{
    std::string safe = SanitizeXMLText(text);
    for (size_t at = safe.find("]]>"); at != std::string::npos; at = safe.find("]]>", at + 15))
        safe.replace(at, 3, "]]]]><![CDATA[>");
    return safe;
}

// A compiled Metal library is binary; documents carry it as Base64, which begins "TVRM".
constexpr const char* kMetalLibraryMagic = "MTLB";
constexpr const char* kMetalLibraryBase64 = "TVRM";

// Compressed documents are undone layer by layer; real ones have at most two layers.
constexpr int kMaxCompressionLayers = 4;
constexpr uint64_t kMaxShaderDocumentSize = 64ull * 1024 * 1024;
// Beyond the largest texture a GPU holds (16384 x 16384 at 16 bytes per pixel): a size from a file
// or project, not an image.
constexpr uint64_t kMaxPixelBytes = 16384ull * 16384ull * 16ull;
// The DOM is built and torn down recursively: deeper documents would overflow the stack.
constexpr int kMaxXMLDepth = 256;

// True when the elements of the text nest no deeper than the limit. A quick scan ahead of the parser:
// markup it cannot make sense of is left for the parser to report.
bool XMLDepthWithin(const std::string& text, int limit)
{
    int depth = 0;
    size_t at = text.find('<');
    while (at != std::string::npos) {
        auto skipTo = [&](const char* end) {
            const size_t found = text.find(end, at);
            return found == std::string::npos ? found : found + std::strlen(end);
        };
        if (text.compare(at, 4, "<!--") == 0) {
            at = skipTo("-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = skipTo("]]>");
        } else if (text.compare(at, 2, "<?") == 0) {
            at = skipTo("?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            at = skipTo(">");
        } else if (text.compare(at, 2, "</") == 0) {
            --depth;
            at = skipTo(">");
        } else {
            char quote = 0;
            size_t end = at + 1;
            for (; end < text.size(); ++end) {
                const char c = text[end];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= text.size())
                return true;
            if (text[end - 1] != '/' && ++depth > limit)
                return false;
            at = end + 1;
        }
        if (at != std::string::npos)
            at = text.find('<', at);
    }
    return true;
}

// UNKNOWN first, then one name per stage.
const std::array<std::string, 7> kStageNames = {"UNKNOWN", "VERTEX", "TESS_CONTROL", "TESS_EVAL",
                                                "GEOMETRY", "FRAGMENT", "COMPUTE"};
static_assert(kStageNames.size() == ShaderStage::COUNT + 1);
const std::array<std::string, 14> kParameterNames = {"",       "INT1",   "INT2",        "INT3",        "INT4",
                                                     "FLOAT1", "FLOAT2", "FLOAT3",      "FLOAT4",      "FLOAT_MAT22",
                                                     "FLOAT_MAT33", "FLOAT_MAT44", "SAMPLER", "IMAGE"};

template <size_t N>
int32_t IndexOf(const std::array<std::string, N>& names, const std::string& text)
{
    for (size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return static_cast<int32_t>(i);
    return 0;
}

template <size_t N>
const std::string& NameOf(const std::array<std::string, N>& names, int32_t code)
{
    return code >= 0 && static_cast<size_t>(code) < N ? names[static_cast<size_t>(code)] : names[0];
}

std::vector<Poco::XML::Element*> DescendantElements(const Poco::XML::Node* node, const std::string& tag)
{
    std::vector<Poco::XML::Element*> elements;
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

TextureResource::~TextureResource()
{
    UnloadData();
}

int32_t TextureResource::GetBytesPerPixel(TextureFormat format)
{
    static constexpr int32_t kBytes[] = {0, 0, 0, 1, 1, 2, 4, 4, 4, 3, 4, 4, 2,
                                         4, 8, 4, 8, 16, 0, 0, 0, 2, 3, 4, 4};
    static_assert(std::size(kBytes) == TEXTURE_FORMAT_COUNT);
    const int32_t index = ToInt(format);
    return index >= 0 && index < TEXTURE_FORMAT_COUNT ? kBytes[index] : 0;
}

const std::vector<uint8_t>& TextureResource::LoadData(bool expand)
{
    if (!mFileBacked || mLoaded)
        return mData;

    Poco::Logger& logger = ResourcesLogger();
    FilePtr file = OpenForReading(mId);
    if (!file) {
        logger.information("v::TextureResource::LoadData: Cannot open file!");
        return mData;
    }
    const int wanted = expand && mFormat == TextureFormat::RGBA8_EXPANDED ? 4 : 0;
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* pixels = stbi_load_from_file(file.get(), &width, &height, &components, wanted);
    file.reset();
    mLoaded = true;
    mData.clear();
    if (!pixels)
        return mData;

    // The device sizes the GPU texture from what was registered; a file rewritten since then would be
    // read past its end or uploaded as the wrong layout.
    if (width != mWidth || height != mHeight || components != mChannelCount) {
        logger.error(Poco::format("v::TextureResource::LoadData: File changed since it was registered: '%s'", mId));
        stbi_image_free(pixels);
        return mData;
    }
    const uint64_t delivered = wanted ? static_cast<uint64_t>(wanted) : static_cast<uint64_t>(components);
    const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * delivered;
    mData.assign(pixels, pixels + size);
    stbi_image_free(pixels);
    return mData;
}

void TextureResource::UnloadData()
{
    if (!mFileBacked || !mLoaded)
        return;
    std::vector<uint8_t>().swap(mData);
    mLoaded = false;
}

void TextureResource::SetData(const void* bytes, uint64_t size, bool deferred)
{
    if (!mHasData)
        return;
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

void TextureResource::UpdateRegion(int32_t x, int32_t y, int32_t width, int32_t height, const void* bytes)
{
    if (!mHasData)
        return;
    const int64_t bpp = GetBytesPerPixel(mFormat);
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
        const int64_t offset = ((y + r) * static_cast<int64_t>(mWidth) + x) * bpp;
        std::memcpy(mData.data() + offset, source + r * static_cast<int64_t>(rowBytes), rowBytes);
    }
    RenderContext* context = RenderContext::GetCurrent();
    if (!context) {
        Release();
        return;
    }
    context->UpdateTextureRegion(this, 0, x, y, width, height, mFormat, mData.data());
}

void TextureResource::Release()
{
    if (RenderDevice* device = CurrentDevice())
        device->ReleaseTexture(this);
}

ShaderResource::ShaderResource(const std::string& id, ShaderStage::Type type)
    : Resource(id, SHADER)
    , mType(type)
{
}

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

std::string ShaderResource::GetSource(const std::string& profile) const
{
    ShaderSourceStore* store = ShaderSourceStore::GetInstance();
    return store ? store->GetShaderSource(mId, profile) : std::string();
}

void ShaderResource::SetSource(const std::string& text, const std::string& profile)
{
    if (ShaderSourceStore* store = ShaderSourceStore::GetInstance())
        store->SetShaderSource(mId, text, profile);
    ReleaseCompiled();
}

void ShaderResource::ReleaseCompiled()
{
    if (RenderDevice* device = CurrentDevice())
        device->ReleaseShader(this);
}

namespace {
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
