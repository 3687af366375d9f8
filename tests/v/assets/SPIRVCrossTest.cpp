/*
 * Exercises the shader cross-compiler end to end: GLSL is checked by the front end or turned into
 * SPIR-V words, and those words are translated to another shading language or reflected into a
 * name-to-number map. The tests share one lazily built compiler and a few portable GLSL sources,
 * and helpers turn a source into words or search the resulting text. Translations to GLSL are
 * often fed back into the front end, so a result must parse as well as contain the expected text.
 * Failing input matters as much as good input: the tests pin down which outputs are cleared, left
 * alone or filled with an error.
 */
#include "v/assets/shaders/v_SPIRVCross.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Stage numbers of the cross-compiler.
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;

// The function-local static is built on the first call and destroyed at process exit, so the same
// instance serves each test here and is still alive while the last test creates and destroys
// others beside it.
sc::SPIRVCross& Compiler()
{
    static sc::SPIRVCross compiler;
    return compiler;
}

// A failed conversion is recorded with EXPECT, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then carries on with whatever words it got, so later
// failures in the same test may only be a consequence of this one.
std::vector<uint32_t> ToSPV(int stage, const std::string& source)
{
    std::vector<uint32_t> words;
    std::string log;
    EXPECT_TRUE(Compiler().GLSLToSPV(stage, source, words, log)) << log;
    return words;
}

// With no newline, find gives npos and substr returns the whole text, so a one-line or empty
// translation still compares sensibly.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// A map iterates in key order, so the expected lists must be sorted by name: "fragColor" before
// "texture1" before "uv".
std::vector<std::pair<std::string, int>> Entries(const std::map<std::string, int>& map)
{
    return {map.begin(), map.end()};
}

// An empty part is found in any text, which is how table rows with "" as their expected log
// fragment accept whatever the log says.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Portable sources as the program writes them: SPIR-V and Vulkan rules.
const char* const kFragmentSource = R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(binding = 1) uniform sampler2D texture1;
void main() { fragColor = texture(texture1, uv); }
)";

// The matrix sits in a uniform block because the SPIR-V path refuses plain uniforms outside one.
// The block also carries the binding that the profile table looks for in the vertex stage.
const char* const kVertexSource = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 coord;
layout(location = 0) out vec2 uv;
layout(binding = 0) uniform Transform { mat4 mvp; } transform;
void main() { uv = coord; gl_Position = transform.mvp * vec4(position, 1.0); }
)";

// Has one sampler with a trailing number and one without, plus a push-constant block with two
// members, so that renaming has to handle more than one member of the block. It is used for the ES
// rewrite and for the Metal refusal.
const char* const kPushConstantSource = R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D iChannel2;
layout(binding = 1) uniform sampler2D tex;
layout(push_constant) uniform PushConstants { float time; vec2 size; } pc;
void main() { fragColor = texture(iChannel2, uv * pc.size) * pc.time + texture(tex, uv); }
)";

