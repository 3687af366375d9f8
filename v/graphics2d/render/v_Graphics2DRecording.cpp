/*
 * Stores a frame's flushed 2D batches in flat arrays and works out which window rectangles differ
 * from another frame. AddBatch and AddLive fill a recording in drawing order, and Clear empties it
 * for reuse. Compare flattens both recordings to vertex lists, strips the equal start and end, and
 * marks the changed vertices between them. AddMarkedTriangles turns those marks into boxes, which
 * AddDirtyRect merges into a short list. Both recordings must be complete before Compare runs, as
 * it reads their arrays by position.
 */
#include "v/graphics2d/render/v_Graphics2DRecording.h"

#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace v {

namespace {

// Added in 64 bits, because x + width can exceed the int range for rectangles far out.
int64_t Right(const Rectangle<int>& r)
{
    return int64_t(r.x) + r.width;
}

int64_t Bottom(const Rectangle<int>& r)
{
    return int64_t(r.y) + r.height;
}

bool IsEmpty(const Rectangle<int>& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The smallest rectangle around both. An empty input would still stretch the result to its corner,
// so AddDirtyRect drops empty ones first.
Rectangle<int> Union(const Rectangle<int>& a, const Rectangle<int>& b)
{
    const int32_t x = std::min(a.x, b.x);
    const int32_t y = std::min(a.y, b.y);
    return {x, y, static_cast<int32_t>(std::max(Right(a), Right(b)) - x),
            static_cast<int32_t>(std::max(Bottom(a), Bottom(b)) - y)};
}

int64_t Area(const Rectangle<int>& r)
{
    return int64_t(r.width) * r.height;
}

// Overlapping or sharing an edge: merging such rectangles redraws nothing twice.
bool Touch(const Rectangle<int>& a, const Rectangle<int>& b)
{
    return a.x <= Right(b) && b.x <= Right(a) && a.y <= Bottom(b) && b.y <= Bottom(a);
}

// Vertex positions come from views' frames and may be anything; far values end at the int range.
int32_t ToPixel(double value)
{
    if (!std::isfinite(value))
        return value > 0 ? std::numeric_limits<int32_t>::max() / 2 : std::numeric_limits<int32_t>::min() / 2;
    // Finite ends stop at 1e9 either way, so the widest box with a pixel added on each side is
    // 2000000002, which still fits in 32 bits.
    return static_cast<int32_t>(std::clamp(value, -1.0e9, 1.0e9));
}

// Whether two commands draw with the same state. A clip rectangle counts only while clipping is
// on. The texture pointer alone is not enough: the same texture may hold new pixels, which the
// recorded content version reveals.
bool SameState(const Graphics2DRecording::Command& a, const Graphics2DRecording::Command& b)
{
    const Graphics2D::DrawCommand& x = a.mDraw;
    const Graphics2D::DrawCommand& y = b.mDraw;
    return x.mClipEnabled == y.mClipEnabled && (!x.mClipEnabled || x.mClipRect == y.mClipRect) &&
           x.mTexture == y.mTexture && x.mShader == y.mShader && x.mFieldParameters == y.mFieldParameters &&
           a.mResource == b.mResource &&
           a.mContentVersion == b.mContentVersion && a.mSamplerHash == b.mSamplerHash;
}

} // namespace

// Rectangles that only share an edge give an empty result, although Touch accepts them:
// {0,0,10,10} and {10,0,5,5} have x0 = x1 = 10.
Rectangle<int> IntersectRects(const Rectangle<int>& a, const Rectangle<int>& b)
{
    const int64_t x0 = std::max<int64_t>(a.x, b.x);
    const int64_t y0 = std::max<int64_t>(a.y, b.y);
    const int64_t x1 = std::min(Right(a), Right(b));
    const int64_t y1 = std::min(Bottom(a), Bottom(b));
    if (x1 <= x0 || y1 <= y0)
        return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), 0, 0};
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
}

