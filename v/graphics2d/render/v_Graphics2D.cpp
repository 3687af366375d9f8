/*
 * Collects 2D shapes in one vertex and one index buffer, along with a list of draw commands, and
 * hands them on as a batch. A shape is written between BeginShape, which finds room and locks the
 * buffers, and EndShape, which unlocks them and joins the shape to the last command or adds a new
 * one. Flush sends the batch to the recording if one is set, otherwise to the current render
 * context, and empties it. Clip state is stored in the commands, whereas the translation has to be
 * added to coordinates before they are written. Replay loads recorded chunks into the same
 * buffers, so a pending batch does not survive it.
 */
#include "v/graphics2d/render/v_Graphics2D.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/buffers/v_VertexFormat.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/fonts/v_Graphics2DText.h"
#include "v/graphics2d/render/v_Graphics2DMath.h"
#include "v/graphics2d/render/v_Graphics2DRecording.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace v {

namespace {

constexpr int kFragmentStage = ShaderStage::SlotOf(ShaderStage::FRAGMENT);
constexpr int kVertexStage = ShaderStage::SlotOf(ShaderStage::VERTEX);

// Takes ownership of the created shader. A null result is kept, and the code that uses the vertex
// and fragment shaders tests for it.
std::unique_ptr<Shader> MakeShader(const char* id)
{
    return std::unique_ptr<Shader>(Resources::GetInstance().CreateShader(id));
}

// Maps 0..1 to 0..255 with rounding, so 0.5 gives 127.5 and then 128. The negated comparison also
// sends NaN to 0, which would otherwise reach a cast with no defined result.
uint8_t PackChannel(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<uint8_t>(std::roundf(255.0f * value));
}

} // namespace

ColorRGBA8 PackColorRGBA8(const ColorRGBA& color)
{
    return {PackChannel(color.r), PackChannel(color.g), PackChannel(color.b), PackChannel(color.a)};
}

// The capacities limit how much a batch may hold and are capped at the buffer sizes; the buffers
// themselves are allocated at full size whatever is asked for.
Graphics2D::Graphics2D(int32_t width, int32_t height, uint32_t vertexCapacity, uint32_t indexCapacity)
    : mViewport{0, 0, width, height}
    , mVertexCapacity(std::min(vertexCapacity, VERTEX_BUFFER_SIZE))
    , mIndexCapacity(std::min(indexCapacity, INDEX_BUFFER_SIZE))
    , mLogger(GetLogger("v.Graphics2D"))
{
    BlendState& blend = mDrawState.mRenderState.mBlend;
    blend.enabled = true;
    blend.srcBlendRGB = BLEND_SRC_ALPHA;
    blend.dstBlendRGB = BLEND_ONE_MINUS_SRC_ALPHA;
    // Colour is mixed by source alpha, but alpha is summed: alpha 0.5 drawn over alpha 0.5 leaves
    // 1.0 in the target.
    blend.srcBlendA = BLEND_ONE;
    blend.dstBlendA = BLEND_ONE;
    blend.equationRGB = BLEND_ADD;
    blend.equationA = BLEND_ADD;
    if (mLogger.debug())
        mLogger.debug(Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<intptr_t>(this)));

    mResources = &Graphics2DResources::GetInstance();
    mAtlasTexture = mResources->GetAtlasTexture();
    mWhiteTexel = mResources->mSolidTexel;

    // Has to precede the upload of mProjection to the vertex shader further down.
    ComputeProjection();
    mFragmentShader = MakeShader("v.Internal.G2D.Shader.Fragment");
    mImageShader = MakeShader("v.Internal.G2D.Shader.Fragment.Image");
    mImageDepthShader = MakeShader("v.Internal.G2D.Shader.Fragment.Image.Depth");
    mImageAlphaShader = MakeShader("v.Internal.G2D.Shader.Fragment.Image.Alpha");
    mColorSpaceShader = MakeShader("v.Internal.G2D.Shader.Fragment.ColorSpace");
    mCheckerBoardShader = MakeShader("v.Internal.G2D.Shader.Fragment.CheckerBoard");
    mGridShader = MakeShader("v.Internal.G2D.Shader.Fragment.Grid");
    mVertexShader = MakeShader("v.Internal.G2D.Shader.Vertex");
    if (!mVertexShader || !mFragmentShader)
        mLogger.error("The 2D shaders are not loaded; nothing will be drawn");
    if (mVertexShader)
        mVertexShader->SetMat4("vs_pcs.mvp", mProjection);

    mVertexFormat = std::make_unique<VertexFormat>();
    mVertexFormat->AddAttribute("a_position", VAT_FLOAT2, 0);
    mVertexFormat->AddAttribute("a_color", VAT_UBYTE4, 5);
    mVertexFormat->AddAttribute("a_texcoord", VAT_FLOAT2, 4);
    mVertexFormat->Finalize();

    const int32_t vertexBytes = static_cast<int32_t>(VERTEX_BUFFER_SIZE * sizeof(Vertex));
    const int32_t indexBytes = static_cast<int32_t>(INDEX_BUFFER_SIZE * sizeof(uint16_t));
    if (mLogger.debug()) {
        mLogger.debug(Poco::format("VERTEX BUFFER: %?d bytes", vertexBytes));
        mLogger.debug(Poco::format("INDEX  BUFFER: %?d bytes", indexBytes));
    }
    mVertexBuffer = std::make_unique<VertexBuffer>(VERTEX_BUFFER_SIZE, sizeof(Vertex), BUFFER_USAGE_DYNAMIC, 3);
    mIndexBuffer = std::make_unique<IndexBuffer>(INDEX_BUFFER_SIZE, sizeof(uint16_t), BUFFER_USAGE_DYNAMIC, 3);
    // The draw state holds plain pointers to objects owned by the members, so replacing one of
    // those objects means setting its pointer here again.
    mDrawState.mVertexBuffers[0] = mVertexBuffer.get();
    mDrawState.mIndexBuffer = mIndexBuffer.get();
    mDrawState.mVertexFormat = mVertexFormat.get();
    mDrawState.mShaders[kVertexStage] = mVertexShader.get();
    mDrawState.mShaders[kFragmentStage] = mFragmentShader.get();
}

