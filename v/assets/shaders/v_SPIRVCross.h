#pragma once

#include "v/gpu/shaders/v_Shader.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sc {

// GLSL -> SPIR-V (glslang) -> the shading language of a back end (SPIRV-Cross).
// Stage numbers: 1 vertex, 2 fragment, 3 geometry, 4 tessellation control,
// 5 tessellation evaluation, 6 compute.
// Holds no state; constructing one sets up glslang's process state, destroying it releases it.
class SPIRVCross {
public:
    static constexpr int kStageCount = v::ShaderStage::COUNT;
    static constexpr uint32_t kSPVMagic = 0x07230203;

    SPIRVCross();
    ~SPIRVCross();
    SPIRVCross(const SPIRVCross&) = delete;
    SPIRVCross& operator=(const SPIRVCross&) = delete;

    // Parse only, under plain GLSL rules.
    bool Validate(int stage, const std::string& source, std::string& log) const;
    // Parse and link under SPIR-V and Vulkan rules, then generate SPIR-V.
    bool GLSLToSPV(int stage, const std::string& source, std::vector<uint32_t>& words, std::string& log) const;
    // Translates for a profile ("DX9", "V", "GL2", "GL3", "GL4", "ES2", "ES3", "CPP", "MTL"); version 0
    // takes the profile's default. Unknown profiles give empty text. Throws on words that are not
    // SPIR-V and passes on the translator's exceptions.
    std::string Compile(const std::vector<uint32_t>& words, const std::string& profile, bool rewritePushConstants,
                        int version) const;
    // Compile that never throws: false with the exception's text in error.
    bool TryCompile(const std::vector<uint32_t>& words, const std::string& profile, bool rewritePushConstants,
                    int version, std::string& text, std::string& error) const;
    // The translator's push-constant struct and its uniform become one plain uniform per member.
    static std::string RewritePushConstants(const std::string& glsl);
    // Sources and logs in stage-number order; an empty source is an absent stage.
    bool ValidateProgram(const std::array<std::string, kStageCount>& sources,
                         std::array<std::string, kStageCount>& logs, std::string& programLog) const;
    // Stage inputs and outputs by location, sampled images by the number their name ends in (-1: none).
    std::map<std::string, int> Reflect(const std::vector<uint32_t>& words) const;

    // The only translation from the framework's stage types to the stage numbers above; 0 for UNKNOWN
    // and values outside the type.
    static int StageFromShaderStageType(v::ShaderStage::Type type);
    // True when the words can be handed to the translator: a SPIR-V header and a sane id bound.
    static bool CheckSPV(const std::vector<uint32_t>& words, std::string& error);
    // Stored SPIR-V bytes (native word order) to words; refuses lengths that are not whole words.
    static bool SPVFromBytes(const std::string& bytes, std::vector<uint32_t>& words, std::string& error);
    static std::string SPVToBytes(const std::vector<uint32_t>& words);
};

} // namespace sc
