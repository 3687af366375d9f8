/*
 * Checks how shader resources declare parameters and how their source texts are stored, chosen and
 * translated. Texts are kept under a resource id and a profile name. A lookup takes a stored text
 * that fits the profile; failing that, it compiles "V" text to "SPV" and translates the SPIR-V for
 * the device, keeping the result for the next lookup. A repeated translation would return the same
 * text as a cached one, so the tests count log messages and the releases asked of the test device.
 */
#include "tests/v/assets/ResourceTestSupport.h"

#include "v/assets/shaders/v_SPIRVCross.h"
#include "v/gpu/textures/v_Texture.h"

#include <cstring>

using v::ShaderParameter;
using v::ShaderResource;
using v::ShaderStage;

namespace {

// The source says version 450, so a "#version 330" found in a translation comes from the
// translator and not from this text passed through.
const char* const kFragment = R"(#version 450
layout(location = 0) in vec2 v_texcoord;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D texture0;
void main() { fragColor = texture(texture0, v_texcoord); }
)";

// Gives SPIR-V as the byte string that the resources store. The check is EXPECT_TRUE because
// gtest's ASSERT macros return without a value and do not compile in a function returning a
// string; after a failed compile the caller still gets a string.
std::string SPVBytes(const std::string& glsl)
{
    sc::SPIRVCross compiler;
    std::vector<uint32_t> words;
    std::string log;
    EXPECT_TRUE(compiler.GLSLToSPV(2, glsl, words, log)) << log;
    return sc::SPIRVCross::SPVToBytes(words);
}

bool StartsWithSPVMagic(const std::string& bytes)
{
    uint32_t magic = 0;
    if (bytes.size() < 4)
        return false;
    // Copied rather than read through a cast pointer, since a string's bytes need not be aligned
    // for a uint32_t.
    std::memcpy(&magic, bytes.data(), 4);
    return magic == sc::SPIRVCross::kSPVMagic;
}

} // namespace

// Pins the numeric codes as well as the names: a type's position in the array is its code, so
// VERTEX must be 1 and FRAGMENT 5. Reordering an enumeration fails here even if its two
// conversions still agree with each other.
TEST(ShaderTypeNames, FollowTheTablesExactly)
{
    const char* const stages[] = {"UNKNOWN", "VERTEX", "TESS_CONTROL", "TESS_EVAL", "GEOMETRY", "FRAGMENT", "COMPUTE"};
    for (int32_t code = 0; code < 7; ++code) {
        EXPECT_EQ(ShaderStage::TypeToString(static_cast<ShaderStage::Type>(code)), stages[code]);
        EXPECT_EQ(static_cast<int32_t>(ShaderStage::TypeFromString(stages[code])), code);
    }
    // Per-stage tables start at the vertex stage; anything outside them is no stage.
    for (int64_t slot = 0; slot < ShaderStage::COUNT; ++slot)
        EXPECT_EQ(ShaderStage::SlotOf(ShaderStage::TypeOfSlot(slot)), slot);
    // Slots and codes are counted differently: slot 0 is VERTEX, whose code is 1. The next two
    // lines take the first values outside either end.
    EXPECT_EQ(ShaderStage::TypeOfSlot(0), ShaderStage::VERTEX);
    EXPECT_EQ(ShaderStage::TypeOfSlot(-1), ShaderStage::UNKNOWN);
    EXPECT_EQ(ShaderStage::TypeOfSlot(ShaderStage::COUNT), ShaderStage::UNKNOWN);
    // Code 0 has the empty name, and 0 is also the answer for a name not in the table, so the
    // result cannot tell an unknown name from an empty one.
    const char* const parameters[] = {"",       "INT1",        "INT2",        "INT3",        "INT4",
                                      "FLOAT1", "FLOAT2",      "FLOAT3",      "FLOAT4",      "FLOAT_MAT22",
                                      "FLOAT_MAT33", "FLOAT_MAT44", "SAMPLER", "IMAGE"};
    for (int32_t code = 0; code < 14; ++code) {
        EXPECT_EQ(ShaderParameter::TypeToString(code), parameters[code]);
        EXPECT_EQ(ShaderParameter::TypeFromString(parameters[code]), code);
    }
    // Names match only whole and in their exact case; SAMPLER2D fails although it begins with a
    // valid name.
    for (const char* other : {"vertex", "Fragment", " VERTEX", "float4", "SAMPLER2D"}) {
        EXPECT_EQ(ShaderStage::TypeFromString(other), ShaderStage::UNKNOWN) << other;
        EXPECT_EQ(ShaderParameter::TypeFromString(other), 0) << other;
    }
    EXPECT_EQ(ShaderStage::TypeToString(static_cast<ShaderStage::Type>(7)), "UNKNOWN");
    EXPECT_EQ(ShaderParameter::TypeToString(-1), "");
}

