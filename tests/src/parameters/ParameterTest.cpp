/*
 * Exercises the parameter base class and its factory, then the value, texture, transform and mouse
 * kinds. A parameter owns a uniform whose bytes and dirty flag the tests read directly, since
 * Update and the setters leave their results there. ParameterJournal records events in order,
 * which pins down both what fires and when. No renderer runs here, so tests clear the dirty flag
 * themselves where a drawn frame would have done it.
 */
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "parameters/ZTParameterValue.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names every event it hears, in order.
struct ParameterJournal {
    bool Value(void*, v::VoidEventArg&) { return Add("value"); }
    bool Settings(void*, v::VoidEventArg&) { return Add("settings"); }
    bool Uniform(void*, v::VoidEventArg&) { return Add("uniform"); }
    // Indices go into a list of their own, so comparing the order of the other events is not
    // disturbed by them.
    bool Function(void*, signed char& index)
    {
        mFunctions.push_back(index);
        return false;
    }
    bool Add(const char* what)
    {
        mEntries.push_back(what);
        return false;
    }
    void Listen(ZTParameter& parameter)
    {
        parameter.mValueChangedEvent.AddHandler(v::EventHandler<ParameterJournal, v::VoidEventArg>(this, &ParameterJournal::Value));
        parameter.mSettingsChangedEvent.AddHandler(v::EventHandler<ParameterJournal, v::VoidEventArg>(this, &ParameterJournal::Settings));
        parameter.mUniformChangedEvent.AddHandler(v::EventHandler<ParameterJournal, v::VoidEventArg>(this, &ParameterJournal::Uniform));
        parameter.mFunctionChangedEvent.AddHandler(v::EventHandler<ParameterJournal, signed char>(this, &ParameterJournal::Function));
    }
    std::vector<std::string> mEntries;
    std::vector<signed char> mFunctions;
};

std::vector<float> Floats(const v::ShaderParameter* uniform)
{
    // The uniform holds raw bytes, so the count comes from their size: a 2x2 matrix of 16 bytes
    // gives 4 floats. Copying the bytes avoids reading them through a pointer of another type.
    std::vector<float> values(uniform->mValue.size() / sizeof(float));
    std::memcpy(values.data(), uniform->mValue.data(), values.size() * sizeof(float));
    return values;
}

// A texture that belongs to no resource; enough to carry sampler state.
class TestTexture : public v::Texture {
public:
    TestTexture() : v::Texture(KIND_2D, v::TextureFormat::RGBA32F) {}
};

} // namespace

