/*
 * Brings up a render device on OpenGL or OpenGL ES and decides whether its back end gets
 * registered. The V_GL_API macros and the backend constants select the API, so one source serves
 * several back ends. CheckAndRegisterRenderDevice may first probe GLFW with a throwaway window,
 * then registers the factory. Constructing the device runs Init, which creates a native context,
 * loads the GL functions, and fills mInfo, mProperties and mCapabilities in that order of
 * dependence. The destructor makes the same context current again before it releases anything.
 */
#include "v_RenderDevice_GL.h"

#include "v/v_Log.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <cstdlib>

namespace v::V_GL_NAMESPACE {

namespace {

const std::string sRule(80, '/');

// glGetString returns null on an error, and a std::string must not be built from null, so a failed
// query becomes an empty text.
std::string GetGLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// std::exit does not unwind the stack, so a device that fails in its constructor is not destroyed;
// its native context lasts until the process ends.
[[noreturn]] void Fatal(Poco::Logger& logger, const std::string& message)
{
    logger.fatal(message);
    std::exit(1);
}

} // namespace

// Skips the 10 characters of "OpenGL ES " and cuts at the next space, so "OpenGL ES 3.2 Mesa"
// leaves "3.2", split at the dot. Both results are zeroed first, so a text that is too short or
// has no dot gives 0 and 0.
void ParseESVersion(const std::string& version, int& major, int& minor)
{
    major = 0;
    minor = 0;
    if (version.size() < 10)
        return;
    std::string text = version.substr(10);
    text = text.substr(0, text.find(' '));
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return;
    Poco::NumberParser::tryParse(text.substr(0, dot), major, ',');
    Poco::NumberParser::tryParse(text.substr(dot + 1), minor, ',');
}

// With a prefix of 18, "OpenGL ES GLSL ES 3.20" leaves "3.20"; dropping the dot gives 320. The
// length check comes first because substr throws when its start lies past the end.
int ParseShadingVersion(const std::string& text, size_t prefixLength)
{
    if (text.size() < prefixLength)
        return 0;
    std::string number = text.substr(prefixLength);
    number = number.substr(0, number.find(' '));
    const size_t dot = number.find('.');
    if (dot != std::string::npos)
        number.erase(dot, 1);
    int value = 0;
    Poco::NumberParser::tryParse(number, value, ',');
    return value;
}

PdrRenderDevice::PdrRenderDevice()
    : RenderDevice(backend::KEY)
    , mLogger(GetLogger(std::string("v.") + backend::NAMESPACE + ".PdrRenderDevice"))
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    Init();
}

PdrRenderDevice::~PdrRenderDevice()
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));
    // Released while the device's own context is current, so the deletions reach its objects.
    if (mNativeContext)
        mNativeContext->MakeCurrent();
    // A virtual call made in a destructor runs this class's ReleaseAll, not an override in a class
    // derived from it.
    ReleaseAll();
    delete mNativeContext;
    mNativeContext = nullptr;
}

// The order matters: loading the functions and querying strings or limits all need a current GL
// context, so the native context is created first. The version must be parsed before
// DetectCapabilities, which takes it as input.
void PdrRenderDevice::Init()
{
    mLogger.notice("Init...");
    mNativeContext = new PdrNativeRenderContext(RenderContextSettings(), nullptr);
    mProperties["api"] = std::string(backend::ES ? "ES" : "GL");

    if (!gl::sys::LoadFunctions().mLoaded)
        Fatal(mLogger, backend::ES ? "LoadFunctions failed" : "gl::sys::LoadFunctions failed");

    // The window handle is stored as an integer; a reader has to cast it back through intptr_t to
    // get the pointer.
    mProperties["window"] = static_cast<Poco::Int64>(reinterpret_cast<intptr_t>(mNativeContext->mWindow));
    mInfo["VERSION"] = GetGLString(GL_VERSION);
    mInfo["VENDOR"] = GetGLString(GL_VENDOR);
    mInfo["RENDERER"] = GetGLString(GL_RENDERER);
    mInfo["SHADING_LANGUAGE_VERSION"] = GetGLString(GL_SHADING_LANGUAGE_VERSION);
#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
    mInfo["EXTENSIONS"] = GetGLString(GL_EXTENSIONS);
#else
    // Core profiles no longer return all extensions as one string, so the names are fetched by
    // index and joined with single spaces, the same form the other branch gets from the driver.
    GLint extensionCount = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensionCount);
    std::string extensions;
    for (GLint i = 0; i < extensionCount; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (!name)
            continue;
        if (!extensions.empty())
            extensions += ' ';
        extensions += reinterpret_cast<const char*>(name);
    }
    mInfo["EXTENSIONS"] = extensions;
#endif

    if (mLogger.notice()) {
        mLogger.notice(sRule);
        mLogger.notice(Poco::format("VERSION                  : %s", mInfo["VERSION"]));
        mLogger.notice(Poco::format("VENDOR                   : %s", mInfo["VENDOR"]));
        mLogger.notice(Poco::format("RENDERER                 : %s", mInfo["RENDERER"]));
        mLogger.notice(Poco::format("SHADING_LANGUAGE_VERSION : %s", mInfo["SHADING_LANGUAGE_VERSION"]));
        mLogger.notice(sRule);
    }

    QueryLimits();

    // The ES builds take the version from the driver's text, since ES 2 has no integer queries for
    // it; the others ask the function loader.
    int major = 0;
    int minor = 0;