// A call that alters the declarations must make the device drop what it compiled from them, and a
// call that alters nothing must not. The count is 2 after two additions, 4 after a removal and a
// clearing, and 5 once the resource is removed.
TEST_F(ResourceTest, ParameterDeclarationsAreUniqueAndEveryChangeDropsCompiledPrograms)
{
    const std::string id = Id("shader");
    mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
    ShaderResource* shader = mResources.GetShaderResource(id);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->mResourceType, v::Resource::SHADER);

    shader->AddParameter("time", "Time", ShaderParameter::FLOAT1, 1);
    shader->AddParameter("texture0", "", ShaderParameter::SAMPLER, 1);
    // The id is taken, so this call is ignored: the first name stays, no third entry appears and
    // no release is asked for.
    shader->AddParameter("time", "Other", ShaderParameter::INT1, 4);
    EXPECT_EQ(mDevice->CountReleases(shader), 2);
    ASSERT_EQ(shader->mParameters.size(), 2u);
    EXPECT_EQ(shader->FindParameter("time")->mName, "Time");
    EXPECT_EQ(shader->GetParameter(1)->mId, "texture0");
    EXPECT_EQ(shader->GetParameter(2), nullptr);
    EXPECT_EQ(shader->GetParameter(-1), nullptr);
    EXPECT_EQ(shader->FindParameter("mouse"), nullptr);

    shader->RemoveParameter("mouse");
    EXPECT_EQ(mDevice->CountReleases(shader), 2);
    shader->RemoveParameter("time");
    // Removal closes the gap: texture0 moves from index 1 to 0, so an index holds only until the
    // next removal.
    ASSERT_EQ(shader->mParameters.size(), 1u);
    EXPECT_EQ(shader->GetParameter(0)->mId, "texture0");
    shader->ClearParameters();
    EXPECT_TRUE(shader->mParameters.empty());
    EXPECT_EQ(mDevice->CountReleases(shader), 4);

    // A texture id is no shader.
    const std::string texture = Id("texture");
    mResources.CreateTextureResource(texture, v::TextureFormat::RGBA8, 1, 1, 4, 0, false, 0);
    EXPECT_EQ(mResources.GetShaderResource(texture), nullptr);
    mResources.RemoveResource(texture);

    mResources.RemoveResource(id);
    EXPECT_EQ(mDevice->CountReleases(shader), 5);
    EXPECT_TRUE(mResources.GetShaderProfiles(id).empty());
}