TEST(ParameterFactory, CreateCoversTheWholeTable)
{
    // Codes without a kind, codes of kinds not built yet and codes outside the table give null.
    for (int type : {-1, 6, 7, 8, 38, 40})
        EXPECT_EQ(ZTParameter::Create(type, "n", "v", nullptr, nullptr), nullptr) << type;

    struct Row {
        int type;
        v::ShaderParameter::Type uniform;
    };
    const Row rows[] = {
        {0, v::ShaderParameter::FLOAT1},       {1, v::ShaderParameter::FLOAT4},       {2, v::ShaderParameter::FLOAT4},
        {3, v::ShaderParameter::SAMPLER},      {4, v::ShaderParameter::SAMPLER},
        {5, v::ShaderParameter::FLOAT2},       {10, v::ShaderParameter::SAMPLER},     {14, v::ShaderParameter::INT1},        {15, v::ShaderParameter::FLOAT1},
        {16, v::ShaderParameter::FLOAT2},      {17, v::ShaderParameter::SAMPLER},     {18, v::ShaderParameter::SAMPLER},
        {19, v::ShaderParameter::SAMPLER},     {20, v::ShaderParameter::FLOAT_MAT44}, {21, v::ShaderParameter::FLOAT_MAT33},
        {22, v::ShaderParameter::FLOAT_MAT44}, {23, v::ShaderParameter::FLOAT_MAT44}, {24, v::ShaderParameter::FLOAT_MAT44},
        {25, v::ShaderParameter::INT1},        {26, v::ShaderParameter::INT2},        {27, v::ShaderParameter::INT3},
        {28, v::ShaderParameter::INT4},        {29, v::ShaderParameter::FLOAT1},      {30, v::ShaderParameter::FLOAT2},
        {31, v::ShaderParameter::FLOAT3},      {32, v::ShaderParameter::FLOAT4},      {33, v::ShaderParameter::FLOAT_MAT22},
        {34, v::ShaderParameter::FLOAT_MAT33}, {35, v::ShaderParameter::FLOAT_MAT44}, {36, v::ShaderParameter::FLOAT4},
        {37, v::ShaderParameter::SAMPLER},     {9, v::ShaderParameter::SAMPLER},      {11, v::ShaderParameter::FLOAT1},
        {12, v::ShaderParameter::FLOAT3},      {13, v::ShaderParameter::SAMPLER},
        {39, v::ShaderParameter::SAMPLER},
    };
    for (const Row& row : rows) {
        std::unique_ptr<ZTParameter> parameter(ZTParameter::Create(row.type, "Name", "var", nullptr, nullptr));
        ASSERT_NE(parameter, nullptr) << row.type;
        EXPECT_EQ(parameter->GetType(), row.type);
        // Has to hold before the single uniform is fetched and read below.
        ASSERT_EQ(parameter->mUniforms.size(), 1u);
        const v::ShaderParameter* uniform = parameter->GetUniform();
        EXPECT_EQ(uniform->mType, row.uniform) << row.type;
        EXPECT_EQ(uniform->mName, "var");
        EXPECT_EQ(uniform->mCount, 1);
        EXPECT_TRUE(uniform->mDirty);
        // A new uniform is zeroed and dirty at once, so its zeros are reported and sent before
        // anything is set.
        for (uint8_t byte : uniform->mValue)
            EXPECT_EQ(byte, 0) << row.type;
        EXPECT_EQ(parameter->GetMappableTargetName(), "Name");
    }
}

TEST(ParameterFactory, TypeWordsAndDefaultNames)
{
    EXPECT_EQ(ZTParameter::TypeToString(0), "CLOCK");
    EXPECT_EQ(ZTParameter::TypeToString(19), "FRAME_PREV_PASS");
    // A word exists for 38 although Create gives null for it, so having a word does not mean the
    // kind can be built.
    EXPECT_EQ(ZTParameter::TypeToString(38), "CONSTANT_TEXTURE_CUBE");
    EXPECT_EQ(ZTParameter::TypeToString(39), "CONSTANT_AVPLAYER");
    // Codes outside the table share the word of a real kind, so the word alone cannot tell a bad
    // code.
    EXPECT_EQ(ZTParameter::TypeToString(40), "CONSTANT_FLOAT1");
    EXPECT_EQ(ZTParameter::TypeToString(-1), "CONSTANT_FLOAT1");

    // The codes 0 to 39 make 40, less the four checked below: 36, as many as the rows that Create
    // accepts.
    EXPECT_EQ(ZTParameter::DefaultNames.size(), 36u);
    for (int type : {6, 7, 8, 38})
        EXPECT_EQ(ZTParameter::DefaultNames.count(type), 0u);
    // Each entry is a pair of variable name first and display name second.
    EXPECT_EQ(ZTParameter::DefaultNames.at(24), std::make_pair(std::string("mvp"), std::string("Model View Projection Matrix")));
}

