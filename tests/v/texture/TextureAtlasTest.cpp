/*
 * Checks the skyline packer on its own, then the atlas that places its texels with it. The packer
 * keeps nodes (x, y, width) that trace the lowest free row over each stretch of columns, and
 * AddRect turns a size into a region index or -1. Placement depends on the calls before it, so the
 * tests read the nodes between calls. The atlas test follows one region from AddRegion through the
 * packer into the resource's bytes and the upload recorded by the context.
 */
#include "TextureTestSupport.h"

#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/atlas/v_TextureAtlas.h"

#include <vector>

namespace {

using Node = v::SkylinePacker::Node;
using Rect = v::SkylinePacker::Rect;

TEST(SkylinePackerTest, FollowsTheWorkedExample)
{
    v::SkylinePacker packer(512, 512);
    // One texel on each side is kept back, so the skyline starts as one node at (1, 1), 512 - 2 =
    // 510 wide.
    EXPECT_EQ(packer.mNodes, (std::vector<Node>{{1, 1, 510}}));

    EXPECT_EQ(packer.AddRect(10, 12), 0);
    EXPECT_EQ(packer.GetRect(0), (Rect{1, 1, 10, 12}));
    // The covered columns rise to 1 + 12 = 13; the other 510 - 10 = 500 columns, from x 11 on,
    // stay at row 1.
    EXPECT_EQ(packer.mNodes, (std::vector<Node>{{1, 13, 10}, {11, 1, 500}}));

    // Score 13 at x 11 beats 25 on top of the first; the two nodes at 13 then merge.
    EXPECT_EQ(packer.AddRect(10, 12), 1);
    EXPECT_EQ(packer.GetRect(1), (Rect{11, 1, 10, 12}));
    EXPECT_EQ(packer.mNodes, (std::vector<Node>{{1, 13, 20}, {21, 1, 490}}));
    EXPECT_EQ(packer.mUsed, 240);

    // Equal scores go to the narrower node.
    EXPECT_EQ(packer.AddRect(5, 20), 2);
    EXPECT_EQ(packer.GetRect(2), (Rect{21, 1, 5, 20}));

    packer.Clear();
    EXPECT_EQ(packer.mNodes, (std::vector<Node>{{1, 1, 510}}));
    EXPECT_TRUE(packer.mRegions.empty());
    EXPECT_EQ(packer.mUsed, 0);
}

TEST(SkylinePackerTest, KeepsTheOnePixelBorder)
{
    v::SkylinePacker packer(512, 512);
    EXPECT_EQ(packer.AddRect(511, 1), -1);
    EXPECT_EQ(packer.AddRect(510, 511), -1);
    // Full width minus the border fits only while every node under it is low enough.
    EXPECT_EQ(packer.AddRect(510, 10), 0);
    EXPECT_EQ(packer.GetRect(0), (Rect{1, 1, 510, 10}));
    EXPECT_EQ(packer.AddRect(10, 20), 1);
    EXPECT_EQ(packer.GetRect(1), (Rect{1, 11, 10, 20}));
    // The nodes are now {1, 31, 10} and {11, 11, 500}. Fit gives the row on which a rectangle
    // starting at that node comes to rest, the largest y below it: 11 over node 1 alone, 31 when
    // 510 columns span both.
    EXPECT_EQ(packer.Fit(1, 500, 5), 11);
    EXPECT_EQ(packer.Fit(0, 510, 5), 31);
    // Rows 1 to 510 are free: a rectangle may reach row 510 but not row 511.
    EXPECT_EQ(packer.Fit(1, 500, 501), -1);
    EXPECT_EQ(packer.Fit(1, 500, 500), 11);
    // Empty rectangles would leave nodes without width.
    EXPECT_EQ(packer.AddRect(0, 5), -1);
    EXPECT_EQ(packer.AddRect(5, 0), -1);
}

TEST(SkylinePackerTest, AFullPackerKeepsItsState)
{
    v::SkylinePacker packer(16, 16);
    // 14 x 14 free texels: four 7 x 7 squares fill them.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(packer.AddRect(7, 7), i);
    // These are copies, so a refused AddRect that still altered the packer would show in the
    // comparison.
    const auto nodes = packer.mNodes;
    const auto regions = packer.mRegions;
    EXPECT_EQ(packer.AddRect(1, 1), -1);
    EXPECT_EQ(packer.mNodes, nodes);
    EXPECT_EQ(packer.mRegions, regions);
    EXPECT_EQ(packer.mUsed, 196);

    // Too small to hold anything but its border.
    v::SkylinePacker tiny(2, 2);
    EXPECT_EQ(tiny.AddRect(1, 1), -1);
}

TEST(SkylinePackerTest, PackedRectanglesNeverOverlap)
{
    v::SkylinePacker packer(64, 64);
    std::vector<std::vector<int>> owner(64, std::vector<int>(64, -1));
    for (int i = 0; i < 200; ++i) {
        // Widths run from 1 to 9 and heights from 1 to 11, for example 8 x 6 at i = 1. A refusal
        // skips just that size, because a smaller rectangle may still fit later.
        const int32_t index = packer.AddRect(1 + (i * 7) % 9, 1 + (i * 5) % 11);
        if (index < 0)
            continue;
        const Rect r = packer.GetRect(index);
        ASSERT_GE(r.x, 1);
        ASSERT_GE(r.y, 1);
        ASSERT_LE(r.x + r.width, 63);
        ASSERT_LE(r.y + r.height, 63);
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                ASSERT_EQ(owner[y][x], -1) << "region " << index << " at " << x << "," << y;
                owner[y][x] = index;
            }
    }
    // Neighbours of equal height must have been merged, and each node must begin where the one
    // before it ends, so the skyline has neither gaps nor overlaps.
    for (size_t i = 1; i < packer.mNodes.size(); ++i) {
        EXPECT_NE(packer.mNodes[i].y, packer.mNodes[i - 1].y);
        EXPECT_EQ(packer.mNodes[i].x, packer.mNodes[i - 1].x + packer.mNodes[i - 1].width);
    }
}