// Stores three profiles once and asks for them under different devices. A profile name is
// normalised before storing, which is why ES2 is listed as GL2, and the list comes back sorted,
// not in the order of storing.
TEST_F(ResourceTest, StoredTextsAnswerTheDevicesProfileFirst)
{
    const std::string id = Id("stage");
    mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
    ShaderResource* shader = mResources.GetShaderResource(id);
    shader->SetSource("gl3 text", "GL3");
    shader->SetSource("es3 300 text", "ES3-300");
    shader->SetSource("gl2 text", "ES2"); // stored as GL2
    EXPECT_EQ(mDevice->CountReleases(shader), 3);
    EXPECT_EQ(mResources.GetShaderProfiles(id), (std::vector<std::string>{"ES3-300", "GL2", "GL3"}));

    // An empty mProfile asks for the device's own profile, and a named one overrides it: an ES3
    // device of version 300 gets the ES3-300 text by default but the GL3 text when asked for GL3.
    const struct {
        const char* mDevice;
        int mVersion;
        const char* mProfile;
        const char* mText;
    } cases[] = {
        {"GL3", 330, "", "gl3 text"},
        {"ES3", 300, "", "es3 300 text"},   // no "ES3" text: the cache key of the device's version
        {"ES2", -1, "", "gl2 text"},        // ES2 falls back to GL2
        {"GL3", 330, "ES2", "gl2 text"},
        {"GL3", 330, "GL2", "gl2 text"},
        {"ES3", 300, "GL3", "gl3 text"},
    };
    for (const auto& c : cases) {
        Install(c.mDevice, c.mVersion);
        EXPECT_EQ(shader->GetSource(c.mProfile), c.mText) << c.mDevice << " '" << c.mProfile << "'";
    }

    // The empty profile stores under the device's name; other profiles stay.
    Install("ES3", 300);
    // The device is now ES3, so this text is stored as ES3 beside the older ES3-300. The release
    // count below is 1 and not 4 because counting began anew with the installed device.
    shader->SetSource("es3 text", "");
    EXPECT_EQ(mResources.GetShaderSource(id, "ES3"), "es3 text");
    EXPECT_EQ(mResources.GetShaderSource(id, "GL3"), "gl3 text");
    EXPECT_EQ(mDevice->CountReleases(shader), 1);

    // SetShaderSource on the manager only stores the text, while SetSource on the resource also
    // makes the device drop its programs. After this call a program compiled earlier is therefore
    // not released.
    mResources.SetShaderSource(id, "without telling", "GL3");
    EXPECT_EQ(mResources.GetShaderSource(id, "GL3"), "without telling");
    EXPECT_EQ(mDevice->CountReleases(shader), 1);

    EXPECT_EQ(mResources.GetShaderSource(id, "MTL"), "");
    EXPECT_EQ(Count("No source found for Profile/Shader: ['MTL'/'" + id + "']"), 1u);
    EXPECT_EQ(mResources.GetShaderSource(Id("unknown"), ""), "");
    EXPECT_EQ(Count("No source found for Profile/Shader: ['ES3'/'" + Id("unknown") + "']"), 1u);
    mResources.RemoveResource(id);
}

// The editors ask for the text of every stage of a pass, also of those the back end does not have: no text is
// to be had there, and that is no error. A stage the profile has still reports its missing text.
TEST_F(ResourceTest, AStageTheProfileLacksHasNoTextAndNoError)
{
    // Each shader has one text, under ES3-310, which no row asks for. The answer is empty in every
    // row, and only the log tells a missing text from a stage that the profile lacks.
    const std::string control = Id("control");
    const std::string geometry = Id("geometry");
    const std::string fragment = Id("fragment");
    mResources.CreateShaderResource(control, ShaderStage::TESS_CONTROL);
    mResources.CreateShaderResource(geometry, ShaderStage::GEOMETRY);
    mResources.CreateShaderResource(fragment, ShaderStage::FRAGMENT);
    for (const std::string& id : {control, geometry, fragment})
        mResources.SetShaderSource(id, "only for ES3 3.10", "ES3-310");
    // Counts the errors that name the id. Poco gives more severe priorities smaller numbers, so
    // the comparison takes in errors, critical and fatal messages and leaves out warnings.
    const auto errors = [&](const std::string& id) {
        size_t count = 0;
        for (const zt::test::LogCapture::Entry& entry : mLog->Entries())
            count += entry.mLogger == "v.Resources" && entry.mPriority <= Poco::Message::PRIO_ERROR &&
                     entry.mText.find(id) != std::string::npos;
        return count;
    };
    // The last row shows that the profile asked for matters as well as the device: the device can
    // run geometry shaders, but GL2 has none, so nothing is reported. The ids are references, so
    // the strings above must outlive this table.
    const struct {
        const char* device;
        bool tessellationAndGeometry;
        const std::string& id;
        const char* profile;
        bool error;
    } rows[] = {
        {"ES2", false, control, "", false},
        {"GL2", false, geometry, "", false},
        {"ES2", false, fragment, "", true},
        // A device that cannot run the stage has no text for it in its own profile.
        {"GL3", false, control, "", false},
        {"GL3", true, control, "", true},
        {"GL3", true, geometry, "GL2", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + row.id + " '" + row.profile + "'");
        Install(row.device, 0);
        mDevice->mCapabilities.SHADER_TESSELLATION = row.tessellationAndGeometry;
        mDevice->mCapabilities.SHADER_GEOMETRY = row.tessellationAndGeometry;
        // The log is not cleared between rows and control is used in several, so only the
        // difference belongs to this lookup.
        const size_t before = errors(row.id);
        EXPECT_EQ(mResources.GetShaderSource(row.id, row.profile), "");
        EXPECT_EQ(errors(row.id) - before, row.error ? 1u : 0u);
    }
    for (const std::string& id : {control, geometry, fragment})
        mResources.RemoveResource(id);
}

