#include "project/ZTLoader.h"

#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "app/ZTUtil.h"
#include "app/ZTApplicationServices.h"

#include "v/app/application/v_App.h"
#include "v/core/math/v_Color.h"
#include "v/core/logging/v_Log.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/core/files/v_Util.h"
#include "v/core/text/v_Text.h"
#include "v/core/xml/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/SAX/XMLReader.h>
#include <Poco/XML/XMLException.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

std::map<ZTParameter*, int32_t> ZTLoader::sPrevPassIndices;
std::map<ZTParameter*, int32_t> ZTLoader::sFrameResolutionIndices;
std::string ZTLoader::sLoadingPath;
std::string ZTLoader::sLoadError;
std::vector<const ZTDocument*> ZTLoader::sIncompleteDocuments;

namespace {

using Poco::XML::Element;

const char* const kDeclaration = "<?xml version='1.0' encoding='UTF-8'?>";
const char* const kExtension = ".ztproj";
// A DOM this large is far beyond any project and would cost gigabytes to hold.
constexpr uint64_t kMaxXMLElements = 1000000;

const Element* Child(const Element* element, const char* name)
{
    return element ? element->getChildElement(name) : nullptr;
}

template <class T>
bool ReadValue(const Element* element, const char* name, T& out)
{
    return v::GetXMLValue(Child(element, name), out);
}

bool ReadText(const Element* element, const char* name, std::string& out)
{
    return v::GetXMLText(Child(element, name), out);
}

// Vectors and numbers that reach matrices and the GPU: NaN and infinities are refused.
template <class T>
bool ReadVector(const Element* element, const char* name, T& out)
{
    return v::GetXMLVector(Child(element, name), out);
}

template <class T>
bool ReadFinite(const Element* element, const char* name, T& out)
{
    return v::GetXMLNumber(Child(element, name), out);
}

// An unsigned element that names an index: read as 64 bits so that large values stay large
// (and are refused by the setters) instead of wrapping.
bool ReadIndex(const Element* element, const char* name, uint64_t& out)
{
    double value = 0.0;
    unsigned int exact = 0;
    if (v::GetXMLValue(Child(element, name), exact)) {
        out = exact;
        return true;
    }
    // Beyond 32 bits: only whole, finite, non-negative numbers count.
    if (!v::GetXMLValue(Child(element, name), value) || !std::isfinite(value) || value < 0.0 ||
        value != std::floor(value))
        return false;
    out = value >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(value);
    return true;
}

v::TextureFormat FormatFromWord(const std::string& word)
{
    if (word == "RGBA16F")
        return v::TextureFormat::RGBA16F;
    if (word == "RGBA32F")
        return v::TextureFormat::RGBA32F;
    return v::TextureFormat::RGBA8;
}

const char* FormatToWord(v::TextureFormat format)
{
    return format == v::TextureFormat::RGBA16F   ? "RGBA16F"
           : format == v::TextureFormat::RGBA32F ? "RGBA32F"
                                                 : "RGBA8";
}

// Float components truncated toward zero; NaN, negatives and sizes beyond the model's limit are
// refused here so that no conversion overflows.
bool ReadTargetSize(const Element* element, uint32_t& width, uint32_t& height)
{
    glm::vec2 size(0.0f);
    if (!v::GetXMLVector(element, size))
        return false;
    for (float component : {size.x, size.y}) {
        if (!std::isfinite(component) || component < 1.0f || component > static_cast<float>(ZTDocument::MAX_SIZE))
            return false;
    }
    width = static_cast<uint32_t>(size.x);
    height = static_cast<uint32_t>(size.y);
    return true;
}

glm::ivec3 ToSignedCounts(const glm::uvec3& value)
{
    const uint32_t top = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    return glm::ivec3(static_cast<int32_t>(std::min(value.x, top)), static_cast<int32_t>(std::min(value.y, top)),
                      static_cast<int32_t>(std::min(value.z, top)));
}

// SPIR-V compiled from a portable source is binary: as text it would lose every byte XML cannot hold.
// It is stored as Base64, as shader documents store it.
constexpr const char* kBinaryProfile = "SPV";

// Nesting the parser's tree could not free safely, document type declarations (the door to external
// and exponential entities), runaway element counts and pieces long enough to make the parser crawl are
// refused before the parser runs.
v::XMLScanLimits ProjectScanLimits()
{
    v::XMLScanLimits limits;
    limits.maxDepth = ZTLoader::MAX_XML_DEPTH;
    limits.maxElements = kMaxXMLElements;
    limits.refuseDocumentType = true;
    return limits;
}

// Whether the start of an inflating text may go on: a piece of markup or a text already too long there is
// too long in the whole, so a small file asking for megabytes of one token is refused before they are
// inflated. The scan runs each time the text has doubled, costing twice the text at most.
v::InflateCheck TokenCheck()
{
    return [next = size_t(64 * 1024)](const std::string& text) mutable {
        if (text.size() < next)
            return true;
        next = text.size() * 2;
        const v::XMLScanResult result = v::ScanXML(text, ProjectScanLimits());
        return result != v::XMLScanResult::MARKUP_TOO_LONG && result != v::XMLScanResult::TEXT_TOO_LONG;
    };
}

} // namespace

Poco::Logger& ZTLoader::GetLogger()
{
    return v::GetLogger("v");
}

void ZTLoader::CutField(std::string& text, size_t limit, const std::string& field)
{
    const size_t size = text.size();
    if (v::UTF8Truncate(text, limit))
        GetLogger().warning(Poco::format("ZTLoader: The %s is cut to %z of its %z bytes", field, text.size(), size));
}

