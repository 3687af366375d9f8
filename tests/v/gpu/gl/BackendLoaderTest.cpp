// Compiled once per back end: the entry-point loader against recording stubs, the version parsers and the
// capability rules. Needs no display.
#include "v/gpu/gl/v_RenderDevice_GL.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace b = v::V_GL_NAMESPACE;

// Suite names carry the back end, so the four builds of this file list apart.
#define V_CAT2(a, c) a##_##c
#define V_CAT(a, c) V_CAT2(a, c)
#define BackendLoader V_CAT(BackendLoader, V_GL_NAMESPACE)
#define BackendParsing V_CAT(BackendParsing, V_GL_NAMESPACE)
#define BackendCapabilities V_CAT(BackendCapabilities, V_GL_NAMESPACE)
using namespace v::glc;
using b::gl::LoadStatus;

namespace v::V_GL_NAMESPACE::gl {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// LoadStatus to make failed comparisons show both values.
void PrintTo(const LoadStatus& s, std::ostream* os)
{
    *os << "{" << s.mLoaded << ", " << s.mMissingCount << "}";
}
} // namespace v::V_GL_NAMESPACE::gl

namespace {

#if defined(V_GL_API_ES2)
// These counts mirror the back end's command list and its GL_KHR_debug entries; a change to either
// list needs the number here changed as well.
constexpr int kCommands = 142;
constexpr int kKhrDebugEntries = 11;
#elif defined(V_GL_API_ES3)
constexpr int kCommands = 314;
constexpr int kKhrDebugEntries = 11;
#elif defined(V_GL_API_GL2)
constexpr int kCommands = 551;
constexpr int kKhrDebugEntries = 10;
#else
constexpr int kCommands = 316;
constexpr int kKhrDebugEntries = 11;
#endif

#if defined(V_GL_API_ES2) || defined(V_GL_API_GL2)
// Tells how the back end reads the extension list. kQueries names the commands it needs for that,
// and its size enters the lookup total below, since they are resolved twice.
constexpr bool kNamesByIndex = false;
const std::set<std::string> kQueries = {"glGetString"};
#else
constexpr bool kNamesByIndex = true;
const std::set<std::string> kQueries = {"glGetIntegerv", "glGetStringi"};
#endif

// A driver that advertises what a test says and resolves only the names a test allows.
namespace stub {

// Lookup receives only a name, so the stub keeps its answers and its record of lookups in globals,
// which Reset restores between tests.
std::string sExtensionString;
std::vector<std::string> sExtensionNames;
std::set<std::string> sResolvable;
std::vector<std::string> sLookups;
bool sQueriesResolvable = true;

const GLubyte* GetString(GLenum name)
{
    return reinterpret_cast<const GLubyte*>(name == GL_EXTENSIONS ? sExtensionString.c_str() : "");
}

void GetIntegerv(GLenum name, GLint* value)
{
    if (name == GL_NUM_EXTENSIONS)
        *value = static_cast<GLint>(sExtensionNames.size());
}

// at throws for an index beyond the list, so a loader that reads too far fails the test instead of
// reading stray memory.
const GLubyte* GetStringi(GLenum, GLuint index)
{
    return reinterpret_cast<const GLubyte*>(sExtensionNames.at(index).c_str());
}

// Only its address matters, as a non-null result for a name that was found. It lacks the signature
// of the GL commands, so a test must not call through a pointer resolved to it.
void Resolved() {}

// Records the name first, found or not, then answers a query command with a working stub and other
// names from sResolvable. With sQueriesResolvable off, the query names fall through to that set
// too and get null unless listed.
b::gl::sys::ProcAddress Lookup(const char* name)
{
    sLookups.push_back(name);
    const std::string n = name;
    if (sQueriesResolvable && n == "glGetString")
        return reinterpret_cast<b::gl::sys::ProcAddress>(&GetString);
    if (sQueriesResolvable && n == "glGetIntegerv")
        return reinterpret_cast<b::gl::sys::ProcAddress>(&GetIntegerv);
    if (sQueriesResolvable && n == "glGetStringi")
        return reinterpret_cast<b::gl::sys::ProcAddress>(&GetStringi);
    return sResolvable.count(n) ? &Resolved : nullptr;
}

// Advertises names: as one string where the back end reads a string, one by one where it reads by index.
void Advertise(const std::string& joined, const std::vector<std::string>& names)
{
    sExtensionString = joined;
    sExtensionNames = names;
}

void Reset()
{
    Advertise("", {});
    sResolvable.clear();
    sLookups.clear();
    sQueriesResolvable = true;
}

} // namespace stub

class BackendLoader : public testing::Test {
protected:
    // Resets the stub alone. The back end's flags and entry points are globals that outlive a
    // test.
    void SetUp() override { stub::Reset(); }
    void TearDown() override { stub::Reset(); }

