/*
 * Builds parameter lists, writes them to XML with ZTLoader and reads them back, then compares both
 * the text and the resulting objects. The helpers form one path: Make creates a parameter, Write
 * turns a list into text, and Read parses text into a ParameterList. Params and Param instead
 * assemble XML by hand, so the reader can be given input the writer would not produce. Pass
 * references read from a file go into two static maps in ZTLoader, keyed by parameter, so a test
 * that uses them has to clear them before and after.
 */
#include "tests/src/project/LoaderXMLSupport.h"

#include "document/ZTOwnedList.h"
#include "project/ZTLoader.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "parameters/ZTParameterAudio.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterGamePad.h"
#include "parameters/ZTParameterMIDI.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterNoise.h"
#include "parameters/ZTParameterShared.h"
#include "parameters/ZTParameterTexture.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"

#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <Poco/TemporaryFile.h>

#include <chrono>
#include <cstring>
#include <future>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns the parameters a list read creates.
struct ParameterList {
    // Owning list: raw pointers taken from it stay usable while the ParameterList lives, even when
    // the list grows, since growth moves the owners and not the parameters.
    ZTOwnedList<ZTParameter> mParameters;
    // Starts as true so that a false seen after a read must have come from the file, and a true
    // after reading nothing shows the flag was left alone.
    bool mExpanded = true;
};

// Writes with no document and no pass, so the text depends only on the parameters and the expanded
// flag. The result is one params element without indentation, which lets tests search for adjacent
// keys as a single string.
std::string Write(const ZTOwnedList<ZTParameter>& parameters, bool expanded = true)
{
    std::ostringstream out;
    ZTLoader::WriteParameters(nullptr, nullptr, expanded, parameters, out, "");
    return out.str();
}

void Read(const std::string& params, ParameterList& list)
{
    // The parsed tree is held in a local for the whole read, because First() hands out an element
    // that belongs to it.
    ParsedXML xml(params);
    ZTLoader::ReadParameters(nullptr, nullptr, list.mExpanded, list.mParameters, xml.First());
}

// A params element around the given param elements.
std::string Params(const std::string& body)
{
    return "<params><uiExpanded>1</uiExpanded>" + body + "</params>";
}

// The arguments are pasted in without escaping, so they must already be well-formed XML. Names go
// in as plain text while the writer wraps them in CDATA, so tests using this helper also cover the
// plain form.
std::string Param(const std::string& type, const std::string& keys, const std::string& name = "p")
{
    return "<param type='" + type + "'><displayName>" + name + "</displayName><variableName>" + name + "</variableName>" + keys +
           "</param>";
}

// Gives up ownership: the caller must put the pointer into an owning list or smart pointer at
// once, or it leaks. The one name serves as both display name and variable name.
ZTParameter* Make(int type, const std::string& name)
{
    return ZTParameter::Create(type, name, name, nullptr, nullptr).release();
}

// Copies the uniform's raw bytes into a T, which must be trivially copyable. Only the smaller of
// the two sizes is copied and the rest stays zero, so a 4-byte value read as a vec3 gives (v, 0,
// 0) and not an error.
template <class T>
T Value(const ZTParameter* parameter)
{
    T value{};
    const std::vector<uint8_t>& bytes = parameter->GetUniform()->mValue;
    std::memcpy(&value, bytes.data(), std::min(sizeof(T), bytes.size()));
    return value;
}

// Counts one event of a parameter.
struct Counter {
    bool On(void*, v::VoidEventArg&)
    {
        ++mCount;
        return false;
    }
    // Each call builds a new handler bound to this counter, so adding and removing pass equal but
    // separate objects. The handler points at the counter, which must therefore outlive the
    // subscription.
    v::EventHandler<Counter, v::VoidEventArg> Handler() { return v::EventHandler<Counter, v::VoidEventArg>(this, &Counter::On); }
    int mCount = 0;
};

} // namespace