bool ZTLoader::FitsField(const std::string& path, const std::string& field)
{
    if (path.size() <= MAX_FIELD_TEXT)
        return true;
    GetLogger().warning(Poco::format("ZTLoader: The %s is ignored: it is longer than %z bytes", field, MAX_FIELD_TEXT));
    return false;
}

std::string ZTLoader::GetBackEndName()
{
    return ZTApplicationServices::Get().GetRendererName();
}

// ---- Container ----

bool ZTLoader::PrepareTarget(std::string& path, bool& created, std::string* reason)
{
    if (path.size() < 7 || path.compare(path.size() - 7, 7, kExtension) != 0)
        path += kExtension;
    created = false;
    auto refuse = [&](const std::string& why) {
        Poco::Logger& logger = GetLogger();
        if (logger.information())
            logger.information("ZTLoader: Can't write to file: '" + path + "'");
        if (reason)
            *reason = why;
        return false;
    };
    // The target must exist as a writable regular file before anything is rendered.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created = fd >= 0;
    if (created)
        ::close(fd);
    else if (errno != EEXIST)
        return refuse(std::strerror(errno));
    if (!v::IsFileWritable(path)) {
        struct stat status {};
        std::string why = std::strerror(EACCES);
        if (::stat(path.c_str(), &status) != 0)
            why = std::strerror(errno);
        else if (S_ISDIR(status.st_mode))
            why = std::strerror(EISDIR);
        else if (!S_ISREG(status.st_mode))
            why = "not a regular file";
        else if (::access(path.c_str(), W_OK) != 0)
            why = std::strerror(errno);
        if (created)
            ::unlink(path.c_str());
        created = false;
        return refuse(why);
    }
    return true;
}

std::string ZTLoader::WriteProject(const std::string& documentElement)
{
    std::string text;
    WriteProjectInto(documentElement, text);
    return text;
}

void ZTLoader::WriteProjectInto(const std::string& documentElement, std::string& text)
{
    const std::string root = "<ztxml v='" + std::to_string(VERSION) + "' a='" + v::EscapeXML(GetBackEndName()) + "'>";
    constexpr std::string_view kEnd = "</ztxml>";
    text.clear();
    text.reserve(std::string_view(kDeclaration).size() + root.size() + documentElement.size() + kEnd.size());
    text += kDeclaration;
    text += root;
    text += documentElement;
    text += kEnd;
}

bool ZTLoader::Save(ZTDocument* document, std::string& path)
{
    Poco::Logger& logger = GetLogger();
    bool created = false;
    if (!document || !PrepareTarget(path, created))
        return false;
    try {
        const std::string element = WriteDocument(document);
        if (logger.information())
            logger.information(Poco::format("ZTLoader: Saving project: '%s'...", path));
        v::WriteFile(v::Deflate(WriteProject(element)), path);
        if (logger.information())
            logger.information("ZTLoader: Saving project: DONE!");
        // The document's own digest, which leaves out what only shows it.
        document->SetModified(false);
        document->mFilePath = path;
        return true;
    } catch (const Poco::Exception& e) {
        logger.error("ZTLoader: Saving project failed: " + e.displayText());
    } catch (const std::exception& e) {
        logger.error(std::string("ZTLoader: Saving project failed: ") + e.what());
    }
    // The write goes through a temporary file, so the target is still the empty one made above.
    if (created)
        ::unlink(path.c_str());
    return false;
}

std::string ZTLoader::WriteExport(ZTDocument* document)
{
    std::string text = kDeclaration;
    text += "\n<ztxml v='" + std::to_string(VERSION) + "' a='" + v::EscapeXML(GetBackEndName()) + "'>\n";
    text += WriteDocument(document);
    text += "\n</ztxml>\n";
    return text;
}

std::vector<std::unique_ptr<ZTDocument>> ZTLoader::Load(const std::string& path)
{
    Poco::Logger& logger = GetLogger();
    // Set for the stored paths this file names, and never left behind for a later stock project.
    sLoadingPath = path;
    struct Forget {
        ~Forget() { sLoadingPath.clear(); }
    } forget;
    sLoadError.clear();
    if (path.empty()) {
        sLoadError = "no file was named";
        return {};
    }

    std::string contents;
    try {
        if (!v::IsFileReadable(path)) {
            if (logger.information())
                logger.information(Poco::format("ZTLoader: Can't read file: '%s'", path));
            sLoadError = "it is not a file that can be read";
            return {};
        }
        if (Poco::File(path).getSize() > MAX_FILE_SIZE) {
            logger.error(Poco::format("ZTLoader: File too large: '%s'", path));
            sLoadError = "it is larger than " + v::DescribeSize(MAX_FILE_SIZE);
            return {};
        }
        contents = v::ReadFile(path);
        if (logger.information())
            logger.information(Poco::format("ZTLoader: Loading project: '%s'...", path));
    } catch (const Poco::Exception& e) {
        logger.error(Poco::format("ZTLoader: Can't read file: '%s': %s", path, e.displayText()));
        sLoadError = e.displayText();
        return {};
    } catch (const std::exception& e) {
        logger.error(Poco::format("ZTLoader: Can't read file: '%s': %s", path, std::string(e.what())));
        sLoadError = e.what();
        return {};
    }
    if (!contents.empty() && contents[0] == 'x') {
        try {
            contents = v::Inflate(contents, MAX_XML_SIZE, TokenCheck());
        } catch (const Poco::Exception& e) {
            logger.error(Poco::format("ZTLoader: Can't decompress file: '%s': %s", path, e.displayText()));
            sLoadError = "it cannot be decompressed: " + e.displayText();
            return {};
        } catch (const std::exception& e) {
            logger.error(Poco::format("ZTLoader: Can't decompress file: '%s': %s", path, std::string(e.what())));
            sLoadError = std::string("it cannot be decompressed: ") + e.what();
            return {};
        }
    }
    return LoadXML(contents);
}

