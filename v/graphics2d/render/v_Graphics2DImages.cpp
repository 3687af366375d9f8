/*
 * Turns images and procedural fills into single quads of four vertices and six indices in the
 * shared batch. The image calls work out corners and texture coordinates in untranslated space and
 * pass them to one quad writer, which adds the current translation and records the command. The
 * procedural fills use a second writer that leaves recording to its caller, because the
 * checkerboard and the grid must attach parameters to the command once it exists. Corners run top
 * left, top right, bottom left, bottom right throughout, and texture coordinates must follow the
 * same order.
 */
#include "v/graphics2d/render/v_Graphics2D.h"

#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gpu/textures/v_TextureFormat.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"
#include "v/graphics2d/render/v_Graphics2DMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace v {

using namespace g2d;

// A null texture, or one without a resource, has format NONE and so is never taken for a depth
// texture. A null texture ends up with the plain image shader, so callers must test the texture
// separately.
Shader* Graphics2D::GetImageShader(Texture2D* texture) const
{
    const TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
    const TextureFormat format = resource ? resource->mFormat : TextureFormat::NONE;
    // Depth formats are tested before the channel count, so that a depth texture reporting one
    // channel still gets the depth shader.
    if (format == TextureFormat::DEPTH16 || format == TextureFormat::DEPTH24 || format == TextureFormat::DEPTH32)
        return mImageDepthShader.get();
    if (texture && texture->GetChannelCount() == 1)
        return mImageAlphaShader.get();
    return mImageShader.get();
}

// Corners are untranslated; callers must not add mTranslation themselves. When BeginShape refuses
// the quad, nothing is recorded.
void Graphics2D::WriteQuad(const Point2f (&corners)[4], ColorRGBA8 color, const Point2f (&texCoords)[4],
                           Texture2D* texture, Shader* shader)
{
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(4, 6, v, i))
        return;
    for (int k = 0; k < 4; ++k) {
        v[k].x = corners[k].x + mTranslation.x;
        v[k].y = corners[k].y + mTranslation.y;
        v[k].color = color;
        v[k].u = texCoords[k].x;
        v[k].v = texCoords[k].y;
    }
    // Indices are relative to the whole vertex buffer, so they start from mVertexCount, read only
    // after BeginShape has made room.
    IndexWriter(i, mVertexCount).Quad(0, 1, 2, 3);
    EndShape(4, 6, texture, shader);
}