// Each type value is mapped to a stage, and that stage must accept the source both in the plain
// check and in the SPIR-V conversion.
TEST(SPIRVCross, EveryShaderStageTypeMapsToTheMatchingGlslangStage)
{
    // Each source is only valid for its own stage, so a wrong entry in either table fails to parse.
    const struct {
        int type; // shader stage type: 1 vertex, 2 tess control, 3 tess evaluation, 4 geometry, 5 fragment, 6 compute
        const char* source;
    } rows[] = {
        {1, "#version 450\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n"},
        {2, "#version 450\nlayout(vertices = 3) out;\nvoid main() { gl_TessLevelOuter[0] = 1.0; }\n"},
        {3, "#version 450\nlayout(triangles) in;\nvoid main() { gl_Position = vec4(gl_TessCoord, 1.0); }\n"},
        {4, "#version 450\nlayout(points) in;\nlayout(points, max_vertices = 1) out;\nvoid main() { EmitVertex(); }\n"},
        {5, "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = gl_FragCoord; }\n"},
        {6, "#version 450\nlayout(local_size_x = 1) in;\nvoid main() { uint i = gl_GlobalInvocationID.x; }\n"},
    };
    for (const auto& row : rows) {
        const int stage = sc::SPIRVCross::StageFromShaderStageType(static_cast<v::ShaderStage::Type>(row.type));
        std::string log;
        EXPECT_TRUE(Compiler().Validate(stage, row.source, log)) << "type " << row.type << ": " << log;
        std::vector<uint32_t> words;
        EXPECT_TRUE(Compiler().GLSLToSPV(stage, row.source, words, log)) << "type " << row.type << ": " << log;
        // The other five stages must all refuse the source. Without this, a mapping that sent two
        // types to one lenient stage could go unnoticed.
        for (int other = 1; other <= sc::SPIRVCross::kStageCount; ++other) {
            if (other != stage) {
                EXPECT_FALSE(Compiler().Validate(other, row.source, log)) << "type " << row.type << " as " << other;
            }
        }
    }
    // Zero is the answer for types with no stage. It is not a usable stage itself: the next test
    // shows Validate refusing 0 as well as 7.
    EXPECT_EQ(sc::SPIRVCross::StageFromShaderStageType(v::ShaderStage::UNKNOWN), 0);
    EXPECT_EQ(sc::SPIRVCross::StageFromShaderStageType(static_cast<v::ShaderStage::Type>(7)), 0);
}

TEST(SPIRVCross, ValidateAppliesPlainGLSLRules)
{
    // Rows run independently, and inLog is a fragment the log must contain whether or not the
    // source is valid. In the "limits" row the constants are compared at compile time: if one
    // differs, ok is false, the array size becomes -1 and the source no longer compiles.
    const struct {
        const char* name;
        int stage;
        const char* source;
        bool valid;
        const char* inLog;
    } rows[] = {
        // No "#version": GLSL ES 100, where gl_FragColor exists and global "out" does not.
        {"version 100 default", kFragmentStage, "void main() { gl_FragColor = vec4(1.0); }\n", true, ""},
        {"no out in 100", kFragmentStage, "out vec4 c;\nvoid main() { c = vec4(1.0); }\n", false, "ERROR"},
        // Version 100 allows only inductive for-loops unless the capability flags are on.
        {"loop flags", kFragmentStage,
         "precision mediump float;\nvoid main() { float x = 0.0; while (x < 1.0) x += 0.5; do { x -= 1.0; } while (x > 0.0);"
         " for (float y = 0.0; y < x; y *= 2.0) {} gl_FragColor = vec4(x); }\n",
         true, ""},
        {"include", kFragmentStage, "#version 450\n#include \"common.glsl\"\nvoid main() {}\n", false, "include"},
        {"include with extension", kFragmentStage,
         "#version 450\n#extension GL_GOOGLE_include_directive : require\n#include \"common.glsl\"\nvoid main() {}\n",
         false, "common.glsl"},
        {"syntax error", kVertexStage, "#version 330\nvoid main() { gl_Position = vec4(1.0) }\n", false, "ERROR"},
        {"unknown stage 0", 0, kFragmentSource, false, "stage"},
        {"unknown stage 7", 7, kFragmentSource, false, "stage"},
        // The built-in limits the front end is given.
        {"limits", kFragmentStage,
         "#version 450\n"
         "const bool ok = gl_MaxVertexAttribs == 64 && gl_MaxCombinedTextureImageUnits == 80"
         " && gl_MaxTextureImageUnits == 32 && gl_MaxDrawBuffers == 32 && gl_MaxClipDistances == 8"
         " && gl_MinProgramTexelOffset == -8 && gl_MaxProgramTexelOffset == 7 && gl_MaxImageUnits == 8"
         " && gl_MaxComputeWorkGroupSize.z == 64 && gl_MaxComputeWorkGroupCount.x == 65535"
         " && gl_MaxGeometryOutputVertices == 256 && gl_MaxPatchVertices == 32 && gl_MaxViewports == 16;\n"
         "float check[ok ? 1 : -1];\nvoid main() {}\n",
         true, ""},
    };
    for (const auto& row : rows) {
        // Seeded so the last check proves that Validate replaces the log instead of appending to
        // it, on success as well as on failure.
        std::string log = "stale";
        EXPECT_EQ(Compiler().Validate(row.stage, row.source, log), row.valid) << row.name << ": " << log;
        EXPECT_TRUE(Contains(log, row.inLog)) << row.name << ": " << log;
        EXPECT_FALSE(Contains(log, "stale")) << row.name;
    }
}