std::vector<std::unique_ptr<ZTDocument>> ZTLoader::LoadXML(const std::string& text)
{
    Poco::Logger& logger = GetLogger();
    sLoadError.clear();
    if (text.empty()) {
        sLoadError = "it is empty";
        return {};
    }
    if (text.size() > MAX_XML_SIZE) {
        logger.error("ZTLoader: Error parsing XML: 'text too large'");
        sLoadError = "its text is larger than " + v::DescribeSize(MAX_XML_SIZE);
        return {};
    }
    if (const std::string refused = v::CheckXMLText(text, ProjectScanLimits(), "project files"); !refused.empty()) {
        logger.error(Poco::format("ZTLoader: Error parsing XML: '%s'", refused));
        // A text in another encoding is refused in words that already say what the file is.
        sLoadError = refused.starts_with("it is ") ? refused : "it is not a project: " + refused;
        return {};
    }

    std::vector<std::unique_ptr<ZTDocument>> documents;
    sIncompleteDocuments.clear();
    struct Forget {
        ~Forget() { sIncompleteDocuments.clear(); }
    } forget;
    try {
        Poco::XML::DOMParser parser;
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
        parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
        Poco::AutoPtr<Poco::XML::Document> xml = parser.parseMemory(text.data(), text.size());
        const Element* root = xml ? xml->documentElement() : nullptr;
        if (!root) {
            sLoadError = "it holds no XML element";
            return {};
        }
        int version = 0;
        if (!v::GetXMLAttribute(root, "v", version))
            version = 0;
        if (logger.information())
            logger.information(Poco::format("ZTLoader: Loading version %d project file...", version));
        if (version > 3)
            documents = ReadDocuments(xml);
        else if (std::unique_ptr<ZTDocument> document = version == 3 ? ReadVersion3(xml) : ReadVersionBelow3(xml))
            documents.push_back(std::move(document));
        for (const std::unique_ptr<ZTDocument>& document : documents) {
            const bool incomplete = std::ranges::find(sIncompleteDocuments, document.get()) != sIncompleteDocuments.end();
            document->SetModified(incomplete);
        }
    } catch (const Poco::XML::XMLException& e) {
        documents.clear();
        logger.error(Poco::format("ZTLoader: Error parsing XML: '%s'", e.message()));
        sLoadError = "it is not a project: " + e.message();
    } catch (const Poco::Exception& e) {
        documents.clear();
        logger.error(Poco::format("ZTLoader: Error reading project: '%s'", e.displayText()));
        sLoadError = e.displayText();
    } catch (const std::exception& e) {
        documents.clear();
        logger.error(Poco::format("ZTLoader: Error reading project: '%s'", std::string(e.what())));
        sLoadError = e.what();
    }
    return documents;
}

std::vector<std::unique_ptr<ZTDocument>> ZTLoader::ReadDocuments(Poco::XML::Document* xml)
{
    std::vector<std::unique_ptr<ZTDocument>> documents;
    const Element* root = xml ? xml->documentElement() : nullptr;
    if (!root)
        return documents;
    // The application switches only to a back end registered under that name.
    std::string backEnd;
    if (v::GetXMLAttribute(root, "a", backEnd) && !backEnd.empty())
        ZTApplicationServices::Get().SetRenderer(backEnd);
    for (const Element* element : v::GetXMLChildElements(root, "document"))
        documents.push_back(ReadDocument(element));
    return documents;
}

// ---- Document, pass and stage elements ----

std::string ZTLoader::WriteDocument(ZTDocument* document, const StageTexts& texts)
{
    SharedStageTexts shared;
    for (const auto& [key, text] : texts)
        shared[key] = v::SharedText::Of(text);
    return WriteSharedDocument(document, shared).Join();
}

std::string ZTLoader::DocumentText::Join() const
{
    std::string text;
    std::string piece;
    JoinInto(text, piece);
    return text;
}

void ZTLoader::DocumentText::JoinInto(std::string& text, std::string& piece) const
{
    text.clear();
    // The stream writes into the text's own room and hands it back.
    std::ostringstream out(std::move(text));
    out.imbue(std::locale::classic());
    for (const Part& part : mParts) {
        out << part.mMarkup;
        if (part.mSource.GetPieces().empty())
            continue;
        part.mSource.JoinInto(piece);
        // The compile step puts the pass's thread counts into a compute text; the file keeps
        // them once, as the pass's, so compiling changes nothing there.
        if (part.mStripLocalSize)
            piece = ZTComputePass::StripLocalSize(piece);
        v::WriteXMLCDATA(part.mBinary ? v::EncodeBase64(piece) : piece, out);
    }
    text = std::move(out).str();
}