// Follows one SPIR-V text through the cache. A translation is stored under profile and version
// together, so a device of another version gets its own and the earlier one stays listed.
TEST_F(ResourceTest, SPIRVIsTranslatedOncePerProfileAndVersion)
{
    const std::string id = Id("spv");
    mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
    mResources.SetShaderSource(id, "dx9 text", "DX9");
    mResources.SetShaderSource(id, SPVBytes(kFragment), "SPV");

    // The second lookup would return the same text either way; that this line is logged once is
    // what proves the cache was used.
    const std::string generating = "Generating source for [" + id + "]: SPV -> GL3 (330)";
    const std::string first = mResources.GetShaderSource(id, "");
    EXPECT_NE(first.find("#version 330"), std::string::npos) << first;
    EXPECT_EQ(mResources.GetShaderProfiles(id), (std::vector<std::string>{"DX9", "GL3-330", "SPV"}));
    EXPECT_EQ(mResources.GetShaderSource(id, "GL3"), first);
    EXPECT_EQ(Count(generating), 1u);

    // A device without a shading version caches under version 0.
    Install("GL3", -1);
    EXPECT_FALSE(mResources.GetShaderSource(id, "").empty());
    EXPECT_EQ(Count("Generating source for [" + id + "]: SPV -> GL3 (0)"), 1u);
    const auto profiles = mResources.GetShaderProfiles(id);
    EXPECT_NE(std::find(profiles.begin(), profiles.end(), "GL3-0"), profiles.end());

    // SetSource replaces only its own profile; cached translations stay.
    mResources.GetShaderResource(id)->SetSource("own gl3 text", "GL3");
    // Plain GL3 is found before the cached GL3-0, so a hand-written text wins without the cache
    // being cleared. The five profiles are DX9, GL3, GL3-0, GL3-330 and SPV.
    EXPECT_EQ(mResources.GetShaderSource(id, ""), "own gl3 text");
    EXPECT_EQ(mResources.GetShaderProfiles(id).size(), 5u);
    mResources.RemoveResource(id);
}