TEST(ParameterBase, RetypeAndRenameFireOnlyOnChange)
{
    // The source is static and so shared by all parameters; setting it to null gives this test a
    // known start.
    ZTParameter::SetCurrentDocumentSource(nullptr);
    ZTParameterTexture2D parameter("Texture", "tex");
    TestTexture texture;
    ParameterJournal journal;
    journal.Listen(parameter);
    // Binding through the uniform fires no event by itself, which is why the journal is still
    // empty after the two calls that change nothing.
    parameter.GetUniform()->SetTexture(&texture);

    parameter.SetVariableName("tex", 0);
    parameter.SetUniformType(v::ShaderParameter::SAMPLER, 0);
    EXPECT_TRUE(journal.mEntries.empty());

    // A rename keeps the bound texture.
    parameter.SetVariableName("other", 0);
    EXPECT_EQ(parameter.GetUniform()->mName, "other");
    EXPECT_EQ(parameter.GetTexture(), &texture);

    // A retype starts from nothing: no value, no texture.
    parameter.SetUniformType(v::ShaderParameter::IMAGE, 0);
    EXPECT_EQ(parameter.GetUniform()->mType, v::ShaderParameter::IMAGE);
    EXPECT_EQ(parameter.GetUniform()->mName, "other");
    EXPECT_EQ(parameter.GetTexture(), nullptr);
    EXPECT_TRUE(parameter.GetUniform()->mDirty);
    // One entry for the rename and one for the retype; neither reports a value or settings change.
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"uniform", "uniform"}));

    ZTParameter value("Float 2x2", "m", ZTParameter::CONSTANT_FLOAT22, v::ShaderParameter::FLOAT_MAT22);
    const float matrix[4] = {1, 2, 3, 4};
    value.GetUniform()->SetMat2(matrix);
    value.SetVariableName("n", 0);
    // A rename must carry over plain value bytes as well as a texture.
    EXPECT_EQ(Floats(value.GetUniform()), (std::vector<float>{1, 2, 3, 4}));
}

TEST(ParameterBase, DestroyingAParameterClearsLinksToIt)
{
    // Released from its owner so the test can delete it by hand and look at the link afterwards.
    ZTParameter* parameter =
        ZTParameter::Create(ZTParameter::CONSTANT_INT1, "Integer", "i", nullptr, nullptr).release();
    v::Link<ZTParameter> link(parameter);
    EXPECT_EQ(link.Get(), parameter);
    delete parameter;
    EXPECT_EQ(link.Get(), nullptr);
}

TEST(ParameterValue, MappedValuesSpreadOverTheRange)
{
    ZTParameterFloat2 parameter("Float 2", "v");
    ParameterJournal journal;
    journal.Listen(parameter);

    // A new uniform is dirty: the first update reports every component.
    parameter.Update();
    // Function indices start at 1, so x is 1 and y is 2.
    EXPECT_EQ(journal.mFunctions, (std::vector<signed char>{1, 2}));
    // The default range is -1 to 1, so the initial 0 reads as (0 + 1) / 2 = 0.5.
    EXPECT_FLOAT_EQ(parameter.GetMappableFunctionValue(1), 0.5f);
    parameter.GetUniform()->mDirty = false;

    struct Row {
        float mapped;
        float x;
    };
    for (const Row& row : {Row{0.0f, -1.0f}, Row{0.5f, 0.0f}, Row{1.0f, 1.0f}}) {
        parameter.SetMappableFunctionValue(1, row.mapped);
        EXPECT_FLOAT_EQ(Floats(parameter.GetUniform())[0], row.x) << row.mapped;
    }
    // The mapped value runs from the low to the high end: -1 + 0.25 * 2 = -0.5.
    parameter.SetMappableFunctionValue(1, 0.25f); // x = -0.5
    EXPECT_FLOAT_EQ(parameter.GetMappableFunctionValue(1), 0.25f);

    // A component's range is looked up under its lower-case name, with the low end first and the
    // high end second.
    parameter.mProperties["y"] = glm::vec2(10.0f, 20.0f);
    // 10 + 0.3 * (20 - 10) = 13, and x keeps its -0.5.
    parameter.SetMappableFunctionValue(2, 0.3f);
    EXPECT_EQ(Floats(parameter.GetUniform()), (std::vector<float>{-0.5f, 13.0f}));
    // Mapped values are not clamped: 1.5 lands at 10 + 1.5 * 10 = 25, past the high end. Reading
    // is not clamped either, so 30 gives (30 - 10) / 10 = 2.
    parameter.SetMappableFunctionValue(2, 1.5f);
    EXPECT_FLOAT_EQ(Floats(parameter.GetUniform())[1], 25.0f);
    const float beyond[2] = {-0.5f, 30.0f};
    parameter.GetUniform()->SetFloat2(beyond);
    EXPECT_FLOAT_EQ(parameter.GetMappableFunctionValue(2), 2.0f);

    // Indices outside 1..N: default name, value 0, nothing changes.
    parameter.SetMappableFunctionValue(3, 1.0f);
    EXPECT_EQ(parameter.GetMappableFunctionName(3), "MappableFunction");
    EXPECT_EQ(parameter.GetMappableFunctionName(0), "MappableFunction");
    EXPECT_EQ(parameter.GetMappableFunctionName(2), "Y");
    EXPECT_EQ(parameter.GetMappableFunctionValue(3), 0.0f);

    // A range without width: any mapped value lands on 2 + 0.7 * 0 = 2, but reading it back
    // divides 0 by 0, so callers have to expect a result that is not finite.
    parameter.mProperties["x"] = glm::vec2(2.0f, 2.0f);
    parameter.SetMappableFunctionValue(1, 0.7f);
    EXPECT_FLOAT_EQ(Floats(parameter.GetUniform())[0], 2.0f);
    EXPECT_FALSE(std::isfinite(parameter.GetMappableFunctionValue(1)));
}