ZTLoader::DocumentText ZTLoader::WriteSharedDocument(ZTDocument* document, const SharedStageTexts& texts)
{
    DocumentText written;
    if (!document)
        return written;
    const std::string lineEnd;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "<document>";
    WriteDocumentProperties(document, out, lineEnd);
    WriteParameters(document, nullptr, document->mUIExpandedParameters, document->mParameters, out, lineEnd);
    out << "<passes>";
    v::Resources& resources = v::Resources::GetInstance();
    for (ZTPass* pass : document->GetPasses()) {
        out << "<pass type='" << (pass->GetType() == ZTPass::COMPUTE ? "COMPUTE" : "RENDER") << "'>";
        WritePassProperties(pass, out, lineEnd);
        WriteParameters(document, pass, pass->mUIExpandedParameters, pass->mParameters, out, lineEnd);
        out << "<stages>";
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot) {
            ZTShaderStage* stage = pass->GetShaderStage(slot);
            if (!stage)
                continue;
            const v::Shader* shader = stage->GetShader();
            const v::ShaderResource* resource = shader ? shader->mShaderResource : nullptr;
            const v::ShaderStage::Type type =
                resource ? resource->mType : v::ShaderStage::TypeOfSlot(static_cast<int64_t>(slot));
            out << "<stage type='" << v::ShaderStage::TypeToString(type) << "'>";
            WriteStageProperties(stage, out, lineEnd);
            WriteParameters(document, pass, stage->mUIExpandedParameters, stage->mParameters, out, lineEnd);
            out << "<shader>";
            if (resource) {
                std::vector<std::string> profiles = resources.GetShaderProfiles(resource->mId);
                // An editor's text goes where committing it would store it.
                const auto replaced = texts.find({pass, slot});
                const std::string replacedProfile =
                    replaced == texts.end() ? std::string() : resources.StoredProfile(std::string());
                if (!replacedProfile.empty() && std::ranges::find(profiles, replacedProfile) == profiles.end())
                    profiles.push_back(replacedProfile);
                std::sort(profiles.begin(), profiles.end());
                for (const std::string& profile : profiles) {
                    DocumentText::Part part;
                    part.mSource = !replacedProfile.empty() && profile == replacedProfile
                                       ? replaced->second
                                       : v::SharedText::Of(resources.GetSharedShaderSource(resource->mId, profile));
                    if (part.mSource.GetPieces().empty())
                        part.mSource = v::SharedText::Of(std::make_shared<const std::string>());
                    part.mBinary = profile == kBinaryProfile;
                    part.mStripLocalSize = pass->GetType() == ZTPass::COMPUTE && !part.mBinary;
                    out << "<source profile='" << v::EscapeXML(profile) << "'>";
                    part.mMarkup = out.str();
                    out.str(std::string());
                    written.mParts.push_back(std::move(part));
                    out << "</source>";
                }
            }
            out << "</shader></stage>";
        }
        out << "</stages></pass>";
    }
    out << "</passes></document>";
    DocumentText::Part last;
    last.mMarkup = out.str();
    written.mParts.push_back(std::move(last));
    return written;
}

void ZTLoader::WriteDocumentProperties(ZTDocument* document, std::ostream& out, const std::string& lineEnd)
{
    v::App* app = v::App::GetInstance();
    out << "<properties>" << lineEnd;
    v::WriteXMLCDATAElement("creator", app ? app->GetAppID() : std::string(), out, lineEnd);
    v::WriteXMLCDATAElement("creatorVersion", app ? app->GetVersionString() : std::string(), out, lineEnd);
    v::WriteXMLElement("versionMajor", int32_t(1), out, lineEnd);
    v::WriteXMLElement("versionMinor", int32_t(1), out, lineEnd);
    v::WriteXMLElement("versionPatch", int32_t(1), out, lineEnd);
    v::WriteXMLCDATAElement("author", document->mAuthor, out, lineEnd);
    v::WriteXMLCDATAElement("comment", document->mComment, out, lineEnd);
    v::WriteXMLElement("enabled", document->IsEnabled(), out, lineEnd);
    v::WriteXMLElement("size", glm::uvec2(document->GetWidth(), document->GetHeight()), out, lineEnd);
    v::WriteXMLCDATAElement("format", FormatToWord(document->mFormat), out, lineEnd);
    const v::ColorRGBA& clear = document->mClearState.mColor;
    v::WriteXMLElement("clearColor", glm::vec4(clear.r, clear.g, clear.b, clear.a), out, lineEnd);
    v::WriteXMLElement("audioSourceType", static_cast<int32_t>(document->GetAudioSourceType()), out, lineEnd);
    v::WriteXMLCDATAElement("audioFilePath", document->GetAudioFilePath(), out, lineEnd);
    v::WriteXMLElement("selectedRenderPassIndex", document->GetSelectedPassIndex(), out, lineEnd);
    v::WriteXMLElement("selectedKontrolPanelIndex", static_cast<int32_t>(document->mUISelectedKontrolPanelIndex), out,
                       lineEnd);
    v::WriteXMLElement("uiExpandedPreviewDocument", document->mUIExpandedPreviewDocument, out, lineEnd);
    v::WriteXMLElement("uiExpandedPreviewRenderPass", document->mUIExpandedPreviewRenderPass, out, lineEnd);
    v::WriteXMLElement("uiExpandedProperties", document->mUIExpandedProperties, out, lineEnd);
    v::WriteXMLElement("uiExpandedAudio", document->mUIExpandedAudio, out, lineEnd);
    out << "</properties>" << lineEnd;
}