// Runs the longer path, from "V" to "SPV" and from there to GL3. The first request leaves the
// SPIR-V stored, and the GL3 request starts from it, so the compile is logged only once.
TEST_F(ResourceTest, PortableGLSLIsCompiledOnceThenTranslated)
{
    const std::string id = Id("portable");
    mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
    mResources.SetShaderSource(id, kFragment, "V");
    const std::string compiling = "Compiling [" + id + "]: V -> SPV";

    const std::string spv = mResources.GetShaderSource(id, "SPV");
    EXPECT_TRUE(StartsWithSPVMagic(spv));
    EXPECT_EQ(mResources.GetShaderProfiles(id), (std::vector<std::string>{"SPV", "V"}));
    EXPECT_NE(mResources.GetShaderSource(id, "GL3").find("#version"), std::string::npos);
    EXPECT_EQ(Count(compiling), 1u);

    // A failed compile leaves an empty "SPV" text and is not tried again.
    const std::string broken = Id("broken");
    mResources.CreateShaderResource(broken, ShaderStage::FRAGMENT);
    mResources.SetShaderSource(broken, "#version 450\nvoid main() { undefined(); }\n", "V");
    const std::string noSource = "No source found for Profile/Shader: ['GL3'/'" + broken + "']";
    // Two lookups report the missing text twice but compile once; without the stored empty entry,
    // each lookup of a broken shader would compile it again.
    EXPECT_EQ(mResources.GetShaderSource(broken, "GL3"), "");
    EXPECT_EQ(mResources.GetShaderSource(broken, "GL3"), "");
    EXPECT_EQ(Count("Compiling [" + broken + "]: V -> SPV"), 1u);
    EXPECT_EQ(Count(noSource), 2u);
    // Cleared so that the count below covers only the SPV lookup. That profile has an entry,
    // though an empty one, so it is not reported as missing the way GL3 is.
    mLog->Clear();
    EXPECT_EQ(mResources.GetShaderSource(broken, "SPV"), "");
    EXPECT_EQ(Count("No source found for Profile/Shader: ['SPV'/'" + broken + "']"), 0u);

    mResources.RemoveResource(id);
    mResources.RemoveResource(broken);
}

// "SPV" text from a project or document is checked before the translator sees it.
TEST_F(ResourceTest, ForeignSPIRVIsCheckedBeforeTranslation)
{
    const std::string good = SPVBytes(kFragment);
    std::string forgedBound = good;
    const uint32_t bound = 0x7fffffff;
    // Byte 12 begins the fourth word of the SPIR-V header, the bound below which all ids must lie.
    // A reader that sizes its tables by it would ask for about two thousand million entries,
    // however short the module.
    std::memcpy(forgedBound.data() + 12, &bound, 4);
    // Each row fails in its own way. Cutting two bytes leaves the header whole but the last word
    // broken; the 24 letters are six full words, longer than the five-word header, and fail by the
    // magic; eight bytes keep the magic but not the rest of the header.
    const struct {
        const char* mName;
        std::string mBytes;
    } cases[] = {
        {"not a multiple of four", good.substr(0, good.size() - 2)},
        {"bad magic", "abcdefghijklmnopqrstuvwx"},
        {"too short", good.substr(0, 8)},
        {"forged id bound", forgedBound},
    };
    for (const auto& c : cases) {
        const std::string id = Id(c.mName);
        mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
        mResources.SetShaderSource(id, c.mBytes, "SPV");
        EXPECT_EQ(mResources.GetShaderSource(id, "GL3"), "") << c.mName;
        EXPECT_EQ(Count("No source found for Profile/Shader: ['GL3'/'" + id + "']"), 1u) << c.mName;
        // A refused text leaves no translation behind, not even an empty one.
        EXPECT_EQ(mResources.GetShaderProfiles(id), std::vector<std::string>{"SPV"});
        mResources.RemoveResource(id);
    }
}

