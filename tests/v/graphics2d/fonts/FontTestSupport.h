#pragma once

#include "tests/support/NullRenderDevice.h"
#include "v/graphics2d/atlas/v_TextureAtlas.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <gtest/gtest.h>

#include <cstdint>

// A fresh font system on a null device whose atlas side is the test's choice, with the fixture font
// (every glyph advances one em: 10 px at size 10) loaded from its file.
class FontSystemTest : public ::testing::Test {
protected:
    void SetUp() override { Start(512); }

    void TearDown() override
    {
        v::Graphics2DResources::DestroyInstance();
        v::test::NullRenderDevice::Uninstall();
    }

    void Start(int32_t atlasSide)
    {
        v::Graphics2DResources::DestroyInstance();
        mDevice = v::test::NullRenderDevice::Install();
        ASSERT_NE(mDevice, nullptr);
        mDevice->mCapabilities.MAX_TEXTURE_SIZE = atlasSide;
        mFonts = &v::Graphics2DResources::GetInstance();
        mFixtureId = mFonts->OpenFont(ZT_FIXTURE_FONT);
        ASSERT_GT(mFixtureId, 0);
        mFixture = mFonts->GetFont(mFixtureId);
    }

    // Sum of the atlas bytes under the glyph's bitmap.
    int64_t Ink(const v::Graphics2DFont::Glyph& glyph) const
    {
        const v::TextureResource* texture = mFonts->GetAtlasTexture()->mResource.Get();
        const auto& data = texture->GetData();
        int64_t ink = 0;
        for (int32_t y = glyph.mY; y < glyph.mY + glyph.mHeight; ++y)
            for (int32_t x = glyph.mX; x < glyph.mX + glyph.mWidth; ++x)
                ink += data[static_cast<size_t>(y) * static_cast<size_t>(mFonts->GetAtlasSide()) +
                            static_cast<size_t>(x)];
        return ink;
    }

    v::test::NullRenderDevice* mDevice = nullptr;
    v::Graphics2DResources* mFonts = nullptr;
    int32_t mFixtureId = -1;
    v::Graphics2DFont* mFixture = nullptr;
};