void ZTLoader::WritePassProperties(ZTPass* pass, std::ostream& out, const std::string& lineEnd)
{
    out << "<properties>" << lineEnd;
    v::WriteXMLCDATAElement("label", pass->GetLabel(), out, lineEnd);
    v::WriteXMLElement("enabled", pass->IsEnabledInProject(), out, lineEnd);
    v::WriteXMLElement("selectedShaderStageIndex", pass->GetSelectedShaderStageIndex(), out, lineEnd);
    if (pass->GetType() == ZTPass::COMPUTE) {
        auto* compute = static_cast<ZTComputePass*>(pass);
        v::WriteXMLElement("groups", glm::uvec3(compute->GetGroups()), out, lineEnd);
        v::WriteXMLElement("threads", glm::uvec3(compute->GetThreads()), out, lineEnd);
        out << "</properties>" << lineEnd;
        return;
    }

    auto* render = static_cast<ZTRenderPass*>(pass);
    v::WriteXMLElement("primitiveIndex", render->mPrimitiveIndex, out, lineEnd);
    v::WriteXMLCDATAElement("primitiveType", PrimitiveTypeToString(render->mPrimitiveType), out, lineEnd);
    if (render->mPrimitiveIndex == ZTRenderPass::MESH_FILE)
        v::WriteXMLCDATAElement("primitivePath", ZTUtil::TransformFileSavePath(render->mPrimitivePath), out, lineEnd);
    v::WriteXMLElement("instanceCount", render->mInstanceCount, out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedProperties, out, lineEnd);

    const v::RenderState& state = render->GetRenderState();
    out << "<renderstate>" << lineEnd;
    out << "<colormask>" << lineEnd;
    v::WriteXMLElement("r", state.mColorMask.r, out, lineEnd);
    v::WriteXMLElement("g", state.mColorMask.g, out, lineEnd);
    v::WriteXMLElement("b", state.mColorMask.b, out, lineEnd);
    v::WriteXMLElement("a", state.mColorMask.a, out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedColorMask, out, lineEnd);
    out << "</colormask>" << lineEnd;
    out << "<blendstate>" << lineEnd;
    v::WriteXMLElement("enabled", state.mBlend.enabled, out, lineEnd);
    v::WriteXMLCDATAElement("srcBlendRGB", SrcBlendFactorToString(state.mBlend.srcBlendRGB), out, lineEnd);
    v::WriteXMLCDATAElement("dstBlendRGB", DstBlendFactorToString(state.mBlend.dstBlendRGB), out, lineEnd);
    v::WriteXMLCDATAElement("srcBlendA", SrcBlendFactorToString(state.mBlend.srcBlendA), out, lineEnd);
    v::WriteXMLCDATAElement("dstBlendA", DstBlendFactorToString(state.mBlend.dstBlendA), out, lineEnd);
    v::WriteXMLCDATAElement("equationRGB", BlendEquationToString(state.mBlend.equationRGB), out, lineEnd);
    v::WriteXMLCDATAElement("equationA", BlendEquationToString(state.mBlend.equationA), out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedBlendState, out, lineEnd);
    out << "</blendstate>" << lineEnd;
    out << "<cullstate>" << lineEnd;
    v::WriteXMLElement("enabled", state.mCull.enabled, out, lineEnd);
    v::WriteXMLElement("ccw", state.mCull.ccw, out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedCullState, out, lineEnd);
    out << "</cullstate>" << lineEnd;
    out << "<depthstate>" << lineEnd;
    v::WriteXMLElement("enabled", state.mDepthTest.enabled, out, lineEnd);
    v::WriteXMLElement("write", state.mDepthWrite, out, lineEnd);
    v::WriteXMLCDATAElement("func", CompareFuncToString(state.mDepthTest.func), out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedDepthState, out, lineEnd);
    out << "</depthstate>" << lineEnd;
    out << "</renderstate>" << lineEnd;

    out << "<rendertarget>" << lineEnd;
    v::WriteXMLElement("size", glm::uvec2(render->GetRenderTargetWidth(), render->GetRenderTargetHeight()), out,
                       lineEnd);
    const int32_t mode = render->GetRenderTargetResolutionMode();
    v::WriteXMLCDATAElement("resolutionMode",
                            mode == ZTRenderPass::PROJECT        ? "PROJECT"
                            : mode == ZTRenderPass::PROJECT_HALF ? "PROJECT_HALF"
                            : mode == ZTRenderPass::CUSTOM       ? "CUSTOM"
                                                                 : "",
                            out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedRenderTarget, out, lineEnd);
    out << "<color>" << lineEnd;
    v::WriteXMLCDATAElement("format", FormatToWord(render->mColorFormat), out, lineEnd);
    const v::ColorRGBA& clear = render->mClearState.mColor;
    v::WriteXMLElement("clear", glm::vec4(clear.r, clear.g, clear.b, clear.a), out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedRenderTargetColor, out, lineEnd);
    out << "</color>" << lineEnd;
    out << "<depth>" << lineEnd;
    v::WriteXMLElement("clear", render->mClearState.mDepth, out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedRenderTargetDepth, out, lineEnd);
    out << "</depth>" << lineEnd;
    out << "</rendertarget>" << lineEnd;

    out << "<transform>" << lineEnd;
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedTransform, out, lineEnd);
    out << "<projection>" << lineEnd;
    v::WriteXMLElement("type", render->IsPerspective(), out, lineEnd);
    out << "<perspective>" << lineEnd;
    v::WriteXMLElement("fov", render->mFov, out, lineEnd);
    v::WriteXMLElement("z", render->mPerspectiveZ, out, lineEnd);
    out << "</perspective>" << lineEnd;
    out << "<orthographic>" << lineEnd;
    v::WriteXMLElement("bounds", render->mBounds, out, lineEnd);
    v::WriteXMLElement("z", render->mOrthographicZ, out, lineEnd);
    out << "</orthographic>" << lineEnd;
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedProjection, out, lineEnd);
    out << "</projection>" << lineEnd;
    out << "<view>" << lineEnd;
    v::WriteXMLElement("eye", render->mEye, out, lineEnd);
    v::WriteXMLElement("center", render->mCenter, out, lineEnd);
    v::WriteXMLElement("up", render->mUp, out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedView, out, lineEnd);
    out << "</view>" << lineEnd;
    out << "<model>" << lineEnd;
    v::WriteXMLElement("scale", render->mScale, out, lineEnd);
    v::WriteXMLElement("rotate", render->mRotate, out, lineEnd);
    v::WriteXMLElement("translate", render->mTranslate, out, lineEnd);
    v::WriteXMLElement("uiExpanded", pass->mUIExpandedModel, out, lineEnd);
    out << "</model>" << lineEnd;
    out << "</transform>" << lineEnd;
    out << "</properties>" << lineEnd;
}