// The same source goes through both entry points to show that they apply different rules, so
// passing Validate does not mean that GLSLToSPV will succeed.
TEST(SPIRVCross, GLSLToSPVAppliesVulkanRules)
{
    // Fine as desktop GLSL, refused for Vulkan: a plain uniform outside a block.
    const std::string source = "#version 450\nuniform float time;\nlayout(location = 0) out vec4 c;\n"
                               "void main() { c = vec4(time); }\n";
    std::string log;
    EXPECT_TRUE(Compiler().Validate(kFragmentStage, source, log)) << log;

    std::vector<uint32_t> words;
    EXPECT_FALSE(Compiler().GLSLToSPV(kFragmentStage, source, words, log));
    EXPECT_TRUE(Contains(log, "non-opaque uniforms outside a block")) << log;
    EXPECT_TRUE(words.empty());

    // A link failure (no main) reports the program's log and no words.
    EXPECT_FALSE(Compiler().GLSLToSPV(kFragmentStage, "#version 450\nvoid f() {}\n", words, log));
    EXPECT_TRUE(Contains(log, "entry point")) << log;
    EXPECT_TRUE(words.empty());

    // Reuses the words and log of the failed calls, so the empty log at the end shows that a
    // success clears the earlier error text.
    EXPECT_TRUE(Compiler().GLSLToSPV(kFragmentStage, kFragmentSource, words, log)) << log;
    // A SPIR-V module starts with a five-word header. The check is fatal because the next line
    // reads words[0], which would be out of bounds in an empty vector.
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(words[0], sc::SPIRVCross::kSPVMagic);
    EXPECT_TRUE(log.empty()) << log;
}

TEST(SPIRVCross, CompileGivesEachProfileItsVersionAndTheFrontEndAcceptsIt)
{
    // Version 0 selects the profile's default, and any other value overrides it: "GL3" gives 150
    // by default but 330 when asked. Whether bindings survive depends on both columns, as "ES3"
    // drops them at its default of 300 and keeps them at 310.
    const struct {
        const char* profile;
        int version;
        const char* versionLine;
        bool bindings; // layout(binding = ...) kept
    } rows[] = {
        {"GL2", 0, "#version 120", false},
        {"GL3", 0, "#version 150", false},
        {"GL4", 0, "#version 410", true},
        {"V", 0, "#version 420", true},
        {"ES2", 0, "#version 100", false},
        {"ES3", 0, "#version 300 es", false},
        {"GL2", 330, "#version 330", false},
        {"GL3", 330, "#version 330", false},
        {"GL4", 330, "#version 330", true},
        {"V", 330, "#version 330", true},
        {"ES3", 310, "#version 310 es", true},
    };
    // Runs parallel to stages below: programs[i] must have been built for stages[i], because the
    // translation is validated against that stage.
    const std::vector<uint32_t> programs[] = {ToSPV(kVertexStage, kVertexSource), ToSPV(kFragmentStage, kFragmentSource)};
    const int stages[] = {kVertexStage, kFragmentStage};
    for (const auto& row : rows) {
        for (int i = 0; i < 2; ++i) {
            const std::string where = std::string(row.profile) + " " + std::to_string(row.version) + " stage " +
                                      std::to_string(stages[i]);
            const std::string text = Compiler().Compile(programs[i], row.profile, false, row.version);
            EXPECT_EQ(FirstLine(text), row.versionLine) << where << "\n" << text;
            // A search of the whole text is enough, since neither source uses "binding" in an
            // identifier. The word can only come from a layout qualifier.
            EXPECT_EQ(Contains(text, "binding"), row.bindings) << where << "\n" << text;
            // The translation must be valid GLSL of its own version and profile.
            std::string log;
            EXPECT_TRUE(Compiler().Validate(stages[i], text, log)) << where << "\n" << text << "\n" << log;
        }
    }
}

