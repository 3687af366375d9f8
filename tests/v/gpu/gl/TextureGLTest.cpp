// Textures and the atlas on the OpenGL 3 back end on Mesa under Xvfb.
#include "v/gpu/gl/v_RenderDevice_GL.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/atlas/v_TextureAtlas.h"

#include <GLFW/glfw3.h>
#include "tests/support/GlfwTestEnvironment.h"
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace b = v::gl3;

namespace {

const testing::Environment* const sTextureGlfw =
    testing::AddGlobalTestEnvironment(new zt::test::GlfwEnvironment<b::CheckAndRegisterRenderDevice>);

class TextureGL : public testing::Test {
protected:
    void SetUp() override
    {
        mDevice = static_cast<b::PdrRenderDevice*>(v::RenderDevice::CreateDefaultRenderDevice("GL3"));
        ASSERT_NE(mDevice, nullptr);
        mContext.reset(mDevice->CreateRenderContext({}));
        ASSERT_NE(mContext, nullptr);
        mContext->MakeCurrent();
    }

    void TearDown() override
    {
        mContext.reset();
        v::RenderDevice::DestroyDefaultRenderDevice();
        glfwMakeContextCurrent(nullptr);
    }

    b::PdrRenderDevice* mDevice = nullptr;
    std::unique_ptr<v::RenderContext> mContext;
};

TEST_F(TextureGL, TexturesOnOneResourceShareOneGPUTextureWithTheirOwnSamplers)
{
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateTextureResource("texture.gl.shared", v::TextureFormat::RGBA8, 4, 4, 4, 0, true, 0);
    std::unique_ptr<v::Texture2D> a(resources.GetTexture2D("texture.gl.shared"));
    std::unique_ptr<v::Texture2D> b(resources.GetTexture2D("texture.gl.shared"));
    b->mSamplerState.minFilter = 0;
    b->mSamplerState.magFilter = 0;
    EXPECT_EQ(mDevice->GetTexture(a.get()), mDevice->GetTexture(b.get()));
    EXPECT_NE(mDevice->GetSampler(a->mSamplerState), mDevice->GetSampler(b->mSamplerState));
    a.reset();
    b.reset();
    resources.RemoveResource("texture.gl.shared");
}

TEST_F(TextureGL, AtlasRegionsLandInTheGPUTexture)
{
    auto atlas = std::make_unique<v::TextureAtlas>(v::TextureAtlas::Size{32, 16, 1}, v::TextureFormat::A8);
    v::TextureResource* resource = atlas->GetTexture()->mResource.Get();
    ASSERT_NE(resource, nullptr);
    // The GPU texture exists before the region arrives, as it does once the atlas has been drawn with.
    ASSERT_NE(mDevice->GetTexture(atlas->GetTexture()), nullptr);

    std::vector<uint8_t> pixels(5 * 7);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(100 + i);
    const int32_t index = atlas->AddRegion(5, 7, pixels.data());
    ASSERT_EQ(index, 0);
    const v::SkylinePacker::Rect r = atlas->GetRegion(index);

    std::unique_ptr<Poco::Buffer<char>> read(mContext->ReadTexture(resource));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 32u * 16u);
    const auto* texels = reinterpret_cast<const uint8_t*>(read->begin());
    // Read-back hands the texture's last row first, while uploads put the buffer's first row into the
    // texture's first row: compare against the buffer's rows in reverse.
    for (int row = 0; row < 16; ++row) {
        const int y = 15 - row;
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            const int expected = inside ? 100 + (y - r.y) * 5 + (x - r.x) : 0;
            ASSERT_EQ(texels[row * 32 + x], expected) << x << "," << y;
        }
    }
    // The resource's own buffer holds the texels in its row order.
    EXPECT_EQ(resource->mData[r.y * 32 + r.x], 100);
    atlas.reset();
}

} // namespace
