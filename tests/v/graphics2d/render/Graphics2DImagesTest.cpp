// Images and procedural fills: placement, texture coordinates and the shader picked for a texture.
#include "Graphics2DTestSupport.h"

#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"

#include <string>

namespace g2dtest {
namespace {

// Ids of their own for the test textures.
std::string NextTextureId()
{
    // The counter lasts for the whole process, so textures from different tests do not share an id
    // either.
    static int sCount = 0;
    return "g2dtest.texture." + std::to_string(++sCount);
}

// mResource must stay declared before mTexture, which takes its address on construction and is
// destroyed first. A copy would carry a texture made for the source object's resource, so build
// each one in place.
struct TestTexture {
    TestTexture(int32_t width, int32_t height, v::TextureFormat format = v::TextureFormat::RGBA8,
                int32_t channels = 4)
        : mResource(NextTextureId(), format, width, height, channels, 0)
    {
    }
    v::TextureResource mResource;
    v::Texture2D mTexture{&mResource};
};

struct Quad {
    float x0, y0, x1, y1;
};

// A quad's vertices run top left, top right, bottom left, bottom right, so 0 and 3 span it. At
// least four vertices are required, and later quads are ignored.
Quad Bounds(const std::vector<v::Graphics2D::Vertex>& v)
{
    return {v[0].x, v[0].y, v[3].x, v[3].y};
}

TEST_F(Graphics2DTest, DrawImagePlacesTheSourceByFitMode)
{
    TestTexture texture(200, 100);
    struct Row {
        const char* name;
        int32_t fit;
        v::Alignment alignment;
        Quad expected;
    };
    // The image is 200 x 100 and the rectangle 100 x 100 at (10, 20). Mode 3 takes the smaller
    // scale, 0.5, for a size of 100 x 50: centred, it starts at y = 20 + 25 = 45, and aligned to
    // the bottom at 70. Mode 2 takes the larger scale, 1, so right alignment starts at x = 110 -
    // 200 = -90. Mode 4 keeps the natural size and centres it whatever the alignment says: x = 10
    // - 50 = -40, not -90.
    const Row rows[] = {
        {"stretch", 0, {2, 2}, {10, 20, 110, 120}},
        {"inside centred", 3, {2, 2}, {10, 45, 110, 95}},
        {"inside bottom", 3, {1, 3}, {10, 70, 110, 120}},
        {"fill right", 2, {3, 1}, {-90, 20, 110, 120}},
        {"natural", 4, {3, 3}, {-40, 20, 160, 120}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts an empty batch, so that the vertices read below belong to this row.
        mGraphics->Begin();
        mGraphics->DrawImage({10, 20, 100, 100}, kRed, &texture.mTexture, false, false, row.fit, {0, 0}, {1, 1},
                             row.alignment);
        ASSERT_EQ(mGraphics->mVertexCount, 4u);
        const Quad q = Bounds(BatchVertices());
        EXPECT_FLOAT_EQ(q.x0, row.expected.x0);
        EXPECT_FLOAT_EQ(q.y0, row.expected.y0);
        EXPECT_FLOAT_EQ(q.x1, row.expected.x1);
        EXPECT_FLOAT_EQ(q.y1, row.expected.y1);
        EXPECT_EQ(mGraphics->mCommands.back().mTexture, &texture.mTexture);
        EXPECT_EQ(mGraphics->mCommands.back().mShader, mGraphics->mImageShader.get());
    }

    // A 3 x 3 texture at natural size in a 10 x 10 rect: offset 3.5 rounded down.
    TestTexture small(3, 3);
    // Rounding the offset puts the corners on whole pixels, from 3 to 6, and leaves the size at 3.
    mGraphics->Begin();
    mGraphics->DrawImage({0, 0, 10, 10}, kRed, &small.mTexture, false, false, 4, {0, 0}, {1, 1}, {});
    const Quad q = Bounds(BatchVertices());
    EXPECT_FLOAT_EQ(q.x0, 3.0f);
    EXPECT_FLOAT_EQ(q.y0, 3.0f);
    EXPECT_FLOAT_EQ(q.x1, 6.0f);

    // An empty source region cannot be fitted and draws nothing; no texture draws nothing.
    mGraphics->Begin();
    mGraphics->DrawImage({0, 0, 10, 10}, kRed, &small.mTexture, false, false, 3, {0.5f, 0}, {0.5f, 1}, {});
    mGraphics->DrawImage({0, 0, 10, 10}, kRed, nullptr, false, false, 0, {0, 0}, {1, 1}, {});
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
}

TEST_F(Graphics2DTest, FlipsExchangeTheSourceCorners)
{
    TestTexture texture(8, 8);
    struct Row {
        bool flipH;
        bool flipV;
        v::Point2f topLeft;
    };
    // The source region runs from 0.25 to 0.75 in u and from 0.5 to 1 in v. A flip swaps the two
    // ends of its axis, so the opposite corner is the sum of both ends minus this one: 1 - u and
    // 1.5 - v. These are exact binary fractions, which allows comparison without a tolerance.
    const Row rows[] = {{false, false, {0.25f, 0.5f}}, {true, false, {0.75f, 0.5f}}, {false, true, {0.25f, 1.0f}},
                        {true, true, {0.75f, 1.0f}}};
    for (const Row& row : rows) {
        mGraphics->Begin();
        mGraphics->DrawImage({0, 0, 10, 10}, kRed, &texture.mTexture, row.flipH, row.flipV, 0, {0.25f, 0.5f},
                             {0.75f, 1.0f}, {});
        const auto v = BatchVertices();
        EXPECT_EQ(v[0].u, row.topLeft.x);
        EXPECT_EQ(v[0].v, row.topLeft.y);
        // The opposite corner always gets the other end.
        EXPECT_EQ(v[3].u, 1.0f - row.topLeft.x);
        EXPECT_EQ(v[3].v, 1.5f - row.topLeft.y);
    }
}

TEST_F(Graphics2DTest, TextureFormatPicksTheImageShader)
{
    TestTexture colour(4, 4);
    TestTexture depth(4, 4, v::TextureFormat::DEPTH24, 1);
    TestTexture single(4, 4, v::TextureFormat::A8, 1);
    EXPECT_EQ(mGraphics->GetImageShader(&colour.mTexture), mGraphics->mImageShader.get());
    EXPECT_EQ(mGraphics->GetImageShader(&depth.mTexture), mGraphics->mImageDepthShader.get());
    EXPECT_EQ(mGraphics->GetImageShader(&single.mTexture), mGraphics->mImageAlphaShader.get());

    // Scaled by 2, the 4 x 4 image is 8 wide, and the pivot (0.5, 0.5) centres it on (10, 10), so
    // it spans 6 to 14. The horizontal flip puts u = 1 at the left edge.
    mGraphics->DrawImageAt({10, 10}, kRed, &depth.mTexture, {0.5f, 0.5f}, true, 2.0f, false);
    const auto v = BatchVertices();
    EXPECT_FLOAT_EQ(v[0].x, 6.0f);
    EXPECT_FLOAT_EQ(v[3].y, 14.0f);
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(mGraphics->mCommands.back().mShader, mGraphics->mImageDepthShader.get());

    // A quarter turn clockwise about the position takes the top-right corner below it.
    mGraphics->Begin();
    // The angle is given in turns, so 0.25 is 90 degrees. With the pivot at the top left, the
    // top-right corner starts at (14, 10). Its offset (4, 0) turns into (0, 4), which is downwards
    // because y grows down. The tolerance allows for rounding in the rotation.
    mGraphics->DrawImageRotated({10, 10}, kRed, &colour.mTexture, {0, 0}, false, 1.0f, 0.25f, false);
    const auto r = BatchVertices();
    EXPECT_NEAR(r[1].x, 10.0f, 1e-4f);
    EXPECT_NEAR(r[1].y, 14.0f, 1e-4f);
}

TEST_F(Graphics2DTest, AtlasImagesUseTheirRecordOrNothing)
{
    const int32_t id = v::Graphics2DResources::GetInstance().AddImage(nullptr, 6, 2);
    const v::Graphics2DResources::Image* image = v::Graphics2DResources::GetInstance().GetImage(id);
    ASSERT_NE(image, nullptr);
    mGraphics->DrawAtlasImage({0, 0, 6, 2}, kRed, id);
    const auto v = BatchVertices();
    ASSERT_EQ(v.size(), 4u);
    // The texture coordinates are taken from the image's record unchanged, which the exact
    // comparison requires.
    EXPECT_EQ(v[0].u, image->mS0);
    EXPECT_EQ(v[3].v, image->mT1);
    // An atlas image names neither texture nor shader in its command, unlike DrawImage, which
    // records both.
    EXPECT_EQ(mGraphics->mCommands.back().mTexture, nullptr);
    EXPECT_EQ(mGraphics->mCommands.back().mShader, nullptr);

    mGraphics->Begin();
    // An id without a record must be dropped before vertices are written.
    mGraphics->DrawAtlasImage({0, 0, 6, 2}, kRed, 999999);
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
}

TEST_F(Graphics2DTest, EachCheckerBoardAndGridIsDrawnWithItsOwnParameters)
{
    // Both boards use the same shader and differ only in cell size. If they merged, or if the
    // parameter were set while recording, both would be drawn with a single size.
    mGraphics->DrawCheckerBoard({0, 0, 40, 20}, 4);
    mGraphics->DrawCheckerBoard({0, 0, 40, 20}, 8);
    const v::Point2f spacing = {10, 10};
    mGraphics->DrawGrid({0, 0, 40, 20}, spacing, {1, 1}, kRed, {50, 50}, {2, 2}, {0, 0, 1, 1}, {3, 4});
    // One batch: each field's parameters are set as its own command is drawn.
    mGraphics->Flush();
    const auto& draws = mContext->mDraws;
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].mFragmentShader, mGraphics->mCheckerBoardShader.get());
    // Asserted first because at() throws when the key is absent.
    ASSERT_EQ(draws[0].mParameters.count("fs_pcs.res_size"), 1u);
    EXPECT_EQ(draws[0].mParameters.at("fs_pcs.res_size"), (std::vector<float>{40, 20, 4}));
    EXPECT_EQ(draws[1].mParameters.at("fs_pcs.res_size"), (std::vector<float>{40, 20, 8}));
    // Width and height come first, then the grid's offset; the next check has the minor line's
    // size before its spacing.
    EXPECT_EQ(draws[2].mParameters.at("fs_pcs.res_offset"), (std::vector<float>{40, 20, 3, 4}));
    EXPECT_EQ(draws[2].mParameters.at("fs_pcs.minor_size_space"), (std::vector<float>{1, 1, 10, 10}));
    EXPECT_EQ(draws[2].mParameters.at("fs_pcs.major_color"), (std::vector<float>{0, 0, 1, 1}));
    // The field's v runs upwards.
    const auto v = draws[0].GetVertices<v::Graphics2D::Vertex>();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[2].v, 0.0f);
}

} // namespace
} // namespace g2dtest
