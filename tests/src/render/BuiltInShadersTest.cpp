// The built-in shader documents as the registry reads them: ids, stages, declarations in order and
// profiles; and every hand-written text parses, including those for profiles no device here runs.
#include "tests/support/NullRenderDevice.h"
#include "v/assets/resources/v_Resources.h"
#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/shaders/v_Shader.h"

#include <VShaders.h>
#include <ZentropeShaders.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Declarations = std::vector<std::pair<std::string, v::ShaderParameter::Type>>;

struct Expected {
    const char* mId;
    v::ShaderStage::Type mStage;
    Declarations mParameters;
    std::vector<std::string> mProfiles;
};

constexpr auto F1 = v::ShaderParameter::FLOAT1;
constexpr auto F2 = v::ShaderParameter::FLOAT2;
constexpr auto F3 = v::ShaderParameter::FLOAT3;
constexpr auto F4 = v::ShaderParameter::FLOAT4;
constexpr auto M4 = v::ShaderParameter::FLOAT_MAT44;
constexpr auto S = v::ShaderParameter::SAMPLER;

const Declarations kInputs = {{"time", F1}, {"resolution", F2}, {"mouse", F2}, {"spectrum", F3}};

Declarations With(Declarations base, const Declarations& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const std::vector<std::string> kStageProfiles = {"ES3-300", "ES3-310", "ES3-320", "GL2", "GL3"};
const std::vector<std::string> kLaterStageProfiles = {"ES3-310", "ES3-320", "GL3"};

const std::vector<Expected>& Table()
{
    static const std::vector<Expected> table = {
        {"v.Internal.TextureUtil.Shader.Vertex.Copy", v::ShaderStage::VERTEX, {{"vs_pcs.mvp", M4}}, {"SPV"}},
        {"v.Internal.TextureUtil.Shader.Fragment.Copy", v::ShaderStage::FRAGMENT, {{"texture0", S}}, {"SPV"}},
        {"v.Internal.TextureUtil.Shader.Fragment.CopyRect", v::ShaderStage::FRAGMENT, {{"texture0", S}, {"size", F2}},
         {"GL2", "GL3"}},
        {"v.Internal.AVPlayer.Shader.Fragment.YUV2RGB", v::ShaderStage::FRAGMENT,
         {{"texture0", S}, {"texture1", S}, {"fs_pcs.range", F4}, {"fs_pcs.matrix", F4}, {"fs_pcs.orientation", F4}},
         {"GL2", "SPV"}},
        {"Zentrope.Shader.Vertex.Copy", v::ShaderStage::VERTEX, {{"vs_pcs.mvp", M4}}, {"SPV"}},
        {"Zentrope.Shader.Fragment.Copy", v::ShaderStage::FRAGMENT, {{"texture0", S}}, {"SPV"}},
        {"Zentrope.Shader.Fragment.YUV2RGB", v::ShaderStage::FRAGMENT, {{"texture0", S}, {"texture1", S}},
         {"GL2", "SPV"}},
        {"Zentrope.Shader.Fragment.CopyRect", v::ShaderStage::FRAGMENT, {{"texture0", S}, {"size", F2}}, {"GL2", "GL3"}},
        {"Zentrope.Shader.Vertex", v::ShaderStage::VERTEX, With(kInputs, {{"mvp", M4}}), kStageProfiles},
        {"Zentrope.Shader.TessControl", v::ShaderStage::TESS_CONTROL, kInputs, kLaterStageProfiles},
        {"Zentrope.Shader.TessEval", v::ShaderStage::TESS_EVAL, With(kInputs, {{"mvp", M4}}), kLaterStageProfiles},
        {"Zentrope.Shader.Geometry", v::ShaderStage::GEOMETRY, With(kInputs, {{"mvp", M4}}), kLaterStageProfiles},
        {"Zentrope.Shader.Fragment", v::ShaderStage::FRAGMENT,
         With(kInputs, {{"texture0", S}, {"texture1", S}, {"texture2", S}, {"texture3", S}, {"prevFrame", S},
                        {"prevPass", S}}),
         kStageProfiles},
        {"Zentrope.Shader.Fragment.Pass", v::ShaderStage::FRAGMENT, With(kInputs, {{"prevFrame", S}, {"prevPass", S}}),
         kStageProfiles},
        {"Zentrope.Shader.Compute", v::ShaderStage::COMPUTE, {}, {"ES3", "GL3"}},
        {"Zentrope.Shader.Fragment.FXAA", v::ShaderStage::FRAGMENT, {{"texture0", S}, {"fs_pcs.resolution", F2}},
         {"SPV", "V"}},
    };
    return table;
}

class BuiltInShaders : public testing::Test {
protected:
    void SetUp() override
    {
        v::test::NullRenderDevice::Install();
        v::Resources& resources = v::Resources::GetInstance();
        resources.LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        resources.LoadShadersFromMemory(v::embedded::ZentropeShaders(), v::embedded::ZentropeShaders_size());
    }

    void TearDown() override { v::test::NullRenderDevice::Uninstall(); }
};

TEST_F(BuiltInShaders, DocumentsDeclareEveryShaderWithItsParametersAndProfiles)
{
    v::Resources& resources = v::Resources::GetInstance();
    for (const Expected& expected : Table()) {
        SCOPED_TRACE(expected.mId);
        const v::ShaderResource* shader = resources.GetShaderResource(expected.mId);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->mType, expected.mStage);
        Declarations declared;
        for (const auto& parameter : shader->mParameters)
            declared.emplace_back(parameter.mId, parameter.mType);
        EXPECT_EQ(declared, expected.mParameters);
        EXPECT_EQ(resources.GetShaderProfiles(expected.mId), expected.mProfiles);
    }
}

// glslang under plain GLSL rules; texts without a version line get the one their back end puts in
// front, and the GL2 texts are also read by the ES2 back end.
TEST_F(BuiltInShaders, HandWrittenTextsParse)
{
    v::Resources& resources = v::Resources::GetInstance();
    sc::SPIRVCross compiler;
    for (const Expected& expected : Table()) {
        for (const std::string& profile : expected.mProfiles) {
            if (profile == "SPV" || profile == "V")
                continue;
            SCOPED_TRACE(std::string(expected.mId) + " " + profile);
            std::string text = resources.GetShaderSource(expected.mId, profile);
            ASSERT_FALSE(text.empty());
            if (expected.mStage == v::ShaderStage::COMPUTE) {
                const size_t end = text.find('\n');
                text.insert(end + 1, "#define LOCAL_SIZE_X 4\n#define LOCAL_SIZE_Y 2\n#define LOCAL_SIZE_Z 1\n");
            }
            std::vector<std::string> variants = {text};
            if (profile == "GL2") {
                variants = {"#version 120\n" + text};
                if (std::string(expected.mId).find("CopyRect") == std::string::npos)
                    variants.push_back("#version 100\n" + text);
            }
            const int stage = sc::SPIRVCross::StageFromShaderStageType(expected.mStage);
            for (const std::string& variant : variants) {
                std::string log;
                EXPECT_TRUE(compiler.Validate(stage, variant, log)) << variant.substr(0, 13) << "\n" << log;
            }
        }
    }
}

} // namespace
