#include "v/assets/shaders/v_SPIRVCross.h"

#include "v/core/logging/v_Log.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/Logger.h>

#include <spirv_cross/spirv_cpp.hpp>
#include <spirv_cross/spirv_glsl.hpp>
#include <spirv_cross/spirv_hlsl.hpp>
#include <spirv_cross/spirv_msl.hpp>

#include <Poco/Exception.h>
#include <Poco/RegularExpression.h>
#include <Poco/StringTokenizer.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace sc {

namespace {

constexpr int kDefaultVersion = 100;
constexpr EShMessages kGLSLRules = EShMsgDefault;
constexpr EShMessages kVulkanRules = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);

// Our stage numbers to glslang's.
constexpr EShLanguage kGlslangStages[] = {
    EShLangVertex, EShLangFragment, EShLangGeometry, EShLangTessControl, EShLangTessEvaluation, EShLangCompute};
static_assert(std::size(kGlslangStages) == SPIRVCross::kStageCount);

const TBuiltInResource& BuiltInResources()
{
    static const TBuiltInResource resources = [] {
        TBuiltInResource r = *GetDefaultResources();
        r.limits.nonInductiveForLoops = true;
        r.limits.whileLoops = true;
        r.limits.doWhileLoops = true;
        r.limits.generalUniformIndexing = true;
        r.limits.generalAttributeMatrixVectorIndexing = true;
        r.limits.generalVaryingIndexing = true;
        r.limits.generalSamplerIndexing = true;
        r.limits.generalVariableIndexing = true;
        r.limits.generalConstantMatrixVectorIndexing = true;
        return r;
    }();
    return resources;
}

bool IsStage(int stage)
{
    return stage >= 1 && stage <= SPIRVCross::kStageCount;
}

// An unknown stage number would otherwise reach glslang as a ray-tracing stage.
std::string UnknownStageLog(int stage)
{
    return "ERROR: unknown shader stage " + std::to_string(stage) + "\n";
}

std::unique_ptr<glslang::TShader> Parse(int stage, const std::string& source, EShMessages messages, bool& parsed)
{
    auto shader = std::make_unique<glslang::TShader>(kGlslangStages[stage - 1]);
    const char* text = source.c_str();
    shader->setStrings(&text, 1);
    glslang::TShader::ForbidIncluder includer;
    parsed = shader->parse(&BuiltInResources(), kDefaultVersion, ENoProfile, false, false, messages, includer);
    return shader;
}

// The number a resource name ends in ("iChannel2" -> 2); false when it ends in no digit or the
// number does not fit.
bool TrailingNumber(const std::string& name, int& number)
{
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    if (start == name.size())
        return false;
    long long value = 0;
    for (std::size_t i = start; i < name.size(); ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > INT_MAX)
            return false;
    }
    number = static_cast<int>(value);
    return true;
}

std::string CompileGLSL(const std::vector<uint32_t>& words, int version, bool es, bool use420pack)
{
    spirv_cross::CompilerGLSL compiler(words);
    auto options = compiler.get_common_options();
    options.version = static_cast<uint32_t>(version);
    options.es = es;
    options.enable_420pack_extension = use420pack;
    compiler.set_common_options(options);
    return compiler.compile();
}

std::string CompileHLSL(const std::vector<uint32_t>& words, int version)
{
    spirv_cross::CompilerHLSL compiler(words);
    auto options = compiler.get_hlsl_options();
    options.shader_model = static_cast<uint32_t>(version ? version : 30);
    options.point_size_compat = true;
    compiler.set_hlsl_options(options);
    return compiler.compile();
}

spirv_cross::MSLResourceBinding MakeMSLBinding(spv::ExecutionModel stage, uint32_t set, uint32_t binding,
                                               uint32_t buffer, uint32_t texture, uint32_t sampler)
{
    spirv_cross::MSLResourceBinding b;
    b.stage = stage;
    b.desc_set = set;
    b.binding = binding;
    b.msl_buffer = buffer;
    b.msl_texture = texture;
    b.msl_sampler = sampler;
    return b;
}

