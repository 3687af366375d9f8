// All four back ends in one program, as the application links them.
#include "tests/support/LogCapture.h"

#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/gl/es2/v_RenderDevice_ES2.h"
#include "v/gpu/gl/es3/v_RenderDevice_ES3.h"
#include "v/gpu/gl/gl2/v_RenderDevice_GL2.h"
#include "v/gpu/gl/gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <Poco/StringTokenizer.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

// GLFW stays initialised to the end (see the back-end tests).
const testing::Environment* const sGlfw = testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<>);

// The calls run in the reverse of the order GetFactories is expected to list, where GL3 comes
// first. EXPECT_TRUE lets the remaining back ends register even if one fails.
void RegisterAll(bool noProbe)
{
    EXPECT_TRUE(v::es2::CheckAndRegisterRenderDevice(noProbe));
    EXPECT_TRUE(v::es3::CheckAndRegisterRenderDevice(noProbe));
    EXPECT_TRUE(v::gl2::CheckAndRegisterRenderDevice(noProbe));
    EXPECT_TRUE(v::gl3::CheckAndRegisterRenderDevice(noProbe));
}

// The default device and the preferred keys are shared by the whole process, so both are reset
// after each test to keep one test's choice out of the next.
class Registration : public testing::Test {
protected:
    void TearDown() override
    {
        v::RenderDevice::DestroyDefaultRenderDevice();
        v::RenderDevice::sPreferredKeys.clear();
    }
};

TEST_F(Registration, AllFourProbeAndRegisterNewestFirst)
{
    // Capturing has to begin before RegisterAll, since the test checks the lines logged during
    // registration.
    zt::test::ScopedLogCapture log;
    RegisterAll(false);
    std::vector<std::string> keys;
    for (const auto& [key, factory] : v::RenderDevice::GetFactories())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"GL3", "GL2", "ES3", "ES2"}));
    const std::vector<std::string> lines = log->Texts("v");
    // Each back end logs an opening line and a result line, so four give eight: index 0 is ES2's
    // opening and index 7 is GL3's result. The assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "v.es2.CheckAndRegisterRenderDevice...");
    EXPECT_EQ(lines[7], "v.gl3.CheckAndRegisterRenderDevice... SUCCESS!");

    log->Clear();
    RegisterAll(true);
    EXPECT_TRUE(log->Contains("v", "v.gl2.CheckAndRegisterRenderDevice... Not probing!"));
    // Registering the same four again must not add duplicates.
    EXPECT_EQ(v::RenderDevice::GetFactories().size(), 4u);
}

TEST_F(Registration, PreferredKeysThenFallbackChooseTheBackEnd)
{
    RegisterAll(true);
    struct Case {
        std::vector<std::string> preferred;
        std::string expected;
    };
    // Keys are tried in order and unknown ones are passed over: "XYZ" is skipped and GL3 is taken.
    // When none matches, as with "MTL", the choice falls back to GL3, the head of the factory
    // list.
    const Case cases[] = {
        {{"", "GL3", "GL2"}, "GL3"},
        {{"XYZ", "GL3", "GL2"}, "GL3"},
        {{"ES2", "GL3", "GL2"}, "ES2"},
        {{"ES3"}, "ES3"},
        {{"MTL"}, "GL3"},
        {{"GL2"}, "GL2"},
    };
    // Every device is destroyed before the next is made: the run-time switch path, once per back end.
    for (const Case& c : cases) {
        v::RenderDevice::DestroyDefaultRenderDevice();
        v::RenderDevice::sPreferredKeys = c.preferred;
        v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
        ASSERT_NE(device, nullptr) << c.expected;
        EXPECT_EQ(device->mRendererName, c.expected);
        EXPECT_FALSE(device->mInfo.at("VERSION").empty());
    }
    v::RenderDevice::DestroyDefaultRenderDevice();
    // Asking for an unknown key directly gives null, with no fallback as there is for preferred
    // keys. Passing false below must not create a device either.
    EXPECT_EQ(v::RenderDevice::CreateDefaultRenderDevice("MTL"), nullptr);
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
}

// The status stays -1 if the helper could not be started or did not exit normally.
struct HelperRun {
    int status = -1;
    std::vector<std::string> lines; // "logger|text"
};

