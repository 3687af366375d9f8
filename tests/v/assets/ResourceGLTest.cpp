// Compiled once per back end: the registry picks profile and version from the real device on Mesa, the
// translation it caches compiles in the driver, and shaders written once in GLSL 450 draw the same pixels
// on every back end.
#include "tests/support/LogCapture.h"

#include "v/gpu/gl/v_GL.h"
#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/assets/resources/v_Resources.h"
#include "v/assets/shaders/v_SPIRVCross.h"

#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;

// Two levels are needed because ## pastes its operands unexpanded; the outer macro lets
// V_GL_NAMESPACE expand to its value first.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
// Gives each back end its own suite name, so copies of these tests linked together do not clash. A
// macro is not expanded again inside its own expansion, so reusing the name here is fine.
#define ResourceGL V_CAT(ResourceGL, V_GL_NAMESPACE)

namespace {

// GLFW stays initialised to the end, so Mesa's remaining allocations stay attributable.
const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<>);

// Uses explicit locations and a sampler binding, which older GLSL profiles lack, so the
// translation has to rewrite them.
const char* const kFragment = R"(#version 450
layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D texture0;
void main() { fragColor = texture(texture0, v_texcoord) * vec4(v_texcoord, 0.5, 1.0); }
)";

// Needs a current context. The buffer starts zeroed, so an empty driver log gives an empty string,
// and a long one is cut at 4095 characters.
bool DriverCompiles(const std::string& text, std::string& log)
{
    using namespace v::glc;
    const GLuint shader = b::glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = text.c_str();
    b::glShaderSource(shader, 1, &source, nullptr);
    b::glCompileShader(shader);
    GLint status = 0;
    b::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    char buffer[4096] = {};
    b::glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
    log = buffer;
    b::glDeleteShader(shader);
    return status != 0;
}

const char* const kDrawVertex = R"(#version 450
layout(location = 0) in vec2 position;
layout(location = 0) out vec2 v_texcoord;
void main() { v_texcoord = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }
)";

// Red and green encode the position and blue is constant, so a shifted, flipped or missing draw
// shows up in the pixel values.
const char* const kDrawFragment = R"(#version 450
layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(v_texcoord.x, v_texcoord.y, 0.25, 1.0); }
)";

constexpr int kSize = 16;

// The OpenGL 2 back end reaches framebuffer objects through their extension.
#if defined(V_GL_API_GL2)
#define FBO(name) b::name##EXT
#else
#define FBO(name) b::name
#endif

// Does not check the compile status: a shader that failed makes the later link fail, which Draw
// tests. The caller deletes the shader.
v::glc::GLuint Compile(v::glc::GLenum type, const std::string& text)
{
    using namespace v::glc;
    const GLuint shader = b::glCreateShader(type);
    const char* source = text.c_str();
    b::glShaderSource(shader, 1, &source, nullptr);
    b::glCompileShader(shader);
    return shader;
}

// Draws one full-target triangle with the two texts into a kSize x kSize RGBA texture and reads it back.
std::vector<uint8_t> Draw(const std::string& vertexText, const std::string& fragmentText, std::string& log)
{
    using namespace v::glc;
    // Zeros are what the caller gets if linking fails or the framebuffer is incomplete; the
    // expected alpha of 255 can then never match.
    std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
    GLuint texture = 0;
    b::glGenTextures(1, &texture);
    b::glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps, and this texture has a single level.
    b::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // A null pointer allocates storage with undefined contents; no clear follows because the
    // triangle covers the whole target.
    b::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = 0;
    FBO(glGenFramebuffers)(1, &framebuffer);
    FBO(glBindFramebuffer)(GL_FRAMEBUFFER, framebuffer);
    FBO(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexText);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentText);
    const GLuint program = b::glCreateProgram();
    b::glAttachShader(program, vertex);
    b::glAttachShader(program, fragment);
    // GLSL ES 1.00 has no location qualifiers; binding the name gives every profile the same slot.
    b::glBindAttribLocation(program, 0, "position");
    // Attribute bindings take effect at link time, so the call above has to come before this one.
    b::glLinkProgram(program);
    GLint linked = 0;
    b::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    char buffer[4096] = {};
    b::glGetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
    log = buffer;

#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    // Core profiles refuse to draw without a vertex array object. It is bound before the attribute
    // setup below because it records that state.
    GLuint vertexArray = 0;
    b::glGenVertexArrays(1, &vertexArray);
    b::glBindVertexArray(vertexArray);
