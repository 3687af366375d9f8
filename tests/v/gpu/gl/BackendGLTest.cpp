// Compiled once per back end: the native contexts, registration and the device on Mesa under Xvfb.
#include "tests/support/LogCapture.h"

#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "tests/support/GlfwTestEnvironment.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <memory>

namespace b = v::V_GL_NAMESPACE;

// Suite names carry the back end, so the four builds of this file list apart.
#define V_CAT2(a, c) a##_##c
// V_CAT lets its arguments expand before V_CAT2 pastes them. Pasting in one step would glue on the
// literal text V_GL_NAMESPACE, and the suites of the four builds would share one name.
#define V_CAT(a, c) V_CAT2(a, c)
// From here on BackendGL means the suffixed name, in the fixture and in TEST_F alike. A macro is
// not replaced inside its own expansion, so the inner BackendGL stays as written.
#define BackendGL V_CAT(BackendGL, V_GL_NAMESPACE)
using namespace v::glc;

namespace {

const std::string kNamespace = b::backend::NAMESPACE;
const std::string kDeviceLogger = "v." + kNamespace + ".PdrRenderDevice";
const std::string kNativeLogger = "v." + kNamespace + ".PdrNativeRenderContext";
const std::string kRule(80, '/');

// GLFW stays initialised to the end: terminating it unloads Mesa's driver, whose remaining allocations
// LeakSanitizer could then no longer attribute to a library.
const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<>);

class BackendGL : public testing::Test {
protected:
    // Runs after a failed ASSERT too, so a default device that a test leaves behind does not reach
    // the next one. The current context belongs to the thread and would otherwise carry over as
    // well.
    void TearDown() override
    {
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }
};

TEST_F(BackendGL, NativeContextWindowFollowsItsSettings)
{
    zt::test::ScopedLogCapture log;
    // Held by pointer so that the test can destroy this context while the one sharing with it is
    // still alive. The log capture has to start earlier, because the CONSTRUCT line is compared
    // too.
    auto device = std::make_unique<b::PdrNativeRenderContext>(v::RenderContextSettings(), nullptr);
    ASSERT_NE(device->mWindow, nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), device->mWindow);
    EXPECT_EQ(device->mFramebuffer, 0u);
    EXPECT_EQ(glfwGetWindowAttrib(device->mWindow, GLFW_VISIBLE), GLFW_FALSE);
    EXPECT_EQ(glfwGetWindowAttrib(device->mWindow, GLFW_DECORATED), GLFW_TRUE);
    EXPECT_EQ(glfwGetWindowAttrib(device->mWindow, GLFW_CLIENT_API), b::backend::CLIENT_API);
    int width = 0, height = 0;
    glfwGetWindowSize(device->mWindow, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    const std::vector<std::string> lines = log->Texts(kNativeLogger);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(device.get())));
    EXPECT_EQ(lines[1], "Init...");
    EXPECT_TRUE(lines[2] == "Robust access to buffers: on" || lines[2] == "Robust access to buffers: not offered")
        << lines[2];
    EXPECT_EQ(lines[3], "Init... DONE!");

    // A context that shares with the first becomes current and sees the first one's objects.
    ASSERT_TRUE(b::gl::sys::LoadFunctions().mLoaded);
    // glGenTextures only reserves a name; the texture object comes into being with the first bind.
    // Without the bind, glIsTexture would report false in the second context even if sharing
    // works.
    GLuint texture = 0;
    b::glGenTextures(1, &texture);
    b::glBindTexture(GL_TEXTURE_2D, texture);
    // Of these four settings only undecorated is read back from the window; the other three just
    // have to convert and still give a window.
    v::RenderContextSettings settings{{"undecorated", true}, {"depth", 24}, {"stencil", 8}, {"multisample", 4}};
    b::PdrNativeRenderContext shared(settings, device.get());
    ASSERT_NE(shared.mWindow, nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), shared.mWindow);
    EXPECT_EQ(glfwGetWindowAttrib(shared.mWindow, GLFW_DECORATED), GLFW_FALSE);
    EXPECT_EQ(b::glIsTexture(texture), GL_TRUE);
    b::glDeleteTextures(1, &texture);

    // The address is taken before reset, which leaves device null; the DESTRUCT line must carry
    // the address of the destroyed context.
    const void* id = device.get();
    device.reset();
    EXPECT_TRUE(log->Contains(kNativeLogger, Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(id))));
}

