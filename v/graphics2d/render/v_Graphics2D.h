#pragma once

#include "v/core/math/v_Color.h"
#include "v/core/math/v_Geometry.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/graphics2d/fonts/v_Graphics2DResources.h"

#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace v {

class Graphics2DRecording;
class Graphics2DText;
class IndexBuffer;
class Shader;
class Texture2D;
class VertexBuffer;
class VertexFormat;

// A colour as the batch stores it: one byte per channel, straight alpha.
struct ColorRGBA8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const ColorRGBA8&) const = default;
};

// Rounds each channel to bytes; channels outside 0..1 are clamped and NaN packs to 0.
ColorRGBA8 PackColorRGBA8(const ColorRGBA& color);

// The immediate-mode 2D renderer of one display. Shapes, images and text are written straight into one
// vertex and one 16-bit index buffer and drawn as merged commands at Flush. Main thread only.
class Graphics2D {
public:
    struct Vertex {
        float x;
        float y;
        ColorRGBA8 color;
        float u;
        float v;
    };
    static_assert(sizeof(Vertex) == 20);

    struct DrawCommand {
        uint32_t mFirstIndex = 0;
        uint32_t mIndexCount = 0;
        bool mClipEnabled = false;
        Rectangle<int> mClipRect;
        // Null: the atlas texture and the basic fragment shader.
        Texture2D* mTexture = nullptr;
        Shader* mShader = nullptr;
        // The vertices the command's indices use, counted like its indices.
        uint32_t mFirstVertex = 0;
        uint32_t mVertexCount = 0;
        // The live area it was drawn in while recording, or -1.
        int32_t mLive = -1;
        // The values of a field's parameters (checkerboard, grid), set on its shader when it is drawn: a
        // kept frame draws each field again with its own.
        std::array<float, 20> mFieldParameters{};
    };

    // Cap styles of lines and polylines.
    enum Cap : int32_t {
        CAP_BUTT = 0,
        CAP_FEATHERED = 1,
        CAP_ROUND = 2,
    };
    // Join styles of polylines.
    enum Join : int32_t {
        JOIN_MITER = 0,
        JOIN_BEVEL = 1,
        JOIN_ROUND = 2,
    };
    // Placements of DrawImage.
    enum Fit : int32_t {
        FIT_STRETCH = 0,
        FIT_FILL = 2,
        FIT_INSIDE = 3,
        FIT_NATURAL = 4,
    };

    // The buffers hold this many elements; larger capacities are reduced to them.
    static constexpr uint32_t VERTEX_BUFFER_SIZE = 16384;
    static constexpr uint32_t INDEX_BUFFER_SIZE = 65536;

    Graphics2D(int32_t width, int32_t height, uint32_t vertexCapacity, uint32_t indexCapacity);
    Graphics2D(const Graphics2D&) = delete;
    Graphics2D& operator=(const Graphics2D&) = delete;
    ~Graphics2D();

    // Non-positive or non-finite scales are ignored.
    void SetScale(float scale);
    void SetViewport(const Rectangle<int>& viewport);
    void Begin();
    void Flush();
    void AddDrawCommand(uint32_t vertexCount, uint32_t indexCount, Texture2D* texture, Shader* shader);

    // While a recording is set, Flush appends the batch to it instead of drawing.
    void StartRecording(Graphics2DRecording* recording);
    void StopRecording();
    Graphics2DRecording* GetRecording() const { return mRecording; }
    // Around the drawing of a view that shows a picture changing every frame over an opaque background: what
    // is drawn in between is recorded as a live area over the frame's pixels (the current clip applies), and
    // its background is cleared in when the area is replayed. True when the caller is to leave the background
    // out; false without a recording, or inside a live area already open.
    bool BeginLive(const Rectangle<float>& frame, const ColorRGBA& background);
    void EndLive();
    // Draws a recording through the current render context. Not live: the commands outside live areas, each
    // limited to every one of the rectangles, with the live areas cleared to transparent where they begin.
    // Live: the live areas, each its background and then its commands, limited to the area; the rectangles
    // are not used.
    void Replay(const Graphics2DRecording& recording, bool live, std::span<const Rectangle<int>> limits);

    void PushTranslation();
    void PopTranslation();
    void Translate(const Point2f& offset);
    void PushClipRect(const Rectangle<int>& rect);
    void PushClipRectLocal(const Rectangle<int>& rect);
    void PopClipRect();

