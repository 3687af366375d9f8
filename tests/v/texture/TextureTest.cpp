/*
 * Checks how textures relate to the resources they show. A texture holds a link to its resource,
 * not the resource itself: the registry owns that, and removing it there empties the links, as
 * deleting a texture empties a shader parameter's link. Sampling state belongs to the single
 * texture and is told apart by its hash. Arrays and cubes hold one such link per layer or face,
 * and the tests cover relinking, missing entries and where the format comes from.
 */
#include "TextureTestSupport.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#include <list>

namespace {

using TextureTest = GPUResourceTest;

TEST_F(TextureTest, Texture2DReadsItsResourceAndStartsWithDefaultSampling)
{
    v::TextureResource* resource = MakeResource("r", v::TextureFormat::RGBA8, 640, 360, 4);
    std::unique_ptr<v::Texture2D> texture(mResources.GetTexture2D(Id("r")));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mResource.Get(), resource);
    EXPECT_EQ(texture->GetWidth(), 640);
    EXPECT_EQ(texture->GetHeight(), 360);
    EXPECT_EQ(texture->GetChannelCount(), 4);
    EXPECT_EQ(texture->mFormat, v::TextureFormat::RGBA8);
    EXPECT_EQ(texture->mKind, v::Texture::KIND_2D);
    const v::SamplerState& s = texture->mSamplerState;
    EXPECT_EQ((std::array{s.minFilter, s.magFilter, s.wrapS, s.wrapT, s.compareFunc}), (std::array{1, 1, 1, 1, 0}));
    EXPECT_EQ(texture->mImageLevel, 0);
    EXPECT_EQ(texture->mImageAccess, 0);
    EXPECT_FALSE(texture->mGenerateMipmaps);
}

TEST_F(TextureTest, TexturesOnOneResourceShareItAndOutliveIt)
{
    MakeResource("r", v::TextureFormat::RGBA8, 8, 4, 4);
    std::unique_ptr<v::Texture2D> a(mResources.GetTexture2D(Id("r")));
    std::unique_ptr<v::Texture2D> b(mResources.GetTexture2D(Id("r")));
    // Each GetTexture2D call makes a separate texture, so this change must not reach a, although
    // both show the same resource.
    b->mSamplerState.minFilter = 0;
    EXPECT_EQ(a->mResource.Get(), b->mResource.Get());
    EXPECT_NE(a->mSamplerState.GetHash(), b->mSamplerState.GetHash());

    mResources.RemoveResource(Id("r"));
    // With the link empty, the size getters must answer 0 rather than read through it.
    for (v::Texture2D* texture : {a.get(), b.get()}) {
        EXPECT_EQ(texture->mResource.Get(), nullptr);
        EXPECT_EQ(texture->GetWidth(), 0);
        EXPECT_EQ(texture->GetHeight(), 0);
        EXPECT_EQ(texture->GetChannelCount(), 0);
    }
}

TEST_F(TextureTest, DeletingATextureEmptiesTheLinksToIt)
{
    MakeResource("r", v::TextureFormat::RGBA8, 2, 2, 4);
    auto* texture = mResources.GetTexture2D(Id("r"));
    v::ShaderParameter sampler(v::ShaderParameter::SAMPLER, "s", 1);
    sampler.SetTexture(texture);
    // SetTexture comes first and the flag is lowered afterwards, so the last check shows whether
    // the deletion itself raises it.
    sampler.mDirty = false;
    delete texture;
    EXPECT_EQ(sampler.mTexture.Get(), nullptr);
    EXPECT_FALSE(sampler.mDirty);
}

TEST(SamplerStateTest, HashMixesEveryFieldInOrder)
{
    // Values worked out by hand from the mixing steps; a signed shift or a missed field changes them.
    struct Row {
        v::SamplerState state;
        uint64_t hash;
    };
    // The first two rows differ in compareFunc alone, the last field. The third has a negative
    // field, for which a signed and an unsigned right shift give different bits.
    const Row rows[] = {
        {{1, 1, 1, 1, 0}, 0x1476fb5fd2c8fceull},
        {{1, 1, 1, 1, 4}, 0x1476fb3444aa8b2ull},
        {{-1, 0, 0, 0, 0}, 0x28253a09d77ffull},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.state.GetHash(), row.hash) << row.state.minFilter << " " << row.state.compareFunc;

    v::SamplerState a, b;
    b.compareFunc = 2;
    EXPECT_NE(a.GetHash(), b.GetHash());
    // Restoring the field must restore the hash, which shows that it depends on the present values
    // and not on earlier changes.
    b.compareFunc = 0;
    EXPECT_EQ(a.GetHash(), b.GetHash());
    // Swapped fields must not collide.
    v::SamplerState c{0, 1, 1, 1, 0}, d{1, 0, 1, 1, 0};
    EXPECT_NE(c.GetHash(), d.GetHash());
}

