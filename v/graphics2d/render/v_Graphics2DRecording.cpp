#include "v/graphics2d/render/v_Graphics2DRecording.h"

#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace v {

namespace {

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
    return static_cast<int32_t>(std::clamp(value, -1.0e9, 1.0e9));
}

bool SameState(const Graphics2DRecording::Command& a, const Graphics2DRecording::Command& b)
{
    const Graphics2D::DrawCommand& x = a.mDraw;
    const Graphics2D::DrawCommand& y = b.mDraw;
    return x.mClipEnabled == y.mClipEnabled && (!x.mClipEnabled || x.mClipRect == y.mClipRect) &&
           x.mTexture == y.mTexture && x.mShader == y.mShader && a.mResource == b.mResource &&
           a.mContentVersion == b.mContentVersion && a.mSamplerHash == b.mSamplerHash;
}

} // namespace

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

void AddDirtyRect(std::vector<Rectangle<int>>& rects, const Rectangle<int>& rect, size_t max)
{
    if (IsEmpty(rect))
        return;
    Rectangle<int> added = rect;
    // A merged rectangle may now touch others: take them in until none is left.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size(); ++i) {
            if (Touch(rects[i], added)) {
                added = Union(rects[i], added);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
    }
    if (rects.size() < std::max<size_t>(max, 1)) {
        rects.push_back(added);
        return;
    }
    size_t best = 0;
    int64_t growth = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects.size(); ++i) {
        const int64_t g = Area(Union(rects[i], added)) - Area(rects[i]);
        if (g < growth) {
            growth = g;
            best = i;
        }
    }
    const Rectangle<int> grown = Union(rects[best], added);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best));
    AddDirtyRect(rects, grown, max);
}

namespace {

// The parts of rect outside hole: up to four disjoint rectangles.
void Subtract(const Rectangle<int>& rect, const Rectangle<int>& hole, std::vector<Rectangle<int>>& pieces)
{
    const Rectangle<int> cut = IntersectRects(rect, hole);
    if (IsEmpty(cut)) {
        pieces.push_back(rect);
        return;
    }
    const auto add = [&](int64_t x, int64_t y, int64_t right, int64_t bottom) {
        if (right > x && bottom > y)
            pieces.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(right - x),
                              static_cast<int32_t>(bottom - y)});
    };
    add(rect.x, rect.y, Right(rect), cut.y);
    add(rect.x, Bottom(cut), Right(rect), Bottom(rect));
    add(rect.x, cut.y, cut.x, Bottom(cut));
    add(Right(cut), cut.y, Right(rect), Bottom(cut));
}

} // namespace

void Graphics2DRecording::GetCover(const Rectangle<int>& viewport, std::vector<Rectangle<int>>& cover) const
{
    cover.clear();
    for (size_t i = 0; i < mLive.size(); ++i)
        for (size_t j = i + 1; j < mLive.size(); ++j)
            if (!IsEmpty(IntersectRects(mLive[i].mRect, mLive[j].mRect))) {
                // What lies over one area could lie in the other: the whole frame keeps it simple.
                cover.push_back(viewport);
                return;
            }
    cover.push_back(viewport);
    for (const Live& area : mLive) {
        mPieces.clear();
        for (const Rectangle<int>& rect : cover)
            Subtract(rect, area.mRect, mPieces);
        cover.swap(mPieces);
    }
    // Over each area, the tiles that anything drawn after it touches: text over a picture covers its
    // lines, not the whole area. Runs of tiles are disjoint by construction.
    for (const Live& area : mLive) {
        if (IsEmpty(area.mRect))
            continue;
        const int32_t columns = static_cast<int32_t>((int64_t(area.mRect.width) + COVER_TILE - 1) / COVER_TILE);
        const int32_t rows = static_cast<int32_t>((int64_t(area.mRect.height) + COVER_TILE - 1) / COVER_TILE);
        mTiles.assign(size_t(columns) * size_t(rows), 0);
        bool any = false;
        for (size_t c = area.mPosition; c < mCommands.size(); ++c) {
            const Graphics2D::DrawCommand& draw = mCommands[c].mDraw;
            if (draw.mLive >= 0)
                continue;
            const Rectangle<int> limit = draw.mClipEnabled ? IntersectRects(draw.mClipRect, area.mRect) : area.mRect;
            if (IsEmpty(limit))
                continue;
            const uint32_t base = mChunks[mCommands[c].mChunk].mFirstVertex;
            for (uint32_t i = 0; i + 2 < draw.mIndexCount; i += 3) {
                const uint16_t* triangle = &mIndices[draw.mFirstIndex + i];
                const Graphics2D::Vertex& a = mVertices[base + triangle[0]];
                const Graphics2D::Vertex& b = mVertices[base + triangle[1]];
                const Graphics2D::Vertex& d = mVertices[base + triangle[2]];
                const float x0 = std::min({a.x, b.x, d.x});
                const float y0 = std::min({a.y, b.y, d.y});
                const float x1 = std::max({a.x, b.x, d.x});
                const float y1 = std::max({a.y, b.y, d.y});
                if (!(x0 <= x1) || !(y0 <= y1))
                    continue;
                // A pixel more on each side, as for the rectangles of a change.
                const int32_t left = ToPixel(std::floor(x0)) - 1;
                const int32_t top = ToPixel(std::floor(y0)) - 1;
                const Rectangle<int> rect = IntersectRects(
                    {left, top, static_cast<int32_t>(int64_t(ToPixel(std::ceil(x1)) + 1) - left),
                     static_cast<int32_t>(int64_t(ToPixel(std::ceil(y1)) + 1) - top)},
                    limit);
                if (IsEmpty(rect))
                    continue;
                any = true;
                const int32_t c0 = (rect.x - area.mRect.x) / COVER_TILE;
                const int32_t c1 = static_cast<int32_t>((Right(rect) - 1 - area.mRect.x) / COVER_TILE);
                const int32_t r0 = (rect.y - area.mRect.y) / COVER_TILE;
                const int32_t r1 = static_cast<int32_t>((Bottom(rect) - 1 - area.mRect.y) / COVER_TILE);
                for (int32_t row = r0; row <= r1; ++row)
                    std::fill_n(mTiles.begin() + std::ptrdiff_t(row) * columns + c0, c1 - c0 + 1, uint8_t(1));
            }
        }
        if (!any)
            continue;
        for (int32_t row = 0; row < rows; ++row) {
            const uint8_t* tiles = mTiles.data() + size_t(row) * size_t(columns);
            for (int32_t column = 0; column < columns;) {
                if (!tiles[column]) {
                    ++column;
                    continue;
                }
                const int32_t first = column;
                while (column < columns && tiles[column])
                    ++column;
                const Rectangle<int> run{area.mRect.x + first * COVER_TILE, area.mRect.y + row * COVER_TILE,
                                         (column - first) * COVER_TILE, COVER_TILE};
                cover.push_back(IntersectRects(IntersectRects(run, area.mRect), viewport));
            }
        }
    }
}