// Every kind that exists, away from its defaults, written, read back and written again.
TEST(LoaderParameters, EveryKindRoundTrips)
{
    ParameterList source;
    // Names each parameter after its own type word, so a failed comparison later prints which kind
    // broke. The source list takes ownership and the returned pointer is only borrowed for setting
    // values.
    auto add = [&](int type) {
        ZTParameter* parameter = Make(type, ZTParameter::TypeToString(type));
        EXPECT_NE(parameter, nullptr) << type;
        source.mParameters.emplace_back(parameter);
        return parameter;
    };

    // The clock is added first because the checks further down fetch it by index 0. The casts here
    // are unchecked and rely on the type constant passed to add.
    auto* clock = static_cast<ZTParameterClock*>(add(ZTParameter::CLOCK));
    clock->GetClock().SetRunning(true);
    clock->GetClock().SetDirection(false);
    clock->GetClock().SetSpeed(2.75);
    clock->GetClock().SetLoop(true);
    // Loop points are set in seconds but read back in microseconds, so 1.5 appears below as
    // 1500000.
    clock->GetClock().SetLoopStart(1.5f);
    clock->GetClock().SetLoopEnd(3.0f);
    clock->mUIExpanded = false;
    add(ZTParameter::DATE);
    add(ZTParameter::TIME);
    auto* mouse = static_cast<ZTParameterMouseSimple*>(add(ZTParameter::INPUT_MOUSE_SIMPLE));
    mouse->SetVariant(1);
    mouse->SetNormalize(false);
    // The two flags differ so that swapped axes would be noticed.
    const bool invert[2] = {false, true};
    mouse->SetInvert(invert);
    // These kinds get no settings of their own here, so they exercise the type word, the names and
    // the uniform only.
    for (int type : {ZTParameter::FRAME_NUMBER, ZTParameter::FRAME_DELTA, ZTParameter::FRAME_RESOLUTION, ZTParameter::FRAME_EDITOR_FRAME,
                     ZTParameter::FRAME_PREV_FRAME, ZTParameter::TRANSFORM_MODEL, ZTParameter::TRANSFORM_NORMAL,
                     ZTParameter::TRANSFORM_VIEW, ZTParameter::TRANSFORM_PROJECTION, ZTParameter::TRANSFORM_MVP})
        add(type);
    // Variant 1 makes the uniform an IMAGE where variant 0 makes it a SAMPLER, so reading the
    // variant must also change the uniform's type.
    auto* prevPass = static_cast<ZTParameterPrevPass*>(add(ZTParameter::FRAME_PREV_PASS));
    prevPass->SetAttachment(false);
    prevPass->SetVariant(1);
    // The first field is minFilter and the fourth is wrapT. Giving them 3 and 1 among zeros shows
    // a key read into the wrong field.
    prevPass->SetSamplerState({3, 0, 0, 1, 0});
    prevPass->SetImageParams({0, 2});

    // 2147483647 is the largest int32 and has no exact float form, the nearest being 2147483648,
    // so a detour through float would change it.
    const int32_t ints[4] = {-7, 0, 2147483647, 42};
    add(ZTParameter::CONSTANT_INT1)->GetUniform()->SetInt(ints[0]);
    add(ZTParameter::CONSTANT_INT2)->GetUniform()->SetInt2(ints);
    add(ZTParameter::CONSTANT_INT3)->GetUniform()->SetInt3(ints);
    ZTParameter* int4 = add(ZTParameter::CONSTANT_INT4);
    int4->GetUniform()->SetInt4(ints);
    // Only x and w get a range. The gap at y and z checks that ranges are matched by component
    // name and not by position.
    int4->mProperties["x"] = glm::ivec2(-10, 10);
    int4->mProperties["w"] = glm::ivec2(0, 100);

    // Chosen to strain the number text: 0.1 and -1/3 have no exact binary form and need enough
    // digits, 1e-7 and 3e38 have extreme exponents, and -0.0 equals 0.0 in a float comparison but
    // differs in the bytes compared later.
    const float floats[16] = {0.1f, -1.0f / 3.0f, 1e-7f, 3e38f, 0.5f, 6.2831855f, -0.0f, 1.0f,
                              2.0f, 3.0f,         4.0f,  5.0f,  6.0f, 7.0f,       8.0f,  9.0f};
    ZTParameter* float1 = add(ZTParameter::CONSTANT_FLOAT1);
    float1->GetUniform()->SetFloat(floats[0]);
    float1->mProperties["x"] = glm::vec2(-0.1f, 0.7f);
    ZTParameter* float2 = add(ZTParameter::CONSTANT_FLOAT2);
    float2->GetUniform()->SetFloat2(floats);
    float2->mProperties["y"] = glm::vec2(0.0f, 1.0f);
    add(ZTParameter::CONSTANT_FLOAT3)->GetUniform()->SetFloat3(floats);
    // Starts one element in, so the vector holds -1/3, 1e-7, 3e38 and 0.5 and includes the value
    // near the float limit.
    add(ZTParameter::CONSTANT_FLOAT4)->GetUniform()->SetFloat4(floats + 1);
    add(ZTParameter::CONSTANT_FLOAT22)->GetUniform()->SetMat2(floats);
    add(ZTParameter::CONSTANT_FLOAT33)->GetUniform()->SetMat3(floats);
    add(ZTParameter::CONSTANT_FLOAT44)->GetUniform()->SetMat4(floats);
    // Starts at the fifth element, giving the color 0.5, 6.2831855, -0.0 and 1.0. The second
    // component lies above 1 and must not be clamped on the way.
    add(ZTParameter::CONSTANT_COLOR)->GetUniform()->SetFloat4(floats + 4);
    // Nearly every setting is moved off the default that ElementLayout spells out, for example
    // seed 1337 to -5 and octaves 3 to 5, so a key that is dropped shows up as a default after
    // reading.
    auto* noise = static_cast<ZTParameterNoise*>(add(ZTParameter::NOISE));
    noise->SetSamplerState({1, 1, 0, 0, 0});
    // Width and height differ so that exchanging them would be caught.
    noise->SetResolution(24, 8);
    noise->SetInvert(true);
    noise->SetNoiseType(3);
    noise->SetSeed(-5);
    noise->SetFrequency(0.05f);
    noise->SetInterpolation(1);
    noise->SetFractalType(2);
    noise->SetFractalOctaves(5);
    noise->SetFractalLacunarity(2.5f);
    noise->SetFractalGain(0.4f);
    noise->SetCellularReturnType(3);
    noise->SetCellularDistanceFunction(1);
    auto* texture = static_cast<ZTParameterTexture2D*>(add(ZTParameter::CONSTANT_TEXTURE_2D));
    // No image is needed: a texture is bound even though the file does not exist, and its path
    // must still survive the round trip.
    texture->SetOwnedTexture(v::Resources::GetInstance().GetTexture2D("/nonexistent/image.png"));
    texture->SetSamplerState({0, 0, 1, 1, 0});
    static_cast<ZTParameterGamePad*>(add(ZTParameter::INPUT_GAMEPAD_RAW))->SetGamePadIndex(3);

    static_cast<ZTParameterMIDIChannel*>(add(ZTParameter::INPUT_MIDI_CHANNEL))->SetChannel(3);
    add(ZTParameter::AUDIO_SAMPLE_RATE);
    auto* split = static_cast<ZTParameterAudioSpectrumSplit*>(add(ZTParameter::AUDIO_SPECTRUM_SPLIT));
    // The low boundary cannot pass the high one, as AudioAndMIDIKeys shows, so the pair is kept in
    // order at 300.25 and 7000.5. Both fractions are exact in binary, which allows plain equality
    // below.
    split->SetHighFrequency(7000.5f);
    split->SetLowFrequency(300.25f);
    split->SetLowScale(0.5f);
    split->SetMidScale(12.0f);
    split->SetHighScale(-3.0f);
    split->SetDecay(0.75f);
    static_cast<ZTParameterTexture2D*>(add(ZTParameter::AUDIO_SPECTRUM_FULL))->SetVariant(1);

    // A video keeps its path whether or not the file plays; one without a path writes no path key.
    static_cast<ZTParameterAVPlayer*>(add(ZTParameter::CONSTANT_AVPLAYER))->SetPath("/nonexistent/clip.ogv");
    // Changes the variable name only. The checks below use it to tell this player from the one
    // with a path, since both have the same type.
    add(ZTParameter::CONSTANT_AVPLAYER)->SetVariableName("silent");
    // The chosen server is not stored: it loads back empty.
    auto* shared = static_cast<ZTParameterShared*>(add(ZTParameter::SHARED));
    // Comparing the two texts could not reveal a stored name, because it would round trip as well;
    // the empty name expected after reading is what proves it is left out.
    shared->SetServerName("server-1");
    shared->SetVariant(1);

    // Writes the expanded flag as false, the opposite of what a ParameterList starts with, so the
    // reader has to change it.
    const std::string first = Write(source.mParameters, false);
    // The kind's key comes before the texture settings.
    EXPECT_NE(first.find("<gamepad>3</gamepad><variant>0</variant>"), std::string::npos);
    EXPECT_NE(first.find("<path><![CDATA[/nonexistent/clip.ogv]]></path>"), std::string::npos);
    // A path key would directly follow uiExpanded, so the absence of this exact sequence after the
    // name shows that the empty path was skipped.
    EXPECT_EQ(first.find("<variableName><![CDATA[silent]]></variableName><uiExpanded>1</uiExpanded><path>"),
              std::string::npos);
    ParameterList copy;
    Read(first, copy);
    // Stops the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(copy.mParameters.size(), source.mParameters.size());
    EXPECT_FALSE(copy.mExpanded);
    // Writing the copy must give the identical text, which covers every stored key at once. Keys
    // the writer itself omits would go unnoticed here, hence the object checks that follow.
    EXPECT_EQ(Write(copy.mParameters, false), first);

    for (size_t i = 0; i < copy.mParameters.size(); ++i) {
        const ZTParameter* a = source.mParameters[i].get();
        const ZTParameter* b = copy.mParameters[i].get();
        EXPECT_EQ(b->GetType(), a->GetType());
        EXPECT_EQ(b->GetDisplayName(), a->GetDisplayName());
        EXPECT_EQ(b->GetUniform()->mName, a->GetUniform()->mName);
        EXPECT_EQ(b->GetUniform()->mType, a->GetUniform()->mType) << a->GetDisplayName();
        // Compares the uniforms byte for byte, so a change in the last bit of a float or in the
        // sign of a zero fails.
        EXPECT_EQ(b->GetUniform()->mValue, a->GetUniform()->mValue) << a->GetDisplayName();
        EXPECT_EQ(b->mUIExpanded, a->mUIExpanded);
        // Only the number of properties is compared here; the ranges of two kinds are checked by
        // value further down.
        EXPECT_EQ(b->mProperties.size(), a->mProperties.size()) << a->GetDisplayName();
    }

    ZTClock& readClock = static_cast<ZTParameterClock*>(copy.mParameters[0].get())->GetClock();
    EXPECT_TRUE(readClock.IsRunning());
    EXPECT_FALSE(readClock.GetDirection());
    EXPECT_EQ(readClock.GetSpeed(), 2.75);
    EXPECT_TRUE(readClock.GetLoop());
    EXPECT_EQ(readClock.GetLoopStart(), 1500000);
    EXPECT_EQ(readClock.GetLoopEnd(), 3000000);

    // Index 3 follows from the order of the add calls: clock, date, time, mouse. Adding a kind
    // ahead of the mouse would make this unchecked cast wrong.
    auto* readMouse = static_cast<ZTParameterMouseSimple*>(copy.mParameters[3].get());
    EXPECT_EQ(readMouse->GetVariant(), 1);
    EXPECT_FALSE(readMouse->GetNormalize());
    EXPECT_FALSE(readMouse->GetInvert()[0]);
    EXPECT_TRUE(readMouse->GetInvert()[1]);

    // Looks kinds up by type, so this part does not depend on list order. A missing kind would
    // just skip its block, but the type comparison in the loop above already rules that out.
    for (ZTParameter* parameter : ZTPointers(copy.mParameters)) {
        if (parameter->GetType() == ZTParameter::FRAME_PREV_PASS) {
            auto* p = static_cast<ZTParameterPrevPass*>(parameter);
            EXPECT_FALSE(p->GetAttachment());
            EXPECT_EQ(p->GetVariant(), 1);
            EXPECT_EQ(p->GetUniform()->mType, v::ShaderParameter::IMAGE);
            EXPECT_EQ(p->GetSamplerState().minFilter, 3);
            EXPECT_EQ(p->GetSamplerState().wrapT, 1);
            EXPECT_EQ(p->GetImageParams().accessMode, 2);
        }
        if (parameter->GetType() == ZTParameter::CONSTANT_TEXTURE_2D) {
            auto* t = static_cast<ZTParameterTexture2D*>(parameter);
            auto* bound = dynamic_cast<v::Texture2D*>(t->GetTexture());
            ASSERT_NE(bound, nullptr);
            EXPECT_EQ(bound->mResource.Get()->mId, "/nonexistent/image.png");
            // All three bits of the mask must be set; other usage bits are ignored.
            EXPECT_EQ(bound->mResource.Get()->mUsage & 0x34u, 0x34u);
            // The sampler state read before the path reaches the texture when it is bound.
            EXPECT_EQ(bound->mSamplerState.minFilter, 0);
        }
        if (parameter->GetType() == ZTParameter::NOISE) {
            auto* n = static_cast<ZTParameterNoise*>(parameter);
            const ZTNoiseGenerator& g = n->GetGenerator();
            EXPECT_EQ(n->GetWidth(), 24);
            EXPECT_EQ(n->GetHeight(), 8);
            EXPECT_TRUE(n->GetInvert());
            // The settings were written as plain numbers, and this block ties them to their
            // enumerators: type 3 is PerlinFractal, interpolation 1 is Hermite, fractal type 2 is
            // RigidMulti.
            EXPECT_EQ(g.mNoiseType, ZTNoiseGenerator::NoiseType::PerlinFractal);
            EXPECT_EQ(g.GetSeed(), -5);
            EXPECT_EQ(g.mFrequency, 0.05f);
            EXPECT_EQ(g.mInterpolation, ZTNoiseGenerator::Interpolation::Hermite);
            EXPECT_EQ(g.mFractalType, ZTNoiseGenerator::FractalType::RigidMulti);
            EXPECT_EQ(g.mOctaves, 5);
            EXPECT_EQ(g.mLacunarity, 2.5f);
            EXPECT_EQ(g.mGain, 0.4f);
            EXPECT_EQ(g.mCellularReturnType, ZTNoiseGenerator::CellularReturnType::Distance2Add);
            EXPECT_EQ(g.mCellularDistanceFunction, ZTNoiseGenerator::CellularDistanceFunction::Manhattan);
            // Sampling read before the resolution survives the texture rebuilt for it.
            EXPECT_EQ(n->GetTexture()->mSamplerState.minFilter, 1);
            EXPECT_EQ(n->GetTexture()->mSamplerState.wrapS, 0);
            // Equal settings must regenerate equal pixels. The noise pointer still refers to the
            // parameter owned by the source list, which is alive until the test ends.
            EXPECT_EQ(n->GetPixels(), noise->GetPixels());
        }
        if (parameter->GetType() == ZTParameter::INPUT_GAMEPAD_RAW) {
            auto* pad = static_cast<ZTParameterGamePad*>(parameter);
            EXPECT_EQ(pad->GetGamePadIndex(), 3u);
            EXPECT_EQ(pad->GetSamplerState().minFilter, 0);
            EXPECT_EQ(pad->GetSamplerState().wrapS, 1);
        }
        if (parameter->GetType() == ZTParameter::INPUT_MIDI_CHANNEL) {
            EXPECT_EQ(static_cast<ZTParameterMIDIChannel*>(parameter)->GetChannel(), 3);
        }
        if (parameter->GetType() == ZTParameter::AUDIO_SPECTRUM_SPLIT) {
            auto* p = static_cast<ZTParameterAudioSpectrumSplit*>(parameter);
            EXPECT_EQ(p->GetLowFrequency(), 300.25f);
            EXPECT_EQ(p->GetHighFrequency(), 7000.5f);
            EXPECT_EQ(p->GetLowScale(), 0.5f);
            EXPECT_EQ(p->GetMidScale(), 12.0f);
            EXPECT_EQ(p->GetHighScale(), -3.0f);
            EXPECT_EQ(p->GetDecay(), 0.75f);
        }
        if (parameter->GetType() == ZTParameter::AUDIO_SPECTRUM_FULL) {
            EXPECT_EQ(static_cast<ZTParameterTexture2D*>(parameter)->GetVariant(), 1);
        }
        if (parameter->GetType() == ZTParameter::CONSTANT_AVPLAYER) {
            const std::string& path = static_cast<ZTParameterAVPlayer*>(parameter)->GetPath();
            EXPECT_EQ(path, parameter->GetUniform()->mName == "silent" ? "" : "/nonexistent/clip.ogv");
        }
        if (parameter->GetType() == ZTParameter::SHARED) {
            auto* p = static_cast<ZTParameterShared*>(parameter);
            EXPECT_EQ(p->GetServerName(), "");
            EXPECT_EQ(p->GetVariant(), 1);
        }
        if (parameter->GetType() == ZTParameter::CONSTANT_INT4) {
            // Integer kinds hold their ranges as ivec2 and float kinds as vec2, so the type
            // extracted has to match the kind.
            EXPECT_EQ(parameter->mProperties.at("x").extract<glm::ivec2>(), glm::ivec2(-10, 10));
            EXPECT_EQ(parameter->mProperties.at("w").extract<glm::ivec2>(), glm::ivec2(0, 100));
        }
        if (parameter->GetType() == ZTParameter::CONSTANT_FLOAT2) {
            // Only y had a range in the source; the reader must not invent one for x.
            EXPECT_EQ(parameter->mProperties.count("x"), 0u);
            EXPECT_EQ(parameter->mProperties.at("y").extract<glm::vec2>(), glm::vec2(0.0f, 1.0f));
        }
    }
}