// Merges first and applies the limit second, so a full list can still take a rectangle that
// touches one of its entries.
void AddDirtyRect(std::vector<Rectangle<int>>& rects, const Rectangle<int>& rect, size_t max)
{
    if (IsEmpty(rect))
        return;
    Rectangle<int> added = rect;
    // A merged rectangle may now touch others: take them in until none is left.
    for (bool merged = true; merged;) {
        merged = false;
        // Erasing shifts the entries and the union is larger, so the search starts over after each
        // merge. It ends because every merge removes one entry.
        for (size_t i = 0; i < rects.size(); ++i) {
            if (Touch(rects[i], added)) {
                added = Union(rects[i], added);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    // A max of 0 counts as 1, so there is always an entry to merge into below.
    if (rects.size() < std::max<size_t>(max, 1)) {
        rects.push_back(added);
        return;
    }
    size_t best = 0;
    int64_t growth = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects.size(); ++i) {
        // Growth is the extra area the entry would cover. A 10 x 10 entry at x = 0 and a new 10 x
        // 10 one at x = 20 make 30 x 10, a growth of 200. The earlier entry wins a tie.
        const int64_t g = Area(Union(rects[i], added)) - Area(rects[i]);
        if (g < growth) {
            growth = g;
            best = i;
        }
    }
    const Rectangle<int> grown = Union(rects[best], added);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best));
    // The grown rectangle may touch others by now, so it goes through the whole procedure again.
    // The list is one shorter each time, which ends the recursion.
    AddDirtyRect(rects, grown, max);
}

void Graphics2DRecording::Clear()
{
    mVertices.clear();
    mIndices.clear();
    mChunks.clear();
    mCommands.clear();
    mLive.clear();
}

// Appends one batch and moves its commands' offsets to the whole recording. After a batch of 100
// vertices and 150 indices, a command with first vertex 4 and first index 6 gets 104 and 156. The
// 16-bit index values stay as they are, so a reader must add the chunk's first vertex.
void Graphics2DRecording::AddBatch(const Graphics2D::Vertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                                   uint32_t indexCount, const std::vector<Graphics2D::DrawCommand>& commands)
{
    Chunk chunk;
    chunk.mFirstVertex = static_cast<uint32_t>(mVertices.size());
    chunk.mVertexCount = vertexCount;
    chunk.mFirstIndex = static_cast<uint32_t>(mIndices.size());
    chunk.mIndexCount = indexCount;
    mVertices.insert(mVertices.end(), vertices, vertices + vertexCount);
    mIndices.insert(mIndices.end(), indices, indices + indexCount);
    const auto index = static_cast<uint32_t>(mChunks.size());
    mChunks.push_back(chunk);
    for (const Graphics2D::DrawCommand& draw : commands) {
        Command command;
        command.mDraw = draw;
        command.mDraw.mFirstIndex += chunk.mFirstIndex;
        command.mDraw.mFirstVertex += chunk.mFirstVertex;
        command.mChunk = index;
        if (const auto* texture = draw.mTexture) {
            // Version and sampler hash are copied now, because the texture may change before the
            // recording is compared.
            command.mResource = texture->mResource.Get();
            command.mContentVersion = command.mResource ? command.mResource->mContentVersion : 0;
            command.mSamplerHash = texture->mSamplerState.GetHash();
        }
        mCommands.push_back(command);
    }
}

int32_t Graphics2DRecording::AddLive(const Rectangle<int>& rect, const ColorRGBA& background, uint32_t pendingCommands)
{
    // The position also counts commands that have not reached mCommands yet: 5 recorded and 2
    // pending give 7.
    mLive.push_back({rect, static_cast<uint32_t>(mCommands.size()) + pendingCommands, background});
    return static_cast<int32_t>(mLive.size() - 1);
}

// Lists the vertices of all commands outside live areas, one entry for each in two parallel
// arrays. Positions in this list are what Compare matches; the stored numbers lead back to
// mVertices and mCommands.
void Graphics2DRecording::Flatten(Flat& flat) const
{
    flat.mVertex.clear();
    flat.mCommand.clear();
    for (uint32_t c = 0; c < mCommands.size(); ++c) {
        const Graphics2D::DrawCommand& draw = mCommands[c].mDraw;
        if (draw.mLive >= 0)
            continue;
        for (uint32_t k = 0; k < draw.mVertexCount; ++k) {
            flat.mVertex.push_back(draw.mFirstVertex + k);
            flat.mCommand.push_back(c);
        }
    }
}