TEST(ParameterValue, EventsFireOnlyInFramesWithAChange)
{
    ZTParameterFloat3 parameter("Float 3", "v");
    ParameterJournal journal;
    journal.Listen(parameter);
    parameter.Update();
    parameter.GetUniform()->mDirty = false; // the frame was drawn
    // Assignment empties both lists but keeps the object's address, so handlers that were added
    // earlier still point to a valid journal.
    journal = ParameterJournal();
    journal.Listen(parameter);

    // 0.5 maps to 0 in the default range. Writing an equal value must not set the dirty flag, or
    // every frame would report a change.
    parameter.SetMappableFunctionValue(1, 0.5f); // component already 0: unchanged
    parameter.Update();
    EXPECT_TRUE(journal.mEntries.empty());
    EXPECT_TRUE(journal.mFunctions.empty());

    parameter.SetMappableFunctionValue(2, 1.0f);
    parameter.Update();
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"value"}));
    // Only y changed, yet every component is reported: the dirty flag belongs to the whole
    // uniform, not to one component.
    EXPECT_EQ(journal.mFunctions, (std::vector<signed char>{1, 2, 3}));
}

TEST(ParameterTexture, RecordsReachTheBoundTexture)
{
    ZTParameterTexture2D parameter("Texture", "tex");
    EXPECT_EQ(parameter.GetVariant(), 0);
    EXPECT_EQ(parameter.GetSamplerState().minFilter, 1);
    EXPECT_EQ(parameter.GetSamplerState().compareFunc, 0);
    EXPECT_EQ(parameter.GetImageParams().accessMode, 0);
    EXPECT_EQ(parameter.GetTexture(), nullptr);

    ParameterJournal journal;
    journal.Listen(parameter);
    // A default state equals the one the parameter starts with, so setting it is no change and
    // fires nothing.
    v::SamplerState state;
    parameter.SetSamplerState(state);
    EXPECT_TRUE(journal.mEntries.empty());

    TestTexture texture;
    // A value the parameter does not hold, so the check below can tell that the texture's own
    // state was overwritten.
    texture.mSamplerState.minFilter = 5;
    parameter.GetUniform()->SetTexture(&texture);
    // Firing the value event also pushes the stored sampler state to the texture, which was bound
    // behind the parameter's back.
    parameter.FireValueChangedIfDirty();
    EXPECT_EQ(texture.mSamplerState.minFilter, 1);

    state.wrapS = 0;
    parameter.SetSamplerState(state);
    EXPECT_EQ(texture.mSamplerState.wrapS, 0);
    // The second field is the one that ends up as the texture's image access.
    parameter.SetImageParams({0, 2});
    EXPECT_EQ(texture.mImageAccess, 2);
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"value", "settings", "settings"}));

    // Image variant: same texture, events in order; again does nothing.
    journal.mEntries.clear();
    parameter.GetUniform()->mDirty = false;
    // A bare retype drops the texture, so the variant change has to bind it again. That makes the
    // uniform dirty, which is why a value entry stands between uniform and settings.
    parameter.SetVariant(1);
    EXPECT_EQ(parameter.GetUniform()->mType, v::ShaderParameter::IMAGE);
    EXPECT_EQ(parameter.GetTexture(), &texture);
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"uniform", "value", "settings"}));
    parameter.SetVariant(1);
    EXPECT_EQ(journal.mEntries.size(), 3u);

    // An unknown variant is stored and keeps the uniform type.
    journal.mEntries.clear();
    parameter.GetUniform()->mDirty = false;
    parameter.SetVariant(2);
    EXPECT_EQ(parameter.GetVariant(), 2);
    EXPECT_EQ(parameter.GetUniform()->mType, v::ShaderParameter::IMAGE);
    // No retype and no new binding took place, so storing the number is reported as a settings
    // change alone.
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"settings"}));
}