void ZTLoader::WriteStageProperties(ZTShaderStage* stage, std::ostream& out, const std::string& lineEnd)
{
    out << "<properties>" << lineEnd;
    v::WriteXMLElement("enabled", stage->mEnabled, out, lineEnd);
    v::WriteXMLElement("hidden", stage->mHidden, out, lineEnd);
    v::WriteXMLElement("locked", stage->mLocked, out, lineEnd);
    v::WriteXMLElement("fileWatch", stage->mFileWatch, out, lineEnd);
    v::WriteXMLCDATAElement("fileWatchPath", stage->mFileWatchPath, out, lineEnd);
    v::WriteXMLElement("uiExpanded", stage->mUIExpandedProperties, out, lineEnd);
    out << "</properties>" << lineEnd;
}

std::unique_ptr<ZTDocument> ZTLoader::ReadDocument(const Element* element)
{
    sPrevPassIndices.clear();
    sFrameResolutionIndices.clear();
    auto document = std::make_unique<ZTDocument>();
    try {
        ReadParameters(document.get(), nullptr, document->mUIExpandedParameters, document->mParameters,
                       Child(element, "params"));
        const Element* passes = Child(element, "passes");
        for (const Element* passElement : v::GetXMLChildElements(passes, "pass")) {
            if (document->mPasses.size() >= MAX_PASSES) {
                GetLogger().warning(Poco::format("ZTLoader: Only the first %u passes are read", MAX_PASSES));
                break;
            }
            std::string type = "RENDER";
            v::GetXMLAttribute(passElement, "type", type);
            std::unique_ptr<ZTPass> created;
            if (type == "COMPUTE")
                created = std::make_unique<ZTComputePass>(document.get());
            else
                created = std::make_unique<ZTRenderPass>(document.get(), document->mPasses.empty());
            ZTPass* pass = created.get();
            document->mPasses.push_back(std::move(created));
            ReadParameters(document.get(), pass, pass->mUIExpandedParameters, pass->mParameters,
                           Child(passElement, "params"));
            ReadStages(pass, Child(passElement, "stages"));
            ReadPassProperties(pass, Child(passElement, "properties"));
        }
        // Every document the program holds has a pass to draw and select.
        if (document->mPasses.empty())
            document->mPasses.push_back(std::make_unique<ZTRenderPass>(document.get(), true));
        ReadDocumentProperties(document.get(), Child(element, "properties"));
        ResolvePassReferences(document.get());
    } catch (...) {
        sPrevPassIndices.clear();
        sFrameResolutionIndices.clear();
        throw;
    }
    Poco::Logger& logger = GetLogger();
    if (logger.information())
        logger.information("ZTLoader: Loading project: DONE!");
    return document;
}

void ZTLoader::ReadStages(ZTPass* pass, const Element* element)
{
    v::Resources& resources = v::Resources::GetInstance();
    for (const Element* stageElement : v::GetXMLChildElements(element, "stage")) {
        std::string type;
        if (!v::GetXMLAttribute(stageElement, "type", type))
            continue;
        const v::ShaderStage::Type stageType = v::ShaderStage::TypeFromString(type);
        if (stageType == v::ShaderStage::UNKNOWN)
            continue;
        ZTShaderStage* stage = pass->GetShaderStage(static_cast<uint64_t>(v::ShaderStage::SlotOf(stageType)));
        if (!stage)
            continue;
        ReadStageProperties(stage, Child(stageElement, "properties"));
        ReadParameters(pass->GetDocument(), pass, stage->mUIExpandedParameters, stage->mParameters,
                       Child(stageElement, "params"));
        v::Shader* shader = stage->GetShader();
        v::ShaderResource* resource = shader ? shader->mShaderResource : nullptr;
        if (!resource)
            continue;
        for (const Element* source : v::GetXMLChildElements(Child(stageElement, "shader"), "source")) {
            std::string profile;
            if (!v::GetXMLAttribute(source, "profile", profile) || profile.empty())
                continue;
            // Sections split around "]]>" when written are joined again here; an empty section leaves no
            // node behind, so an element without children is a saved empty text, not a missing one.
            std::string text;
            v::GetXMLText(source, text);
            const size_t start = text.find_first_not_of(" \t\n\v\f\r");
            text = start == std::string::npos ? std::string() : text.substr(start);
            if (profile == kBinaryProfile) {
                // Files that stored the bytes as text carry no usable SPIR-V; the portable source is
                // compiled again instead.
                try {
                    text = v::DecodeBase64(text);
                } catch (const Poco::Exception& e) {
                    GetLogger().warning(Poco::format("ZTLoader: Skipping unreadable %s source: %s", profile,
                                                     e.displayText()));
                    continue;
                }
            }
            resources.SetShaderSource(resource->mId, text, profile);
        }
    }
}

