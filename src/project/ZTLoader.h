#pragma once

#include "v/core/text/v_SharedText.h"
#include "v/gpu/device/v_PrimitiveType.h"

#include <Poco/Logger.h>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Poco::XML {
class Document;
class Element;
}
namespace v {
struct SamplerState;
}
class ZTComputePass;
class ZTDocument;
class ZTParameter;
class ZTPass;
class ZTRenderPass;
class ZTShaderStage;

// Typed value elements of project files. Writers append the element and the line end; vector
// readers take an element or null and write the output only when every component parsed.
namespace v {
void WriteXMLElement(const std::string& tag, bool value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, int32_t value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, uint32_t value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, uint64_t value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, float value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, double value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::uvec2& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::uvec3& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::vec2& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::vec3& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::vec4& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::bvec2& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::ivec2& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::ivec3& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::ivec4& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::mat2& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::mat3& value, std::ostream& out, const std::string& lineEnd);
void WriteXMLElement(const std::string& tag, const glm::mat4& value, std::ostream& out, const std::string& lineEnd);

bool GetXMLVector(const Poco::XML::Element* element, glm::ivec2& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::ivec3& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::ivec4& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::bvec2& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::vec2& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::vec3& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::vec4& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::uvec2& out);
bool GetXMLVector(const Poco::XML::Element* element, glm::uvec3& out);
// Finite numbers only, parsed without the locale; what the writers above write reads back exactly.
bool GetXMLNumber(const Poco::XML::Element* element, float& out);
bool GetXMLNumber(const Poco::XML::Element* element, double& out);
} // namespace v

// Words of enumerated settings. Readers match in any letter case; unknown words give the table's
// default.
std::string SrcBlendFactorToString(int32_t value);
std::string DstBlendFactorToString(int32_t value);
std::string BlendEquationToString(int32_t value);
int32_t SrcBlendFactorFromString(const std::string& text);
int32_t DstBlendFactorFromString(const std::string& text);
int32_t BlendEquationFromString(const std::string& text);
int32_t CompareFuncFromString(const std::string& text);
v::PrimitiveType PrimitiveTypeFromString(const std::string& text);
int32_t TextureWrapFromString(const std::string& text);
// The pass writer's words for primitive types and compare functions.
std::string PrimitiveTypeToString(v::PrimitiveType value);
std::string CompareFuncToString(int32_t value);

// Reads and writes project files: zlib-compressed XML holding one document. Main thread only; the
// pending pass references and the path of the project being read are process-wide, so loads never
// overlap. Every file is untrusted: reading is bounded and never throws.
class ZTLoader {
public:
    static constexpr int32_t VERSION = 20;
    // Limits on what a file may make the reader hold.
    static constexpr uint64_t MAX_FILE_SIZE = 64ull * 1024 * 1024;
    static constexpr uint64_t MAX_XML_SIZE = 64ull * 1024 * 1024;
    static constexpr int32_t MAX_XML_DEPTH = 256;
    // Each pass brings stages, shaders and targets: a small file must not ask for thousands.
    static constexpr uint32_t MAX_PASSES = 256;
    // More parameters than any list can sensibly hold; beyond it a file only costs memory.
    static constexpr size_t MAX_PARAMETERS = 4096;
    // The text of one shader stage in an imported description.
    static constexpr size_t MAX_STAGE_TEXT = 1024 * 1024;
    // One-line texts from outside: names, labels, variable names, paths. Longer ones have no use and would
    // only cost every view that shows them.
    static constexpr size_t MAX_FIELD_TEXT = 4096;
    // A project's comment: what the comments dialog can show.
    static constexpr size_t MAX_COMMENT_TEXT = 64 * 1024;

    ZTLoader() = delete;

    // Container, written on the calling thread.
    static bool Save(ZTDocument* document, std::string& path);
    // The first step of a save: ".ztproj" appended to the path when missing, and the target made (created
    // set) or found as a writable file. False, logged, when it cannot be written; the reason in the system's
    // words is handed back when asked for.
    static bool PrepareTarget(std::string& path, bool& created, std::string* reason = nullptr);
    // The file's plain text around a document element; Deflate gives the file's bytes.
    static std::string WriteProject(const std::string& documentElement);
    // Into a text that keeps its room from one use to the next.
    static void WriteProjectInto(const std::string& documentElement, std::string& text);
    // Empty on any failure, whose reason GetLoadError then gives in words.
    static std::vector<std::unique_ptr<ZTDocument>> Load(const std::string& path);
    static std::vector<std::unique_ptr<ZTDocument>> LoadXML(const std::string& text);
    // Why the last Load or LoadXML gave no document, for the person who asked; empty after one that did and
    // after a file that holds no document element.
    static const std::string& GetLoadError() { return sLoadError; }
    static std::vector<std::unique_ptr<ZTDocument>> ReadDocuments(Poco::XML::Document* xml);
    // Files of format version 3 and below: one document each. They switch the program to the file's
    // back end first, and back when the read fails.
    static std::unique_ptr<ZTDocument> ReadVersion3(Poco::XML::Document* xml);
    static std::unique_ptr<ZTDocument> ReadVersionBelow3(Poco::XML::Document* xml);