Graphics2D::~Graphics2D()
{
    if (mLogger.debug())
        mLogger.debug(Poco::format("Destruct: ID[%?d]", reinterpret_cast<intptr_t>(this)));
}

// Zero, negative, NaN and infinite scales are ignored and the former scale stays, which keeps
// mPixelSize finite for ordinary scales: a scale of 2 gives 0.5. The text engine picks the change
// up at its next use.
void Graphics2D::SetScale(float scale)
{
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return;
    mScale = scale;
    mPixelSize = 1.0f / scale;
}

// Uploads the matrix when the viewport really changes. Pending shapes are not flushed first, so
// they are drawn with the new viewport and matrix.
void Graphics2D::SetViewport(const Rectangle<int>& viewport)
{
    if (viewport == mViewport)
        return;
    mViewport = viewport;
    ComputeProjection();
    if (mVertexShader)
        mVertexShader->SetMat4("vs_pcs.mvp", mProjection);
}

void Graphics2D::ComputeProjection()
{
    // An empty viewport keeps a finite matrix; it draws nothing anyway.
    const float w = static_cast<float>(std::max(mViewport.width, 1));
    const float h = static_cast<float>(std::max(mViewport.height, 1));
    // Stored by columns, with the offsets in the last four values: x becomes 2x / w - 1 and y
    // becomes 1 - 2y / h. In a viewport of 800 by 600, (0, 0) maps to (-1, 1), (400, 300) to (0,
    // 0) and (800, 600) to (1, -1), so y grows downwards.
    const float matrix[16] = {2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, 0.0f,
                              0.0f, 0.0f, -10.0f, 0.0f, -1.0f, 1.0f, -0.0f, 1.0f};
    std::copy(matrix, matrix + 16, mProjection);
}

// Starts afresh: shapes not yet flushed are dropped, and unmatched pushes of translations and
// clips are forgotten. A recording in progress goes on.
void Graphics2D::Begin()
{
    mVertexCount = 0;
    mIndexCount = 0;
    mCommands.clear();
    mTranslationStack.clear();
    mClipStack.clear();
    mTranslation = {0.0f, 0.0f};
    // mClipRect may keep its old value, as it is not used while clipping is off and the first push
    // sets it again.
    mClipEnabled = false;
}