void Graphics2D::DrawImage(const Rectangle<float>& rect, const ColorRGBA& tint, Texture2D* texture, bool flipH,
                           bool flipV, int32_t fit, const Point2f& sourceStart, const Point2f& sourceEnd,
                           const Alignment& alignment)
{
    Shader* shader = GetImageShader(texture);
    if (!texture || !shader)
        return;
    float x = rect.x;
    float y = rect.y;
    float width = rect.width;
    float height = rect.height;
    // The size in texels of the source part. The absolute value keeps it positive when sourceEnd
    // lies before sourceStart; the reversed coordinates themselves still mirror the image.
    const float e = std::fabs(sourceEnd.x - sourceStart.x) * static_cast<float>(texture->GetWidth());
    const float f = std::fabs(sourceEnd.y - sourceStart.y) * static_cast<float>(texture->GetHeight());
    // FIT_STRETCH and unknown codes match neither branch and keep the rect as it is.
    if (fit == FIT_INSIDE || fit == FIT_FILL) {
        // An empty source has no aspect to keep; scaling it would divide by zero.
        if (!(e > 0.0f) || !(f > 0.0f))
            return;
        // The smaller ratio keeps the whole source inside the rect, the larger one covers it. A
        // 200x100 source in a 100x100 rect has ratios 1 and 0.5: FIT_INSIDE gives 100x50, FIT_FILL
        // gives 200x100.
        const float s = fit == FIT_INSIDE ? std::min(rect.height / f, rect.width / e)
                                          : std::max(rect.height / f, rect.width / e);
        width = e * s;
        height = f * s;
        // With FIT_FILL the difference can be negative: centring a width of 200 in 100 moves x by
        // -50. The quad then overhangs the rect; it is not cropped here.
        if (alignment.h == 2)
            x += (rect.width - width) / 2.0f;
        else if (alignment.h == 3)
            x += rect.width - width;
        if (alignment.v == 2)
            y += (rect.height - height) / 2.0f;
        else if (alignment.v == 3)
            y += rect.height - height;
    } else if (fit == FIT_NATURAL) {
        width = e;
        height = f;
        // Alignment is ignored here: the image is always centred. Rounding down keeps the offset
        // whole, so a width of 64 in 101 moves x by 18, not 18.5.
        x += std::floor((rect.width - e) / 2.0f);
        y += std::floor((rect.height - f) / 2.0f);
    }
    float u0 = sourceStart.x;
    float u1 = sourceEnd.x;
    float v0 = sourceStart.y;
    float v1 = sourceEnd.y;
    // Flipping swaps texture coordinates and leaves the corners alone, so a flip on top of a
    // reversed source range cancels out.
    if (flipH)
        std::swap(u0, u1);
    if (flipV)
        std::swap(v0, v1);
    const Point2f corners[4] = {{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}};
    const Point2f texCoords[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    WriteQuad(corners, PackColorRGBA8(tint), texCoords, texture, shader);
}

// Each corner has its own texture coordinate, so the image can be turned inside an upright rect:
// (0,1), (0,0), (1,1), (1,0) shows it a quarter turn clockwise.
void Graphics2D::DrawImageQuad(const Rectangle<float>& rect, const ColorRGBA& tint, Texture2D* texture,
                               const Point2f& topLeft, const Point2f& topRight, const Point2f& bottomLeft,
                               const Point2f& bottomRight, Shader* shader)
{
    if (!texture)
        return;
    if (!shader)
        shader = GetImageShader(texture);
    if (!shader)
        return;
    const float x1 = rect.x + rect.width;
    const float y1 = rect.y + rect.height;
    const Point2f corners[4] = {{rect.x, rect.y}, {x1, rect.y}, {rect.x, y1}, {x1, y1}};
    const Point2f texCoords[4] = {topLeft, topRight, bottomLeft, bottomRight};
    WriteQuad(corners, PackColorRGBA8(tint), texCoords, texture, shader);
}

void Graphics2D::DrawImageAt(const Point2f& position, const ColorRGBA& tint, Texture2D* texture, const Point2f& pivot,
                             bool flipH, float scale, bool flipV)
{
    DrawImageRotated(position, tint, texture, pivot, flipH, scale, 0.0f, flipV);
}

// The pivot, a fraction of the scaled image, lands on position, and both scaling and rotation
// leave that point fixed.
void Graphics2D::DrawImageRotated(const Point2f& position, const ColorRGBA& tint, Texture2D* texture,
                                  const Point2f& pivot, bool flipH, float scale, float turns, bool flipV)
{
    Shader* shader = GetImageShader(texture);
    if (!texture || !shader)
        return;
    const float w = static_cast<float>(texture->GetWidth()) * scale;
    const float h = static_cast<float>(texture->GetHeight()) * scale;
    // With a scaled width of 100 and pivot.x 0.5, the left edge lies 50 before position.x.
    const float x = position.x - w * pivot.x;
    const float y = position.y - h * pivot.y;
    Point2f corners[4] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    if (turns != 0.0f) {
        float sine = 0.0f;
        float cosine = 1.0f;
        sincosf(turns * 2.0f * kPi, &sine, &cosine);
        // Rotates each corner about position. With y pointing down, positive turns go clockwise:
        // at 0.25 turns an offset of (10, 0) becomes (0, 10).
        for (Point2f& q : corners) {
            const float dx = q.x - position.x;
            const float dy = q.y - position.y;
            q = {position.x + dx * cosine - dy * sine, position.y + dx * sine + dy * cosine};
        }
    }
    // The opposite edge is one minus this value, so a flip exchanges 0 and 1.
    const float u0 = flipH ? 1.0f : 0.0f;
    const float v0 = flipV ? 1.0f : 0.0f;
    const Point2f texCoords[4] = {{u0, v0}, {1.0f - u0, v0}, {u0, 1.0f - v0}, {1.0f - u0, 1.0f - v0}};
    WriteQuad(corners, PackColorRGBA8(tint), texCoords, texture, shader);
}

void Graphics2D::DrawAtlasImage(const Rectangle<float>& rect, const ColorRGBA& tint, int32_t imageId)
{
    if (IsClippedRect(rect))
        return;
    const Graphics2DResources::Image* image = mResources ? mResources->GetImage(imageId) : nullptr;
    if (!image)
        return;
    const float x1 = rect.x + rect.width;
    const float y1 = rect.y + rect.height;
    const Point2f corners[4] = {{rect.x, rect.y}, {x1, rect.y}, {rect.x, y1}, {x1, y1}};
    const Point2f texCoords[4] = {
        {image->mS0, image->mT0}, {image->mS1, image->mT0}, {image->mS0, image->mT1}, {image->mS1, image->mT1}};
    // Null texture and shader make the command use the atlas texture and the basic fragment
    // shader.
    WriteQuad(corners, PackColorRGBA8(tint), texCoords, nullptr, nullptr);
}

// On true, the caller must record exactly 4 vertices and 6 indices with AddDrawCommand before
// anything else is drawn.
bool Graphics2D::WriteFieldQuad(const Rectangle<float>& rect, Shader* shader)
{
    if (!shader || IsClippedRect(rect))
        return false;
    const float x1 = rect.x + rect.width;
    const float y1 = rect.y + rect.height;
    const Point2f corners[4] = {{rect.x, rect.y}, {x1, rect.y}, {rect.x, y1}, {x1, y1}};
    // v runs upwards, so that the fields read their rows bottom to top.
    const Point2f texCoords[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    Vertex* v = nullptr;
    uint16_t* i = nullptr;
    if (!BeginShape(4, 6, v, i))
        return false;
    for (int k = 0; k < 4; ++k) {
        v[k].x = corners[k].x + mTranslation.x;
        v[k].y = corners[k].y + mTranslation.y;
        v[k].color = {255, 255, 255, 255};
        v[k].u = texCoords[k].x;
        v[k].v = texCoords[k].y;
    }
    IndexWriter(i, mVertexCount).Quad(0, 1, 2, 3);
    // EndShape would also record the command, so the buffers are unlocked directly here.
    mVertexBuffer->Unlock();
    mIndexBuffer->Unlock();
    return true;
}

// This fill has no parameters, so neighbouring ones need not be kept apart.
void Graphics2D::DrawColorSpace(const Rectangle<float>& rect)
{
    if (WriteFieldQuad(rect, mColorSpaceShader.get()))
        AddDrawCommand(4, 6, nullptr, mColorSpaceShader.get());
}

void Graphics2D::DrawCheckerBoard(const Rectangle<float>& rect, float cellSize)
{
    if (!WriteFieldQuad(rect, mCheckerBoardShader.get()))
        return;
    // Recorded first, so that mCommands.back() is this quad's command. The 17 parameters not
    // listed become zero.
    AddDrawCommand(4, 6, nullptr, mCheckerBoardShader.get());
    mCommands.back().mFieldParameters = {rect.width, rect.height, cellSize};
    // The next checkerboard must not join this command: it has parameters of its own.
    mSeparateNext = true;
}

void Graphics2D::DrawGrid(const Rectangle<float>& rect, const Point2f& minorSpacing, const Point2f& minorSize,
                          const ColorRGBA& minorColor, const Point2f& majorSpacing, const Point2f& majorSize,
                          const ColorRGBA& majorColor, const Point2f& offset)
{
    Shader* shader = mGridShader.get();
    if (!WriteFieldQuad(rect, shader))
        return;
    // The five groups of four below fill all 20 parameters; reordering them would feed the shader
    // wrong values.
    AddDrawCommand(4, 6, nullptr, shader);
    // In the order the shader's parameters are set.
    mCommands.back().mFieldParameters = {
        rect.width,   rect.height,  offset.x,       offset.y,       // res_offset
        minorColor.r, minorColor.g, minorColor.b,   minorColor.a,   // minor_color
        minorSize.x,  minorSize.y,  minorSpacing.x, minorSpacing.y, // minor_size_space
        majorColor.r, majorColor.g, majorColor.b,   majorColor.a,   // major_color
        majorSize.x,  majorSize.y,  majorSpacing.x, majorSpacing.y, // major_size_space
    };
    // As with the checkerboard, a following grid joined to this command would be drawn with this
    // one's parameters.
    mSeparateNext = true;
}

} // namespace v
