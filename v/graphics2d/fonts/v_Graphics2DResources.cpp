/*
 * Loads FreeType faces, renders their glyphs on demand and packs the bitmaps, together with plain
 * images and a white patch, into one texture atlas. The open calls turn a file or a memory block
 * into a numbered font through AddFont. GetGlyph then goes from the per-size cache to FreeType,
 * into the atlas and back to the cache. All fonts share the atlas, so when a glyph finds no room,
 * ClearGlyphCache drops the glyphs of every font and all images together, and callers must ask for
 * them again. Faces belong to the FreeType library and have to be closed before it.
 */
#include "v/graphics2d/fonts/v_Graphics2DResources.h"

#include "v/assets/resources/v_Resources.h"
#include "v/core/logging/v_Log.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/textures/v_TextureFormat.h"
#include "v/graphics2d/atlas/v_TextureAtlas.h"

#include "font_sans.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <Poco/Format.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace v {

namespace {

constexpr int32_t kMaxAtlasSide = 4096;
// Used when the device cannot tell its limit; every desktop GL and GLES 3 device takes it.
constexpr int32_t kFallbackAtlasSide = 2048;
// The white patch is the first region: a 3 x 3 block, 5 x 5 with its border.
constexpr int32_t kSolidPatchSide = 3;

std::function<bool()>& QuitQuery()
{
    static std::function<bool()> sQuery;
    return sQuery;
}

std::unique_ptr<Graphics2DResources>& Instance()
{
    // The atlas gives its texture back to the registry when the font system ends at exit, so the
    // registry must be made first and destroyed after it.
    Resources::GetInstance();
    static std::unique_ptr<Graphics2DResources> sInstance;
    return sInstance;
}

std::string AddressOf(const void* object)
{
    return std::to_string(reinterpret_cast<uintptr_t>(object));
}

} // namespace

// FT_IS_FIXED_WIDTH reads the face's flags, so the null test has to come first.
Graphics2DFont::Graphics2DFont(FT_FaceRec_* face, int32_t id)
    : mFace(face)
    , mFontId(id)
    , mMonospaced(face && FT_IS_FIXED_WIDTH(face))
{
    GetLogger("v").debug("v.Graphics2DFont: CONSTRUCT: ID[" + AddressOf(this) + "]");
}

Graphics2DFont::~Graphics2DFont()
{
    GetLogger("v").debug("v.Graphics2DFont: DESTRUCT: ID[" + AddressOf(this) + "]");
    if (mFace)
        FT_Done_Face(mFace);
}

bool Graphics2DFont::SetPixelSize(int32_t size)
{
    if (size == mPixelSize)
        return true;
    // A width of 0 makes FreeType use the height for both. On refusal mPixelSize keeps its old
    // value, so the next call with this size tries again.
    if (!mFace || size < 1 || FT_Set_Pixel_Sizes(mFace, 0, static_cast<FT_UInt>(size)) != 0)
        return false;
    mPixelSize = size;
    return true;
}

Graphics2DResources& Graphics2DResources::GetInstance()
{
    std::unique_ptr<Graphics2DResources>& instance = Instance();
    // The constructor is private, so std::make_unique could not call it.
    if (!instance)
        instance.reset(new Graphics2DResources());
    return *instance;
}

void Graphics2DResources::DestroyInstance()
{
    Instance().reset();
}

void Graphics2DResources::SetQuitQuery(std::function<bool()> isQuitting)
{
    QuitQuery() = std::move(isQuitting);
}

Graphics2DResources::Graphics2DResources()
    : mLogger(GetLogger("v.Graphics2DResources"))
{
    mLogger.debug("CONSTRUCT: ID[" + AddressOf(this) + "]");
    InitFontSystem();
    InitRenderResources();
}

Graphics2DResources::~Graphics2DResources()
{
    mLogger.debug("DESTRUCT: ID[" + AddressOf(this) + "]");
    const std::function<bool()>& quitting = QuitQuery();
    // Releasing the pointers keeps the Graphics2DFont destructors from running, so neither
    // FT_Done_Face nor FT_Done_FreeType is called on this path. The atlas is still destroyed as a
    // member.
    if (quitting && quitting()) {
        // The process is ending: the faces are left to it.
        for (auto& entry : mFonts)
            static_cast<void>(entry.second.release());
        return;
    }
    // FT_Done_FreeType also frees the faces that are still open, so destroying the fonts after it
    // would close them twice.
    mFonts.clear();
    if (mLibrary)
        FT_Done_FreeType(mLibrary);
}