void Graphics2D::Flush()
{
    if (mCommands.empty())
        return;
    // A recording takes the whole batch and nothing is drawn, so no render context is needed while
    // recording.
    if (mRecording) {
        mRecording->AddBatch(reinterpret_cast<const Vertex*>(mVertexBuffer->mData), mVertexCount,
                             reinterpret_cast<const uint16_t*>(mIndexBuffer->mData), mIndexCount, mCommands);
    } else if (RenderContext* context = RenderContext::GetCurrent()) {
        context->mViewport[0] = mViewport.x;
        context->mViewport[1] = mViewport.y;
        context->mViewport[2] = mViewport.width;
        context->mViewport[3] = mViewport.height;
        // Commands without a clip are limited to the viewport instead.
        for (const DrawCommand& command : mCommands)
            DrawCommandIn(context, command, command.mClipEnabled ? command.mClipRect : mViewport);
    } else {
        // The batch is dropped all the same: keeping it would let the next shape write past the buffers.
        mLogger.error("Flush without a current render context; the batch is dropped");
    }
    mCommands.clear();
    mVertexCount = 0;
    mIndexCount = 0;
}

// Draws one command limited to rect, which the caller has worked out from the clip. A null shader
// or texture in the command stands for the default fragment shader or the atlas. Without a usable
// shader pair the command is skipped.
void Graphics2D::DrawCommandIn(RenderContext* context, const DrawCommand& command, const Rectangle<int>& rect)
{
    Shader* shader = command.mShader ? command.mShader : mFragmentShader.get();
    if (!shader || !mVertexShader)
        return;
    ScissorState& scissor = mDrawState.mRenderState.mScissor;
    scissor.enabled = true;
    scissor.x = rect.x;
    scissor.y = rect.y;
    scissor.width = rect.width;
    scissor.height = rect.height;
    mDrawState.mShaders[kFragmentStage] = shader;
    shader->SetTexture("texture0", command.mTexture ? command.mTexture : mAtlasTexture);
    // Kept as strings: names this long would be allocated anew at every draw.
    static const std::string kResSize = "fs_pcs.res_size";
    static const std::string kGridNames[5] = {"fs_pcs.res_offset", "fs_pcs.minor_color", "fs_pcs.minor_size_space",
                                              "fs_pcs.major_color", "fs_pcs.major_size_space"};
    // These two shaders take extra values from the command: three floats for the first, five
    // groups of four for the second, where group 2 starts at float 8. They are set before every
    // draw because commands share the shader objects.
    if (shader == mCheckerBoardShader.get()) {
        shader->SetFloat3(kResSize, command.mFieldParameters.data());
    } else if (shader == mGridShader.get()) {
        for (size_t i = 0; i < 5; ++i)
            shader->SetFloat4(kGridNames[i], command.mFieldParameters.data() + 4 * i);
    }
    context->Draw(PrimitiveType::TRIANGLES, static_cast<int>(command.mFirstIndex), static_cast<int>(command.mIndexCount),
                  &mDrawState, 1);
}

void Graphics2D::StartRecording(Graphics2DRecording* recording)
{
    // Shapes collected so far belong to the former target, so they must leave before mRecording
    // changes.
    Flush();
    mRecording = recording;
    mLive = -1;
}

void Graphics2D::StopRecording()
{
    // Flushed while mRecording is still set, so that the last shapes end up in the recording.
    Flush();
    mRecording = nullptr;
    mLive = -1;
}