TEST_F(TextureTest, ArrayLayersRelinkAndIgnoreIndicesPastTheEnd)
{
    v::TextureResource* first = MakeResource("a", v::TextureFormat::RGBA8, 4, 4, 4);
    v::TextureResource* second = MakeResource("b", v::TextureFormat::RGBA8, 4, 4, 4);
    // The format is given here and not taken from a layer, since the array starts with two empty
    // ones.
    v::Texture2DArray array(2, 11, 12, v::TextureFormat::RGBA16F);
    EXPECT_EQ(array.mKind, v::Texture::KIND_2D_ARRAY);
    EXPECT_EQ(array.mFormat, v::TextureFormat::RGBA16F);
    EXPECT_EQ(array.mValues[0], 11);
    EXPECT_EQ(array.mValues[1], 12);
    ASSERT_EQ(array.GetLayerCount(), 2u);
    EXPECT_EQ(array.mLayers[0].Get(), nullptr);

    array.SetLayer(0, first);
    array.SetLayer(0, second);
    // Index 2 is one past the last of two layers; the call must neither grow the array nor disturb
    // the layers it has.
    array.SetLayer(2, first);
    EXPECT_EQ(array.mLayers[0].Get(), second);
    EXPECT_EQ(array.mLayers[1].Get(), nullptr);
    EXPECT_EQ(array.GetLayerCount(), 2u);

    // The replaced resource no longer lists the layer: removing it leaves the array untouched.
    mResources.RemoveResource(Id("a"));
    EXPECT_EQ(array.mLayers[0].Get(), second);
    // Removing the resource that is linked now does empty the layer, in contrast to the replaced
    // one above.
    mResources.RemoveResource(Id("b"));
    EXPECT_EQ(array.mLayers[0].Get(), nullptr);
}

TEST_F(TextureTest, CubeLinksFacesInOrderFromEveryConstructor)
{
    std::array<v::TextureResource*, 6> faces{};
    for (size_t i = 0; i < faces.size(); ++i) {
        // Face 0 alone has a different format, so the cube's format reveals that it was taken from
        // the first face.
        const v::TextureFormat format = i == 0 ? v::TextureFormat::RGBA16F : v::TextureFormat::RGBA8;
        faces[i] = MakeResource("f" + std::to_string(i), format, 4, 4, 4);
    }

    v::TextureCube fromArray(faces);
    v::TextureCube fromSix(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
    v::TextureCube fromList(std::list<v::TextureResource*>(faces.begin(), faces.end()));
    for (v::TextureCube* cube : {&fromArray, &fromSix, &fromList}) {
        EXPECT_EQ(cube->mKind, v::Texture::KIND_CUBE);
        EXPECT_EQ(cube->mFormat, v::TextureFormat::RGBA16F);
        for (size_t i = 0; i < faces.size(); ++i)
            EXPECT_EQ(cube->mFaces[i].Get(), faces[i]) << i;
    }

    // A short list leaves the missing faces empty; an empty one gives no format.
    v::TextureCube shortList(std::list<v::TextureResource*>{faces[1], faces[2]});
    // The list starts with faces[1], so its RGBA8 becomes the format, and faces[2] lands in slot
    // 1: position in the list decides the slot.
    EXPECT_EQ(shortList.mFormat, v::TextureFormat::RGBA8);
    EXPECT_EQ(shortList.mFaces[1].Get(), faces[2]);
    EXPECT_EQ(shortList.mFaces[2].Get(), nullptr);
    v::TextureCube empty(std::list<v::TextureResource*>{});
    EXPECT_EQ(empty.mFormat, v::TextureFormat::NONE);
}

} // namespace