TEST(ParameterTexture, DestroyedTextureLeavesNothingToApply)
{
    ZTParameterTexture2D parameter("Texture", "tex");
    {
        // Destroyed at the end of this block while still bound; the uniform must then read as null
        // instead of keeping the old address.
        TestTexture texture;
        parameter.GetUniform()->SetTexture(&texture);
    }
    EXPECT_EQ(parameter.GetTexture(), nullptr);
    v::SamplerState state;
    state.magFilter = 0;
    // With no texture to pass it on to, the state is still stored, ready for one bound later.
    parameter.SetSamplerState(state);
    EXPECT_EQ(parameter.GetSamplerState().magFilter, 0);
}

TEST(ParameterTransform, WithoutAPassTheMatrixIsIdentity)
{
    // Relies on the transform codes being consecutive, 20 to 24, with the normal matrix among
    // them.
    for (int type = ZTParameter::TRANSFORM_MODEL; type <= ZTParameter::TRANSFORM_MVP; ++type) {
        std::unique_ptr<ZTParameter> parameter(ZTParameter::Create(type, "T", "t", nullptr, nullptr));
        parameter->Update();
        const std::vector<float> values = Floats(parameter->GetUniform());
        // The normal matrix is 3x3, so 9 floats are expected where the others have 16.
        const size_t side = type == ZTParameter::TRANSFORM_NORMAL ? 3 : 4;
        ASSERT_EQ(values.size(), side * side);
        // Diagonal elements lie side + 1 apart: 0, 5, 10, 15 for a 4x4 matrix and 0, 4, 8 for a
        // 3x3 one.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(values[i], i % (side + 1) == 0 ? 1.0f : 0.0f) << type << " " << i;
    }
}

namespace {

// Gives the mouse parameter a pointer and an output size that a test can change between two
// updates, since both are read from the members at each call.
class FixedPointer : public ZTOutputPointerSource {
public:
    const ZTOutputPointer& GetOutputPointer() override { return mPointer; }
    void GetOutputSize(float& width, float& height) override
    {
        width = mWidth;
        height = mHeight;
    }
    ZTOutputPointer mPointer;
    float mWidth = 1280.0f;
    float mHeight = 720.0f;
};

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override { ZTParameterMouseSimple::SetOutputPointerSource(&mSource); }
    // The source is a static pointer to a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
    void TearDown() override { ZTParameterMouseSimple::SetOutputPointerSource(nullptr); }
    FixedPointer mSource;
};

} // namespace