void Graphics2DResources::InitFontSystem()
{
    mLogger.notice("InitFontSystem...");
    mLogger.debug(Poco::format("Init FreeType: %i.%i.%i...", FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH));
    if (FT_Init_FreeType(&mLibrary) != 0) {
        // The open calls test for a null library, so later loads return -1 instead of reaching
        // FreeType.
        mLibrary = nullptr;
        mLogger.error("Could not init freetype library!\n");
        return;
    }
    mLogger.notice("Creating internal fonts...");
    // On a fresh instance this font takes id 1, which is also the initial value of sDefaultFontId.
    OpenFontFromMemory("font-internal", embedded::font_sans(), embedded::font_sans_size());
    mLogger.notice("Creating internal fonts... DONE!");
    mLogger.notice("InitFontSystem... DONE!");
}

void Graphics2DResources::InitRenderResources()
{
    mLogger.notice("InitRenderResources...");
    int32_t side = kFallbackAtlasSide;
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(true)) {
        // A limit of 16384 gives 4096, a limit of 1024 stays 1024, and 0 keeps the fallback of
        // 2048.
        if (device->mCapabilities.MAX_TEXTURE_SIZE > 0)
            side = std::min(device->mCapabilities.MAX_TEXTURE_SIZE, kMaxAtlasSide);
    }
    // Below this not even the white patch and one small glyph fit.
    side = std::max(side, 16);
    mAtlasSide = side;
    mAtlas = std::make_unique<TextureAtlas>(TextureAtlas::Size{side, side, 1}, TextureFormat::A8);
    mLogger.notice(Poco::format("Created texture atlas of size %?d", side));
    AddWhitePatch();
    // Three pixels in from the atlas origin on both axes, about 0.00146 at a side of 2048. The
    // point depends on the white patch being the first region, so nothing may be packed before it.
    mSolidTexel = {3.0f * mAtlas->mInvWidth, 3.0f * mAtlas->mInvHeight};
    mLogger.notice("InitRenderResources... DONE!");
}

void Graphics2DResources::AddWhitePatch()
{
    static const uint8_t white[kSolidPatchSide * kSolidPatchSide] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    mAtlas->AddRegion(kSolidPatchSide, kSolidPatchSide, white);
}

Texture2D* Graphics2DResources::GetAtlasTexture() const
{
    return mAtlas ? mAtlas->GetTexture() : nullptr;
}

int32_t Graphics2DResources::OpenFont(const std::string& path)
{
    // Paths and memory names share this map, so a path equal to a memory font's name returns that
    // font.
    if (auto it = mFontNames.find(path); it != mFontNames.end())
        return it->second;
    FT_Face face = nullptr;
    // Index 0 opens the first face when a file holds several.
    if (!mLibrary || FT_New_Face(mLibrary, path.c_str(), 0, &face) != 0) {
        mLogger.error("Could not open font file: '" + path + "'");
        return -1;
    }
    return AddFont(path, face);
}

int32_t Graphics2DResources::OpenFontFromMemory(const std::string& name, const void* data, size_t size)
{
    if (auto it = mFontNames.find(name); it != mFontNames.end())
        return it->second;
    FT_Face face = nullptr;
    // FT_Long can be narrower than size_t, so a size it cannot hold is refused before the cast.
    if (!mLibrary || !data || size == 0 || size > static_cast<size_t>(LONG_MAX) ||
        FT_New_Memory_Face(mLibrary, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) != 0) {
        mLogger.error("Could not open font from memory: '" + name + "'");
        return -1;
    }
    return AddFont(name, face);
}

int32_t Graphics2DResources::AddFont(const std::string& name, FT_FaceRec_* face)
{
    // The face is owned here from the call on, so a failure must close it; the callers only pass
    // the result along. A failed name is not recorded and uses up no id, so it can be tried again.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        mLogger.error("Could not set Unicode character map");
        FT_Done_Face(face);
        return -1;
    }
    const int32_t id = mNextFontId++;
    mFontNames[name] = id;
    mFonts[id] = std::make_unique<Graphics2DFont>(face, id);
    return id;
}