// Pins the exact text, so any change in key order, whitespace, quoting or number format fails
// here. The round trip test would miss such a change as long as writer and reader changed
// together.
TEST(LoaderParameters, ElementLayout)
{
    ParameterList list;
    ZTParameter* int2 = Make(ZTParameter::CONSTANT_INT2, "n");
    const int32_t ints[2] = {3, -4};
    int2->GetUniform()->SetInt2(ints);
    list.mParameters.emplace_back(int2);
    ZTParameter* float2 = Make(ZTParameter::CONSTANT_FLOAT2, "f");
    const float floats[2] = {0.5f, 0.25f};
    float2->GetUniform()->SetFloat2(floats);
    float2->mProperties["y"] = glm::vec2(-1.0f, 1.0f);
    float2->mProperties["z"] = glm::vec2(5.0f, 6.0f); // beyond the kind's components
    float2->mProperties["x"] = 3;                     // not a range
    list.mParameters.emplace_back(float2);
    // Neither this parameter nor the next follows a pass, so no renderPassIndex key is expected
    // for them.
    list.mParameters.emplace_back(Make(ZTParameter::FRAME_RESOLUTION, "r"));
    list.mParameters.emplace_back(Make(ZTParameter::FRAME_PREV_PASS, "q"));

    // Value kinds write a range element even when it is empty, as for n, while kinds without an
    // editable value write neither key. Of the three properties set on f only y appears, because z
    // is no component of a two-part vector and x holds a plain number.
    EXPECT_EQ(Write(list.mParameters),
              "<params><uiExpanded>1</uiExpanded>"
              "<param type='CONSTANT_INT2'><displayName><![CDATA[n]]></displayName><variableName><![CDATA[n]]></variableName>"
              "<uiExpanded>1</uiExpanded><value><x>3</x><y>-4</y></value><range></range></param>"
              "<param type='CONSTANT_FLOAT2'><displayName><![CDATA[f]]></displayName><variableName><![CDATA[f]]></variableName>"
              "<uiExpanded>1</uiExpanded><value><x>0.5</x><y>0.25</y></value><range><y><x>-1</x><y>1</y></y></range></param>"
              "<param type='FRAME_RESOLUTION'><displayName><![CDATA[r]]></displayName><variableName><![CDATA[r]]></variableName>"
              "<uiExpanded>1</uiExpanded></param>"
              "<param type='FRAME_PREV_PASS'><displayName><![CDATA[q]]></displayName><variableName><![CDATA[q]]></variableName>"
              "<uiExpanded>1</uiExpanded><attachment>1</attachment><variant>0</variant><samplerState>"
              "<minFilter><![CDATA[LINEAR]]></minFilter><magFilter><![CDATA[LINEAR]]></magFilter><wrapS><![CDATA[CLAMP]]></wrapS>"
              "<wrapT><![CDATA[CLAMP]]></wrapT></samplerState><imageParams><accessMode><![CDATA[READ_ONLY]]></accessMode>"
              "</imageParams></param></params>");
    // An empty list still writes its params element, since that carries the expanded flag.
    EXPECT_EQ(Write({}, false), "<params><uiExpanded>0</uiExpanded></params>");

    // Records the defaults of a fresh noise parameter. HostileValues expects the same numbers
    // wherever a value is refused, so the two tests must change together. The frequency appears as
    // 0.2, not as the longer decimal expansion of the float.
    ZTOwnedList<ZTParameter> noise;
    noise.emplace_back(Make(ZTParameter::NOISE, "s"));
    EXPECT_EQ(Write(noise),
              "<params><uiExpanded>1</uiExpanded>"
              "<param type='NOISE'><displayName><![CDATA[s]]></displayName><variableName><![CDATA[s]]></variableName>"
              "<uiExpanded>1</uiExpanded><resolution><x>16</x><y>16</y></resolution><invert>0</invert><type>7</type>"
              "<seed>1337</seed><frequency>0.2</frequency><interpolation>2</interpolation><fractalType>0</fractalType>"
              "<fractalOctaves>3</fractalOctaves><fractalLacunarity>2</fractalLacunarity><fractalGain>0.5</fractalGain>"
              "<cellularReturnType>0</cellularReturnType><cellularDistanceFunction>0</cellularDistanceFunction>"
              "<variant>0</variant><samplerState><minFilter><![CDATA[NEAREST]]></minFilter><magFilter><![CDATA[NEAREST]]></magFilter>"
              "<wrapS><![CDATA[CLAMP]]></wrapS><wrapT><![CDATA[CLAMP]]></wrapT></samplerState><imageParams><accessMode>"
              "<![CDATA[READ_ONLY]]></accessMode></imageParams></param></params>");

    ParameterList empty;
    Read(Write({}, false), empty);
    EXPECT_TRUE(empty.mParameters.empty());
    EXPECT_FALSE(empty.mExpanded);
}

