/*
 * Answers each text-measuring question by handing it to the 2D drawing context given at
 * construction, with no state or caching of its own. The context is held by reference, so it must
 * outlive this object.
 */
#include "v/gui/editor/v_TextMetrics.h"

#include "v/graphics2d/render/v_Graphics2D.h"

#include <string>

namespace v {

float Graphics2DTextMetrics::GetLineHeight(int32_t size, int32_t fontId)
{
    return mGraphics.GetFontLineHeight(size, fontId);
}

float Graphics2DTextMetrics::GetLineGap(int32_t size, int32_t fontId)
{
    return mGraphics.GetFontLineGap(size, fontId);
}

float Graphics2DTextMetrics::GetAscender(int32_t size, int32_t fontId)
{
    return mGraphics.GetFontAscender(size, fontId);
}

float Graphics2DTextMetrics::GetDescender(int32_t size, int32_t fontId)
{
    return mGraphics.GetFontDescender(size, fontId);
}

bool Graphics2DTextMetrics::IsMonospaced(int32_t fontId)
{
    return mGraphics.IsFontMonospaced(fontId);
}

float Graphics2DTextMetrics::GetTextWidth(float size, std::string_view text, int32_t fontId)
{
    // The context is handed a std::string, so the view is copied on each call and need not end in
    // a null byte.
    return mGraphics.GetTextWidth(size, std::string(text), fontId);
}

int64_t Graphics2DTextMetrics::GetCharIndexAt(float size, std::string_view text, int32_t fontId, float x)
{
    return mGraphics.GetCharIndexAt(size, std::string(text), fontId, x);
}

void Graphics2DTextMetrics::FitText(float size, std::string_view text, int64_t& count, float& width, bool& reached,
                                    float limit, FitMode mode, int32_t fontId)
{
    mGraphics.FitText(size, std::string(text), count, width, reached, limit, mode, fontId);
}

} // namespace v