TEST(SPIRVCross, CompileOtherLanguagesAndUnknownProfiles)
{
    const auto fragment = ToSPV(kFragmentStage, kFragmentSource);

    // The version picks the shader model here: 0 gives the older form with tex2D and COLOR0, while
    // 50 gives SV_Target0 outputs.
    const std::string sm30 = Compiler().Compile(fragment, "DX9", false, 0);
    EXPECT_TRUE(Contains(sm30, "tex2D(texture1")) << sm30;
    EXPECT_TRUE(Contains(sm30, ": COLOR0")) << sm30;
    const std::string sm50 = Compiler().Compile(fragment, "DX9", false, 50);
    EXPECT_TRUE(Contains(sm50, "SV_Target0")) << sm50;

    // Point-size compatibility: the built-in is accepted rather than refused.
    const auto points = ToSPV(kVertexStage, "#version 450\nvoid main() { gl_PointSize = 2.0; gl_Position = vec4(0.0); }\n");
    std::string text, error;
    EXPECT_TRUE(Compiler().TryCompile(points, "DX9", false, 40, text, error)) << error;

    EXPECT_TRUE(Contains(Compiler().Compile(fragment, "CPP", false, 0), "spirv_cross_construct"));
    EXPECT_TRUE(Contains(Compiler().Compile(fragment, "MTL", false, 0), "fragment main0_out main0("));

    // Unknown or wrongly cased names give empty text, whatever the words.
    const std::vector<uint32_t> garbage = {1, 2, 3};
    // Names must match exactly, including case and trailing spaces. TryCompile returns true with
    // empty text even for garbage words, so the profile is settled before the words can cause a
    // failure, and a caller must check for empty text as well as the result.
    for (const char* profile : {"gl3", "VK", "", "GL2 ", "SPV"}) {
        EXPECT_EQ(Compiler().Compile(fragment, profile, false, 0), "") << profile;
        EXPECT_TRUE(Compiler().TryCompile(garbage, profile, false, 0, text, error)) << profile;
        EXPECT_EQ(text, "");
    }
}

TEST(SPIRVCross, MetalBindsTexturesByTheirTrailingNumber)
{
    // Bindings deliberately differ from the trailing numbers: iChannel2 has binding 0 but must
    // land in slot 2, so a translation that used the binding would be caught.
    auto words = ToSPV(kFragmentStage, R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D iChannel2;
layout(binding = 5) uniform sampler2D tex;
layout(binding = 6) uniform sampler2D abc;
void main() { fragColor = texture(iChannel2, uv) + texture(tex, uv) + texture(abc, uv); }
)");
    std::string text = Compiler().Compile(words, "MTL", false, 0);
    EXPECT_TRUE(Contains(text, "iChannel2 [[texture(2)]]")) << text;
    EXPECT_TRUE(Contains(text, "iChannel2Smplr [[sampler(2)]]")) << text;
    // Only names ending in digits are placed; the others take the translator's own free slots.
    EXPECT_FALSE(Contains(text, "tex [[texture(5)]]")) << text;

    // GLSL names cannot be all digits, but SPIR-V from outside can: rename "abc" to "123".
    bool renamed = false;
    // Walks the instruction stream, starting after the five header words. The high 16 bits of an
    // instruction's first word hold its length in words and the low 16 bits its opcode.
    for (std::size_t i = 5; i < words.size();) {
        const uint32_t count = words[i] >> 16;
        // An OpName holds its first word, the target id and then the string. "abc" with its
        // terminator fills exactly one word, hence a count of 3. Comparing four bytes includes the
        // terminator, so a longer name starting with "abc" does not match.
        if ((words[i] & 0xFFFF) == 5 /* OpName */ && count == 3 && std::memcmp(&words[i + 2], "abc", 4) == 0) {
            // The new name has the same length, so the instruction keeps its word count and
            // nothing after it has to move.
            std::memcpy(&words[i + 2], "123", 4);
            renamed = true;
        }
        // A zero length would leave i where it is and loop forever, so the walk then advances by
        // one word.
        i += count ? count : 1;
    }
    // If no name was replaced, the module would still hold "abc" and the slot checks below would
    // fail for a misleading reason.
    ASSERT_TRUE(renamed);
    text = Compiler().Compile(words, "MTL", false, 0);
    EXPECT_TRUE(Contains(text, "[[texture(123)]]")) << text;
    EXPECT_TRUE(Contains(text, "[[sampler(123)]]")) << text;
}