// Expects marks to have one entry for each vertex of this recording, and first and last to be the
// lowest and highest marked vertex, both inclusive. Commands whose vertices lie outside that range
// are skipped without reading their indices.
void Graphics2DRecording::AddMarkedTriangles(const std::vector<uint8_t>& marks, uint32_t first, uint32_t last,
                                             const Rectangle<int>& viewport,
                                             std::vector<Rectangle<int>>& dirty) const
{
    for (const Command& command : mCommands) {
        const Graphics2D::DrawCommand& draw = command.mDraw;
        if (draw.mLive >= 0 || draw.mFirstVertex > last || draw.mFirstVertex + draw.mVertexCount <= first)
            continue;
        const uint32_t base = mChunks[command.mChunk].mFirstVertex;
        double x0 = std::numeric_limits<double>::infinity();
        double y0 = x0;
        double x1 = -x0;
        double y1 = -x0;
        // One rectangle per run of marked triangles: two changed shapes far apart stay two rectangles.
        auto flush = [&] {
            // An empty run still has its infinite start values, so x0 <= x1 fails and nothing is
            // added.
            if (!(x0 <= x1) || !(y0 <= y1))
                return;
            // A pixel more on each side: rasterisation takes pixels whose centres the edges only graze.
            const int32_t left = ToPixel(std::floor(x0)) - 1;
            // A run from y = 10.3 to 20.5 gives top 9 and bottom 22, a height of 13.
            const int32_t top = ToPixel(std::floor(y0)) - 1;
            const int32_t right = ToPixel(std::ceil(x1)) + 1;
            const int32_t bottom = ToPixel(std::ceil(y1)) + 1;
            Rectangle<int> rect{left, top, static_cast<int32_t>(int64_t(right) - left),
                                static_cast<int32_t>(int64_t(bottom) - top)};
            if (draw.mClipEnabled)
                rect = IntersectRects(rect, draw.mClipRect);
            AddDirtyRect(dirty, IntersectRects(rect, viewport), MAX_DIRTY_RECTS);
            x0 = y0 = std::numeric_limits<double>::infinity();
            x1 = y1 = -x0;
        };
        // Testing i + 2 against the count also holds for a count of 0, where subtracting would
        // wrap.
        for (uint32_t i = 0; i + 2 < draw.mIndexCount; i += 3) {
            const uint16_t* triangle = &mIndices[draw.mFirstIndex + i];
            const uint32_t a = base + triangle[0];
            const uint32_t b = base + triangle[1];
            const uint32_t c = base + triangle[2];
            // One marked corner is enough, since a moved or recoloured vertex changes the whole
            // triangle. An unmarked triangle ends the run.
            if (!marks[a] && !marks[b] && !marks[c]) {
                flush();
                continue;
            }
            double t0 = std::numeric_limits<double>::infinity();
            double u0 = t0;
            double t1 = -t0;
            double u1 = -t0;
            for (uint32_t corner : {a, b, c}) {
                // With the running value as first argument, std::min and std::max keep it when the
                // coordinate is NaN, so such a corner adds nothing to the box.
                t0 = std::min<double>(t0, mVertices[corner].x);
                u0 = std::min<double>(u0, mVertices[corner].y);
                t1 = std::max<double>(t1, mVertices[corner].x);
                u1 = std::max<double>(u1, mVertices[corner].y);
            }
            // A triangle apart from the run's box starts a run of its own.
            if (t0 > x1 || t1 < x0 || u0 > y1 || u1 < y0)
                flush();
            x0 = std::min(x0, t0);
            y0 = std::min(y0, u0);
            x1 = std::max(x1, t1);
            y1 = std::max(y1, u1);
        }
        // The last run has no unmarked triangle after it to end it.
        flush();
    }
}