TEST_F(BackendGL, NativeContextRefusesSettingsItCannotConvert)
{
    zt::test::ScopedLogCapture log;
    // Detached first, so that the null check at the end shows that neither failed construction
    // left a context current.
    glfwMakeContextCurrent(nullptr);
    // An empty Var holds nothing to convert, which Poco reports as InvalidAccessException. The
    // string "eight" does hold a value but is no number, so that case expects just the common base
    // class.
    v::RenderContextSettings settings{{"depth", Poco::Dynamic::Var()}};
    EXPECT_THROW(b::PdrNativeRenderContext(settings, nullptr), Poco::InvalidAccessException);
    settings = {{"stencil", std::string("eight")}};
    EXPECT_THROW(b::PdrNativeRenderContext(settings, nullptr), Poco::Exception);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    EXPECT_FALSE(log->Contains(kNativeLogger, "Init... DONE!"));
}

TEST_F(BackendGL, LoadWithoutCurrentContextFails)
{
    glfwMakeContextCurrent(nullptr);
    // A missing count of 0 comes with a failed load here: it means that nothing was counted, not
    // that every command was found. Read mLoaded first.
    const b::gl::LoadStatus status = b::gl::sys::LoadFunctions();
    EXPECT_FALSE(status.mLoaded);
    EXPECT_EQ(status.mMissingCount, 0);
}

TEST_F(BackendGL, RegistersWithAndWithoutProbing)
{
    zt::test::ScopedLogCapture log;
    const std::string first = "v." + kNamespace + ".CheckAndRegisterRenderDevice...";
    // Passing true skips the probe, which shows as an extra line between start and success;
    // passing false gives just those two.
    EXPECT_TRUE(b::CheckAndRegisterRenderDevice(true));
    EXPECT_EQ(log->Texts("v"), (std::vector<std::string>{first, first + " Not probing!", first + " SUCCESS!"}));
    auto it = v::RenderDevice::GetFactories().find(b::backend::KEY);
    ASSERT_NE(it, v::RenderDevice::GetFactories().end());
    // Kept for comparison with the second registration, which must leave the same factory under
    // the key.
    auto* factory = it->second;

    log->Clear();
    EXPECT_TRUE(b::CheckAndRegisterRenderDevice(false));
    EXPECT_EQ(log->Texts("v"), (std::vector<std::string>{first, first + " SUCCESS!"}));
    EXPECT_EQ(v::RenderDevice::GetFactories().find(b::backend::KEY)->second, factory);
    for (const zt::test::LogCapture::Entry& e : log->Entries())
        EXPECT_EQ(e.mPriority, Poco::Message::PRIO_INFORMATION);
}

TEST_F(BackendGL, DeviceInitialisesOnMesaAndLogsItsBlocks)
{
    zt::test::ScopedLogCapture log;
    ASSERT_TRUE(b::CheckAndRegisterRenderDevice(true));
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice(b::backend::KEY);
    ASSERT_NE(device, nullptr);
    auto* pdr = dynamic_cast<b::PdrRenderDevice*>(device);
    ASSERT_NE(pdr, nullptr);
    ASSERT_NE(pdr->mNativeContext, nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), pdr->mNativeContext->mWindow);
    EXPECT_EQ(device->mRendererName, b::backend::KEY);
    EXPECT_EQ(device->mFrame, 1);

    for (const char* key : {"VERSION", "VENDOR", "RENDERER", "SHADING_LANGUAGE_VERSION", "EXTENSIONS"})
        EXPECT_FALSE(device->mInfo.at(key).empty()) << key;
    const std::string& extensions = device->mInfo.at("EXTENSIONS");
    // The GL3 text is put together from single names, so these checks catch a separator left at
    // either end or doubled. string_view makes the comparison look at the characters, not at the
    // pointers.
    if constexpr (!(b::backend::ES) && std::string_view(b::backend::KEY) == "GL3") {
        EXPECT_NE(extensions.front(), ' ');
        EXPECT_NE(extensions.back(), ' ');
        EXPECT_EQ(extensions.find("  "), std::string::npos);
    }
    EXPECT_EQ(device->mProperties.at("api").convert<std::string>(), b::backend::ES ? "ES" : "GL");
    EXPECT_EQ(device->mProperties.at("window").convert<Poco::Int64>(),
              reinterpret_cast<intptr_t>(pdr->mNativeContext->mWindow));

    // Mesa under Xvfb: ES contexts are 3.2, GL2 a 4.5 compatibility context, GL3 a 4.5 core context.
    const int major = device->mProperties.at("majorversion").convert<int>();
    const int minor = device->mProperties.at("minorversion").convert<int>();
    // Looked up with find, not at, because the ES2 build must not have this key at all and at
    // would throw.
    const auto shading = device->mProperties.find("shadingversion");
    if constexpr (b::backend::ES) {
        EXPECT_EQ(major, 3);
        EXPECT_EQ(minor, 2);
    } else {
        EXPECT_EQ(major, 4);
        EXPECT_EQ(minor, 5);
    }