    // Shapes. Angles are degrees clockwise from +x, rotations turns; pivots are fractions of the rect.
    void FillRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft, const ColorRGBA& topRight,
                          const ColorRGBA& bottomLeft, const ColorRGBA& bottomRight);
    void FillRect(const Rectangle<float>& rect, const ColorRGBA& color);
    void DrawRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft, const ColorRGBA& topRight,
                          const ColorRGBA& bottomLeft, const ColorRGBA& bottomRight, float lineWidth);
    void DrawRect(const Rectangle<float>& rect, const ColorRGBA& color, float lineWidth);
    void FillRotatedRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft, const ColorRGBA& topRight,
                                 const ColorRGBA& bottomLeft, const ColorRGBA& bottomRight, float turns,
                                 const Point2f& pivot);
    void FillRotatedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot, float turns);
    void DrawRotatedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot, float lineWidth,
                         float turns);
    void DrawRotatedRectGradient(const Rectangle<float>& rect, const ColorRGBA& topLeft, const ColorRGBA& topRight,
                                 const ColorRGBA& bottomLeft, const ColorRGBA& bottomRight, float lineWidth,
                                 float turns, const Point2f& pivot);
    void FillRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, float radius);
    void FillRotatedRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot,
                                float radius, float turns);
    void DrawRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, float lineWidth, float radius);
    void DrawRotatedRoundedRect(const Rectangle<float>& rect, const ColorRGBA& color, const Point2f& pivot,
                                float lineWidth, float radius, float turns);
    void DrawShadow(const Rectangle<float>& rect, float radius);
    void DrawDashedRect(const Rectangle<float>& rect, const ColorRGBA& outlineColor, const ColorRGBA& dashColor,
                        float lineWidth);
    void DrawCornerBrackets(const Rectangle<float>& rect, const ColorRGBA& color, float thickness, float length);
    void DrawRoundedCornerBrackets(const Rectangle<float>& rect, const ColorRGBA& color, float lineWidth, float radius,
                                   float length);
    // Segment count 0 chooses one from the radius; start direction 1 right, 2 down, 3 left, else up.
    void FillEllipse(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments, int32_t start);
    void FillCircle(const Point2f& centre, const ColorRGBA& color, int32_t segments, int32_t start, float radius);
    void DrawEllipse(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments, int32_t start,
                     float lineWidth);
    void DrawCircle(const Point2f& centre, const ColorRGBA& color, int32_t segments, int32_t start, float radius,
                    float lineWidth);
    void FillPie(const Point2f& centre, const ColorRGBA& innerColor, const ColorRGBA& outerColor, float radius,
                 float startAngle, float sweepAngle);
    void FillSectorGradient(const Point2f& centre, const ColorRGBA& innerColor, const ColorRGBA& outerColor,
                            float radius, float startAngle, float sweepAngle);
    void FillSector(const Point2f& centre, const ColorRGBA& color, float radius, float startAngle, float sweepAngle);
    void DrawArc(const Point2f& centre, const ColorRGBA& color, bool featheredEnds, float radius, float lineWidth,
                 float startAngle, float sweepAngle);
    void DrawLine(const Point2f& a, const Point2f& b, const ColorRGBA& color, int32_t cap, float lineWidth);
    void FillQuad(const Point2f& p0, const Point2f& p1, const Point2f& p2, const Point2f& p3, const ColorRGBA& color);
    void FillTriangle(const Point2f& p0, const Point2f& p1, const Point2f& p2, const ColorRGBA& color);

    // Images and procedural fills.
    void DrawImage(const Rectangle<float>& rect, const ColorRGBA& tint, Texture2D* texture, bool flipH, bool flipV,
                   int32_t fit, const Point2f& sourceStart, const Point2f& sourceEnd, const Alignment& alignment);
    // Null shader: the one chosen for the texture.
    void DrawImageQuad(const Rectangle<float>& rect, const ColorRGBA& tint, Texture2D* texture,
                       const Point2f& topLeft, const Point2f& topRight, const Point2f& bottomLeft,
                       const Point2f& bottomRight, Shader* shader = nullptr);
    void DrawImageAt(const Point2f& position, const ColorRGBA& tint, Texture2D* texture, const Point2f& pivot,
                     bool flipH, float scale, bool flipV);
    void DrawImageRotated(const Point2f& position, const ColorRGBA& tint, Texture2D* texture, const Point2f& pivot,
                          bool flipH, float scale, float turns, bool flipV);
    void DrawAtlasImage(const Rectangle<float>& rect, const ColorRGBA& tint, int32_t imageId);
    void DrawColorSpace(const Rectangle<float>& rect);
    void DrawCheckerBoard(const Rectangle<float>& rect, float cellSize);
    void DrawGrid(const Rectangle<float>& rect, const Point2f& minorSpacing, const Point2f& minorSize,
                  const ColorRGBA& minorColor, const Point2f& majorSpacing, const Point2f& majorSize,
                  const ColorRGBA& majorColor, const Point2f& offset);

    // Polylines and curves.
    void DrawLineJoint(const Point2f& a, const Point2f& b, const Point2f& c, const ColorRGBA& color, int32_t startCap,
                       float lineWidth, int32_t endCap, int32_t join);
    void DrawPolyline(std::span<const Point2f> points, const ColorRGBA& color, int32_t cap, int32_t join,
                      float lineWidth);
    void DrawPolylineRound(std::span<const Point2f> points, const ColorRGBA& color, float lineWidth);
    void DrawBezier(const Point2f& p0, const Point2f& p1, const Point2f& p2, const Point2f& p3,
                    const ColorRGBA& color, float lineWidth, int32_t cap);
    void DrawDashedEllipse(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments, int32_t start,
                           float lineWidth, float gap);
    void DrawDashedEllipseAtVertices(const Rectangle<float>& rect, const ColorRGBA& color, int32_t segments,
                                     int32_t start, float lineWidth, float gap);

    // Text: one line of UTF-8 with colour, size and italic markup, in directions 0 (left to right),
    // 1 (top to bottom), 2 (upside down) and 3 (bottom to top); font sizes in logical units.
    const Graphics2DFont::Glyph* FindGlyph(Graphics2DFont* font, int32_t pixelSize, uint32_t codePoint);
    bool HasGlyph(uint32_t codePoint, int32_t fontId, bool searchFallbacks);
    bool IsFontMonospaced(int32_t fontId) const;
    float GetFontAscender(int32_t pointSize, int32_t fontId);
    float GetFontDescender(int32_t pointSize, int32_t fontId);
    float GetFontLineGap(int32_t pointSize, int32_t fontId);
    float GetFontLineHeight(int32_t pointSize, int32_t fontId);
    float GetTextWidth(float fontSize, const std::string& text, int32_t fontId);
    int64_t GetCharIndexAt(float fontSize, const std::string& text, int32_t fontId, float x);
    void FitText(float fontSize, const std::string& text, int64_t& count, float& width, bool& stopped, float maxWidth,
                 int32_t mode, int32_t fontId);
    void LayoutText(std::vector<Vertex>& vertices, float& width, float fontSize, const ColorRGBA& color,
                    const std::string& text, float maxWidth, int32_t fontId, int32_t direction);
    // Only glyphs inside the clip rectangle (or the viewport without one) are laid out and drawn; the
    // number of glyphs walked up to the last that shows (those before the clip rectangle included).
    int32_t DrawText(const Point2f& position, float fontSize, const ColorRGBA& color, const std::string& text,
                     int32_t fontId, float maxWidth, int32_t direction);
    int32_t DrawTextWithShadow(const Point2f& position, float fontSize, const ColorRGBA& color, const std::string& text,
                               int32_t fontId, float maxWidth, int32_t direction, const Point2f& shadowOffset,
                               const ColorRGBA& shadowColor);
    // Alignment codes: 0 and 1 start, 2 centre, 3 end; vertical codes place the line box.
    void DrawTextInRect(const Rectangle<float>& rect, float fontSize, const ColorRGBA& color, int32_t horizontal,
                        int32_t vertical, const std::string& text, int32_t fontId, int32_t direction);
    void DrawTextInRectWithShadow(const Rectangle<float>& rect, float fontSize, const ColorRGBA& color,
                                  int32_t horizontal, int32_t vertical, const std::string& text, int32_t fontId,
                                  int32_t direction, const Point2f& shadowOffset, const ColorRGBA& shadowColor);

    // The shader a texture is drawn with: depth formats, one-channel textures, everything else.
    Shader* GetImageShader(Texture2D* texture) const;

    Rectangle<int> mViewport;
    Point2f mTranslation;
    std::vector<Point2f> mTranslationStack;
    bool mClipEnabled = false;
    Rectangle<int> mClipRect;
    std::vector<Rectangle<int>> mClipStack;
    float mPixelSize = 1.0f;
    Graphics2DResources* mResources = nullptr;
    Texture2D* mAtlasTexture = nullptr;
    DrawState mDrawState;
    float mProjection[16] = {};
    uint32_t mVertexCount = 0;
    uint32_t mIndexCount = 0;
    uint32_t mVertexCapacity;
    uint32_t mIndexCapacity;
    std::unique_ptr<Shader> mVertexShader;
    std::unique_ptr<Shader> mFragmentShader;
    std::unique_ptr<Shader> mImageShader;
    std::unique_ptr<Shader> mImageDepthShader;
    std::unique_ptr<Shader> mImageAlphaShader;
    std::unique_ptr<Shader> mColorSpaceShader;
    std::unique_ptr<Shader> mCheckerBoardShader;
    std::unique_ptr<Shader> mGridShader;
    std::unique_ptr<VertexFormat> mVertexFormat;
    std::unique_ptr<VertexBuffer> mVertexBuffer;
    std::unique_ptr<IndexBuffer> mIndexBuffer;
    float mScale = 1.0f;
    Point2f mWhiteTexel;
    std::vector<DrawCommand> mCommands;
    // Reused by the curve and dashed-ellipse operations, so that they allocate only while it grows.
    std::vector<Point2f> mPointScratch;
    // The glyph quads of the text call in progress, kept between calls.
    std::vector<Vertex> mGlyphScratch;
    Poco::Logger& mLogger;