// Runs the helper with extra environment settings ("NAME=value", or "-NAME" to remove one).
HelperRun RunHelper(const std::string& key, const std::vector<std::string>& environment)
{
    // The helper may end inside the device's constructor; leaks are not its concern.
    std::string command = "env";
    // env accepts its -u options only before the assignments, hence two passes over the settings.
    // Removing DISPLAY for GL3 gives "env -u DISPLAY ASAN_OPTIONS=detect_leaks=0", then the
    // helper's path and GL3. Nothing is quoted for the shell, so settings must not contain spaces
    // or shell characters.
    for (const std::string& setting : environment)
        if (setting[0] == '-')
            command += " -u " + setting.substr(1);
    command += " ASAN_OPTIONS=detect_leaks=0";
    for (const std::string& setting : environment)
        if (setting[0] != '-')
            command += " " + setting;
    // popen captures standard output alone, so standard error is merged into it.
    command += std::string(" ") + ZT_RENDER_DEVICE_HELPER + " " + key + " 2>&1";
    HelperRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::string output;
    char buffer[4096];
    // Reads until fread returns 0, so the output is drained before pclose waits for the child to
    // end.
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, and WEXITSTATUS is meaningful only after a normal exit.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Poco::StringTokenizer lines(output, "\n", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    run.lines.assign(lines.begin(), lines.end());
    return run;
}

// Compares whole lines, so the padding before the colon in the capability lines counts.
bool HasLine(const HelperRun& run, const std::string& line)
{
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

TEST(RenderDeviceInChildProcess, GL2WithoutFramebufferObjectsEndsTheProcess)
{
    // The plain run is the control: it shows that the helper succeeds here, so the failure below
    // comes from the removed extension.
    const HelperRun ok = RunHelper("GL2", {});
    EXPECT_EQ(ok.status, 0);
    EXPECT_TRUE(HasLine(ok, "helper|DEVICE GL2"));

    // This setting begins with a letter, so RunHelper treats it as an assignment; the minus after
    // the equals sign is part of the value Mesa reads.
    const HelperRun run = RunHelper("GL2", {"MESA_EXTENSION_OVERRIDE=-GL_EXT_framebuffer_object"});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> device;
    for (const std::string& line : run.lines)
        if (line.rfind("v.gl2.PdrRenderDevice|", 0) == 0)
            device.push_back(line);
    ASSERT_FALSE(device.empty());
    // The fatal message must be this logger's last line, and no line of its may mention
    // MAX_VIEWPORT_DIMS.
    EXPECT_EQ(device.back(), "v.gl2.PdrRenderDevice|FRAMEBUFFER OBJECT NOT SUPPORTED!");
    for (const std::string& line : device)
        EXPECT_EQ(line.find("MAX_VIEWPORT_DIMS"), std::string::npos);
    EXPECT_FALSE(HasLine(run, "helper|DEVICE GL2"));
}

TEST(RenderDeviceInChildProcess, NoWindowMeansNoEntryPointsAndEndsTheProcess)
{
    struct Case {
        std::string key;
        std::string logger;
        std::string fatal;
    };
    for (const Case& c : {Case{"GL3", "gl3", "gl::sys::LoadFunctions failed"}, Case{"ES2", "es2", "LoadFunctions failed"}}) {
        // With neither variable set, GLFW finds no display to open a window on.
        const HelperRun run = RunHelper(c.key, {"-DISPLAY", "-WAYLAND_DISPLAY"});
        EXPECT_EQ(run.status, 1) << c.key;
        const std::string error = "v." + c.logger + ".PdrNativeRenderContext|ERROR: glfwCreateWindow() failed!";
        // GL3 tries nine versions but reports the failure once.
        EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), error), 1) << c.key;
        auto at = std::find(run.lines.begin(), run.lines.end(), error);
        ASSERT_NE(at, run.lines.end()) << c.key;
        // Searching from the window error onwards proves the order: the fatal message comes after
        // it. The next check makes that message the last line of the whole output.
        EXPECT_NE(std::find(at, run.lines.end(), "v." + c.logger + ".PdrRenderDevice|" + c.fatal), run.lines.end());
        EXPECT_EQ(run.lines.back(), "v." + c.logger + ".PdrRenderDevice|" + c.fatal);
    }
}

TEST(RenderDeviceInChildProcess, BackEndThatFailsItsProbeIsNotOffered)
{
    // Without OpenGL 3.2 core contexts the GL3 probe fails silently; the choice falls to GL2.
    const HelperRun run = RunHelper("probe", {"MESA_GL_VERSION_OVERRIDE=3.1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(HasLine(run, "helper|REGISTERED GL2 ES3 ES2"));
    EXPECT_TRUE(HasLine(run, "v|v.gl3.CheckAndRegisterRenderDevice..."));
    // The opening line without the success line is how a failed probe looks in the log.
    EXPECT_FALSE(HasLine(run, "v|v.gl3.CheckAndRegisterRenderDevice... SUCCESS!"));
    EXPECT_TRUE(HasLine(run, "helper|DEVICE GL2"));

    // The same helper without the override offers all four, so the missing GL3 above is due to the
    // lowered version.
    const HelperRun all = RunHelper("probe", {});
    EXPECT_TRUE(HasLine(all, "helper|REGISTERED GL3 GL2 ES3 ES2"));
    EXPECT_TRUE(HasLine(all, "helper|DEVICE GL3"));
}

TEST(RenderDeviceInChildProcess, OlderContextsTakeTheirCapabilitiesFromVersionAndExtensions)
{
    // An OpenGL ES 3.0 context: no compute, image store or storage buffers; Mesa's extensions decide the rest.
    const HelperRun es3 = RunHelper("ES3", {"MESA_GLES_VERSION_OVERRIDE=3.0"});
    EXPECT_EQ(es3.status, 0);
    EXPECT_TRUE(HasLine(es3, "v.es3.PdrRenderDevice|SHADER_COMPUTE                 : 0"));
    EXPECT_TRUE(HasLine(es3, "v.es3.PdrRenderDevice|TEXTURE_SHADER_STORE           : 0"));
    EXPECT_TRUE(HasLine(es3, "v.es3.PdrRenderDevice|BUFFER_SHADER_STORE            : 0"));

    // A 3.3 core context: the ladder walks down to it; swizzle and geometry shaders by version.
    const HelperRun gl3 = RunHelper("GL3", {"MESA_GL_VERSION_OVERRIDE=3.3"});
    EXPECT_EQ(gl3.status, 0);
    // The higher versions refused on the way down must not be logged as an error, since a window
    // is obtained in the end.
    EXPECT_FALSE(HasLine(gl3, "v.gl3.PdrNativeRenderContext|ERROR: glfwCreateWindow() failed!"));
    // Texture swizzle is core from OpenGL 3.3 and geometry shaders from 3.2, so a 3.3 context has
    // both.
    EXPECT_TRUE(HasLine(gl3, "v.gl3.PdrRenderDevice|TEXTURE_SWIZZLE                : 1"));
    EXPECT_TRUE(HasLine(gl3, "v.gl3.PdrRenderDevice|SHADER_GEOMETRY                : 1"));
}

} // namespace