// Opens a live area in the recording: commands added until EndLive carry its index, and Replay
// draws them in a separate pass. Returns false outside a recording or inside another live area,
// since areas do not nest.
bool Graphics2D::BeginLive(const Rectangle<float>& frame, const ColorRGBA& background)
{
    if (!mRecording || mLive >= 0)
        return false;
    // The pixels whose centres the frame covers, as a rectangle fill paints them: a centre on the left or
    // the lower edge (window rows grow downwards) is inside, on the right or upper edge outside.
    auto column = [](float value) { return g2d::ToInt(std::ceil(value - 0.5f)); };
    auto row = [](float value) { return g2d::ToInt(std::floor(value + 0.5f)); };
    const int32_t x0 = column(frame.x + mTranslation.x);
    const int32_t y0 = row(frame.y + mTranslation.y);
    const int32_t x1 = column(frame.x + frame.width + mTranslation.x);
    const int32_t y1 = row(frame.y + frame.height + mTranslation.y);
    Rectangle<int> rect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    rect = IntersectRects(rect, mClipEnabled ? mClipRect : mViewport);
    // The number of commands collected marks where in the batch the area starts, so its background
    // can be cleared before the first of its shapes.
    mLive = mRecording->AddLive(rect, background, static_cast<uint32_t>(mCommands.size()));
    // Without this the next shape could merge into a command from before the area and lose its
    // live index.
    mSeparateNext = true;
    return true;
}

void Graphics2D::EndLive()
{
    if (mLive < 0)
        return;
    mLive = -1;
    // Keeps shapes after the area from merging into its last command.
    mSeparateNext = true;
}

// Draws one of two passes over a recording. With live set, it draws the commands of the live
// areas, each cut to its area, and ignores limits. Otherwise it draws the remaining commands once
// per rectangle in limits, so an empty list draws nothing. Limits should not overlap, because
// blended shapes would be drawn twice in the shared part.
void Graphics2D::Replay(const Graphics2DRecording& recording, bool live, std::span<const Rectangle<int>> limits)
{
    RenderContext* context = RenderContext::GetCurrent();
    if (!context)
        return;
    // The batch in the buffers is replaced chunk by chunk.
    mCommands.clear();
    mVertexCount = 0;
    mIndexCount = 0;
    context->mViewport[0] = mViewport.x;
    context->mViewport[1] = mViewport.y;
    context->mViewport[2] = mViewport.width;
    context->mViewport[3] = mViewport.height;
    const auto& chunks = recording.GetChunks();
    const auto& commands = recording.GetCommands();
    const auto& areas = recording.GetLive();
    size_t nextArea = 0;
    ClearState clear;
    clear.mFlags = ClearState::CLEAR_COLOR;
    clear.mColor = {0.0f, 0.0f, 0.0f, 0.0f};
    clear.mScissor.enabled = true;
    auto clearIn = [&](const Rectangle<int>& rect) {
        if (rect.width <= 0 || rect.height <= 0)
            return;
        clear.mScissor.x = rect.x;
        clear.mScissor.y = rect.y;
        clear.mScissor.width = rect.width;
        clear.mScissor.height = rect.height;
        context->Clear(clear);
    };
    // Where a live area begins: its background on the live pass, a transparent hole otherwise.
    auto clearArea = [&](const Graphics2DRecording::Live& area) {
        if (live) {
            clear.mColor = area.mBackground;
            clearIn(area.mRect);
            return;
        }
        for (const Rectangle<int>& limit : limits)
            clearIn(IntersectRects(area.mRect, limit));
    };
    // Stands for no chunk loaded yet.
    uint32_t loaded = UINT32_MAX;
    for (uint32_t c = 0; c < commands.size(); ++c) {
        // Runs before commands of the other pass are skipped, so that clears keep their place in
        // the drawing order: an area at position 3 is cleared before command 3 is drawn. The areas
        // must be sorted by position, as the loop stops at the first later one.
        for (; nextArea < areas.size() && areas[nextArea].mPosition <= c; ++nextArea)
            clearArea(areas[nextArea]);
        const Graphics2DRecording::Command& recorded = commands[c];
        if ((recorded.mDraw.mLive >= 0) != live)
            continue;
        // The buffers hold one chunk at a time, so it is loaded again only when a command from a
        // different chunk comes up.
        if (recorded.mChunk != loaded) {
            const Graphics2DRecording::Chunk& chunk = chunks[recorded.mChunk];
            std::copy_n(recording.GetVertices().data() + chunk.mFirstVertex, chunk.mVertexCount,
                        static_cast<Vertex*>(mVertexBuffer->Lock(Buffer::LOCK_WRITE)));
            mVertexBuffer->Unlock();
            std::copy_n(recording.GetIndices().data() + chunk.mFirstIndex, chunk.mIndexCount,
                        static_cast<uint16_t*>(mIndexBuffer->Lock(Buffer::LOCK_WRITE)));
            mIndexBuffer->Unlock();
            loaded = recorded.mChunk;
        }
        DrawCommand command = recorded.mDraw;
        // Recorded positions count from the start of all indices, but the buffer starts at the
        // chunk: with a chunk beginning at 600, position 660 becomes 60. The index values are
        // copied unchanged, so they count from the chunk's own first vertex.
        command.mFirstIndex -= chunks[recorded.mChunk].mFirstIndex;
        const Rectangle<int>& clip = command.mClipEnabled ? command.mClipRect : mViewport;
        if (live) {
            const size_t area = static_cast<size_t>(command.mLive);
            const Rectangle<int> rect = area < areas.size() ? IntersectRects(clip, areas[area].mRect) : clip;
            if (rect.width > 0 && rect.height > 0)
                DrawCommandIn(context, command, rect);
            continue;
        }
        for (const Rectangle<int>& limit : limits) {
            const Rectangle<int> rect = IntersectRects(clip, limit);
            if (rect.width > 0 && rect.height > 0)
                DrawCommandIn(context, command, rect);
        }
    }
    // Areas that start after the last command, such as an empty one at the end, still need their
    // clear.
    for (; nextArea < areas.size(); ++nextArea)
        clearArea(areas[nextArea]);
}