using TextureAtlasTest = GPUResourceTest;

TEST_F(TextureAtlasTest, RegionsAreTheInnerRectangleAndUploadAtOnce)
{
    auto atlas = std::make_unique<v::TextureAtlas>(v::TextureAtlas::Size{64, 32, 1}, v::TextureFormat::A8);
    v::Texture2D* texture = atlas->GetTexture();
    ASSERT_NE(texture, nullptr);
    v::TextureResource* resource = texture->mResource.Get();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->mId, v::GetObjectId(atlas.get()));
    EXPECT_EQ(resource->mId.size(), 16u);
    EXPECT_EQ(resource->mData, std::vector<uint8_t>(64 * 32, 0));

    std::vector<uint8_t> pixels(5 * 7);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i + 1);
    const int32_t index = atlas->AddRegion(5, 7, pixels.data());
    ASSERT_EQ(index, 0);
    const Rect packed = atlas->mPacker.GetRect(index);
    // The atlas asks the packer for one texel more on each side, 7 x 9 for 5 x 7, and hands out
    // the inner part, which therefore starts at 1 + 1 = 2.
    EXPECT_EQ(packed, (Rect{1, 1, 7, 9}));
    EXPECT_EQ(atlas->GetRegion(index), (Rect{2, 2, 5, 7}));
    const v::SkylinePacker::TexCoords uv = atlas->GetRegionTexCoords(index);
    EXPECT_FLOAT_EQ(uv.x0, 2.0f / 64);
    EXPECT_FLOAT_EQ(uv.y0, 2.0f / 32);
    // The far edges are exclusive: (2 + 5) / 64 across and (2 + 7) / 32 down.
    EXPECT_FLOAT_EQ(uv.x1, 7.0f / 64);
    EXPECT_FLOAT_EQ(uv.y1, 9.0f / 32);

    // The texels land inside the border, row by row, and only that rectangle is uploaded.
    EXPECT_EQ(resource->mData[2 * 64 + 2], 1);
    EXPECT_EQ(resource->mData[2 * 64 + 6], 5);
    EXPECT_EQ(resource->mData[8 * 64 + 6], 35);
    EXPECT_EQ(resource->mData[1 * 64 + 1], 0);
    ASSERT_EQ(mContext->mUploads.size(), 1u);
    const auto& upload = mContext->mUploads[0];
    EXPECT_TRUE(upload.mRegion);
    EXPECT_EQ((std::array{upload.mX, upload.mY, upload.mWidth, upload.mHeight}), (std::array{2, 2, 5, 7}));
    EXPECT_EQ(upload.mPixels, pixels);

    // No pixels: packed, nothing uploaded.
    EXPECT_EQ(atlas->AddRegion(3, 3, nullptr), 1);
    EXPECT_EQ(mContext->mUploads.size(), 1u);

    // Full: -1, nothing uploaded.
    EXPECT_EQ(atlas->AddRegion(63, 1, pixels.data()), -1);
    EXPECT_EQ(mContext->mUploads.size(), 1u);

    // Clearing restarts packing but keeps the texels.
    atlas->Clear();
    EXPECT_EQ(atlas->AddRegion(1, 1, nullptr), 0);
    // The new region 0 covers this texel again, but it came without pixels, so the old value 1
    // remains.
    EXPECT_EQ(resource->mData[2 * 64 + 2], 1);

    // The id is copied first because the resource goes away together with the atlas.
    const std::string id = resource->mId;
    atlas.reset();
    EXPECT_FALSE(mResources.HasResource(id));
    EXPECT_EQ(mDevice->CountReleases(resource), 1);
}

} // namespace