Graphics2DFont* Graphics2DResources::GetFont(int32_t id) const
{
    const auto it = mFonts.find(id);
    return it != mFonts.end() ? it->second.get() : nullptr;
}

bool Graphics2DResources::HasChar(Graphics2DFont* font, uint32_t codePoint) const
{
    // Index 0 is FreeType's answer for a code point the face lacks. Nothing is rendered, so the
    // atlas and the cache stay as they are.
    return font && font->mFace && FT_Get_Char_Index(font->mFace, codePoint) != 0;
}

Graphics2DFont::SizeMetrics* Graphics2DResources::GetSizeMetrics(Graphics2DFont* font, int32_t size)
{
    if (!font || !font->mFace || size < 1)
        return nullptr;
    auto it = font->mSizes.find(size);
    if (it == font->mSizes.end()) {
        font->SetPixelSize(size);
        it = font->mSizes.emplace(size, Graphics2DFont::SizeMetrics()).first;
    }
    const FT_Face face = font->mFace;
    // The metrics are scaled from the face's design units, not taken from FreeType's rounded ones.
    // With 1000 units per em, height 1250, ascender 900 and descender -300, size 20 gives a line
    // height of 25, ascent 18, descent -6 and a gap of 25 - 18 - 6 = 1. A face without an em size
    // gets zeros instead of a division by zero.
    const double k = face->units_per_EM > 0 ? static_cast<double>(size) / face->units_per_EM : 0.0;
    Graphics2DFont::SizeMetrics& metrics = it->second;
    const double lineHeight = face->height * k;
    const double ascent = face->ascender * k;
    const double descent = face->descender * k;
    metrics.mLineHeight = static_cast<float>(lineHeight);
    metrics.mAscent = static_cast<float>(ascent);
    metrics.mDescent = static_cast<float>(descent);
    metrics.mLineGap = static_cast<float>(lineHeight - ascent + descent);
    return &metrics;
}