// Extends the last command if clip, texture and shader match, which saves draw calls, and
// otherwise appends one. Two quads in the same state give one command of 12 indices; with
// different textures the second command starts at index 6. The live index needs no comparison,
// since BeginLive and EndLive force a new command through mSeparateNext.
void Graphics2D::AddDrawCommand(uint32_t vertexCount, uint32_t indexCount, Texture2D* texture, Shader* shader)
{
    if (!mCommands.empty() && !mSeparateNext) {
        DrawCommand& last = mCommands.back();
        // The rectangles matter only with clipping on; with it off, mClipRect may hold a leftover
        // value.
        if (last.mClipEnabled == mClipEnabled && (!mClipEnabled || last.mClipRect == mClipRect) &&
            last.mShader == shader && last.mTexture == texture) {
            last.mIndexCount += indexCount;
            last.mVertexCount += vertexCount;
            mVertexCount += vertexCount;
            mIndexCount += indexCount;
            return;
        }
    }
    mSeparateNext = false;
    DrawCommand command;
    // Read before the counts grow, so the command starts at the first index of this shape.
    command.mFirstIndex = mIndexCount;
    command.mIndexCount = indexCount;
    command.mClipEnabled = mClipEnabled;
    command.mClipRect = mClipRect;
    command.mTexture = texture;
    command.mShader = shader;
    command.mFirstVertex = mVertexCount;
    command.mVertexCount = vertexCount;
    command.mLive = mLive;
    mCommands.push_back(command);
    mVertexCount += vertexCount;
    mIndexCount += indexCount;
}

// Makes room for n vertices and m indices and returns pointers behind the current batch. After
// true, the caller fills them and calls EndShape with the same counts; after false, nothing is
// locked and EndShape must not follow. Indices have to be based on mVertexCount as it stands after
// this call, because a flush sets it back to 0.
bool Graphics2D::BeginShape(uint32_t n, uint32_t m, Vertex*& vertices, uint16_t*& indices)
{
    // Flushes even when the shape would fill the batch exactly: with capacity 1000 and 996 used, 4
    // more trigger it. A shape as large as the capacity still passes the next test, as the batch
    // is then empty.
    if (mVertexCount + n >= mVertexCapacity || mIndexCount + m >= mIndexCapacity)
        Flush();
    // Segment counts are clamped so that every shape fits an empty batch; this guards the buffers
    // against any that would not.
    if (n > mVertexCapacity - mVertexCount || m > mIndexCapacity - mIndexCount) {
        mLogger.error(Poco::format("A shape of %u vertices and %u indices does not fit the batch", n, m));
        return false;
    }
    vertices = static_cast<Vertex*>(mVertexBuffer->Lock(Buffer::LOCK_WRITE)) + mVertexCount;
    indices = static_cast<uint16_t*>(mIndexBuffer->Lock(Buffer::LOCK_WRITE)) + mIndexCount;
    return true;
}