TEST_F(MouseTest, PositionNormalisedAndInverted)
{
    ZTParameterMouseSimple parameter("Mouse", "mouse");
    mSource.mPointer.x = 320.0f;
    mSource.mPointer.y = 180.0f;
    parameter.Update();
    // 320 / 1280 and 180 / 720 both give 0.25.
    EXPECT_EQ(Floats(parameter.GetUniform()), (std::vector<float>{0.25f, 0.25f}));

    const bool invert[2] = {false, true};
    parameter.SetInvert(invert);
    parameter.SetNormalize(false);
    parameter.Update();
    // Inverting measures from the far side in pixels when not normalised: 720 - 180 = 540.
    EXPECT_EQ(Floats(parameter.GetUniform()), (std::vector<float>{320.0f, 540.0f}));

    // No image size: the division gives 0 rather than an infinity.
    parameter.SetNormalize(true);
    mSource.mWidth = 0.0f;
    parameter.Update();
    EXPECT_EQ(Floats(parameter.GetUniform())[0], 0.0f);
}

TEST_F(MouseTest, PressDragAndReleaseInTheFourComponentVariant)
{
    ZTParameterMouseSimple parameter("Mouse", "mouse");
    ParameterJournal journal;
    journal.Listen(parameter);
    parameter.SetVariant(1);
    EXPECT_EQ(parameter.GetUniform()->mType, v::ShaderParameter::FLOAT4);
    // Unlike the texture parameter's change of variant, this one fires no value event; the next
    // Update delivers the new value.
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"uniform", "settings"}));
    parameter.SetNormalize(false);

    // Before any press the press position reads as negative zeros.
    parameter.Update();
    std::vector<float> values = Floats(parameter.GetUniform());
    // The last two components are negated while no button is held, so an unset 0 becomes -0. Since
    // -0 == 0, only the sign bit can show it.
    EXPECT_TRUE(std::signbit(values[2]) && std::signbit(values[3]));

    // The pointer is at (120, 60), the press began at (100, 50), and the last field says the
    // button is still down.
    mSource.mPointer = {120.0f, 60.0f, 100.0f, 50.0f, 0.0f, 0.0f, true};
    parameter.Update();
    EXPECT_EQ(Floats(parameter.GetUniform()), (std::vector<float>{120.0f, 60.0f, 100.0f, 50.0f}));
    mSource.mPointer.pressed = false;
    parameter.Update();
    // Release keeps the press position but flips its sign, so the sign tells a shader whether the
    // button is down.
    EXPECT_EQ(Floats(parameter.GetUniform()), (std::vector<float>{120.0f, 60.0f, -100.0f, -50.0f}));

    // Inverted x with normalising, held press at the pointer.
    mSource.mWidth = 1000.0f;
    mSource.mPointer = {250.0f, 0.0f, 250.0f, 0.0f, 0.0f, 0.0f, true};
    const bool invert[2] = {true, false};
    parameter.SetInvert(invert);
    parameter.SetNormalize(true);
    parameter.Update();
    values = Floats(parameter.GetUniform());
    EXPECT_FLOAT_EQ(values[0], 0.75f);
    EXPECT_FLOAT_EQ(values[2], 0.75f);

    // Unknown variant: stored, uniform kept, nothing written from then on.
    journal.mEntries.clear();
    parameter.SetVariant(2);
    EXPECT_EQ(journal.mEntries, (std::vector<std::string>{"settings"}));
    // Moves the pointer and clears the flag, so that a write by the update would show up as dirty.
    mSource.mPointer.x = 0.0f;
    parameter.GetUniform()->mDirty = false;
    parameter.Update();
    EXPECT_FALSE(parameter.GetUniform()->mDirty);
    EXPECT_TRUE(journal.mEntries.size() == 1);

    // Both setters are given what the parameter already holds, so the single settings entry from
    // the variant change stays the only one.
    parameter.SetNormalize(true);
    parameter.SetInvert(invert);
    EXPECT_EQ(journal.mEntries.size(), 1u);
}
