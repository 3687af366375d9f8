#pragma once

#include <cstdint>
#include <string_view>

namespace v {

class Graphics2D;

// What the text views need to know of a font: vertical metrics and how wide runs of text are. The
// real fonts answer through the 2D drawing context; tests give a font of fixed advances, so layout,
// hit tests and editing run without a display. Sizes are in logical units.
class TextMetrics {
public:
    // How many characters FitText counts: FIT those that stay within the limit, REACH up to and
    // including the one that reaches it, NEAREST up to the boundary nearest to it (a character counts
    // once the limit lies past its midpoint).
    enum FitMode : int32_t { FIT = 0, REACH = 1, NEAREST = 2 };

    virtual ~TextMetrics() = default;

    virtual float GetLineHeight(int32_t size, int32_t fontId) = 0;
    virtual float GetLineGap(int32_t size, int32_t fontId) = 0;
    virtual float GetAscender(int32_t size, int32_t fontId) = 0;
    // Negative below the baseline.
    virtual float GetDescender(int32_t size, int32_t fontId) = 0;
    virtual bool IsMonospaced(int32_t fontId) = 0;

    virtual float GetTextWidth(float size, std::string_view text, int32_t fontId) = 0;
    // The code-point boundary at x: a character counts as passed once x lies beyond 49 % of its advance.
    virtual int64_t GetCharIndexAt(float size, std::string_view text, int32_t fontId, float x) = 0;
    // Walks the characters adding advances; reached is set when the limit is reached before the end.
    virtual void FitText(float size, std::string_view text, int64_t& count, float& width, bool& reached,
                         float limit, FitMode mode, int32_t fontId) = 0;
};

// The metrics of the fonts loaded into a 2D drawing context.
class Graphics2DTextMetrics : public TextMetrics {
public:
    explicit Graphics2DTextMetrics(Graphics2D& graphics) : mGraphics(graphics) {}

    float GetLineHeight(int32_t size, int32_t fontId) override;
    float GetLineGap(int32_t size, int32_t fontId) override;
    float GetAscender(int32_t size, int32_t fontId) override;
    float GetDescender(int32_t size, int32_t fontId) override;
    bool IsMonospaced(int32_t fontId) override;
    float GetTextWidth(float size, std::string_view text, int32_t fontId) override;
    int64_t GetCharIndexAt(float size, std::string_view text, int32_t fontId, float x) override;
    void FitText(float size, std::string_view text, int64_t& count, float& width, bool& reached, float limit,
                 FitMode mode, int32_t fontId) override;

private:
    Graphics2D& mGraphics;
};

} // namespace v
