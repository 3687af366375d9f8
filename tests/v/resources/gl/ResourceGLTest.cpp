// Compiled once per back end: the registry picks profile and version from the real device on Mesa, and
// the translation it caches compiles in the driver.
#include "../../renderer/LogCapture.h"

#include "v_GL.h"
#include "v_RenderDevice_GL.h"
#include "v_Resource.h"
#include "v_SPIRVCross.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;

// Two steps are needed because ## pastes its operands unexpanded; the outer macro expands
// V_GL_NAMESPACE first.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
// Gives the fixture a separate name per back end: a namespace gl3 would yield ResourceGL_gl3. The
// inner ResourceGL is not expanded again, since a macro is not replaced within its own expansion.
#define ResourceGL V_CAT(ResourceGL, V_GL_NAMESPACE)

namespace {

// GLFW stays initialised to the end, so Mesa's remaining allocations stay attributable.
class GlfwEnvironment : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(glfwInit(), GLFW_TRUE); }
};

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so it must not be deleted here.
const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new GlfwEnvironment);

const char* const kFragment = R"(#version 450
layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D texture0;
void main() { fragColor = texture(texture0, v_texcoord) * vec4(v_texcoord, 0.5, 1.0); }
)";

// Needs a current GL context, which the test gets by creating the device first.
bool DriverCompiles(const std::string& text, std::string& log)
{
    using namespace v::glc;
    const GLuint shader = b::glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = text.c_str();
    // With no length array the driver reads up to the terminating zero, which c_str() supplies.
    b::glShaderSource(shader, 1, &source, nullptr);
    b::glCompileShader(shader);
    GLint status = 0;
    b::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // Zeroed, so the log is an empty string if the driver writes nothing; longer logs are cut to
    // fit.
    char buffer[4096] = {};
    b::glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
    log = buffer;
    b::glDeleteShader(shader);
    return status != 0;
}

class ResourceGL : public testing::Test {
protected:
    // The context is detached last, because GL calls made while the device is destroyed need it to
    // be current.
    void TearDown() override
    {
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }
};

} // namespace

TEST_F(ResourceGL, SPIRVIsTranslatedForTheDeviceAndCompilesInTheDriver)
{
    ASSERT_TRUE(b::CheckAndRegisterRenderDevice(true));
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY);
    ASSERT_NE(device, nullptr);

    // Stays 0 when the device reports no such property, and the checks below use 0 to tell that
    // case apart.
    unsigned int version = 0;
    if (auto it = device->mProperties.find("shadingversion"); it != device->mProperties.end())
        version = it->second.convert<unsigned int>();
    // The name under which the translation is cached: key GL3 with version 330 would give GL3-330.
    const std::string key = std::string(b::backend::KEY) + "-" + std::to_string(version);

    sc::SPIRVCross compiler;
    std::vector<uint32_t> words;
    std::string log;
    ASSERT_TRUE(compiler.GLSLToSPV(2, kFragment, words, log)) << log;
    v::Resources& resources = v::Resources::GetInstance();
    const std::string id = std::string("gl.test.") + b::backend::KEY;
    resources.CreateShaderResource(id, v::ShaderStage::FRAGMENT);
    resources.SetShaderSource(id, sc::SPIRVCross::SPVToBytes(words), "SPV");

    // Installed after the set-up, so the list compared below holds just what the requests for the
    // source log.
    ScopedLogCapture capture;
    const std::string text = resources.GetShaderResource(id)->GetSource("");
    ASSERT_FALSE(text.empty());
    const auto profiles = resources.GetShaderProfiles(id);
    EXPECT_EQ(profiles, (std::vector<std::string>{key, "SPV"}));
    // The second request must come from the cache; a new translation would add a second line to
    // the log checked next.
    EXPECT_EQ(resources.GetShaderSource(id, ""), text);
    const std::string generating = "Generating source for [" + id + "]: SPV -> " + b::backend::KEY + " (" +
                                   std::to_string(version) + ")";
    EXPECT_EQ(capture->Texts("v.Resources"), std::vector<std::string>{generating});

    // ES2 has no shading version of its own and gets the translator's default for its profile.
    if (version == 0) {
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(text.rfind("#version 100", 0), 0u) << text;
    } else {
        EXPECT_EQ(text.rfind("#version " + std::to_string(version), 0), 0u) << text;
    }
    std::string driverLog;
    EXPECT_TRUE(DriverCompiles(text, driverLog)) << driverLog << "\n" << text;
    resources.RemoveResource(id);
}