TEST_F(ResourceTest, DuplicateCopiesDeclarationsAndEveryText)
{
    const std::string source = Id("builtin");
    const std::string copy = Id("stage");
    mResources.CreateShaderResource(source, ShaderStage::FRAGMENT);
    ShaderResource* original = mResources.GetShaderResource(source);
    original->AddParameter("texture0", "Image", ShaderParameter::SAMPLER, 1);
    mResources.SetShaderSource(source, SPVBytes(kFragment), "SPV");
    mResources.SetShaderSource(source, "dx9", "DX9");
    // Translated before the copy is made, so that a cached GL3-330 text is there to be copied. The
    // copy then answers GL3 without a translation of its own, which the count of 0 under its id
    // proves.
    const std::string translated = mResources.GetShaderSource(source, "GL3");
    const size_t releases = mDevice->mReleasedShaders.size();

    mResources.DuplicateShaderResource(source, copy);
    ShaderResource* duplicate = mResources.GetShaderResource(copy);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_NE(duplicate, original);
    EXPECT_EQ(duplicate->mType, ShaderStage::FRAGMENT);
    ASSERT_EQ(duplicate->mParameters.size(), 1u);
    EXPECT_EQ(duplicate->mParameters[0].mName, "Image");
    EXPECT_EQ(mResources.GetShaderProfiles(copy), mResources.GetShaderProfiles(source));
    EXPECT_EQ(mResources.GetShaderSource(copy, "GL3"), translated);
    EXPECT_EQ(Count("Generating source for [" + copy + "]: SPV -> GL3 (330)"), 0u);
    EXPECT_EQ(mDevice->mReleasedShaders.size(), releases);

    // Onto an existing shader: its texts are replaced, not merged.
    const std::string other = Id("other");
    mResources.CreateShaderResource(other, ShaderStage::FRAGMENT);
    mResources.SetShaderSource(other, "stale", "GL2");
    // A merge would leave GL2 in the list beside the source's profiles.
    mResources.DuplicateShaderResource(source, other);
    EXPECT_EQ(mResources.GetShaderProfiles(other), mResources.GetShaderProfiles(source));

    // From a texture: nothing.
    const std::string texture = Id("texture");
    mResources.CreateTextureResource(texture, v::TextureFormat::RGBA8, 1, 1, 4, 0, false, 0);
    mResources.DuplicateShaderResource(texture, Id("fromTexture"));
    EXPECT_FALSE(mResources.HasResource(Id("fromTexture")));

    for (const std::string& id : {source, copy, other, texture})
        mResources.RemoveResource(id);
}

TEST_F(ResourceTest, ReleaseAllDropsResourcesButKeepsSourceTexts)
{
    const std::string shader = Id("shader");
    const std::string texture = Id("texture");
    mResources.CreateShaderResource(shader, ShaderStage::VERTEX);
    mResources.SetShaderSource(shader, "text", "GL3");
    mResources.CreateTextureResource(texture, v::TextureFormat::RGBA8, 4, 4, 4, 0, true, 0);
    // Held across the release: the view must then report no size, although its resource is gone.
    std::unique_ptr<v::Texture2D> view(mResources.GetTexture2D(texture));

    mResources.ReleaseAll();
    EXPECT_EQ(mDevice->mReleaseAllCount, 1);
    EXPECT_FALSE(mResources.HasResource(shader));
    EXPECT_FALSE(mResources.HasResource(texture));
    EXPECT_EQ(view->GetWidth(), 0);
    // The texts are kept by id apart from the resources, so they are still listed although
    // HasResource is false.
    EXPECT_EQ(mResources.GetShaderProfiles(shader), std::vector<std::string>{"GL3"});
    EXPECT_EQ(Count("ReleaseAll..."), 1u);
    EXPECT_EQ(Count("ReleaseAll... DONE!"), 1u);
}

TEST_F(ResourceTest, ShaderInstancesAreMadeOnlyForShaderResources)
{
    const std::string id = Id("instance");
    mResources.CreateShaderResource(id, ShaderStage::FRAGMENT);
    mResources.GetShaderResource(id)->AddParameter("time", "Time", ShaderParameter::FLOAT1, 1);
    // The caller owns the instance. The parameter was declared on the resource before the instance
    // was made, and setting it by its id succeeds.
    std::unique_ptr<v::Shader> shader(mResources.CreateShader(id));
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->SetFloat("time", 2.0f));
    EXPECT_EQ(mResources.CreateShader(Id("missing")), nullptr);
    const std::string texture = Id("texture");
    mResources.CreateTextureResource(texture, v::TextureFormat::A8, 2, 2, 1, 0, true, 0);
    EXPECT_EQ(mResources.CreateShader(texture), nullptr);
}