void Graphics2DRecording::Compare(const Graphics2DRecording& before, const Rectangle<int>& viewport,
                                  std::vector<Rectangle<int>>& dirty)
{
    // A live area that came, went or moved changes what lies over and under it.
    const size_t liveCount = std::max(mLive.size(), before.mLive.size());
    // Live areas are matched by the order in which they were added. Where a pair differs, both the
    // old and the new rectangle are dirty: one uncovers what lay there, the other covers something
    // new.
    for (size_t i = 0; i < liveCount; ++i) {
        const Live* now = i < mLive.size() ? &mLive[i] : nullptr;
        const Live* old = i < before.mLive.size() ? &before.mLive[i] : nullptr;
        if (now && old && *now == *old)
            continue;
        if (now)
            AddDirtyRect(dirty, IntersectRects(now->mRect, viewport), MAX_DIRTY_RECTS);
        if (old)
            AddDirtyRect(dirty, IntersectRects(old->mRect, viewport), MAX_DIRTY_RECTS);
    }

    before.Flatten(mFlatBefore);
    Flatten(mFlatAfter);
    const Flat& a = mFlatBefore;
    const Flat& b = mFlatAfter;
    const size_t n0 = a.mVertex.size();
    const size_t n1 = b.mVertex.size();
    // Takes positions in the two flat lists, not vertex numbers. Vertices are compared byte by
    // byte and must also belong to commands of equal state.
    auto equal = [&](size_t i, size_t j) {
        return std::memcmp(&before.mVertices[a.mVertex[i]], &mVertices[b.mVertex[j]], sizeof(Graphics2D::Vertex)) ==
                   0 &&
               SameState(before.mCommands[a.mCommand[i]], mCommands[b.mCommand[j]]);
    };
    // What both frames share at the start and at the end is drawn alike; the rest between is compared.
    size_t prefix = 0;
    while (prefix < n0 && prefix < n1 && equal(prefix, prefix))
        ++prefix;
    size_t suffix = 0;
    // The suffix may not reach into the prefix. With two identical vertices before and three
    // after, the prefix takes 2 and the suffix 0, leaving exactly one added vertex.
    while (suffix < n0 - prefix && suffix < n1 - prefix && equal(n0 - 1 - suffix, n1 - 1 - suffix))
        ++suffix;
    const size_t end0 = n0 - suffix;
    const size_t end1 = n1 - suffix;
    if (prefix == end0 && prefix == end1)
        return;

    // Marks are indexed by vertex number in the whole recording, as the triangles are, so vertices
    // of live areas have entries too but stay 0.
    mMarksBefore.assign(before.mVertices.size(), 0);
    mMarksAfter.assign(mVertices.size(), 0);
    uint32_t first0 = std::numeric_limits<uint32_t>::max();
    uint32_t last0 = 0;
    uint32_t first1 = first0;
    uint32_t last1 = 0;
    auto markBefore = [&](size_t i) {
        const uint32_t vertex = a.mVertex[i];
        mMarksBefore[vertex] = 1;
        first0 = std::min(first0, vertex);
        last0 = std::max(last0, vertex);
    };
    auto markAfter = [&](size_t j) {
        const uint32_t vertex = b.mVertex[j];
        mMarksAfter[vertex] = 1;
        first1 = std::min(first1, vertex);
        last1 = std::max(last1, vertex);
    };
    if (end0 - prefix == end1 - prefix) {
        // The same number of vertices in between: only those that differ, such as changed digits or a
        // moved handle, mark their triangles.
        for (size_t k = prefix; k < end0; ++k) {
            if (equal(k, k))
                continue;
            markBefore(k);
            markAfter(k);
        }
    } else {
        // With different counts the vertices cannot be paired, so everything between counts as
        // changed. For 12 before, 16 after and 4 shared at each end, that is 4 to 7 before and 4
        // to 11 after.
        for (size_t k = prefix; k < end0; ++k)
            markBefore(k);
        for (size_t k = prefix; k < end1; ++k)
            markAfter(k);
    }
    // Both frames add rectangles: the old triangles show where something must vanish, the new ones
    // where it appears. When nothing was marked, first keeps its maximum and last its 0, and that
    // side is skipped.
    if (first0 <= last0)
        before.AddMarkedTriangles(mMarksBefore, first0, last0, viewport, dirty);
    if (first1 <= last1)
        AddMarkedTriangles(mMarksAfter, first1, last1, viewport, dirty);
}

} // namespace v
