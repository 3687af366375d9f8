/*
 * Checks a ring of textures in which Advance moves the current slot on and earlier slots are
 * reached by counting back from it. Each slot is a texture on a registry resource of its own,
 * named after the buffer and the slot number. The tests cover the wrap-around, the properties
 * handed to the resources, and what a new size or Clear does to the textures while the index stays
 * put.
 */
#include "TextureTestSupport.h"

#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureBuffer.h"

#include <cctype>

namespace {

using TextureBufferTest = GPUResourceTest;

TEST_F(TextureBufferTest, RingAdvancesAndLooksBack)
{
    v::TextureBuffer buffer(2, v::TextureFormat::RGBA8, {16, 8, 4}, 1, false, 52);
    ASSERT_EQ(buffer.mTextures.size(), 2u);
    v::Texture2D* slot0 = buffer.mTextures[0];
    v::Texture2D* slot1 = buffer.mTextures[1];
    EXPECT_NE(slot0->mResource.Get(), slot1->mResource.Get());

    struct Step {
        uint64_t index;
        v::Texture2D* current;
        v::Texture2D* previous;
    };
    // With two slots the index goes 0, 1, 0, so the third step proves the wrap-around; at index 0
    // the previous texture is the last slot.
    const Step steps[] = {{0, slot0, slot1}, {1, slot1, slot0}, {0, slot0, slot1}};
    for (const Step& step : steps) {
        EXPECT_EQ(buffer.mIndex, step.index);
        EXPECT_EQ(buffer.GetCurrentTexture(), step.current);
        EXPECT_EQ(buffer.GetPreviousTexture(), step.previous);
        EXPECT_EQ(buffer.GetTexture(0), step.current);
        EXPECT_EQ(buffer.GetTexture(1), step.previous);
        EXPECT_EQ(buffer.GetTexture(2), step.current);
        // Looking back too far gives the current texture instead of wrapping: 99 is odd, so 99
        // modulo 2 would have picked the previous one.
        EXPECT_EQ(buffer.GetTexture(99), step.current);
        buffer.Advance();
    }
}

TEST_F(TextureBufferTest, ResourcesAreNamedAfterTheBufferAndMadeAsAsked)
{
    auto buffer =
        std::make_unique<v::TextureBuffer>(3, v::TextureFormat::RGBA16F, v::TextureBuffer::Size{16, 8, 4}, 1, true, 52);
    std::vector<std::string> ids;
    for (uint64_t i = 0; i < 3; ++i) {
        const v::TextureResource* resource = buffer->mTextures[i]->mResource.Get();
        ASSERT_NE(resource, nullptr);
        // The id is the prefix, 16 upper-case hexadecimal digits and the slot number, so slots of
        // one buffer differ in the suffix alone.
        const std::string prefix = "TextureBuffer.", suffix = "." + std::to_string(i);
        ASSERT_EQ(resource->mId.size(), prefix.size() + 16 + suffix.size()) << resource->mId;
        EXPECT_EQ(resource->mId.substr(0, prefix.size()), prefix);
        EXPECT_EQ(resource->mId.substr(prefix.size() + 16), suffix);
        for (char c : resource->mId.substr(prefix.size(), 16))
            EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << resource->mId;
        EXPECT_EQ(resource->mId, buffer->GetResourceId(i));
        EXPECT_EQ(resource->mFormat, v::TextureFormat::RGBA16F);
        EXPECT_EQ(resource->mWidth, 16);
        EXPECT_EQ(resource->mHeight, 8);
        EXPECT_EQ(resource->mChannelCount, 4);
        EXPECT_EQ(resource->mOption, 1);
        EXPECT_EQ(resource->mUsage, 52u);
        // Four half-float channels take 4 * 2 = 8 bytes per pixel, so 16 x 8 pixels need 1024
        // bytes.
        EXPECT_EQ(resource->mData.size(), 16u * 8 * 8);
        ids.push_back(resource->mId);
    }
    buffer.reset();
    for (const std::string& id : ids)
        EXPECT_FALSE(mResources.HasResource(id)) << id;
    EXPECT_EQ(mDevice->mReleasedTextures.size(), 3u);
}

TEST_F(TextureBufferTest, SetSizeRemakesTheTexturesAndKeepsTheIndex)
{
    v::TextureBuffer buffer(2, v::TextureFormat::RGBA8, {16, 8, 4}, 1, false, 0);
    buffer.Advance();
    v::Texture2D* before = buffer.mTextures[0];

    // The size already in use and sizes with a zero in them must leave the textures alone; the
    // unchanged pointer shows that nothing was remade.
    for (const v::TextureBuffer::Size& ignored :
         {v::TextureBuffer::Size{16, 8, 4}, v::TextureBuffer::Size{0, 8, 4}, v::TextureBuffer::Size{16, 8, 0}}) {
        buffer.SetSize(ignored);
        EXPECT_EQ(buffer.mTextures[0], before);
    }

    buffer.SetSize({32, 4, 4});
    ASSERT_EQ(buffer.mTextures.size(), 2u);
    EXPECT_EQ(buffer.mIndex, 1u);
    EXPECT_EQ(buffer.GetCurrentTexture()->GetWidth(), 32);
    EXPECT_EQ(buffer.GetPreviousTexture()->GetHeight(), 4);

    buffer.Clear();
    EXPECT_TRUE(buffer.mTextures.empty());
    // The index outlives the textures, so the lookup below has to cope with index 1 in an empty
    // ring.
    EXPECT_EQ(buffer.mIndex, 1u);
    EXPECT_EQ(buffer.GetCurrentTexture(), nullptr);
    EXPECT_FALSE(mResources.HasResource(buffer.GetResourceId(0)));
}

} // namespace
