/*
 * Checks how a shader parameter stores its value and when it counts as changed, first on single
 * parameters and then through a shader that builds its parameters from the declarations of a
 * shader resource. A value is a block of bytes sized by type and count, or a texture link for
 * samplers and images. Setters compare before they write and raise the dirty flag on a change; the
 * tests clear that flag by hand to see the next one. In a shader, a value is reached by name and
 * type together.
 */
#include "TextureTestSupport.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#include <cstring>
#include <vector>

namespace {

using P = v::ShaderParameter;

// Copies the raw bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. The caller has to choose a T that fits the parameter type.
template <class T>
std::vector<T> Values(const P& parameter)
{
    std::vector<T> values(parameter.mValue.size() / sizeof(T));
    std::memcpy(values.data(), parameter.mValue.data(), values.size() * sizeof(T));
    return values;
}

// The size is components times 4 bytes times count, without padding: INT4 with count 3 takes 4 * 4
// * 3 = 48 bytes, and FLOAT_MAT33 with count 2 takes 9 * 4 * 2 = 72. Samplers, images and NONE
// hold no bytes whatever the count.
TEST(ShaderParameterTest, NewValuesAreZeroedDirtyAndSizedByType)
{
    struct Row {
        P::Type type;
        int32_t count;
        size_t bytes;
    };
    const Row rows[] = {
        {P::INT1, 1, 4},         {P::INT4, 3, 48},        {P::FLOAT3, 2, 24},  {P::FLOAT_MAT22, 1, 16},
        {P::FLOAT_MAT33, 2, 72}, {P::FLOAT_MAT44, 1, 64}, {P::SAMPLER, 1, 0}, {P::IMAGE, 4, 0},
        {P::NONE, 1, 0},
    };
    for (const Row& row : rows) {
        P parameter(row.type, "u", row.count);
        EXPECT_EQ(parameter.mValue.size(), row.bytes) << row.type;
        EXPECT_EQ(std::count(parameter.mValue.begin(), parameter.mValue.end(), 0), static_cast<long>(row.bytes));
        // A new value starts dirty although nothing was set, so its zeros count as a change too.
        EXPECT_TRUE(parameter.mDirty);
        EXPECT_EQ(parameter.mTexture.Get(), nullptr);
    }
}

// The flag is raised by a change and is never lowered by a setter; clearing it is left to the code
// that uses the value.
TEST(ShaderParameterTest, EqualBytesLeaveACleanValueCleanAndADirtyOneDirty)
{
    P parameter(P::FLOAT2, "u", 1);
    const float value[] = {0.5f, 2.0f};
    parameter.SetFloat2(value);
    EXPECT_TRUE(parameter.mDirty);
    EXPECT_EQ(Values<float>(parameter), (std::vector{0.5f, 2.0f}));

    // While dirty, equal bytes keep the flag set.
    parameter.SetFloat2(value);
    EXPECT_TRUE(parameter.mDirty);

    parameter.mDirty = false;
    parameter.SetFloat2(value);
    EXPECT_FALSE(parameter.mDirty);

    // One of the two components differs, which is enough to mark the whole value.
    const float changed[] = {0.5f, 3.0f};
    parameter.SetFloat2(changed);
    EXPECT_TRUE(parameter.mDirty);
    EXPECT_EQ(Values<float>(parameter), (std::vector{0.5f, 3.0f}));
}

// A setter for another type is ignored without an error, even when it would bring enough data, as
// four floats would for FLOAT3.
TEST(ShaderParameterTest, SettersOfAnotherTypeChangeNothing)
{
    P float3(P::FLOAT3, "u", 1);
    float3.mDirty = false;
    const float four[] = {1, 2, 3, 4};
    const int32_t ints[] = {1, 2, 3, 4};
    float3.SetFloat4(four);
    float3.SetFloat2(four);
    float3.SetMat2(four);
    float3.SetInt3(ints);
    float3.SetFloat(1.0f);
    float3.SetInt(1);
    EXPECT_FALSE(float3.mDirty);
    EXPECT_EQ(Values<float>(float3), (std::vector{0.0f, 0.0f, 0.0f}));

    // SetData skips the type test.
    float3.SetData(four);
    // The parameter's own size decides how much is read: 12 bytes, so the fourth float is left
    // out. A caller of SetData must supply at least that many.
    EXPECT_EQ(Values<float>(float3), (std::vector{1.0f, 2.0f, 3.0f}));

    P float4(P::FLOAT4, "u", 1);
    float4.mDirty = false;
    v::TextureResource resource("t", v::TextureFormat::RGBA8, 2, 2, 4, 0);
    v::Texture2D texture(&resource);
    float4.SetTexture(&texture);
    // A texture is refused by a parameter that is neither sampler nor image.
    EXPECT_EQ(float4.mTexture.Get(), nullptr);
    EXPECT_FALSE(float4.mDirty);
}

TEST(ShaderParameterTest, SingleValueSettersOnLongerValuesWriteTheFirstElementOnly)
{
    // Reading count elements from the one given value would run past it.
    P ints(P::INT1, "u", 3);
    ints.SetInt(7);
    EXPECT_EQ(Values<int32_t>(ints), (std::vector{7, 0, 0}));
    // The comparison covers the first element alone as well, so setting 7 again leaves the value
    // clean.
    ints.mDirty = false;
    ints.SetInt(7);
    EXPECT_FALSE(ints.mDirty);

    P floats(P::FLOAT1, "u", 4);
    floats.SetFloat(1.5f);
    EXPECT_EQ(Values<float>(floats), (std::vector{1.5f, 0.0f, 0.0f, 0.0f}));
}

// What counts is the texture object, not the resource behind it: a and b share one resource, yet
// changing from a to b marks the parameter dirty.
TEST(ShaderParameterTest, TextureLinksChangeOnlyForAnotherTexture)
{
    v::TextureResource resource("t", v::TextureFormat::RGBA8, 2, 2, 4, 0);
    v::Texture2D a(&resource), b(&resource);
    P image(P::IMAGE, "u", 1);
    image.SetTexture(&a);
    EXPECT_EQ(image.mTexture.Get(), &a);
    image.mDirty = false;
    image.SetTexture(&a);
    EXPECT_FALSE(image.mDirty);
    image.SetTexture(&b);
    EXPECT_TRUE(image.mDirty);
    EXPECT_EQ(image.mTexture.Get(), &b);
    // Null is a valid argument and removes the link.
    image.SetTexture(nullptr);
    EXPECT_EQ(image.mTexture.Get(), nullptr);
}

// The copy is limited by the smaller of the two sizes, and the type must match even if the source
// has bytes to spare.
TEST(ShaderParameterTest, CopyValueTakesMatchingTypesAndNeverReadsPastASmallerSource)
{
    P target(P::FLOAT2, "u", 3);
    const float initial[] = {1, 2, 3, 4, 5, 6};
    target.SetFloat2(initial);
    target.mDirty = false;

    // Holds 36 bytes against the target's 24, so the type alone is the reason for the refusal.
    P other(P::FLOAT3, "u", 3);
    target.CopyValue(other);
    EXPECT_FALSE(target.mDirty);

    P smaller(P::FLOAT2, "u", 1);
    const float two[] = {9, 8};
    smaller.SetFloat2(two);
    target.CopyValue(smaller);
    EXPECT_TRUE(target.mDirty);
    // The source has 8 bytes, so the first pair becomes 9, 8 and the other four floats keep their
    // old values.
    EXPECT_EQ(Values<float>(target), (std::vector<float>{9, 8, 3, 4, 5, 6}));

    P same(P::FLOAT2, "u", 3);
    same.SetFloat2(initial);
    target.mDirty = false;
    target.CopyValue(same);
    EXPECT_TRUE(target.mDirty);
    EXPECT_EQ(Values<float>(target), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    target.mDirty = false;
    // Copying equal bytes follows the setters' rule and leaves a clean value clean.
    target.CopyValue(same);
    EXPECT_FALSE(target.mDirty);
}

// Fixture with a shader over four declarations: a float, an array of two FLOAT2, an image and a
// sampler.
class ShaderTest : public GPUResourceTest {
protected:
    void SetUp() override
    {
        GPUResourceTest::SetUp();
        mResources.CreateShaderResource(Id("s"), v::ShaderStage::FRAGMENT);
        mShaderResource = mResources.GetShaderResource(Id("s"));
        ASSERT_NE(mShaderResource, nullptr);
        mShaderResource->AddParameter("u_scale", "Scale", P::FLOAT1, 1);
        mShaderResource->AddParameter("u_offset", "Offset", P::FLOAT2, 2);
        mShaderResource->AddParameter("u_image", "", P::IMAGE, 1);
        mShaderResource->AddParameter("u_sampler", "", P::SAMPLER, 1);
        // Comes last because the shader builds its values from the declarations; the tests rely on
        // all four being there.
        mShader = std::make_unique<v::Shader>(mShaderResource);
    }

    // Not owned by the fixture: the pointer comes from the registry and is valid as long as the
    // resource stays registered.
    v::ShaderResource* mShaderResource = nullptr;
    std::unique_ptr<v::Shader> mShader;
};

TEST_F(ShaderTest, BuildsOneValuePerDeclaration)
{
    EXPECT_EQ(mShader->mType, v::ShaderStage::FRAGMENT);
    EXPECT_EQ(mShader->mShaderResource, mShaderResource);
    ASSERT_EQ(mShader->mParameters.size(), 4u);
    // Indexes start at 0, so 1 is u_offset, the second declaration.
    P* offset = mShader->GetParameter(*mShaderResource->GetParameter(1));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->mName, "u_offset");
    EXPECT_EQ(offset->mCount, 2);
    EXPECT_EQ(mShader->FindParameter("u_offset", P::FLOAT2), offset);
    // The name exists but with another type, and that counts as not found, just like an unknown
    // name.
    EXPECT_EQ(mShader->FindParameter("u_offset", P::FLOAT1), nullptr);
    EXPECT_EQ(mShader->FindParameter("u_missing", P::FLOAT2), nullptr);
}

TEST_F(ShaderTest, TypedSettersMatchNameAndType)
{
    const float values[] = {1, 2, 3, 4};
    // The result tells whether a parameter of this name and type was found; here the name fits and
    // the type does not.
    EXPECT_FALSE(mShader->SetFloat2("u_scale", values));
    EXPECT_FALSE(mShader->SetFloat2("u_missing", values));
    EXPECT_FALSE(mShader->SetFloat("u_offset", 1.0f));
    EXPECT_TRUE(mShader->SetFloat("u_scale", 2.0f));
    // Reads all four floats, as u_offset holds two elements of two components. The caller's array
    // must cover the full count.
    EXPECT_TRUE(mShader->SetFloat2("u_offset", values));
    EXPECT_EQ(Values<float>(*mShader->FindParameter("u_scale", P::FLOAT1)), (std::vector{2.0f}));
    EXPECT_EQ(Values<float>(*mShader->FindParameter("u_offset", P::FLOAT2)), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(ShaderTest, SetTextureTakesSamplersAndImagesOnly)
{
    MakeResource("t", v::TextureFormat::RGBA8, 2, 2, 4);
    std::unique_ptr<v::Texture2D> texture(mResources.GetTexture2D(Id("t")));
    EXPECT_TRUE(mShader->SetTexture("u_image", texture.get()));
    EXPECT_TRUE(mShader->SetTexture("u_sampler", texture.get()));
    EXPECT_FALSE(mShader->SetTexture("u_offset", texture.get()));
    EXPECT_FALSE(mShader->SetTexture("u_missing", texture.get()));
    EXPECT_EQ(mShader->FindParameter("u_image", P::IMAGE)->mTexture.Get(), texture.get());
    EXPECT_EQ(mShader->FindParameter("u_sampler", P::SAMPLER)->mTexture.Get(), texture.get());

    // The parameter does not keep the texture alive: once the texture is destroyed, the link reads
    // as null instead of dangling.
    texture.reset();
    EXPECT_EQ(mShader->FindParameter("u_sampler", P::SAMPLER)->mTexture.Get(), nullptr);
}

// The passed parameter serves as both key and source: its name and type select the target, then
// its value or texture is copied.
TEST_F(ShaderTest, SetParameterCopiesByNameAndType)
{
    P offset(P::FLOAT2, "u_offset", 2);
    const float values[] = {5, 6, 7, 8};
    offset.SetFloat2(values);
    EXPECT_TRUE(mShader->SetParameter(offset));
    EXPECT_EQ(Values<float>(*mShader->FindParameter("u_offset", P::FLOAT2)), (std::vector<float>{5, 6, 7, 8}));

    P wrongType(P::FLOAT3, "u_scale", 1);
    const float three[] = {9, 9, 9};
    wrongType.SetFloat3(three);
    P* scale = mShader->FindParameter("u_scale", P::FLOAT1);
    // Cleared first, since the flag is set on a new value and a wrong write would go unnoticed.
    scale->mDirty = false;
    EXPECT_FALSE(mShader->SetParameter(wrongType));
    EXPECT_FALSE(scale->mDirty);
    EXPECT_EQ(Values<float>(*scale), (std::vector{0.0f}));

    MakeResource("t", v::TextureFormat::RGBA8, 2, 2, 4);
    std::unique_ptr<v::Texture2D> texture(mResources.GetTexture2D(Id("t")));
    P sampler(P::SAMPLER, "u_sampler", 1);
    sampler.SetTexture(texture.get());
    // Samplers have no value bytes, so the texture link is what has to be carried over.
    EXPECT_TRUE(mShader->SetParameter(sampler));
    EXPECT_EQ(mShader->FindParameter("u_sampler", P::SAMPLER)->mTexture.Get(), texture.get());
}

} // namespace
