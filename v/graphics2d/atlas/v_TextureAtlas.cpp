/*
 * Packs rectangles into one texture and gives their places and texture coordinates. SkylinePacker
 * keeps the edge of the free space as nodes ordered by x, each a stretch with one y; AddRect tries
 * them through Fit, takes the best and moves the edge past the new rectangle. TextureAtlas
 * reserves a one-pixel ring around each region and writes the pixels inside it. Regions are
 * dropped only all together, by Clear, so an index holds until then.
 */
#include "v/graphics2d/atlas/v_TextureAtlas.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"

#include <limits>
#include <string>

namespace v {

SkylinePacker::SkylinePacker(int32_t width, int32_t height)
    : mWidth(width)
    , mHeight(height)
{
    Clear();
}

void SkylinePacker::Clear()
{
    mUsed = 0;
    mRegions.clear();
    mNodes.clear();
    // Leaves out the first and last column as a border: a width of 256 gives columns 1 to 254.
    // With a width of 2 or less there is no node, and AddRect refuses everything.
    if (mWidth > 2)
        mNodes.push_back({1, 1, mWidth - 2});
}

SkylinePacker::TexCoords SkylinePacker::GetRectTexCoords(int32_t index) const
{
    const Rect& r = GetRect(index);
    const float w = static_cast<float>(mWidth);
    const float h = static_cast<float>(mHeight);
    return {static_cast<float>(r.x) / w, static_cast<float>(r.y) / h, static_cast<float>(r.width) / w,
            static_cast<float>(r.height) / h};
}

int32_t SkylinePacker::Fit(size_t index, int32_t width, int32_t height) const
{
    if (index >= mNodes.size())
        return -1;
    const int32_t x = mNodes[index].x;
    int32_t y = mNodes[index].y;
    // Touching the last column or row would eat into the border.
    if (static_cast<int64_t>(x) + width >= mWidth)
        return -1;
    // The rectangle rests on the largest y of the nodes it spans: over widths 10 and 20 at y 1 and
    // 5, a width of 15 gives 5. The height is tested again after each rise.
    if (width > 0) {
        int64_t remaining = width;
        size_t j = index;
        for (;;) {
            if (static_cast<int64_t>(y) + height >= mHeight)
                return -1;
            remaining -= mNodes[j].width;
            if (remaining <= 0)
                break;
            if (++j >= mNodes.size())
                return -1;
            y = std::max(y, mNodes[j].y);
        }
    }
    return y;
}

void SkylinePacker::Merge()
{
    for (size_t i = 0; i + 1 < mNodes.size();) {
        // The index stays after a merge, so a run of three equal nodes becomes one.
        if (mNodes[i].y == mNodes[i + 1].y) {
            mNodes[i].width += mNodes[i + 1].width;
            mNodes.erase(mNodes.begin() + static_cast<ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

int32_t SkylinePacker::AddRect(int32_t width, int32_t height)
{
    // An empty rectangle would leave a node without width.
    if (mNodes.empty() || width <= 0 || height <= 0)
        return -1;

    int32_t bestScore = std::numeric_limits<int32_t>::max();
    int32_t bestWidth = std::numeric_limits<int32_t>::max();
    size_t best = mNodes.size();
    int32_t bestY = 0;
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const int32_t y = Fit(i, width, height);
        if (y < 0)
            continue;
        // Fit kept y + height below mHeight, so the sum does not overflow. The smallest far edge
        // wins, then the narrower node.
        const int32_t score = y + height;
        if (score < bestScore || (score == bestScore && mNodes[i].width < bestWidth)) {
            best = i;
            bestScore = score;
            bestWidth = mNodes[i].width;
            bestY = y;
        }
    }
    if (best == mNodes.size())
        return -1;

    const int32_t x = mNodes[best].x;
    mRegions.push_back({x, bestY, width, height});
    mNodes.insert(mNodes.begin() + static_cast<ptrdiff_t>(best), Node{x, bestY + height, width});

    // The new node covers the start of the ones after it: cut them back.
    const int32_t end = x + width;
    for (size_t i = best + 1; i < mNodes.size();) {
        Node& node = mNodes[i];
        if (node.x >= end)
            break;
        // With end at 31, a node at x 1 of width 100 moves to 31 with width 70; the width needs
        // the old x, so it comes first. A node left without width is erased, and the next one
        // takes its index.
        node.width = node.x + node.width - end;
        node.x = end;
        if (node.width > 0)
            break;
        mNodes.erase(mNodes.begin() + static_cast<ptrdiff_t>(i));
    }
    Merge();

    mUsed += static_cast<int64_t>(width) * height;
    return static_cast<int32_t>(mRegions.size()) - 1;
}

TextureAtlas::TextureAtlas(const Size& size, TextureFormat format)
    : mWidth(size.width)
    , mHeight(size.height)
    , mInvWidth(size.width > 0 ? 1.0f / static_cast<float>(size.width) : 0.0f)
    , mInvHeight(size.height > 0 ? 1.0f / static_cast<float>(size.height) : 0.0f)
    , mPacker(size.width, size.height)
{
    Resources& resources = Resources::GetInstance();
    const std::string id = GetObjectId(this);
    resources.CreateTextureResource(id, format, size.width, size.height, size.channels, 0, true, 0);
    mTexture = resources.GetTexture2D(id);
}

TextureAtlas::~TextureAtlas()
{
    // The id is this object's address, so the resource has to leave the registry before another
    // atlas can be made there.
    Resources::GetInstance().RemoveResource(GetObjectId(this));
    delete mTexture;
}

int32_t TextureAtlas::AddRegion(int32_t width, int32_t height, const uint8_t* pixels)
{
    // Keeps the additions of 2 below from overflowing.
    if (width < 0 || height < 0 || width > std::numeric_limits<int32_t>::max() - 2 ||
        height > std::numeric_limits<int32_t>::max() - 2)
        return -1;
    // A 5 x 5 region takes 7 x 7. One without pixels, width or height still gets an index if it
    // fits; only the upload is skipped.
    const int32_t index = mPacker.AddRect(width + 2, height + 2);
    if (index < 0 || !pixels || width == 0 || height == 0)
        return index;
    if (TextureResource* resource = mTexture ? mTexture->mResource.Get() : nullptr) {
        const SkylinePacker::Rect r = GetRegion(index);
        resource->UpdateRegion(r.x, r.y, r.width, r.height, pixels);
    }
    return index;
}

SkylinePacker::Rect TextureAtlas::GetRegion(int32_t index) const
{
    const SkylinePacker::Rect& r = mPacker.GetRect(index);
    return {r.x + 1, r.y + 1, r.width - 2, r.height - 2};
}

SkylinePacker::TexCoords TextureAtlas::GetRegionTexCoords(int32_t index) const
{
    const SkylinePacker::Rect& r = mPacker.GetRect(index);
    // Left, top, right and bottom inside the ring: a rectangle at x 1 of width 7 runs from 2 to 7,
    // which is 5 pixels, before scaling.
    return {static_cast<float>(r.x + 1) * mInvWidth, static_cast<float>(r.y + 1) * mInvHeight,
            static_cast<float>(r.x + r.width - 1) * mInvWidth, static_cast<float>(r.y + r.height - 1) * mInvHeight};
}

} // namespace v
