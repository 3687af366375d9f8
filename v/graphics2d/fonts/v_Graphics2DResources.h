#pragma once

#include "v/core/math/v_Geometry.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace v {

class TextureAtlas;
class Texture2D;

// One loaded face with its per-size metrics and rendered glyphs.
class Graphics2DFont {
public:
    // A glyph rendered at one pixel size: its bitmap's place in the atlas and how it moves the pen.
    struct Glyph {
        // Texture rectangle: left, right, top, bottom.
        float mS0 = 0.0f;
        float mS1 = 0.0f;
        float mT0 = 0.0f;
        float mT1 = 0.0f;
        int32_t mAdvanceX = 0;
        int32_t mAdvanceY = 0;
        // The bitmap in atlas pixels.
        int32_t mX = 0;
        int32_t mY = 0;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        int32_t mLeft = 0;
        // From the baseline up to the bitmap's top row.
        int32_t mTop = 0;
    };

    // Vertical metrics in pixels at one size (descent negative below the baseline) and the glyphs at it.
    struct SizeMetrics {
        float mLineHeight = 0.0f;
        float mLineGap = 0.0f;
        float mAscent = 0.0f;
        float mDescent = 0.0f;
        // Node-based, so glyph pointers stay valid while others are added.
        std::unordered_map<uint32_t, Glyph> mGlyphs;
    };

    // Takes ownership of the face.
    Graphics2DFont(FT_FaceRec_* face, int32_t id);
    Graphics2DFont(const Graphics2DFont&) = delete;
    Graphics2DFont& operator=(const Graphics2DFont&) = delete;
    ~Graphics2DFont();

    // Changes the face's size only when another one is current; false when FreeType refuses it.
    bool SetPixelSize(int32_t size);

    FT_FaceRec_* mFace;
    int32_t mPixelSize = -1;
    int32_t mFontId;
    bool mMonospaced;
    std::unordered_map<int32_t, SizeMetrics> mSizes;
};

// The process-wide font system: FreeType, the loaded faces, their glyph caches and the one glyph atlas
// every 2D text is drawn from (with a white patch that untextured shapes sample). Main thread only.
class Graphics2DResources {
public:
    // A packed image: position and size in atlas pixels (border excluded) and its texture rectangle.
    struct Image {
        int32_t mId = 0;
        int32_t mX = 0;
        int32_t mY = 0;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        float mS0 = 0.0f;
        float mS1 = 0.0f;
        float mT0 = 0.0f;
        float mT1 = 0.0f;
    };

    // The first call builds the font system and its atlas, making the default render device if needed.
    static Graphics2DResources& GetInstance();
    // Ends the font system now (the next GetInstance builds a new one), so that the application can end it
    // before the render device and tests can start from a fresh one. No drawing context may outlive it.
    static void DestroyInstance();
    // How the font system learns at shutdown that the application is quitting; set by the application.
    static void SetQuitQuery(std::function<bool()> isQuitting);

    Graphics2DResources(const Graphics2DResources&) = delete;
    Graphics2DResources& operator=(const Graphics2DResources&) = delete;
    ~Graphics2DResources();

    // Font ids count from 1 and are never reused; -1 for a failed load. A name loaded before gives its
    // id again without reading the new data. Memory fonts are not copied: the bytes must outlive the font.
    int32_t OpenFont(const std::string& path);
    int32_t OpenFontFromMemory(const std::string& name, const void* data, size_t size);
    Graphics2DFont* GetFont(int32_t id) const;
    bool HasChar(Graphics2DFont* font, uint32_t codePoint) const;
    // Null for a null font or a size below 1.
    Graphics2DFont::SizeMetrics* GetSizeMetrics(Graphics2DFont* font, int32_t size);
    // Null when the face lacks the code point (nothing cached, so fallbacks can be tried), the glyph
    // cannot be rendered or cannot fit, or the atlas filled up (then every cached glyph is dropped).
    // The record lives until the cache is next cleared.
    const Graphics2DFont::Glyph* GetGlyph(Graphics2DFont* font, int32_t size, uint32_t codePoint);
    void ClearGlyphCache();
    // One byte per pixel, rows top down; -1 when the atlas has no room.
    int32_t AddImage(const uint8_t* pixels, int32_t width, int32_t height);
    const Image* GetImage(int32_t id) const;

    // Font ids that glyph look-ups try, in order, after the requested face; ids below 1 are not added.
    void AddFallbackFont(int32_t id);
    const std::vector<int32_t>& GetFallbackFonts() const { return mFallbackFonts; }
    void ClearFallbackFonts() { mFallbackFonts.clear(); }

    TextureAtlas* GetAtlas() const { return mAtlas.get(); }
    Texture2D* GetAtlasTexture() const;
    int32_t GetAtlasSide() const { return mAtlasSide; }

    // The font and size widgets take when none is given; the application sets them at start-up.
    inline static int32_t sDefaultFontId = 1;
    inline static int32_t sDefaultFontSize = 12;

    Poco::Logger& mLogger;
    int32_t mNextImageId = 1;
    std::map<int32_t, Image> mImages;
    std::unique_ptr<TextureAtlas> mAtlas;
    int32_t mAtlasSide = 0;
    // A texture coordinate inside the atlas's white patch.
    Point2f mSolidTexel;

private:
    Graphics2DResources();

    void InitFontSystem();
    void InitRenderResources();
    int32_t AddFont(const std::string& name, FT_FaceRec_* face);
    // The 3 x 3 white patch, always the first region of an empty atlas.
    void AddWhitePatch();

    FT_LibraryRec_* mLibrary = nullptr;
    int32_t mNextFontId = 1;
    std::map<std::string, int32_t> mFontNames;
    std::map<int32_t, std::unique_ptr<Graphics2DFont>> mFonts;
    std::vector<int32_t> mFallbackFonts;
    // Bitmaps whose rows FreeType pads are packed here before upload.
    std::vector<uint8_t> mBitmap;
};

} // namespace v