void ZTLoader::ReadDocumentProperties(ZTDocument* document, const Element* element)
{
    if (!document || !element)
        return;
    bool flag = false;
    if (ReadValue(element, "enabled", flag))
        document->SetEnabled(flag);
    glm::uvec2 size(0);
    if (ReadVector(element, "size", size))
        document->SetSize(size.x, size.y);
    glm::vec4 clear(0.0f);
    if (ReadVector(element, "clearColor", clear))
        document->mClearState.mColor = v::ColorRGBA{clear.r, clear.g, clear.b, clear.a};
    std::string word;
    if (ReadText(element, "format", word)) {
        document->mFormat = FormatFromWord(word);
        document->UpdateTextures();
    }
    int32_t audioSource = 0;
    if (ReadValue(element, "audioSourceType", audioSource))
        document->SetAudioSourceType(audioSource > 0 ? 1 : 0);
    std::string text;
    if (ReadText(element, "audioFilePath", text) && FitsField(text, "audio file path"))
        document->SetAudioFilePath(text);
    uint64_t index = 0;
    if (ReadIndex(element, "selectedRenderPassIndex", index))
        document->SetSelectedPassIndex(index);
    // A page the control panel does not have leaves the first one.
    if (ReadIndex(element, "selectedKontrolPanelIndex", index) && index < ZTDocument::kKontrolPanelPages)
        document->mUISelectedKontrolPanelIndex = static_cast<uint32_t>(index);
    ReadValue(element, "uiExpandedPreviewDocument", document->mUIExpandedPreviewDocument);
    ReadValue(element, "uiExpandedPreviewRenderPass", document->mUIExpandedPreviewRenderPass);
    ReadValue(element, "uiExpandedProperties", document->mUIExpandedProperties);
    ReadValue(element, "uiExpandedAudio", document->mUIExpandedAudio);
    if (ReadText(element, "author", document->mAuthor))
        CutField(document->mAuthor, MAX_FIELD_TEXT, "author");
    if (ReadText(element, "comment", document->mComment))
        CutField(document->mComment, MAX_COMMENT_TEXT, "comment");
}

void ZTLoader::ReadPassProperties(ZTPass* pass, const Element* element)
{
    if (!pass || !element)
        return;
    std::string text;
    if (ReadText(element, "label", text)) {
        CutField(text, MAX_FIELD_TEXT, "label of a pass");
        pass->SetLabel(text);
    }
    bool flag = false;
    if (ReadValue(element, "enabled", flag))
        pass->SetEnabled(flag);
    uint64_t index = 0;
    if (ReadIndex(element, "selectedShaderStageIndex", index))
        pass->SetSelectedShaderStageIndex(index);
    ReadValue(element, "uiExpanded", pass->mUIExpandedProperties);

    if (pass->GetType() == ZTPass::COMPUTE) {
        auto* compute = static_cast<ZTComputePass*>(pass);
        // Threads first: within their limits they never make too many invocations with a single group, so that
        // groups that do are the ones refused, and said so last.
        glm::uvec3 counts(0);
        if (ReadVector(element, "threads", counts))
            compute->SetThreads(ToSignedCounts(counts));
        if (ReadVector(element, "groups", counts))
            compute->SetGroups(ToSignedCounts(counts));
        return;
    }

    auto* render = static_cast<ZTRenderPass*>(pass);
    // An index past the table would be kept and drawn as whatever geometry came before.
    if (ReadIndex(element, "primitiveIndex", index) && index <= ZTRenderPass::MESH_FILE)
        render->SetPrimitiveIndex(index);
    if (ReadText(element, "primitiveType", text))
        render->SetPrimitiveType(PrimitiveTypeFromString(text));
    if (ReadText(element, "primitivePath", text) && FitsField(text, "mesh file path of a pass"))
        render->SetPrimitivePath(ZTUtil::TransformFileOpenPath(text, sLoadingPath));
    if (ReadText(element, "clearColor", text)) {
        const v::ColorRGBA color = v::ColorFromHexString(text);
        render->mClearState.mColor = color;
    }
    if (const Element* stateElement = Child(element, "renderstate")) {
        v::RenderState state = render->GetRenderState();
        if (const Element* mask = Child(stateElement, "colormask")) {
            ReadValue(mask, "r", state.mColorMask.r);
            ReadValue(mask, "g", state.mColorMask.g);
            ReadValue(mask, "b", state.mColorMask.b);
            ReadValue(mask, "a", state.mColorMask.a);
            ReadValue(mask, "uiExpanded", pass->mUIExpandedColorMask);
        }
        if (const Element* blend = Child(stateElement, "blendstate")) {
            ReadValue(blend, "enabled", state.mBlend.enabled);
            if (ReadText(blend, "srcBlendRGB", text))
                state.mBlend.srcBlendRGB = SrcBlendFactorFromString(text);
            if (ReadText(blend, "dstBlendRGB", text))
                state.mBlend.dstBlendRGB = DstBlendFactorFromString(text);
            if (ReadText(blend, "srcBlendA", text))
                state.mBlend.srcBlendA = SrcBlendFactorFromString(text);
            if (ReadText(blend, "dstBlendA", text))
                state.mBlend.dstBlendA = DstBlendFactorFromString(text);
            if (ReadText(blend, "equationRGB", text))
                state.mBlend.equationRGB = BlendEquationFromString(text);
            if (ReadText(blend, "equationA", text))
                state.mBlend.equationA = BlendEquationFromString(text);
            ReadValue(blend, "uiExpanded", pass->mUIExpandedBlendState);
        }
        if (const Element* cull = Child(stateElement, "cullstate")) {
            ReadValue(cull, "enabled", state.mCull.enabled);
            ReadValue(cull, "ccw", state.mCull.ccw);
            ReadValue(cull, "uiExpanded", pass->mUIExpandedCullState);
        }
        if (const Element* depth = Child(stateElement, "depthstate")) {
            ReadValue(depth, "enabled", state.mDepthTest.enabled);
            ReadValue(depth, "write", state.mDepthWrite);
            if (ReadText(depth, "func", text))
                state.mDepthTest.func = CompareFuncFromString(text);
            ReadValue(depth, "uiExpanded", pass->mUIExpandedDepthState);
        }
        render->SetRenderState(state);
    }

    if (const Element* target = Child(element, "rendertarget")) {
        uint32_t width = 0;
        uint32_t height = 0;
        if (ReadTargetSize(Child(target, "size"), width, height))
            render->SetRenderTargetSize(width, height);
        if (ReadText(target, "resolutionMode", text))
            render->SetRenderTargetResolutionMode(text == "PROJECT_HALF" ? ZTRenderPass::PROJECT_HALF
                                                  : text == "CUSTOM"     ? ZTRenderPass::CUSTOM
                                                                         : ZTRenderPass::PROJECT);
        ReadValue(target, "uiExpanded", pass->mUIExpandedRenderTarget);
        if (const Element* color = Child(target, "color")) {
            if (ReadText(color, "format", text)) {
                render->mColorFormat = FormatFromWord(text);
                render->UpdateTextures();
            }
            glm::vec4 clear(0.0f);
            if (ReadVector(color, "clear", clear))
                render->mClearState.mColor = v::ColorRGBA{clear.r, clear.g, clear.b, clear.a};
            ReadValue(color, "uiExpanded", pass->mUIExpandedRenderTargetColor);
        }
        if (const Element* depth = Child(target, "depth")) {
            ReadFinite(depth, "clear", render->mClearState.mDepth);
            ReadValue(depth, "uiExpanded", pass->mUIExpandedRenderTargetDepth);
        }
    }
    // Weighed against the geometry and the target read above. A count past the pass's limit is refused by the
    // pass, which says so.
    if (ReadIndex(element, "instanceCount", index))
        render->SetInstanceCount(static_cast<int64_t>(std::min<uint64_t>(index, INT64_MAX)));

    if (const Element* transform = Child(element, "transform")) {
        ReadValue(transform, "uiExpanded", pass->mUIExpandedTransform);
        if (const Element* projection = Child(transform, "projection")) {
            if (ReadValue(projection, "type", flag))
                render->SetProjectionType(flag);
            glm::vec2 pair(0.0f);
            glm::vec4 bounds(0.0f);
            float fov = 0.0f;
            if (const Element* perspective = Child(projection, "perspective")) {
                if (ReadFinite(perspective, "fov", fov))
                    render->SetPerspectiveFov(fov);
                if (ReadVector(perspective, "z", pair))
                    render->SetPerspectiveZ(pair.x, pair.y);
            }
            if (const Element* orthographic = Child(projection, "orthographic")) {
                if (ReadVector(orthographic, "bounds", bounds))
                    render->SetOrthographicBounds(bounds.x, bounds.y, bounds.z, bounds.w);
                if (ReadVector(orthographic, "z", pair))
                    render->SetOrthographicZ(pair.x, pair.y);
            }
            ReadValue(projection, "uiExpanded", pass->mUIExpandedProjection);
        }
        glm::vec3 vector(0.0f);
        if (const Element* view = Child(transform, "view")) {
            if (ReadVector(view, "eye", vector))
                render->SetViewEye(vector.x, vector.y, vector.z);
            if (ReadVector(view, "center", vector))
                render->SetViewCenter(vector.x, vector.y, vector.z);
            if (ReadVector(view, "up", vector))
                render->SetViewUp(vector.x, vector.y, vector.z);
            ReadValue(view, "uiExpanded", pass->mUIExpandedView);
        }
        if (const Element* model = Child(transform, "model")) {
            if (ReadVector(model, "scale", vector))
                render->SetModelScale(vector.x, vector.y, vector.z);
            if (ReadVector(model, "rotate", vector))
                render->SetModelRotate(vector.x, vector.y, vector.z);
            if (ReadVector(model, "translate", vector))
                render->SetModelTranslate(vector.x, vector.y, vector.z);
            ReadValue(model, "uiExpanded", pass->mUIExpandedModel);
        }
    }
}