// Unlocks before the command is added. The counts given here move the batch's end, so they must
// match what was written.
void Graphics2D::EndShape(uint32_t n, uint32_t m, Texture2D* texture, Shader* shader)
{
    mVertexBuffer->Unlock();
    mIndexBuffer->Unlock();
    AddDrawCommand(n, m, texture, shader);
}

void Graphics2D::PushTranslation()
{
    mTranslationStack.push_back(mTranslation);
}

void Graphics2D::PopTranslation()
{
    // An unmatched pop keeps the current translation.
    if (mTranslationStack.empty())
        return;
    mTranslation = mTranslationStack.back();
    mTranslationStack.pop_back();
}

void Graphics2D::Translate(const Point2f& offset)
{
    mTranslation.x += offset.x;
    mTranslation.y += offset.y;
}

// Narrows the clip to the overlap of r and the current clip, or of r and the viewport for the
// first push. A clip of {0, 0, 100, 100} and r of {50, 60, 100, 100} give {50, 60, 50, 40}. The
// first push puts nothing on the stack, which is how PopClipRect recognises the outermost level.
void Graphics2D::PushClipRect(const Rectangle<int>& r)
{
    if (mClipEnabled) {
        mClipStack.push_back(mClipRect);
    } else {
        mClipEnabled = true;
        mClipRect = mViewport;
    }
    const Rectangle<int> c = mClipRect;
    // Summed in 64 bits, because a large position plus a large size can exceed an int.
    const int64_t cRight = int64_t(c.x) + c.width;
    const int64_t cBottom = int64_t(c.y) + c.height;
    const int64_t rRight = int64_t(r.x) + r.width;
    const int64_t rBottom = int64_t(r.y) + r.height;
    if (c.x < rRight && r.x < cRight && c.y < rBottom && r.y < cBottom) {
        const int32_t x = std::max(c.x, r.x);
        const int32_t y = std::max(c.y, r.y);
        mClipRect = {x, y, static_cast<int32_t>(std::min(cRight, rRight) - x),
                     static_cast<int32_t>(std::min(cBottom, rBottom) - y)};
    } else {
        // Clipping stays on with an empty rectangle, so nothing shows until the matching pop.
        // Rectangles that merely touch end up here too.
        mClipRect = {0, 0, 0, 0};
    }
}

// Takes a rectangle in translated coordinates. The translation is applied once, at the push, so
// later translations do not move the clip.
void Graphics2D::PushClipRectLocal(const Rectangle<int>& rect)
{
    Rectangle<int> moved = rect;
    moved.x += g2d::ToInt(mTranslation.x);
    moved.y += g2d::ToInt(mTranslation.y);
    PushClipRect(moved);
}

void Graphics2D::PopClipRect()
{
    if (!mClipEnabled)
        return;
    // An empty stack with clipping on means the outermost clip is being popped, so clipping ends.
    if (mClipStack.empty()) {
        mClipEnabled = false;
        mClipRect = mViewport;
        return;
    }
    mClipRect = mClipStack.back();
    mClipStack.pop_back();
}

// Tells whether a rectangle lies wholly outside the clip, so that callers can skip it. Touching
// edges count as outside: with a clip from 0 to 100, x = 100 is clipped. Without a clip the answer
// is false even beyond the viewport.
bool Graphics2D::IsClipped(float x, float y, float width, float height) const
{
    if (!mClipEnabled)
        return false;
    const float cx = static_cast<float>(mClipRect.x);
    const float cy = static_cast<float>(mClipRect.y);
    const float cw = static_cast<float>(mClipRect.width);
    const float ch = static_cast<float>(mClipRect.height);
    return x >= cx + cw || cx >= x + width || y >= cy + ch || cy >= y + height;
}

bool Graphics2D::IsClippedRect(const Rectangle<float>& rect) const
{
    return IsClipped(rect.x + mTranslation.x, rect.y + mTranslation.y, rect.width, rect.height);
}

} // namespace v