#if defined(V_GL_API_ES2) || defined(V_GL_API_ES3)
    ParseESVersion(mInfo["VERSION"], major, minor);
#else
    major = gl::sys::GetMajorVersion();
    minor = gl::sys::GetMinorVersion();
#endif
    mProperties["majorversion"] = major;
    mProperties["minorversion"] = minor;
    if (mLogger.debug())
        mLogger.debug(Poco::format("Parsed version: %?d.%?d", major, minor));

#if !defined(V_GL_API_ES2)
    // The ES text starts with the 18 characters of "OpenGL ES GLSL ES ".
    const int shadingVersion = ParseShadingVersion(mInfo["SHADING_LANGUAGE_VERSION"], backend::ES ? 18 : 0);
    mProperties["shadingversion"] = shadingVersion;
    if (mLogger.debug())
        mLogger.debug(Poco::format("Parsed shadingLanguageVersion: %?d", shadingVersion));
#endif

    // Stays empty on desktop builds, where DetectCapabilities goes by the version and the loaded
    // extension flags instead.
    std::vector<std::string> esExtensions;
    if constexpr (backend::ES) {
        Poco::StringTokenizer tokens(GetGLString(GL_EXTENSIONS), " ",
                                     Poco::StringTokenizer::TOK_IGNORE_EMPTY | Poco::StringTokenizer::TOK_TRIM);
        esExtensions.assign(tokens.begin(), tokens.end());
        if (mLogger.notice()) {
            mLogger.notice("OpenGL ES Extensions:");
            mLogger.notice(sRule);
            for (const std::string& token : esExtensions)
                mLogger.notice(token);
            mLogger.notice(sRule);
        }
    }

    DetectCapabilities(mCapabilities, major, minor, esExtensions);
#if defined(V_GL_API_GL2)
    // These queries wait until the flags are known, because the layer limit is a valid query only
    // where array textures exist. A context without framebuffer objects ends the process here,
    // before the draw buffer and sample limits are read.
    if (mCapabilities.TEXTURE_ARRAY)
        glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &mCapabilities.TEXTURE_ARRAY_MAX_LAYERS);
    if (!mCapabilities.FRAMEBUFFER_OBJECT)
        Fatal(mLogger, "FRAMEBUFFER OBJECT NOT SUPPORTED!");
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &mCapabilities.MAX_DRAW_BUFFERS);
    glGetIntegerv(GL_MAX_SAMPLES, &mCapabilities.MAX_SAMPLES);
#endif

    LogCapabilities(mLogger);
    mLogger.notice(sRule);
    mLogger.notice("Init... DONE!");
}

RenderContext* PdrRenderDevice::CreateRenderContext(const RenderContextSettings&)
{
    // Render contexts of this back end are not built yet; callers see a device without windows.
    return nullptr;
}

void PdrRenderDevice::ReleaseAll()
{
    if (mLogger.debug())
        mLogger.debug("ReleaseAll...");
    if (mLogger.debug())
        mLogger.debug("ReleaseAll... DONE!");
}

// The device keeps no GPU objects for framework objects yet, so there is nothing to drop.
void PdrRenderDevice::ReleaseVertexBuffer(VertexBuffer*)
{
}

void PdrRenderDevice::ReleaseIndexBuffer(IndexBuffer*)
{
}

void PdrRenderDevice::ReleaseTexture(TextureResource*)
{
}

void PdrRenderDevice::ReleaseShader(ShaderResource*)
{
}

void PdrRenderDevice::ReleaseRenderTarget(RenderTarget*)
{
}

void PdrRenderDevice::ReleaseVertexFormat(VertexFormat*)
{
}

bool PdrRenderDevice::CompileShader(int, const std::string&, std::string& log)
{
    log = "Shader compilation is not available.";
    return false;
}

bool PdrRenderDevice::CompileProgram(const std::string (&)[6], std::string (&)[6], std::string& programLog)
{
    programLog = "Program linking is not available.";
    return false;
}

// GLFW must already be initialised when probing. A failed probe returns false before
// RegisterFactory, so the registry is left alone. With noProbe, true means only that the factory
// was registered, not that a context can be created.
bool CheckAndRegisterRenderDevice(bool noProbe)
{
    Poco::Logger& logger = GetLogger("v");
    const std::string prefix = std::string("v.") + backend::NAMESPACE + ".CheckAndRegisterRenderDevice...";
    if (logger.information())
        logger.information(prefix);
    if (noProbe) {
        if (logger.information())
            logger.information(prefix + " Not probing!");
    } else {
        // GLFW keeps window hints until they are changed or reset, so these still hold for the
        // next window created after the probe.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        // GLFW accepts a specific profile only for OpenGL 3.2 and later, so back ends below that
        // must leave this hint alone.
        if constexpr (backend::SETS_PROFILE)
            glfwWindowHint(GLFW_OPENGL_PROFILE, backend::PROFILE);
        glfwWindowHint(GLFW_CLIENT_API, backend::CLIENT_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, backend::PROBE_VERSION[0]);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, backend::PROBE_VERSION[1]);
        GLFWwindow* window = glfwCreateWindow(2, 2, "", nullptr, nullptr);
        if (!window)
            return false;
        // Creating the window was the whole test, since GLFW makes its context along with it; the
        // device later creates its own.
        glfwDestroyWindow(window);
    }
    RegisterFactory();
    if (logger.information())
        logger.information(prefix + " SUCCESS!");
    return true;
}

} // namespace v::V_GL_NAMESPACE