TEST(LoaderParameters, TypeWordsAndSkippedElements)
{
    // Thirteen elements go in and six come out. Type words match in any letter case, and an
    // unknown word falls back to CONSTANT_FLOAT1. Skipped are the key and cube kinds, a missing or
    // empty type, a missing display or variable name, and anything nested in another element.
    // Names that are present but empty are accepted.
    const std::string body = Param("constant_float3", "<value><x>1</x><y>2</y><z>3</z></value>", "lower") +
                             Param("Clock", "", "mixed") +
                             Param("NO_SUCH_KIND", "<value>0.5</value>", "unknown") +
                             Param("INPUT_KEY_SIMPLE", "", "key") +
                             Param("CONSTANT_TEXTURE_CUBE", "", "cube") +
                             Param("NOISE", "<resolution><x>4</x><y>4</y></resolution>", "noise") +
                             "<param><displayName>a</displayName><variableName>a</variableName></param>" +
                             "<param type=''><displayName>b</displayName><variableName>b</variableName></param>" +
                             "<param type='CLOCK'><variableName>c</variableName></param>" +
                             "<param type='CLOCK'><displayName>d</displayName></param>" +
                             "<group>" + Param("CLOCK", "", "nested") + "</group>" +
                             "<param type='DATE'><displayName></displayName><variableName></variableName></param>" +
                             Param("FRAME_DELTA", "<unknownChild>1</unknownChild>", "last");
    ParameterList list;
    Read(Params(body), list);
    // Collects type and name pairs so that one comparison covers what was kept, what was skipped
    // and the order.
    std::vector<std::pair<int, std::string>> read;
    for (ZTParameter* parameter : ZTPointers(list.mParameters))
        read.emplace_back(parameter->GetType(), parameter->GetDisplayName());
    const std::vector<std::pair<int, std::string>> expected = {
        {ZTParameter::CONSTANT_FLOAT3, "lower"}, {ZTParameter::CLOCK, "mixed"}, {ZTParameter::CONSTANT_FLOAT1, "unknown"},
        {ZTParameter::NOISE, "noise"},           {ZTParameter::DATE, ""},       {ZTParameter::FRAME_DELTA, "last"},
    };
    EXPECT_EQ(read, expected);
    EXPECT_EQ(Value<glm::vec3>(list.mParameters[0].get()), glm::vec3(1.0f, 2.0f, 3.0f));
    // The fallback is a working parameter: the value 0.5 given under the unknown type word has
    // been applied to it.
    EXPECT_EQ(Value<float>(list.mParameters[2].get()), 0.5f);
    EXPECT_EQ(static_cast<ZTParameterNoise*>(list.mParameters[3].get())->GetWidth(), 4);
    EXPECT_EQ(list.mParameters[4]->GetUniform()->mName, "");

    ParameterList none;
    // A null element, as for a file without a params section, adds nothing and leaves the expanded
    // flag at its earlier value.
    ZTLoader::ReadParameters(nullptr, nullptr, none.mExpanded, none.mParameters, nullptr);
    EXPECT_TRUE(none.mParameters.empty());
    EXPECT_TRUE(none.mExpanded);
}