#endif
    // The corners (-1,-1), (3,-1) and (-1,3) enclose the whole clip square: the long edge x + y =
    // 2 just touches (1,1). Clipping leaves a full target with no inner seam.
    const float triangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GLuint buffer0 = 0;
    b::glGenBuffers(1, &buffer0);
    b::glBindBuffer(GL_ARRAY_BUFFER, buffer0);
    b::glBufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
    // With a buffer bound, the null pointer means offset 0 in it, and stride 0 means tightly
    // packed pairs.
    b::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    b::glEnableVertexAttribArray(0);

    if (linked && FBO(glCheckFramebufferStatus)(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        b::glViewport(0, 0, kSize, kSize);
        b::glUseProgram(program);
        b::glDrawArrays(GL_TRIANGLES, 0, 3);
        // Rows arrive bottom first, so row 0 holds the smallest v_texcoord.y. A row is 16 * 4 = 64
        // bytes, which fits the default pack alignment of 4 without padding.
        b::glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    // A program still in use is only marked for deletion, so it is released before being deleted.
    b::glUseProgram(0);
    b::glDeleteBuffers(1, &buffer0);
#if defined(V_GL_API_GL3) || defined(V_GL_API_ES3)
    b::glDeleteVertexArrays(1, &vertexArray);
#endif
    b::glDeleteProgram(program);
    b::glDeleteShader(vertex);
    b::glDeleteShader(fragment);
    FBO(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
    FBO(glDeleteFramebuffers)(1, &framebuffer);
    b::glDeleteTextures(1, &texture);
    return pixels;
}

class ResourceGL : public testing::Test {
protected:
    void TearDown() override
    {
        // The device goes first, while its context is still current for any GL calls its
        // destruction makes. TearDown also runs after a failed ASSERT, so the next test starts
        // without this device.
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

    unsigned int version = 0;
    // A device without this property leaves version at 0, which the checks below treat as the ES2
    // case.
    if (auto it = device->mProperties.find("shadingversion"); it != device->mProperties.end())
        version = it->second.convert<unsigned int>();
    // Name under which the registry stores the translation: the back end's key, a dash and the
    // version, so 330 gives a name ending in "-330".
    const std::string key = std::string(b::backend::KEY) + "-" + std::to_string(version);

    sc::SPIRVCross compiler;
    std::vector<uint32_t> words;
    std::string log;
    ASSERT_TRUE(compiler.GLSLToSPV(2, kFragment, words, log)) << log;
    v::Resources& resources = v::Resources::GetInstance();
    // The registry is a shared singleton, so the back end's key keeps ids from different builds of
    // this test apart.
    const std::string id = std::string("gl.test.") + b::backend::KEY;
    resources.CreateShaderResource(id, v::ShaderStage::FRAGMENT);
    resources.SetShaderSource(id, sc::SPIRVCross::SPVToBytes(words), "SPV");

    // Capture starts just before the first request for device text, so it sees the message of the
    // translation that request triggers.
    zt::test::ScopedLogCapture capture;
    const std::string text = resources.GetShaderResource(id)->GetSource("");
    ASSERT_FALSE(text.empty());
    const auto profiles = resources.GetShaderProfiles(id);
    EXPECT_EQ(profiles, (std::vector<std::string>{key, "SPV"}));
    EXPECT_EQ(resources.GetShaderSource(id, ""), text);
    const std::string generating = "Generating source for [" + id + "]: SPV -> " + b::backend::KEY + " (" +
                                   std::to_string(version) + ")";
    // Source was requested twice above, yet one message is expected: the second request must come
    // from the stored translation.
    EXPECT_EQ(capture->Texts("v.Resources"), std::vector<std::string>{generating});

    // ES2 has no shading version of its own and gets the translator's default for its profile.
    if (version == 0) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Text after the number, such as " es", is accepted.
        EXPECT_EQ(text.rfind("#version 100", 0), 0u) << text;
    } else {
        EXPECT_EQ(text.rfind("#version " + std::to_string(version), 0), 0u) << text;
    }
    std::string driverLog;
    EXPECT_TRUE(DriverCompiles(text, driverLog)) << driverLog << "\n" << text;
    resources.RemoveResource(id);
}

TEST_F(ResourceGL, PortableShadersDrawTheSamePixelsOnEveryBackEnd)
{
    ASSERT_TRUE(b::CheckAndRegisterRenderDevice(true));
    ASSERT_NE(v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY), nullptr);

    // Only the portable text is stored: the registry compiles it to SPIR-V and translates it for the device.
    v::Resources& resources = v::Resources::GetInstance();
    const std::string vertexId = std::string("gl.draw.vertex.") + b::backend::KEY;
    const std::string fragmentId = std::string("gl.draw.fragment.") + b::backend::KEY;
    resources.CreateShaderResource(vertexId, v::ShaderStage::VERTEX);
    resources.CreateShaderResource(fragmentId, v::ShaderStage::FRAGMENT);
    resources.SetShaderSource(vertexId, kDrawVertex, "V");
    resources.SetShaderSource(fragmentId, kDrawFragment, "V");
    const std::string vertexText = resources.GetShaderSource(vertexId, "");
    const std::string fragmentText = resources.GetShaderSource(fragmentId, "");
    ASSERT_FALSE(vertexText.empty());
    ASSERT_FALSE(fragmentText.empty());

    std::string log;
    // The log holds the program's link messages and is printed with the red check, the first to
    // fail when nothing was drawn.
    const std::vector<uint8_t> pixels = Draw(vertexText, fragmentText, log);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Four bytes per pixel, row by row: x = 3, y = 2 starts at (2 * 16 + 3) * 4 = 140.
            const uint8_t* p = &pixels[static_cast<size_t>((y * kSize + x) * 4)];
            // Interpolation is sampled at pixel centres, hence x + 0.5; the last 0.5 rounds to
            // nearest. Column 0 gives 7.97, so 8, and column 15 gives 247.03, so 247. The
            // tolerance of 1 allows for rounding differences between drivers.
            const int r = static_cast<int>((x + 0.5) / kSize * 255.0 + 0.5);
            const int g = static_cast<int>((y + 0.5) / kSize * 255.0 + 0.5);
            ASSERT_NEAR(p[0], r, 1) << x << "," << y << " " << log;
            ASSERT_NEAR(p[1], g, 1) << x << "," << y;
            // 0.25 * 255 = 63.75, which rounds to 64.
            ASSERT_NEAR(p[2], 64, 1) << x << "," << y;
            // Alpha 1.0 converts to exactly 255, so no tolerance is needed.
            ASSERT_EQ(p[3], 255) << x << "," << y;
        }
    }
    resources.RemoveResource(vertexId);
    resources.RemoveResource(fragmentId);
}