// Outputs are compared exactly, blank lines included. In "example" the struct becomes one uniform
// line per member, and the emptied variable declaration leaves its newline behind, so four
// newlines follow pc_size. Member uses change from pc.time to pc_time, but only when a declaration
// names the variable: "no block" has none and stays as it was.
TEST(SPIRVCross, RewritePushConstantsTurnsTheBlockIntoPlainUniforms)
{
    const struct {
        const char* name;
        const char* input;
        const char* output;
    } rows[] = {
        {"example",
         "struct PushConstants\n{\n    float time;\n    vec2 size;\n};\n\nuniform PushConstants pc;\n"
         "void main() { x = pc.time * pc.size; }\n",
         "uniform float pc_time;\nuniform vec2 pc_size;\n\n\n\nvoid main() { x = pc_time * pc_size; }\n"},
        {"no block", "uniform float time;\nvoid main() { x = pc.time; }\n",
         "uniform float time;\nvoid main() { x = pc.time; }\n"},
        {"variable without struct", "uniform PushConstants pc;\nvoid main() { x = pc.time; }\n",
         "\nvoid main() { x = pc_time; }\n"},
        // Only whole identifiers are renamed: "npc.x" is another variable's swizzle.
        {"identifier tails", "struct PushConstants\n{\n    float t;\n};\nuniform PushConstants pc;\nx = npc.x + pc.t;\n",
         "uniform float pc_t;\n\n\nx = npc.x + pc_t;\n"},
        {"generated name", "struct PushConstants\n{\n    float t;\n};\nuniform PushConstants _12;\nx = _112.x + _12.t;\n",
         "uniform float _12_t;\n\n\nx = _112.x + _12_t;\n"},
    };
    for (const auto& row : rows) {
        const std::string input = row.input;
        EXPECT_EQ(sc::SPIRVCross::RewritePushConstants(input), row.output) << row.name;
        // The rewritten text is a separate result, and the argument must come back unchanged.
        EXPECT_EQ(input, row.input);
    }
}

// The third argument of Compile asks for the rewrite. It takes effect for the two ES profiles,
// while the desktop GLSL profiles keep the block even when it is set.
TEST(SPIRVCross, CompileRewritesPushConstantsForESOnly)
{
    const auto words = ToSPV(kFragmentStage, kPushConstantSource);
    for (const char* profile : {"ES2", "ES3"}) {
        const std::string text = Compiler().Compile(words, profile, true, 0);
        EXPECT_TRUE(Contains(text, "uniform highp float pc_time;")) << text;
        // The closing parenthesis ties the match to the use inside the texture call, so the
        // declaration of pc_size alone would not satisfy it.
        EXPECT_TRUE(Contains(text, "pc_size)")) << text;
        EXPECT_FALSE(Contains(text, "PushConstants")) << text;
        EXPECT_FALSE(Contains(text, "pc.")) << text;
        std::string log;
        EXPECT_TRUE(Compiler().Validate(kFragmentStage, text, log)) << text << "\n" << log;

        EXPECT_TRUE(Contains(Compiler().Compile(words, profile, false, 0), "uniform PushConstants pc;"));
    }
    for (const char* profile : {"GL2", "GL3", "GL4", "V"})
        EXPECT_TRUE(Contains(Compiler().Compile(words, profile, true, 0), "uniform PushConstants pc;")) << profile;
}