    static LoadStatus Load() { return b::gl::sys::LoadFunctions(&stub::Lookup); }
};


TEST_F(BackendLoader, ResolvesTheWholeCommandListAndCountsWhatIsMissing)
{
    // The stub answers glGetString and glGetIntegerv, and glGetStringi where the list has it.
    const int answered = kNamesByIndex ? 3 : 2;
    // Missing commands are counted but do not fail the load: ES2 misses 142 - 2 = 140, ES3 314 - 3
    // = 311. With no extension advertised, no extension entry adds to the lookups, which come to
    // 142 + 1 = 143 and 314 + 2 = 316.
    const LoadStatus status = Load();
    EXPECT_EQ(status, (LoadStatus{true, kCommands - answered}));
    // The query commands are resolved first, then again with the whole list.
    EXPECT_EQ(stub::sLookups.size(), static_cast<size_t>(kCommands) + kQueries.size());
    EXPECT_NE(b::glGetIntegerv, nullptr);
    EXPECT_EQ(b::glDrawArrays, nullptr);

    stub::sResolvable = {"glDrawArrays", "glClear"};
    EXPECT_EQ(Load(), (LoadStatus{true, kCommands - answered - 2}));
    EXPECT_NE(b::glDrawArrays, nullptr);
}

TEST_F(BackendLoader, FailsWithoutTheQueryCommands)
{
    stub::Advertise("GL_KHR_debug", {"GL_KHR_debug"});
    // This load raises the flag first; otherwise the check after the failing load would pass
    // without proving that the flag was cleared.
    Load();
    ASSERT_TRUE(b::gl::ext::GL_KHR_debug.mLoaded);
    stub::sQueriesResolvable = false;
    stub::sLookups.clear();
    EXPECT_EQ(Load(), (LoadStatus{false, 0}));
    // Flags are cleared and no command of the list was looked up.
    EXPECT_FALSE(b::gl::ext::GL_KHR_debug.mLoaded);
    EXPECT_LE(stub::sLookups.size(), 2u);
}

TEST_F(BackendLoader, AdvertisedExtensionsSetTheirFlags)
{
    // The stub resolves no entry of either extension, so an advertised one ends up loaded with all
    // its entries missing. mLoaded therefore says that the driver advertises the extension, not
    // that its functions were found.
    const LoadStatus none{false, 0};
    const LoadStatus marker{true, 3};
    const LoadStatus khr{true, kKhrDebugEntries};
    const std::string n255 = std::string(255, 'x');
    const std::string n256 = std::string(256, 'x');
    // A build reads either joined or names, so a case meant for all builds has to say the same in
    // both.
    struct Case {
        std::string joined;
        std::vector<std::string> names;
        LoadStatus marker;
        LoadStatus khr;
    };
    // In the last shared case a name advertised twice must still count its missing entries once:
    // 11 and not 22, or 10 and not 20 for GL2.
    std::vector<Case> cases = {
        {"GL_EXT_debug_marker GL_KHR_debug", {"GL_EXT_debug_marker", "GL_KHR_debug"}, marker, khr},
        {"", {}, none, none},
        // Prefixes and case variants of a listed name are other names.
        {"GL_KHR_debug_x GL_ext_debug_marker GL_KHR", {"GL_KHR_debug_x", "GL_ext_debug_marker", "GL_KHR"}, none,
         none},
        {"GL_KHR_debug GL_KHR_debug", {"GL_KHR_debug", "GL_KHR_debug"}, none, khr},
    };
    // Read by index, an overlong name is just an unknown one, and the name after it is still
    // found.
    if constexpr (kNamesByIndex) {
        cases.push_back({"", {n256, "GL_KHR_debug"}, none, khr});
    } else {
        // Trailing, leading and doubled spaces must neither form a name nor stop the scan.
        cases.push_back({"GL_EXT_debug_marker GL_KHR_debug ", {}, marker, khr});
        cases.push_back({" GL_KHR_debug", {}, none, khr});
        cases.push_back({"GL_KHR_debug  GL_EXT_debug_marker", {}, marker, khr});
        // A name too long for the scan's buffer ends the scan; one that just fits does not.
        cases.push_back({n256 + " GL_KHR_debug", {}, none, none});
        cases.push_back({n255 + " GL_KHR_debug", {}, none, khr});
    }
    for (const Case& c : cases) {
        // The stub is not reset between cases: each Load has to clear the flags of the case
        // before, or an expected none would fail.
        stub::Advertise(c.joined, c.names);
        EXPECT_TRUE(Load().mLoaded);
        EXPECT_EQ(b::gl::ext::GL_EXT_debug_marker, c.marker) << "[" << c.joined << "]";
        EXPECT_EQ(b::gl::ext::GL_KHR_debug, c.khr) << "[" << c.joined << "]";
    }
}

TEST_F(BackendLoader, SecondLoadClearsFlagsButKeepsEntryPoints)
{
    stub::Advertise("GL_EXT_debug_marker", {"GL_EXT_debug_marker"});
    stub::sResolvable = {"glInsertEventMarkerEXT", "glPushGroupMarkerEXT"};
    Load();
    // Two of the extension's three entries resolve, which leaves one missing.
    EXPECT_EQ(b::gl::ext::GL_EXT_debug_marker, (LoadStatus{true, 1}));
    EXPECT_NE(b::glInsertEventMarkerEXT, nullptr);
    EXPECT_EQ(b::glPopGroupMarkerEXT, nullptr);

    stub::Advertise("", {});
    stub::sResolvable.clear();
    Load();
    EXPECT_EQ(b::gl::ext::GL_EXT_debug_marker, (LoadStatus{false, 0}));
    // The pointer from the first load stays although nothing resolves now. Callers must therefore
    // test the extension's flag; a non-null pointer does not show that the extension is available.
    EXPECT_NE(b::glInsertEventMarkerEXT, nullptr);
}

TEST_F(BackendLoader, ExtensionTableFollowsTheListOrder)
{
    const std::vector<b::gl::sys::ExtensionEntry> table = b::gl::sys::BuildExtensionTable();
#if defined(V_GL_API_ES2)
    ASSERT_EQ(table.size(), 19u);
    EXPECT_STREQ(table.front().mName, "GL_OES_depth_texture");
#elif defined(V_GL_API_ES3)
    ASSERT_EQ(table.size(), 13u);
    EXPECT_STREQ(table.front().mName, "GL_EXT_texture_format_BGRA8888");
#elif defined(V_GL_API_GL2)
    ASSERT_EQ(table.size(), 24u);
    EXPECT_STREQ(table.front().mName, "GL_ARB_vertex_attrib_binding");
#else
    ASSERT_EQ(table.size(), 21u);
    EXPECT_STREQ(table.front().mName, "GL_ARB_gl_spirv");
#endif
    // The capability test clears flags by writing through each mFlag without a check, so none may
    // be null.
    for (const auto& entry : table)
        EXPECT_NE(entry.mFlag, nullptr);
}

TEST(BackendParsing, VersionTexts)
{
    struct Case {
        const char* text;
        int major, minor;
    };
    // Text without a dot gives 0.0, so "OpenGL ES 3" loses its 3. The two parts are read
    // separately: "x.1" gives 0 and 1. Starting from -1 shows that both outputs are written even
    // when no number is found.
    for (const Case& c : {Case{"OpenGL ES 3.2 Mesa 22.3.6", 3, 2}, Case{"OpenGL ES 2.0", 2, 0},
                          Case{"OpenGL ES 3", 0, 0}, Case{"OpenGL", 0, 0}, Case{"OpenGL ES x.1 y", 0, 1}}) {
        int major = -1, minor = -1;
        b::ParseESVersion(c.text, major, minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
#if defined(V_GL_API_GL2)
    // Each part keeps its first nine digits, so 1234567890123 becomes 123456789 and the value fits
    // a 32-bit int. A second dot ends the minor number: 4.6.0 gives 4 and 6. The return value
    // tells whether there was a dot.
    for (const Case& c : {Case{"2.1 vendor", 2, 1}, Case{"4.6.0 vendor", 4, 6}, Case{"3.0", 3, 0},
                          Case{"45", 0, 0}, Case{"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
                          Case{"1234567890123.12345678901", 123456789, 123456789}}) {
        int major = -1, minor = -1;
        EXPECT_EQ(b::gl::sys::ParseVersionString(c.text, major, minor), std::string(c.text).find('.') != std::string::npos);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
#endif
}

TEST(BackendParsing, ShadingLanguageVersions)
{
    struct Case {
        const char* text;
        size_t prefix;
        int expected;
    };
    // 18 is the length of "OpenGL ES GLSL ES "; behind it, 3.20 gives 3 * 100 + 20 = 320. Text
    // shorter than the prefix, such as "short" with 5 characters, gives 0.
    for (const Case& c : {Case{"4.60 NVIDIA", 0, 460}, Case{"1.20", 0, 120}, Case{"4.50", 0, 450},
                          Case{"OpenGL ES GLSL ES 3.20", 18, 320}, Case{"OpenGL ES GLSL ES 1.00 x", 18, 100},
                          Case{"abc", 0, 0}, Case{"short", 18, 0}}) {
        EXPECT_EQ(b::ParseShadingVersion(c.text, c.prefix), c.expected) << c.text;
    }
}

// Capability rules, driven by the loaded flags (desktop) or the advertised token list (ES).
TEST(BackendCapabilities, Rules)
{
    using v::RenderDeviceCapabilities;
    namespace ext = b::gl::ext;
    // Each call fills a fresh record, so no result carries over to the next. The extension flags
    // do carry over, being globals, which is why they are cleared before and after the rules.
    auto detect = [](int major, int minor, const std::vector<std::string>& tokens) {
        RenderDeviceCapabilities c;
        b::DetectCapabilities(c, major, minor, tokens);
        return c;
    };
    auto clearFlags = [] {
        for (const auto& entry : b::gl::sys::BuildExtensionTable())
            *entry.mFlag = LoadStatus();
    };
    clearFlags();
#if defined(V_GL_API_GL3)
    RenderDeviceCapabilities c = detect(3, 2, {});
    EXPECT_FALSE(c.TEXTURE_SWIZZLE);
    EXPECT_TRUE(c.SHADER_GEOMETRY);
    EXPECT_FALSE(c.SHADER_COMPUTE || c.TIMER_QUERY || c.BUFFER_STORAGE || c.DEBUG_OUTPUT);
    EXPECT_TRUE(c.FRAMEBUFFER_OBJECT && c.TEXTURE_ARRAY && c.INSTANCING_DRAW);
    // 4.0 catches a rule that compares the minor number alone: 0 is below 3, yet 4.0 is newer than
    // 3.3.
    for (auto [major, minor] : {std::pair{3, 3}, std::pair{4, 0}, std::pair{4, 6}})
        EXPECT_TRUE(detect(major, minor, {}).TEXTURE_SWIZZLE);
    ext::GL_ARB_texture_swizzle.mLoaded = true;
    EXPECT_TRUE(detect(3, 2, {}).TEXTURE_SWIZZLE);
    // BUFFER_STORAGE takes two flags: even at 4.6 it stays off until GL_ARB_invalidate_subdata is
    // loaded as well.
    ext::GL_ARB_buffer_storage.mLoaded = true;
    EXPECT_FALSE(detect(4, 6, {}).BUFFER_STORAGE);
    ext::GL_ARB_invalidate_subdata.mLoaded = true;
    EXPECT_TRUE(detect(4, 6, {}).BUFFER_STORAGE);
    ext::GL_ARB_compute_shader.mLoaded = true;
    ext::GL_ARB_timer_query.mLoaded = true;
    c = detect(4, 6, {});
    EXPECT_TRUE(c.SHADER_COMPUTE && c.TIMER_QUERY);
#elif defined(V_GL_API_GL2)
    RenderDeviceCapabilities c = detect(2, 1, {});
    EXPECT_FALSE(c.FRAMEBUFFER_OBJECT || c.TEXTURE_ARRAY || c.TEXTURE_SWIZZLE || c.TIMER_QUERY);
    EXPECT_TRUE(c.TEXTURE_DEPTH);
    EXPECT_FALSE(c.SHADER_GEOMETRY || c.SHADER_COMPUTE || c.BUFFER_STORAGE);
    ext::GL_EXT_framebuffer_object.mLoaded = true;
    ext::GL_EXT_texture_swizzle.mLoaded = true;
    ext::GL_ARB_sampler_objects.mLoaded = true;
    c = detect(2, 1, {});
    EXPECT_TRUE(c.FRAMEBUFFER_OBJECT && c.TEXTURE_SWIZZLE && c.TEXTURE_SAMPLER);
#elif defined(V_GL_API_ES2)
    RenderDeviceCapabilities c = detect(2, 0, {});
    EXPECT_EQ(c.MAX_DRAW_BUFFERS, 1);
    EXPECT_EQ(c.MAX_SAMPLES, 0);
    EXPECT_FALSE(c.TEXTURE_ARRAY || c.TEXTURE_DEPTH || c.INSTANCING_DRAW);
    // ES reads the advertised list, never the loader's flags.
    ext::GL_KHR_debug.mLoaded = true;
    EXPECT_FALSE(detect(2, 0, {}).DEBUG_OUTPUT);
    // GL_KHR_debug had no effect as a flag, but counts once it stands in the token list.
    c = detect(2, 0, {"GL_OES_depth_texture", "GL_KHR_debug", "GL_EXT_draw_instanced"});
    EXPECT_TRUE(c.TEXTURE_DEPTH && c.DEBUG_OUTPUT && c.INSTANCING_DRAW);
#else
    RenderDeviceCapabilities c = detect(3, 0, {});
    EXPECT_FALSE(c.TEXTURE_STORAGE || c.TEXTURE_SHADER_STORE || c.BUFFER_SHADER_STORE || c.SHADER_COMPUTE ||
                 c.SHADER_GEOMETRY || c.SHADER_TESSELLATION);
    // At 3.0 one token is enough to turn on its capability. Without tokens, 3.1 brings compute and
    // shader stores, while geometry and tessellation wait for 3.2.
    EXPECT_TRUE(detect(3, 0, {"GL_OES_geometry_shader"}).SHADER_GEOMETRY);
    EXPECT_TRUE(detect(3, 0, {"GL_EXT_tessellation_shader"}).SHADER_TESSELLATION);
    c = detect(3, 1, {});
    EXPECT_TRUE(c.TEXTURE_STORAGE && c.TEXTURE_SHADER_STORE && c.BUFFER_SHADER_STORE && c.SHADER_COMPUTE);
    EXPECT_FALSE(c.SHADER_GEOMETRY || c.SHADER_TESSELLATION);
    c = detect(3, 2, {});
    EXPECT_TRUE(c.SHADER_GEOMETRY && c.SHADER_TESSELLATION);
    EXPECT_FALSE(c.BUFFER_STORAGE || c.TIMER_QUERY || c.SHADER_SPIRV);
#endif
    clearFlags();
}

} // namespace