TEST(LoaderParameters, ValuesFireTheChangeEventAndPartialKeysChangeNothing)
{
    std::unique_ptr<ZTParameter> parameter(Make(ZTParameter::CONSTANT_FLOAT3, "v"));
    Counter counter;
    parameter->mValueChangedEvent.AddHandler(counter.Handler());
    // Set beforehand so that a refused range can be seen to leave the existing one in place.
    parameter->mProperties["y"] = glm::vec2(-2.0f, 2.0f);
    // Every part is incomplete in its own way: the value lacks z, the x range lacks its upper end,
    // and the y range has an upper end that is not a number.
    ParsedXML partial(Param("CONSTANT_FLOAT3", "<value><x>1</x><y>2</y></value><range><x><x>0</x></x><y><x>0</x><y>nan</y></y></range>"));
    ZTLoader::ReadParameterValue(parameter.get(), partial.First());
    // Components are applied together or not at all, so the missing z means no event and a value
    // still at zero, not (1, 2, 0).
    EXPECT_EQ(counter.mCount, 0);
    EXPECT_EQ(Value<glm::vec3>(parameter.get()), glm::vec3(0.0f));
    glm::vec2 range(9.0f);
    // ReadParameterProperty takes the range element itself, whereas ReadParameterValue above takes
    // the whole param element.
    EXPECT_FALSE(ZTLoader::ReadParameterProperty(parameter.get(), "x", partial.First()->getChildElement("range"), range));
    EXPECT_FALSE(ZTLoader::ReadParameterProperty(parameter.get(), "y", partial.First()->getChildElement("range"), range));
    EXPECT_EQ(parameter->mProperties.count("x"), 0u);
    EXPECT_EQ(parameter->mProperties.at("y").extract<glm::vec2>(), glm::vec2(-2.0f, 2.0f));

    ParsedXML full(Param("CONSTANT_FLOAT3", "<value><x>1</x><y>2</y><z>3</z></value>"));
    ZTLoader::ReadParameterValue(parameter.get(), full.First());
    // One event for the complete vector, not one for each component.
    EXPECT_EQ(counter.mCount, 1);
    EXPECT_EQ(Value<glm::vec3>(parameter.get()), glm::vec3(1.0f, 2.0f, 3.0f));
    // The handler points at the local counter, which is destroyed before the parameter because it
    // was declared later, so it is removed while both exist.
    parameter->mValueChangedEvent.RemoveHandler(counter.Handler());

}