private:
    // The text engine, made on first use and kept at the current scale.
    Graphics2DText& Text();
    // One metric of the font's size record at pointSize x scale, in logical units; 0 without one.
    float GetFontMetric(int32_t pointSize, int32_t fontId, float Graphics2DFont::SizeMetrics::*field);
    // Copies the laid-out glyph quads to the batch at origin, in chunks that fit it; with a colour, every
    // vertex takes it (shadows).
    void WriteGlyphs(const Point2f& origin, const ColorRGBA8* color);
    // Lays out into mGlyphScratch the glyphs of a text at origin (translated) that show; the number walked.
    int64_t LayoutShownText(const Point2f& origin, float fontSize, const ColorRGBA& color, const std::string& text,
                            int32_t fontId, float maxWidth, int32_t direction);
    // The origin of a text aligned in the rect, its glyphs that show laid out in mGlyphScratch; false when
    // nothing is to be drawn.
    bool PlaceTextInRect(const Rectangle<float>& rect, float fontSize, const ColorRGBA& color, int32_t horizontal,
                         int32_t vertical, const std::string& text, int32_t fontId, int32_t direction, Point2f& origin);

    std::unique_ptr<Graphics2DText> mText;
    Graphics2DRecording* mRecording = nullptr;
    // The live area being recorded, or -1.
    int32_t mLive = -1;
    // The next command starts anew instead of joining the last one: a live area began or ended between.
    bool mSeparateNext = false;

    // One command through the context, its scissor limited to the rectangle.
    void DrawCommandIn(RenderContext* context, const DrawCommand& command, const Rectangle<int>& limit);

    // Room check and lock: the places of the shape's n vertices and m indices, or false when the shape
    // would not fit even an empty batch (it is then dropped).
    bool BeginShape(uint32_t n, uint32_t m, Vertex*& vertices, uint16_t*& indices);
    // Unlock and record.
    void EndShape(uint32_t n, uint32_t m, Texture2D* texture, Shader* shader);
    // The clip rejection test on a box already translated, and on a rect that is not.
    bool IsClipped(float x, float y, float width, float height) const;
    bool IsClippedRect(const Rectangle<float>& rect) const;
    // A vertex at p plus the translation, with the white texel.
    void PutVertex(Vertex& vertex, const Point2f& p, ColorRGBA8 color) const;
    void ComputeProjection();
    void FillRoundedBody(const Rectangle<float>& rect, const ColorRGBA& color, float r, float turns,
                         const Point2f& pivot);
    void StrokeRoundedBody(const Rectangle<float>& rect, const ColorRGBA& color, float t, float r, float turns,
                           const Point2f& pivot);
    // The four vertices of a stroke across the ring at direction (dx, dy): inner fringe, band, outer fringe.
    void WriteStrokeRing(Vertex* v, const Point2f& centre, float rx, float ry, float h, float dx, float dy,
                         ColorRGBA8 color) const;
    void WriteQuad(const Point2f (&corners)[4], ColorRGBA8 color, const Point2f (&texCoords)[4], Texture2D* texture,
                   Shader* shader);
    // The quad of a procedural fill, written but not yet recorded; false when nothing was written.
    bool WriteFieldQuad(const Rectangle<float>& rect, Shader* shader);
    // The vertices of an ellipse into the point scratch list; false when there are none to draw.
    bool EllipsePoints(const Rectangle<float>& rect, int32_t segments, int32_t start);
};

} // namespace v
