#pragma once

#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/graphics2d/render/v_Graphics2D.h"

#include <cstdint>
#include <vector>

namespace v {

class TextureResource;

// One frame of 2D drawing kept on the processor: the batches a Graphics2D flushed while recording, in
// order, with the live areas (views whose pictures change every frame) marked apart. Compared with the
// frame before it gives the rectangles whose pixels may differ, and Graphics2D::Replay draws it again,
// whole or in part. Main thread only.
class Graphics2DRecording {
public:
    // One flushed batch: its indices count from the batch's first vertex.
    struct Chunk {
        uint32_t mFirstVertex = 0;
        uint32_t mVertexCount = 0;
        uint32_t mFirstIndex = 0;
        uint32_t mIndexCount = 0;
    };
    // A draw command with its first index and vertex counted over the whole recording.
    struct Command {
        Graphics2D::DrawCommand mDraw;
        uint32_t mChunk = 0;
        // The texture's pixels as they were when recorded: a texture drawn into or uploaded since differs.
        const TextureResource* mResource = nullptr;
        uint64_t mContentVersion = 0;
        uint64_t mSamplerHash = 0;
    };
    // An area drawn every frame apart from the rest, in window pixels, and the number of commands
    // recorded before it: what comes earlier lies below it, what comes later over it.
    // The area's opaque background is cleared in rather than drawn.
    struct Live {
        Rectangle<int> mRect;
        uint32_t mPosition = 0;
        ColorRGBA mBackground;

        // The background is drawn with the area, every frame: it changes nothing around it.
        bool operator==(const Live& other) const { return mRect == other.mRect && mPosition == other.mPosition; }
    };

    // Empties the recording; the storage is kept for the next frame.
    void Clear();
    void AddBatch(const Graphics2D::Vertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                  uint32_t indexCount, const std::vector<Graphics2D::DrawCommand>& commands);
    // Marks the start of a live area; its commands carry the returned index.
    int32_t AddLive(const Rectangle<int>& rect, const ColorRGBA& background, uint32_t pendingCommands);

    // Appends to dirty the rectangles (window pixels, inside the viewport) where this frame's drawing outside
    // the live areas can differ from before's: the triangles whose vertices or command state changed, and
    // live areas that moved. Overlapping rectangles are merged and their number is bounded.
    void Compare(const Graphics2DRecording& before, const Rectangle<int>& viewport,
                 std::vector<Rectangle<int>>& dirty);

    const std::vector<Graphics2D::Vertex>& GetVertices() const { return mVertices; }
    const std::vector<uint16_t>& GetIndices() const { return mIndices; }
    const std::vector<Chunk>& GetChunks() const { return mChunks; }
    const std::vector<Command>& GetCommands() const { return mCommands; }
    const std::vector<Live>& GetLive() const { return mLive; }

    static constexpr size_t MAX_DIRTY_RECTS = 8;

private:
    // The vertices outside live areas in drawing order, each with the command it belongs to.
    struct Flat {
        std::vector<uint32_t> mVertex;
        std::vector<uint32_t> mCommand;
    };

    void Flatten(Flat& flat) const;
    // Adds the rectangles of the triangles that use a marked vertex, one for each run of such triangles.
    void AddMarkedTriangles(const std::vector<uint8_t>& marks, uint32_t first, uint32_t last,
                            const Rectangle<int>& viewport, std::vector<Rectangle<int>>& dirty) const;

    std::vector<Graphics2D::Vertex> mVertices;
    std::vector<uint16_t> mIndices;
    std::vector<Chunk> mChunks;
    std::vector<Command> mCommands;
    std::vector<Live> mLive;
    // Scratch of Compare, kept so that a steady frame allocates nothing.
    Flat mFlatBefore;
    Flat mFlatAfter;
    std::vector<uint8_t> mMarksBefore;
    std::vector<uint8_t> mMarksAfter;
};

// Adds a rectangle to a list, merging it with those it overlaps or touches, and keeping at most max
// entries by merging the new one into the entry it grows least. Empty rectangles are ignored.
void AddDirtyRect(std::vector<Rectangle<int>>& rects, const Rectangle<int>& rect, size_t max);
// The overlap of two rectangles; width and height 0 when they do not meet.
Rectangle<int> IntersectRects(const Rectangle<int>& a, const Rectangle<int>& b);

} // namespace v