std::string CompileMSL(const std::vector<uint32_t>& words)
{
    spirv_cross::CompilerMSL compiler(words);
    // Textures named with a trailing channel number keep that number as their Metal slot.
    for (const auto& image : compiler.get_shader_resources().sampled_images) {
        int n = 0;
        if (!TrailingNumber(image.name, n) || n == INT_MAX)
            continue;
        const auto slot = static_cast<uint32_t>(n);
        compiler.add_msl_resource_binding(MakeMSLBinding(spv::ExecutionModelFragment, 1, slot + 1, 0, slot, slot));
        compiler.set_decoration(image.id, spv::DecorationDescriptorSet, 1);
        compiler.set_decoration(image.id, spv::DecorationBinding, slot + 1);
    }
    for (const auto& block : compiler.get_shader_resources().push_constant_buffers) {
        for (const auto& range : compiler.get_active_buffer_ranges(block.id))
            compiler.unset_member_decoration(block.base_type_id, range.index, spv::DecorationOffset);
    }
    for (auto stage : {spv::ExecutionModelVertex, spv::ExecutionModelFragment, spv::ExecutionModelGLCompute}) {
        compiler.add_msl_resource_binding(MakeMSLBinding(stage, spirv_cross::kPushConstDescSet,
                                                         spirv_cross::kPushConstBinding, 16, 0, 0));
    }
    return compiler.compile();
}

// Renames "name." to "name_" where the name is not the tail of a longer identifier.
std::string RenameMemberAccess(const std::string& text, const std::string& name)
{
    const std::string from = name + ".";
    const auto isIdentifier = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        result.append(text, pos, hit - pos);
        if (hit > 0 && isIdentifier(text[hit - 1]))
            result.append(from);
        else
            result.append(name).append("_");
        pos = hit + from.size();
    }
    result.append(text, pos, std::string::npos);
    return result;
}

} // namespace

SPIRVCross::SPIRVCross()
{
    glslang::InitializeProcess();
}

SPIRVCross::~SPIRVCross()
{
    glslang::FinalizeProcess();
}

bool SPIRVCross::Validate(int stage, const std::string& source, std::string& log) const
{
    if (!IsStage(stage)) {
        log = UnknownStageLog(stage);
        return false;
    }
    bool parsed = false;
    auto shader = Parse(stage, source, kGLSLRules, parsed);
    log = shader->getInfoLog();
    return parsed;
}

bool SPIRVCross::GLSLToSPV(int stage, const std::string& source, std::vector<uint32_t>& words,
                           std::string& log) const
{
    words.clear();
    if (!IsStage(stage)) {
        log = UnknownStageLog(stage);
        return false;
    }
    bool parsed = false;
    auto shader = Parse(stage, source, kVulkanRules, parsed);
    if (!parsed) {
        log = shader->getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(shader.get());
    if (!program.link(kVulkanRules)) {
        log = program.getInfoLog();
        return false;
    }
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(kGlslangStages[stage - 1]), words, &logger);
    log = logger.getAllMessages();
    return true;
}

std::string SPIRVCross::Compile(const std::vector<uint32_t>& words, const std::string& profile,
                                bool rewritePushConstants, int version) const
{
    static const char* const kProfiles[] = {"DX9", "V", "GL2", "GL3", "GL4", "ES2", "ES3", "CPP", "MTL"};
    bool known = false;
    for (const char* p : kProfiles)
        known = known || profile == p;
    if (!known)
        return {};

    std::string error;
    if (!CheckSPV(words, error))
        throw std::invalid_argument(error);

    if (profile == "DX9")
        return CompileHLSL(words, version);
    if (profile == "V")
        return CompileGLSL(words, version ? version : 420, false, true);
    if (profile == "GL2")
        return CompileGLSL(words, version ? version : 120, false, false);
    if (profile == "GL3")
        return CompileGLSL(words, version ? version : 150, false, false);
    if (profile == "GL4")
        return CompileGLSL(words, version ? version : 410, false, true);
    if (profile == "ES2" || profile == "ES3") {
        const int fallback = profile == "ES2" ? 100 : 300;
        std::string text = CompileGLSL(words, version ? version : fallback, true, true);
        return rewritePushConstants ? RewritePushConstants(text) : text;
    }
    if (profile == "CPP") {
        spirv_cross::CompilerCPP compiler(words);
        return compiler.compile();
    }
    return CompileMSL(words);
}

bool SPIRVCross::TryCompile(const std::vector<uint32_t>& words, const std::string& profile, bool rewritePushConstants,
                            int version, std::string& text, std::string& error) const
{
    text.clear();
    error.clear();
    try {
        text = Compile(words, profile, rewritePushConstants, version);
        return true;
    } catch (const Poco::Exception& e) {
        error = e.displayText();
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown exception";
    }
    return false;
}