// Values a hostile file may hold: each is refused or bounded, and the rest of the list still reads.
TEST(LoaderParameters, HostileValues)
{
    const std::string body =
        Param("CONSTANT_FLOAT1", "<value>nan</value><range><x><x>-inf</x><y>1</y></x></range>", "f") +
        Param("CONSTANT_INT2", "<value><x>99999999999</x><y>1</y></value><range><x><x>-5</x><y>5</y></x></range>", "i") +
        Param("CONSTANT_FLOAT44", "<value><x><x>1e39</x><y>0</y><z>0</z><w>0</w></x></value>", "m") +
        Param("CLOCK", "<speed>inf</speed><loopStart>nan</loopStart><loopEnd>1e30</loopEnd>", "c") +
        Param("INPUT_MOUSE_SIMPLE", "<variant>4294967295</variant><invert><x>1</x></invert>", "mouse") +
        Param("FRAME_PREV_PASS",
              "<renderPassIndex>2147483647</renderPassIndex><attachment>4294967295</attachment><variant>7</variant>"
              "<samplerState><minFilter>EVIL WORD</minFilter></samplerState><imageParams><accessMode>-1</accessMode></imageParams>",
              "prev") +
        Param("FRAME_RESOLUTION", "<renderPassIndex>-2147483648</renderPassIndex>", "res") +
        Param("FRAME_RESOLUTION", "<renderPassIndex>1e99</renderPassIndex>", "res2") +
        Param("NOISE",
              "<resolution><x>0</x><y>64</y></resolution><type>4294967295</type><interpolation>7</interpolation>"
              "<fractalOctaves>2147483647</fractalOctaves><frequency>nan</frequency><fractalGain>inf</fractalGain>"
              "<seed>99999999999</seed>",
              "noise") +
        Param("NOISE", "<resolution><x>2147483647</x><y>-3</y></resolution><fractalOctaves>-2147483648</fractalOctaves>", "noise2") +
        Param("NOISE", "<resolution><x>40</x></resolution><type>1</type>", "noise3") +
        Param("NOISE", "<resolution><x>2147483647</x><y>2</y></resolution>", "noise4") +
        Param("INPUT_GAMEPAD_RAW", "<gamepad>4294967295</gamepad>", "pad");
    // The checks below address parameters by their position in the body: f is 0, the clock 3, the
    // previous pass 5, the four noises 8 to 11 and the pad 12.
    ParameterList list;
    // These maps are static and keyed by parameter pointer. Entries left by an earlier test could
    // match a new parameter at a reused address, so they are emptied first.
    ZTLoader::sPrevPassIndices.clear();
    ZTLoader::sFrameResolutionIndices.clear();
    Read(Params(body), list);
    // All thirteen must be present: a bad value costs only that value, never its parameter, and
    // the indexes below depend on it.
    ASSERT_EQ(list.mParameters.size(), 13u);

    EXPECT_EQ(Value<float>(list.mParameters[0].get()), 0.0f);
    EXPECT_EQ(list.mParameters[0]->mProperties.count("x"), 0u);
    // 99999999999 does not fit an int32, which rejects the whole vector, so the valid y of 1 is
    // not applied either. The range is read separately and is kept.
    EXPECT_EQ(Value<glm::ivec2>(list.mParameters[1].get()), glm::ivec2(0));
    EXPECT_EQ(list.mParameters[1]->mProperties.at("x").extract<glm::ivec2>(), glm::ivec2(-5, 5));
    // 1e39 exceeds the float maximum of about 3.4e38, and only one of the four columns is given,
    // so the matrix stays at zero.
    EXPECT_EQ(Value<glm::mat4>(list.mParameters[2].get()), glm::mat4(0.0f));

    // The infinite speed and the loop start that is not a number are refused and leave 1 and 0.
    // For the loop end only the sign is checked: an overflowing conversion could turn it negative.
    ZTClock& clock = static_cast<ZTParameterClock*>(list.mParameters[3].get())->GetClock();
    EXPECT_EQ(clock.GetSpeed(), 1.0);
    EXPECT_EQ(clock.GetLoopStart(), 0);
    EXPECT_GT(clock.GetLoopEnd(), 0); // huge but finite: the clock bounds it

    auto* mouse = static_cast<ZTParameterMouseSimple*>(list.mParameters[4].get());
    // 4294967295 would become -1 if cut to 32 signed bits; the variant stays 0 instead. The invert
    // flags need both axes, so x alone changes nothing.
    EXPECT_EQ(mouse->GetVariant(), 0);
    EXPECT_FALSE(mouse->GetInvert()[0]);

    auto* prev = static_cast<ZTParameterPrevPass*>(list.mParameters[5].get());
    // Variant 7 does not exist and leaves 0, which keeps the uniform a SAMPLER. The unknown filter
    // word and the access mode of -1 end up as 0 too.
    EXPECT_EQ(prev->GetVariant(), 0);
    EXPECT_EQ(prev->GetUniform()->mType, v::ShaderParameter::SAMPLER);
    EXPECT_TRUE(prev->GetAttachment());
    EXPECT_EQ(prev->GetSamplerState().minFilter, 0);
    EXPECT_EQ(prev->GetImageParams().accessMode, 0);
    // Any index that fits an int32 is stored as read, even the largest, because the number of
    // passes is not known at this point. Whatever resolves it must do the range check.
    EXPECT_EQ(ZTLoader::sPrevPassIndices.at(prev), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation is not an
    // int literal.
    EXPECT_EQ(ZTLoader::sFrameResolutionIndices.at(list.mParameters[6].get()), -2147483647 - 1);
    // 1e99 is no integer, so no entry is made at all, which differs from an entry holding -1.
    EXPECT_EQ(ZTLoader::sFrameResolutionIndices.count(list.mParameters[7].get()), 0u);

    // Noise: a side of 0 or below keeps the resolution, codes fall back to the defaults, octaves are
    // clamped, non-numbers are refused, and a resolution without its y is not applied.
    struct NoiseRow {
        int32_t width, height, octaves;
        ZTNoiseGenerator::NoiseType type;
    };
    // Row 0 has a width of 0 and octaves cut to 20. Row 1 has a height of -3 and octaves raised to
    // 1. Row 2 has a width but no height, while its type 1 is valid and applied. Row 3 has its
    // width cut to the maximum and keeps its height of 2.
    const NoiseRow noiseRows[] = {
        {16, 16, 20, ZTNoiseGenerator::NoiseType::White},
        {16, 16, 1, ZTNoiseGenerator::NoiseType::White},
        {16, 16, 3, ZTNoiseGenerator::NoiseType::ValueFractal},
        {ZTParameterNoise::GetMaxResolution(), 2, 3, ZTNoiseGenerator::NoiseType::White},
    };
    for (size_t i = 0; i < std::size(noiseRows); ++i) {
        // The four noise parameters sit together from index 8 on, in the same order as the rows.
        auto* noise = static_cast<ZTParameterNoise*>(list.mParameters[8 + i].get());
        const ZTNoiseGenerator& generator = noise->GetGenerator();
        EXPECT_EQ(noise->GetWidth(), noiseRows[i].width) << i;
        EXPECT_EQ(noise->GetHeight(), noiseRows[i].height) << i;
        EXPECT_EQ(generator.mOctaves, noiseRows[i].octaves) << i;
        EXPECT_EQ(generator.mNoiseType, noiseRows[i].type) << i;
        // The remaining settings are either refused or absent in every row, so all four must show
        // the defaults. The seed 99999999999 is refused for not fitting an int32, not truncated.
        EXPECT_EQ(generator.mInterpolation, ZTNoiseGenerator::Interpolation::Quintic) << i;
        EXPECT_EQ(generator.mFrequency, 0.2f) << i;
        EXPECT_EQ(generator.mGain, 0.5f) << i;
        EXPECT_EQ(generator.GetSeed(), 1337) << i;
    }
    // Kept as read; the parameter reads such an index as a pad that is not there.
    EXPECT_EQ(static_cast<ZTParameterGamePad*>(list.mParameters[12].get())->GetGamePadIndex(), 4294967295u);
    // The keys point at parameters that die with the list, so the entries must not outlive this
    // test.
    ZTLoader::sPrevPassIndices.clear();
    ZTLoader::sFrameResolutionIndices.clear();
}

TEST(LoaderParameters, AudioAndMIDIKeys)
{
    const std::string body =
        // The low boundary is applied first, against the default high one.
        Param("AUDIO_SPECTRUM_SPLIT", "<split><x>6000</x><y>8000</y></split><scale><x>1</x><y>2</y><z>3</z></scale><decay>0.5</decay>", "a") +
        Param("AUDIO_SPECTRUM_SPLIT", "<split><x>nan</x><y>100</y></split><scale><x>1</x><y>2</y></scale><decay>inf</decay>", "b") +
        Param("INPUT_MIDI_CHANNEL", "<channel>16</channel>", "c") +
        Param("INPUT_MIDI_CHANNEL", "<channel>4294967295</channel>", "d");
    ParameterList list;
    Read(Params(body), list);
    ASSERT_EQ(list.mParameters.size(), 4u);
    auto* a = static_cast<ZTParameterAudioSpectrumSplit*>(list.mParameters[0].get());
    // The low boundary of 6000 is held at the default high one of 5000, and only then does the
    // high one move to 8000. Applying them the other way round would give 6000.
    EXPECT_EQ(a->GetLowFrequency(), 5000.0f);
    EXPECT_EQ(a->GetHighFrequency(), 8000.0f);
    EXPECT_EQ(a->GetHighScale(), 3.0f);
    EXPECT_EQ(a->GetDecay(), 0.5f);
    auto* b = static_cast<ZTParameterAudioSpectrumSplit*>(list.mParameters[1].get());
    // A low value that is not a number rejects the whole split, so 100 is not applied and both
    // boundaries keep their defaults of 500 and 5000. The scale without z and the infinite decay
    // are refused likewise.
    EXPECT_EQ(b->GetLowFrequency(), 500.0f);
    EXPECT_EQ(b->GetHighFrequency(), 5000.0f);
    EXPECT_EQ(b->GetMidScale(), 10.0f);
    EXPECT_EQ(b->GetDecay(), 0.0f);
    // Channel 16 is accepted, while 4294967295 leaves the channel at 0.
    EXPECT_EQ(static_cast<ZTParameterMIDIChannel*>(list.mParameters[2].get())->GetChannel(), 16);
    EXPECT_EQ(static_cast<ZTParameterMIDIChannel*>(list.mParameters[3].get())->GetChannel(), 0);
}

TEST(LoaderParameters, HugeListsAreCut)
{
    // Empty but present names make each element valid, so the count is limited by the cap alone
    // and not by skipped elements. Of 5000 elements 4096 are kept.
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "<param type='DATE'><displayName/><variableName/></param>";
    ParameterList list;
    Read(Params(body), list);
    EXPECT_EQ(list.mParameters.size(), 4096u);
}

// A stored path that names a pipe must not block the reader on opening it.
TEST(LoaderParameters, TexturePathNamingAPipeIsRefusedWithItsReason)
{
    // Supplies a unique path and removes whatever is there at the end of the test; mkfifo creates
    // the pipe itself.
    Poco::TemporaryFile fifo;
    ASSERT_EQ(mkfifo(fifo.path().c_str(), 0600), 0);
    ParameterList list;
    // Reads on another thread, since opening a pipe for reading blocks until a writer appears and
    // would hang the test. The lambda uses fifo and list by reference, so it must finish before
    // they go out of scope.
    auto reading = std::async(std::launch::async, [&] {
        Read(Params(Param("CONSTANT_TEXTURE_2D", "<path><![CDATA[" + fifo.path() + "]]></path>")), list);
    });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // A writer releases the blocked open so the test can end.
        const int fd = open(fifo.path().c_str(), O_WRONLY);
        if (fd >= 0)
            close(fd);
        // Waits before FAIL returns from the test, as the reader still uses the locals.
        reading.wait();
        FAIL() << "reading blocked on the pipe";
    }
    // Rethrows anything the reader threw, so that an exception fails the test here.
    reading.get();
    ASSERT_EQ(list.mParameters.size(), 1u);
    auto* bound = dynamic_cast<v::Texture2D*>(static_cast<ZTParameterTexture2D*>(list.mParameters[0].get())->GetTexture());
    ASSERT_NE(bound, nullptr);
    // The refused file still leaves a texture bound, with no size but with its path as the id, so
    // the reference is kept along with the reason.
    EXPECT_EQ(bound->GetWidth(), 0);
    EXPECT_EQ(bound->mResource.Get()->mId, fifo.path());
    EXPECT_EQ(bound->mResource.Get()->GetReadError(), "not a regular file");
}