// The number stored for a stage input or output is its location, but for a sampler it is the one
// at the end of its name. In the second source iChannel2 is bound to 0 and still reports 2.
TEST(SPIRVCross, ReflectListsStageVariablesAndNumberedSamplers)
{
    auto map = Compiler().Reflect(ToSPV(kFragmentStage, kFragmentSource));
    const std::vector<std::pair<std::string, int>> expected = {{"fragColor", 0}, {"texture1", 1}, {"uv", 0}};
    EXPECT_EQ(Entries(map), expected);

    // Blocks, storage images and push constants are not listed; a sampler without a number is -1.
    map = Compiler().Reflect(ToSPV(kFragmentStage, R"(#version 450
layout(location = 3) in vec2 uv;
layout(location = 1) out vec4 fragColor;
layout(binding = 0) uniform sampler2D iChannel2;
layout(binding = 1) uniform sampler2D tex;
layout(binding = 2) uniform Params { float gain; } params;
layout(binding = 3, rgba8) uniform readonly image2D image4;
layout(push_constant) uniform PushConstants { float time; } pc;
void main() { fragColor = texture(iChannel2, uv) + texture(tex, uv) * params.gain * pc.time + imageLoad(image4, ivec2(0)); }
)"));
    const std::vector<std::pair<std::string, int>> full = {
        {"fragColor", 1}, {"iChannel2", 2}, {"tex", -1}, {"uv", 3}};
    EXPECT_EQ(Entries(map), full);

    // Five words are enough for a header, but these are not SPIR-V. Reflect answers with an empty
    // map instead of throwing, so a caller cannot tell this from a shader with nothing to list.
    EXPECT_TRUE(Compiler().Reflect({1, 2, 3, 4, 5}).empty());
}

// Slot i holds the source of stage i + 1, so 0 is vertex and 1 is fragment, and an empty string
// marks an absent stage. The same logs are carried through three calls, with "untouched" showing
// which of them a call wrote.
TEST(SPIRVCross, ValidateProgramParsesEveryPresentStageThenLinks)
{
    const std::string goodVertex = "#version 330\nout vec2 uv;\nvoid main() { uv = vec2(0.0); gl_Position = vec4(0.0); }\n";
    const std::string goodFragment = "#version 330\nin vec2 uv;\nout vec4 c;\nvoid main() { c = vec4(uv, 0.0, 1.0); }\n";
    const std::string badVertex = "#version 330\nvoid main() { gl_Position = 1; }\n";
    const std::string mismatchedFragment = "#version 330\nin vec3 uv;\nout vec4 c;\nvoid main() { c = vec4(uv, 1.0); }\n";

    std::array<std::string, 6> sources;
    std::array<std::string, 6> logs;
    logs.fill("untouched");
    std::string programLog = "untouched";

    sources[0] = badVertex;
    sources[1] = goodFragment;
    // The vertex error does not stop the fragment stage from being parsed, as its log is now
    // empty. Linking is skipped once a stage has failed, so the program log keeps its marker, and
    // so do the logs of absent stages.
    EXPECT_FALSE(Compiler().ValidateProgram(sources, logs, programLog));
    EXPECT_TRUE(Contains(logs[0], "ERROR")) << logs[0];
    EXPECT_EQ(logs[1], "");
    EXPECT_EQ(programLog, "untouched");
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(logs[i], "untouched");

    sources[0] = goodVertex;
    EXPECT_TRUE(Compiler().ValidateProgram(sources, logs, programLog)) << programLog;
    EXPECT_EQ(logs[0], "");
    EXPECT_NE(programLog, "untouched");

    // Both stages are valid alone, but the vertex shader writes uv as vec2 and the fragment shader
    // reads it as vec3. Only the link step can notice, so the message arrives in the program log.
    sources[1] = mismatchedFragment;
    EXPECT_FALSE(Compiler().ValidateProgram(sources, logs, programLog));
    EXPECT_TRUE(Contains(programLog, "uv")) << programLog;
}

// Covers two barriers: SPVFromBytes refuses bytes with a bad size or header, and TryCompile and
// Reflect must cope with word vectors that never went through it.
TEST(SPIRVCross, SPIRVFromOutsideIsCheckedBeforeTranslation)
{
    const auto good = ToSPV(kFragmentStage, kFragmentSource);
    const std::string bytes = sc::SPIRVCross::SPVToBytes(good);
    ASSERT_EQ(bytes.size(), good.size() * 4);

    std::vector<uint32_t> words;
    std::string error;
    ASSERT_TRUE(sc::SPIRVCross::SPVFromBytes(bytes, words, error)) << error;
    EXPECT_EQ(words, good);

    // Works on a copy of the good module and changes one word, so each refusal is due to that word
    // alone. Index 0 is the magic number and index 3 the id bound.
    const auto withWord = [&](std::size_t index, uint32_t value) {
        std::string b = bytes;
        std::memcpy(&b[index * 4], &value, 4);
        return b;
    };
    // The partial header is 16 bytes, which is four whole words and one short of the required
    // five. The bad magic is the SPIR-V number with its bytes reversed, so a module in the
    // opposite byte order is refused and not swapped.
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"empty", ""},
        {"not whole words", bytes.substr(0, bytes.size() - 1)},
        {"header only in part", bytes.substr(0, 16)},
        {"bad magic", withWord(0, 0x03022307)},
        {"text", "#version 450\nvoid main() {}\n..."},
        {"forged id bound", withWord(3, 0xFFFFFFFF)},
        {"zero id bound", withWord(3, 0)},
    };
    for (const auto& row : refused) {
        // Filled beforehand so that the empty vector afterwards proves a refusal clears old words.
        words = {1};
        error.clear();
        EXPECT_FALSE(sc::SPIRVCross::SPVFromBytes(row.bytes, words, error)) << row.name;
        EXPECT_TRUE(words.empty()) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }

    // Whatever reaches the translator, a failure comes back as a failed compile, not an exception.
    const std::vector<std::vector<uint32_t>> broken = {
        {},
        {sc::SPIRVCross::kSPVMagic, 0x10000, 0, 0xFFFFFFFF, 0},
        std::vector<uint32_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        [&] {
            auto w = good;
            // Word 5 is the first one after the header. Its upper half becomes a length of 65535
            // words while the opcode in the lower half stays the same.
            w[5] = 0xFFFF0000 | (w[5] & 0xFFFF); // first instruction claims to run past the end
            return w;
        }(),
        [&] {
            auto w = good;
            w[3] = 0x3FFFFF; // the translator would accept this bound and allocate for every id
            return w;
        }(),
    };
    // Each module is tried with six profiles, because they lead to different output languages and
    // each must report the failure the same way: false, with the old text cleared.
    for (const auto& w : broken) {
        for (const char* profile : {"GL3", "ES2", "DX9", "MTL", "CPP", "V"}) {
            std::string text = "stale";
            EXPECT_FALSE(Compiler().TryCompile(w, profile, true, 0, text, error)) << profile << " " << w.size();
            EXPECT_EQ(text, "");
            EXPECT_FALSE(error.empty());
        }
        EXPECT_TRUE(Compiler().Reflect(w).empty());
    }
    // Compile returns the text directly and has no error output, so it throws where TryCompile
    // returns false. Callers that may hold bad words need TryCompile or a handler.
    EXPECT_THROW(Compiler().Compile({}, "GL3", false, 0), std::exception);

    // Metal refuses push-constant blocks once their offsets are taken away; that is a failed compile too.
    std::string text;
    EXPECT_FALSE(Compiler().TryCompile(ToSPV(kFragmentStage, kPushConstantSource), "MTL", false, 0, text, error));
    EXPECT_FALSE(error.empty());
}

// The shared compiler may already exist when this runs, or may first be built below if the test
// runs alone. Both orders must work, so an instance is created and destroyed first, and another is
// added at the end.
TEST(SPIRVCross, InstancesShareTheFrontEndSafely)
{
    std::string log;
    {
        sc::SPIRVCross second;
        EXPECT_TRUE(second.Validate(kFragmentStage, kFragmentSource, log)) << log;
    }
    // Destroying one instance must not tear down the front end under the others.
    std::vector<uint32_t> words;
    EXPECT_TRUE(Compiler().GLSLToSPV(kVertexStage, kVertexSource, words, log)) << log;
    // Created after an earlier instance has gone, which checks that construction still works
    // following a destruction.
    sc::SPIRVCross third;
    EXPECT_TRUE(third.Validate(kVertexStage, kVertexSource, log)) << log;
}

} // namespace