void ZTLoader::ReadStageProperties(ZTShaderStage* stage, const Element* element)
{
    if (!stage || !element)
        return;
    const v::Shader* shader = stage->GetShader();
    const v::ShaderStage::Type type =
        shader && shader->mShaderResource ? shader->mShaderResource->mType : v::ShaderStage::UNKNOWN;
    if (type != v::ShaderStage::VERTEX && type != v::ShaderStage::FRAGMENT)
        ReadValue(element, "enabled", stage->mEnabled);
    ReadValue(element, "hidden", stage->mHidden);
    ReadValue(element, "locked", stage->mLocked);
    ReadValue(element, "fileWatch", stage->mFileWatch);
    if (std::string path; ReadText(element, "fileWatchPath", path) && FitsField(path, "watched file path of a stage"))
        stage->mFileWatchPath = path;
    ReadValue(element, "uiExpanded", stage->mUIExpandedProperties);
}

void ZTLoader::ResolvePassReferences(ZTDocument* document)
{
    const auto passes = document->GetPasses();
    auto passAt = [&](int32_t index) -> ZTRenderPass* {
        ZTPass* pass = passes[static_cast<size_t>(index)];
        return pass->GetType() == ZTPass::RENDER ? static_cast<ZTRenderPass*>(pass) : nullptr;
    };
    const auto inRange = [&](int32_t index) { return index >= 0 && static_cast<uint64_t>(index) < passes.size(); };
    for (const auto& [parameter, index] : sPrevPassIndices) {
        if (inRange(index))
            static_cast<ZTParameterPrevPass*>(parameter)->SetRenderPass(passAt(index));
    }
    for (const auto& [parameter, index] : sFrameResolutionIndices) {
        if (inRange(index))
            static_cast<ZTParameterFrameResolution*>(parameter)->SetRenderPass(passAt(index));
    }
    sPrevPassIndices.clear();
    sFrameResolutionIndices.clear();
}