    // A shader-sharing service's JSON description as a new document; null when nothing was imported. Switches
    // the program to a desktop GL back end. Sampled images are fetched into the media cache once, on the
    // calling thread; ZTImport fetches them on a worker instead.
    static std::unique_ptr<ZTDocument> Load_SHT(const std::string& path);
    // Fetches the description of the shader whose page is at the address into the cache (or takes the cached
    // one) and imports it. Only addresses on the configured service's host are asked.
    static std::unique_ptr<ZTDocument> Download_SHT(const std::string& address, bool useCache);
    // The plain form written by the export command: declaration, root and document on their own lines.
    static std::string WriteExport(ZTDocument* document);
    // Texts written in place of what stages hold, by pass and stage slot: an editor's text that has not
    // reached its stage.
    using StageTexts = std::map<std::pair<const ZTPass*, uint64_t>, std::string>;
    static std::string WriteDocument(ZTDocument* document, const StageTexts& texts = {});
    // A document element whose shader texts stay shared with the stages and editors: taken on the main thread
    // in time that does not grow with the texts, and joined on another (texts escaped and encoded there).
    class DocumentText {
    public:
        std::string Join() const;
        // Into a text that keeps its room from one use to the next; piece is room for one stage text.
        void JoinInto(std::string& text, std::string& piece) const;

    private:
        friend class ZTLoader;
        struct Part {
            // Markup, then the text of a source element (none after the last markup).
            std::string mMarkup;
            v::SharedText mSource;
            bool mBinary = false;
            bool mStripLocalSize = false;
        };
        std::vector<Part> mParts;
    };
    using SharedStageTexts = std::map<std::pair<const ZTPass*, uint64_t>, v::SharedText>;
    static DocumentText WriteSharedDocument(ZTDocument* document, const SharedStageTexts& texts = {});
    // The back end named in written files.
    static std::string GetBackEndName();

    // Document, pass and stage elements.
    static std::unique_ptr<ZTDocument> ReadDocument(const Poco::XML::Element* element);
    static void WriteDocumentProperties(ZTDocument* document, std::ostream& out, const std::string& lineEnd);
    static void WritePassProperties(ZTPass* pass, std::ostream& out, const std::string& lineEnd);
    static void WriteStageProperties(ZTShaderStage* stage, std::ostream& out, const std::string& lineEnd);
    static void ReadDocumentProperties(ZTDocument* document, const Poco::XML::Element* element);
    static void ReadPassProperties(ZTPass* pass, const Poco::XML::Element* element);
    static void ReadStageProperties(ZTShaderStage* stage, const Poco::XML::Element* element);

    // Parameter lists, called for the document (pass null), each pass and each stage.
    static void WriteParameters(ZTDocument* document, ZTPass* pass, bool listExpanded,
                                const std::vector<std::unique_ptr<ZTParameter>>& parameters, std::ostream& out,
                                const std::string& lineEnd);
    static void ReadParameters(ZTDocument* document, ZTPass* pass, bool& listExpanded,
                               std::vector<std::unique_ptr<ZTParameter>>& parameters,
                               const Poco::XML::Element* element);

    // Values of parameters.
    static void WriteSamplerState(const v::SamplerState& state, std::ostream& out, const std::string& lineEnd);
    static void ReadSamplerState(v::SamplerState& state, const Poco::XML::Element* element);
    static void WriteImageParams(int32_t accessMode, std::ostream& out, const std::string& lineEnd);
    static void ReadImageParams(int32_t& accessMode, const Poco::XML::Element* element);
    static void WriteParameterValue(ZTParameter* parameter, std::ostream& out, const std::string& lineEnd);
    static void ReadParameterValue(ZTParameter* parameter, const Poco::XML::Element* element);
    // The range child read into the property map; the vector's type picks ints or floats.
    static bool ReadParameterProperty(ZTParameter* parameter, const std::string& name,
                                      const Poco::XML::Element* element, glm::ivec2& out);
    static bool ReadParameterProperty(ZTParameter* parameter, const std::string& name,
                                      const Poco::XML::Element* element, glm::vec2& out);

    // A text of the file cut to the limit, never inside a character, with a log line naming the field.
    static void CutField(std::string& text, size_t limit, const std::string& field);
    // Whether a path of the file is within the field limit; a longer one, which a cut would turn into
    // another path, is logged naming the field and is not to be used.
    static bool FitsField(const std::string& path, const std::string& field);

    // Path of the project file being read, for stored file paths; empty outside a load.
    static const std::string& GetLoadingPath() { return sLoadingPath; }

    // Pending pass references of the document being read: parameter to pass index.
    static std::map<ZTParameter*, int32_t> sPrevPassIndices;
    static std::map<ZTParameter*, int32_t> sFrameResolutionIndices;

private:
    static void ReadStages(ZTPass* pass, const Poco::XML::Element* element);
    static void ResolvePassReferences(ZTDocument* document);
    static Poco::Logger& GetLogger();

    static std::string sLoadingPath;
    static std::string sLoadError;
    // Documents of the file being read that lost parameters of kinds this build cannot create yet:
    // they load as modified, so that saving over the file is a choice, not an accident.
    static std::vector<const ZTDocument*> sIncompleteDocuments;
};