const Graphics2DFont::Glyph* Graphics2DResources::GetGlyph(Graphics2DFont* font, int32_t size, uint32_t codePoint)
{
    Graphics2DFont::SizeMetrics* metrics = GetSizeMetrics(font, size);
    if (!metrics)
        return nullptr;
    if (const auto it = metrics->mGlyphs.find(codePoint); it != metrics->mGlyphs.end())
        return &it->second;
    // One face serves all sizes and GetSizeMetrics sets the size only when it creates an entry, so
    // another size may be current here.
    if (!font->SetPixelSize(size))
        return nullptr;
    const FT_UInt index = FT_Get_Char_Index(font->mFace, codePoint);
    if (index == 0)
        return nullptr;
    // The light auto-hinter keeps the glyphs' horizontal shapes: under the full one a monospaced word
    // shows gaps wherever a stem was pushed to the other side of its cell ("smooth step").
    if (FT_Load_Glyph(font->mFace, index, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_LIGHT) != 0) {
        mLogger.error("Could not load character\n");
        return nullptr;
    }
    const FT_GlyphSlot slot = font->mFace->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t width = static_cast<int32_t>(bitmap.width);
    const int32_t height = static_cast<int32_t>(bitmap.rows);
    // Empty bitmaps, such as that of a space, skip the pixel mode test because they have no pixels
    // to read.
    if ((width > 0 && height > 0 && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY &&
         bitmap.pixel_mode != FT_PIXEL_MODE_MONO)) {
        mLogger.error("Could not load character\n");
        return nullptr;
    }
    // A bitmap that cannot fit even beside the white patch in an empty atlas would clear the cache on
    // every request and still fail: refuse it and keep the cache.
    const int32_t room = mAtlasSide - 2 - (kSolidPatchSide + 2);
    // At a side of 2048 the room is 2048 - 2 - 5 = 2041, so a glyph may be up to 2039 pixels wide
    // or high before its border is added.
    if (width + 2 > room || height + 2 > room) {
        mLogger.error(Poco::format("Glyph of %?d x %?d pixels does not fit the atlas", width, height));
        return nullptr;
    }

    // Stays null for an empty bitmap: the glyph still gets a region and a cache entry, because its
    // advance is needed, but no texels are uploaded.
    const uint8_t* pixels = nullptr;
    if (width > 0 && height > 0) {
        mBitmap.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int32_t row = 0; row < height; ++row) {
            // The pitch counts the bytes from one row to the next and may exceed the width. With
            // width 10 and pitch 12, row 2 is read from byte 24 and written to byte 20.
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* target = mBitmap.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::memcpy(target, source, static_cast<size_t>(width));
            } else {
                // Monochrome rows hold eight pixels per byte, highest bit first: column 10 is byte
                // 1 under mask 0x20. Set bits become 255 to match the one-byte gray format.
                for (int32_t col = 0; col < width; ++col)
                    target[col] = (source[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            }
        }
        pixels = mBitmap.data();
    }

    const int32_t region = mAtlas->AddRegion(width, height, pixels);
    if (region < 0) {
        mLogger.error("Texture atlas FULL!");
        // This destroys the entry that metrics points to, so the method must return without
        // touching it. A later request starts with an almost empty atlas.
        ClearGlyphCache();
        return nullptr;
    }
    Graphics2DFont::Glyph glyph;
    // FreeType gives advances in 1/64 pixel; 640 becomes 10, and a fraction is dropped.
    glyph.mAdvanceX = static_cast<int32_t>(slot->advance.x >> 6);
    glyph.mAdvanceY = static_cast<int32_t>(slot->advance.y >> 6);
    glyph.mWidth = width;
    glyph.mHeight = height;
    glyph.mLeft = slot->bitmap_left;
    glyph.mTop = slot->bitmap_top;
    const SkylinePacker::Rect rect = mAtlas->GetRegion(region);
    const SkylinePacker::TexCoords coords = mAtlas->GetRegionTexCoords(region);
    glyph.mX = rect.x;
    glyph.mY = rect.y;
    glyph.mS0 = coords.x0;
    glyph.mS1 = coords.x1;
    glyph.mT0 = coords.y0;
    glyph.mT1 = coords.y1;
    return &metrics->mGlyphs.emplace(codePoint, glyph).first->second;
}

void Graphics2DResources::ClearGlyphCache()
{
    // Only the per-size data goes. The faces stay open under their ids, and mPixelSize still
    // matches each face.
    for (auto& entry : mFonts)
        entry.second->mSizes.clear();
    // Images would point into space that glyphs reuse.
    mImages.clear();
    if (mAtlas) {
        mAtlas->Clear();
        // The patch must go in first again, or mSolidTexel would point at whatever is packed there
        // next.
        AddWhitePatch();
    }
}

int32_t Graphics2DResources::AddImage(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!mAtlas)
        return -1;
    const int32_t region = mAtlas->AddRegion(width, height, pixels);
    // Unlike GetGlyph, a full atlas is only reported here and the cache is kept, so existing
    // images and glyphs remain usable.
    if (region < 0)
        return -1;
    Image image;
    // ClearGlyphCache does not reset this counter, so an id from before a clear finds nothing
    // rather than a newer image.
    image.mId = mNextImageId++;
    const SkylinePacker::Rect rect = mAtlas->GetRegion(region);
    const SkylinePacker::TexCoords coords = mAtlas->GetRegionTexCoords(region);
    image.mX = rect.x;
    image.mY = rect.y;
    image.mWidth = rect.width;
    image.mHeight = rect.height;
    image.mS0 = coords.x0;
    image.mS1 = coords.x1;
    image.mT0 = coords.y0;
    image.mT1 = coords.y1;
    mImages[image.mId] = image;
    return image.mId;
}

const Graphics2DResources::Image* Graphics2DResources::GetImage(int32_t id) const
{
    const auto it = mImages.find(id);
    return it != mImages.end() ? &it->second : nullptr;
}

void Graphics2DResources::AddFallbackFont(int32_t id)
{
    // The -1 of a failed load can be passed straight in. Duplicates are kept, and whether the font
    // exists is checked only when the list is used.
    if (id > 0)
        mFallbackFonts.push_back(id);
}

} // namespace v