void Graphics2DRecording::Clear()
{
    mVertices.clear();
    mIndices.clear();
    mChunks.clear();
    mCommands.clear();
    mLive.clear();
}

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
            command.mResource = texture->mResource.Get();
            command.mContentVersion = command.mResource ? command.mResource->mContentVersion : 0;
            command.mSamplerHash = texture->mSamplerState.GetHash();
        }
        mCommands.push_back(command);
    }
}

int32_t Graphics2DRecording::AddLive(const Rectangle<int>& rect, const ColorRGBA& background, uint32_t pendingCommands)
{
    mLive.push_back({rect, static_cast<uint32_t>(mCommands.size()) + pendingCommands, background});
    return static_cast<int32_t>(mLive.size() - 1);
}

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
            if (!(x0 <= x1) || !(y0 <= y1))
                return;
            // A pixel more on each side: rasterisation takes pixels whose centres the edges only graze.
            const int32_t left = ToPixel(std::floor(x0)) - 1;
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
        for (uint32_t i = 0; i + 2 < draw.mIndexCount; i += 3) {
            const uint16_t* triangle = &mIndices[draw.mFirstIndex + i];
            const uint32_t a = base + triangle[0];
            const uint32_t b = base + triangle[1];
            const uint32_t c = base + triangle[2];
            if (!marks[a] && !marks[b] && !marks[c]) {
                flush();
                continue;
            }
            double t0 = std::numeric_limits<double>::infinity();
            double u0 = t0;
            double t1 = -t0;
            double u1 = -t0;
            for (uint32_t corner : {a, b, c}) {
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
        flush();
    }
}

void Graphics2DRecording::Compare(const Graphics2DRecording& before, const Rectangle<int>& viewport,
                                  std::vector<Rectangle<int>>& dirty)
{
    // A live area that came, went or moved changes what lies over and under it.
    const size_t liveCount = std::max(mLive.size(), before.mLive.size());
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
    while (suffix < n0 - prefix && suffix < n1 - prefix && equal(n0 - 1 - suffix, n1 - 1 - suffix))
        ++suffix;
    const size_t end0 = n0 - suffix;
    const size_t end1 = n1 - suffix;
    if (prefix == end0 && prefix == end1)
        return;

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
        for (size_t k = prefix; k < end0; ++k)
            markBefore(k);
        for (size_t k = prefix; k < end1; ++k)
            markAfter(k);
    }
    if (first0 <= last0)
        before.AddMarkedTriangles(mMarksBefore, first0, last0, viewport, dirty);
    if (first1 <= last1)
        AddMarkedTriangles(mMarksAfter, first1, last1, viewport, dirty);
}

} // namespace v