#if defined(V_GL_API_ES2)
    // This build gets a 3.2 context from Mesa too, yet its limits stay at one draw buffer and no
    // samples.
    EXPECT_EQ(shading, device->mProperties.end());
    EXPECT_EQ(device->mCapabilities.MAX_DRAW_BUFFERS, 1);
    EXPECT_EQ(device->mCapabilities.MAX_SAMPLES, 0);
#elif defined(V_GL_API_ES3)
    ASSERT_NE(shading, device->mProperties.end());
    EXPECT_EQ(shading->second.convert<int>(), 320);
    EXPECT_TRUE(device->mCapabilities.SHADER_COMPUTE && device->mCapabilities.SHADER_GEOMETRY);
#else
    ASSERT_NE(shading, device->mProperties.end());
    EXPECT_EQ(shading->second.convert<int>(), 450);
    EXPECT_GT(device->mCapabilities.MAX_SAMPLES, 0);
#endif
    const v::RenderDeviceCapabilities& caps = device->mCapabilities;
    EXPECT_TRUE(caps.FRAMEBUFFER_OBJECT);
    EXPECT_GT(caps.MAX_TEXTURE_SIZE, 0);
    EXPECT_GT(caps.MAX_VIEWPORT_DIMS[1], 0);
    EXPECT_GT(caps.MAX_VERTEX_ATTRIBUTES, 0);
    EXPECT_GT(caps.MAX_DRAW_BUFFERS, 0);
    if constexpr (b::backend::ES) {
        EXPECT_EQ(caps.MAX_TEXTURE_UNITS, caps.MAX_TEXTURE_UNITS_FRAGMENT);
    }

    const std::vector<std::string> lines = log->Texts(kDeviceLogger);
    // Nine fixed lines open the log (0 to 8) and 34 close it: 32 capability lines, a rule and the
    // DONE line. 9 + 34 = 43, so with more than 42 lines the two blocks cannot overlap.
    ASSERT_GT(lines.size(), 42u);
    EXPECT_EQ(lines[0], Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(device)));
    EXPECT_EQ(lines[1], "Init...");
    EXPECT_EQ(lines[2], kRule);
    EXPECT_EQ(lines[3], "VERSION                  : " + device->mInfo.at("VERSION"));
    EXPECT_EQ(lines[4], "VENDOR                   : " + device->mInfo.at("VENDOR"));
    EXPECT_EQ(lines[5], "RENDERER                 : " + device->mInfo.at("RENDERER"));
    EXPECT_EQ(lines[6], "SHADING_LANGUAGE_VERSION : " + device->mInfo.at("SHADING_LANGUAGE_VERSION"));
    EXPECT_EQ(lines[7], kRule);
    EXPECT_EQ(lines[8], Poco::format("Parsed version: %?d.%?d", major, minor));
    EXPECT_EQ(lines.back(), "Init... DONE!");
    EXPECT_EQ(lines[lines.size() - 2], kRule);
    // The capability block comes right before the closing rule and shows the record as filled.
    const std::string probe = "test." + kNamespace + ".Capabilities";
    // Writing the same record to a separate logger yields the expected block without repeating its
    // text here. The device's lines were copied before, so this call cannot change them.
    device->LogCapabilities(v::GetLogger(probe));
    const std::vector<std::string> expected = log->Texts(probe);
    ASSERT_EQ(expected.size(), 32u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 34, lines.end() - 2), expected);
    EXPECT_EQ(expected[0], Poco::format("MAX_VIEWPORT_DIMS              : %ix%i", caps.MAX_VIEWPORT_DIMS[0],
                                        caps.MAX_VIEWPORT_DIMS[1]));
    if constexpr (b::backend::ES) {
        auto at = std::find(lines.begin(), lines.end(), "OpenGL ES Extensions:");
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(*(at + 1), kRule);
        EXPECT_EQ(*(at + 2), "GL_EXT_blend_minmax");
    }

    // The run-time switch path: destroy and make the device again.
    const std::string destruct = Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(device));
    v::RenderDevice::DestroyDefaultRenderDevice();
    EXPECT_TRUE(log->Contains(kDeviceLogger, destruct));
    EXPECT_TRUE(log->Contains(kDeviceLogger, "ReleaseAll... DONE!"));
    // With false the call only reports an existing device, so null proves that it is gone. With
    // true it creates one, here from the single key put into sPreferredKeys.
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
    v::RenderDevice::sPreferredKeys = {b::backend::KEY};
    device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->mProperties.at("majorversion").convert<int>(), major);
    // sPreferredKeys is static and would steer later tests. The new device itself is left to
    // TearDown.
    v::RenderDevice::sPreferredKeys.clear();
}

} // namespace