std::string SPIRVCross::RewritePushConstants(const std::string& glsl)
{
    std::string result = glsl;

    const Poco::RegularExpression variable("uniform PushConstants (.+);");
    Poco::RegularExpression::MatchVec match;
    if (variable.match(result, 0, match) < 2)
        return result;
    const std::string name = result.substr(match[1].offset, match[1].length);
    variable.subst(result, "", Poco::RegularExpression::RE_NO_VARS);

    const Poco::RegularExpression structure("struct PushConstants.*{(.+)};", Poco::RegularExpression::RE_DOTALL);
    if (structure.match(result, 0, match) >= 2) {
        const Poco::RegularExpression member("(.+) (.+);");
        const Poco::StringTokenizer pieces(result.substr(match[1].offset, match[1].length), "\n",
                                           Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
        std::string uniforms;
        for (std::string piece : pieces) {
            member.subst(piece, "uniform $1 " + name + "_$2;\n");
            uniforms += piece;
        }
        structure.subst(result, uniforms, Poco::RegularExpression::RE_NO_VARS);
    }

    return RenameMemberAccess(result, name);
}

bool SPIRVCross::ValidateProgram(const std::array<std::string, kStageCount>& sources,
                                 std::array<std::string, kStageCount>& logs, std::string& programLog) const
{
    // The shaders must outlive the program that links them.
    std::vector<std::unique_ptr<glslang::TShader>> shaders;
    glslang::TProgram program;
    bool allParsed = true;
    for (int i = 0; i < kStageCount; ++i) {
        if (sources[i].empty())
            continue;
        bool parsed = false;
        shaders.push_back(Parse(i + 1, sources[i], kGLSLRules, parsed));
        logs[i] = shaders.back()->getInfoLog();
        if (parsed)
            program.addShader(shaders.back().get());
        allParsed = allParsed && parsed;
    }
    if (!allParsed)
        return false;
    const bool linked = program.link(kGLSLRules);
    programLog = program.getInfoLog();
    return linked;
}

std::map<std::string, int> SPIRVCross::Reflect(const std::vector<uint32_t>& words) const
{
    std::map<std::string, int> result;
    std::string error;
    if (!CheckSPV(words, error)) {
        v::GetLogger("v.SPIRVCross").error("Error in sc::SPIRVCross::Reflect: '" + error + "'");
        return result;
    }
    try {
        spirv_cross::Compiler compiler(words);
        const auto resources = compiler.get_shader_resources();
        for (const auto& input : resources.stage_inputs)
            result[input.name] = static_cast<int>(compiler.get_decoration(input.id, spv::DecorationLocation));
        for (const auto& output : resources.stage_outputs)
            result[output.name] = static_cast<int>(compiler.get_decoration(output.id, spv::DecorationLocation));
        for (const auto& image : resources.sampled_images) {
            int n = -1;
            if (!TrailingNumber(image.name, n))
                n = -1;
            result[image.name] = n;
        }
    } catch (const std::exception& e) {
        v::GetLogger("v.SPIRVCross").error(std::string("Error in sc::SPIRVCross::Reflect: '") + e.what() + "'");
        result.clear();
    }
    return result;
}

int SPIRVCross::StageFromShaderStageType(v::ShaderStage::Type type)
{
    // By slot: vertex, tessellation control, tessellation evaluation, geometry, fragment, compute.
    static constexpr int kStages[] = {1, 4, 5, 3, 2, 6};
    static_assert(std::size(kStages) == v::ShaderStage::COUNT);
    const int32_t slot = v::ShaderStage::SlotOf(type);
    return slot >= 0 && slot < kStageCount ? kStages[slot] : 0;
}

bool SPIRVCross::CheckSPV(const std::vector<uint32_t>& words, std::string& error)
{
    // Header: magic, version, generator, id bound, schema.
    if (words.size() < 5) {
        error = "SPIR-V too short";
        return false;
    }
    if (words[0] != kSPVMagic) {
        error = "not SPIR-V (bad magic number)";
        return false;
    }
    // The translator allocates per id up front; every id needs an instruction of two words or more,
    // so a bound beyond the word count is a forged header, not a real module.
    if (words[3] == 0 || words[3] > words.size()) {
        error = "SPIR-V id bound out of range";
        return false;
    }
    return true;
}

bool SPIRVCross::SPVFromBytes(const std::string& bytes, std::vector<uint32_t>& words, std::string& error)
{
    words.clear();
    if (bytes.size() % sizeof(uint32_t) != 0) {
        error = "SPIR-V length is not a multiple of four";
        return false;
    }
    std::vector<uint32_t> result(bytes.size() / sizeof(uint32_t));
    if (!bytes.empty())
        std::memcpy(result.data(), bytes.data(), bytes.size());
    if (!CheckSPV(result, error))
        return false;
    words = std::move(result);
    return true;
}

std::string SPIRVCross::SPVToBytes(const std::vector<uint32_t>& words)
{
    std::string bytes(words.size() * sizeof(uint32_t), '\0');
    if (!words.empty())
        std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

} // namespace sc
