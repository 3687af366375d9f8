/*
 * Checks how fonts get their ids, how glyphs are rendered once into a shared atlas and cached per
 * font and size, and what happens when that atlas runs out of room. Each test begins with a new
 * font system on a 512 atlas. Tests that need another side, or the start-up log, call Start again,
 * which replaces the whole system, so font and glyph pointers from before it must not be used.
 * Glyph pointers are compared by address to tell a cached glyph from one rendered anew. The last
 * test adds the text layer, which searches fallback fonts on top of the single-font lookup.
 */
#include "FontTestSupport.h"

#include "ExpectedFaceMetrics.h"
#include "tests/support/LogCapture.h"
#include "v/graphics2d/fonts/v_EmbeddedFonts.h"
#include "v/graphics2d/fonts/v_Graphics2DText.h"

#include <Poco/Message.h>

#include <string>
#include <vector>

namespace {

TEST_F(FontSystemTest, HandsOutIdsInOrderAndOncePerName)
{
    {
        // The capture has to exist before Start, because the message is logged while the font
        // system is being created. SetUp has already created one, so a second start is needed to
        // see it.
        zt::test::ScopedLogCapture log;
        Start(512);
        bool version = false;
        // A match at position 0 is a prefix test, so the minor version of FreeType does not
        // matter.
        for (const std::string& text : log->Texts("v.Graphics2DResources"))
            version = version || text.rfind("Init FreeType: 2.", 0) == 0;
        EXPECT_TRUE(version);
    }
    EXPECT_NE(mFonts->GetFont(1), nullptr); // the built-in face
    EXPECT_EQ(mFixtureId, 2);
    // A known name gives its id back without looking at the data.
    EXPECT_EQ(mFonts->OpenFont(ZT_FIXTURE_FONT), 2);
    EXPECT_EQ(mFonts->OpenFontFromMemory("font-internal", nullptr, 0), 1);

    zt::test::ScopedLogCapture log;
    static const unsigned char garbage[64] = {1, 2, 3};
    EXPECT_EQ(mFonts->OpenFontFromMemory("garbage", garbage, sizeof garbage), -1);
    EXPECT_EQ(mFonts->OpenFont("/nonexistent/font.ttf"), -1);
    EXPECT_TRUE(log->Contains("v.Graphics2DResources", "Could not open font from memory: 'garbage'"));
    EXPECT_TRUE(log->Contains("v.Graphics2DResources", "Could not open font file: '/nonexistent/font.ttf'"));
    // Failures consume no id.
    const v::EmbeddedFont& mono = v::GetApplicationFonts()[0];
    // The id follows directly on the fixture's 2, although two loads failed in between.
    EXPECT_EQ(mFonts->OpenFontFromMemory(mono.name, mono.data, mono.size), 3);
    EXPECT_EQ(mFonts->GetFont(-1), nullptr);
    EXPECT_EQ(mFonts->GetFont(4), nullptr);
}

TEST_F(FontSystemTest, SizeMetricsOfEveryEmbeddedFaceMatchTheFontFiles)
{
    const int32_t size = 16;
    for (const ExpectedFaceMetrics& expected : kExpectedFaceMetrics) {
        SCOPED_TRACE(expected.name);
        const v::EmbeddedFont* embedded = nullptr;
        // Looked up by name, so the order of the two tables need not agree.
        for (const v::EmbeddedFont& font : v::GetApplicationFonts())
            if (std::string(font.name) == expected.name)
                embedded = &font;
        ASSERT_NE(embedded, nullptr);
        const int32_t id = mFonts->OpenFontFromMemory(embedded->name, embedded->data, embedded->size);
        ASSERT_GT(id, 0);
        const v::Graphics2DFont::SizeMetrics* metrics = mFonts->GetSizeMetrics(mFonts->GetFont(id), size);
        ASSERT_NE(metrics, nullptr);
        // Converts font units to pixels. For the fixture at size 10, k is 10 / 1000, so an
        // ascender of 800 becomes 8.
        const double k = static_cast<double>(size) / expected.unitsPerEm;
        EXPECT_FLOAT_EQ(metrics->mLineHeight, static_cast<float>(expected.height * k));
        EXPECT_FLOAT_EQ(metrics->mAscent, static_cast<float>(expected.ascender * k));
        EXPECT_FLOAT_EQ(metrics->mDescent, static_cast<float>(expected.descender * k));
        // The descent is negative and therefore added: for the fixture 10 - 8 + (-2) = 0.
        EXPECT_NEAR(metrics->mLineGap, metrics->mLineHeight - metrics->mAscent + metrics->mDescent, 1e-5);
    }
    // The fixture: ascender 800, descender -200, no gap on a 1000-unit em.
    const v::Graphics2DFont::SizeMetrics* fixture = mFonts->GetSizeMetrics(mFixture, 10);
    ASSERT_NE(fixture, nullptr);
    EXPECT_FLOAT_EQ(fixture->mLineHeight, 10.0f);
    EXPECT_FLOAT_EQ(fixture->mAscent, 8.0f);
    EXPECT_FLOAT_EQ(fixture->mDescent, -2.0f);
    EXPECT_FLOAT_EQ(fixture->mLineGap, 0.0f);
    EXPECT_EQ(mFonts->GetSizeMetrics(nullptr, 10), nullptr);
    EXPECT_EQ(mFonts->GetSizeMetrics(mFixture, 0), nullptr);
}

TEST_F(FontSystemTest, RendersGlyphsIntoTheAtlasOnce)
{
    // The white patch comes first: 3 x 3 at (2, 2), sampled at (3, 3).
    EXPECT_EQ(mFonts->GetAtlas()->mPacker.mRegions.size(), 1u);
    EXPECT_EQ(mFonts->GetAtlas()->GetRegion(0), (v::SkylinePacker::Rect{2, 2, 3, 3}));
    // Texel coordinate 3 is the border between texels 2 and 3, both inside the patch, which spans
    // 2 to 4. Linear filtering there still gives pure white.
    EXPECT_FLOAT_EQ(mFonts->mSolidTexel.x, 3.0f / 512.0f);

    const v::Graphics2DFont::Glyph* box = mFonts->GetGlyph(mFixture, 10, 'A');
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mAdvanceX, 10);
    EXPECT_EQ(box->mAdvanceY, 0);
    EXPECT_EQ(box->mWidth, 8);
    EXPECT_EQ(box->mHeight, 7);
    EXPECT_EQ(box->mLeft, 0);
    EXPECT_EQ(box->mTop, 7);
    // All 56 pixels are at 255, so the box has no partly covered edges.
    EXPECT_EQ(Ink(*box), 8 * 7 * 255);
    // Region 0 is the white patch, so the first glyph rendered gets region 1.
    const v::SkylinePacker::TexCoords coords = mFonts->GetAtlas()->GetRegionTexCoords(1);
    EXPECT_FLOAT_EQ(box->mS0, coords.x0);
    EXPECT_FLOAT_EQ(box->mT1, coords.y1);
    // The same address shows that the second request came from the cache.
    EXPECT_EQ(mFonts->GetGlyph(mFixture, 10, 'A'), box);

    // A space is cached with an empty bitmap and still takes a 2 x 2 region (its border).
    const v::Graphics2DFont::Glyph* space = mFonts->GetGlyph(mFixture, 10, ' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->mWidth, 0);
    EXPECT_EQ(space->mHeight, 0);
    EXPECT_EQ(space->mAdvanceX, 10);
    const v::SkylinePacker::Rect spaceRegion = mFonts->GetAtlas()->mPacker.mRegions.back();
    EXPECT_EQ(spaceRegion.width, 2);
    EXPECT_EQ(spaceRegion.height, 2);

    // A code point the face lacks: nothing rendered, nothing cached.
    const size_t cached = mFixture->mSizes[10].mGlyphs.size();
    EXPECT_EQ(mFonts->GetGlyph(mFixture, 10, 0x65E5), nullptr);
    EXPECT_EQ(mFixture->mSizes[10].mGlyphs.size(), cached);
    EXPECT_FALSE(mFonts->HasChar(mFixture, 0x65E5));
    EXPECT_TRUE(mFonts->HasChar(mFixture, '?'));
    EXPECT_FALSE(mFonts->HasChar(nullptr, '?'));
}

TEST_F(FontSystemTest, AtlasSideFollowsTheDeviceUpTo4096)
{
    // A device that cannot tell its limit still gets an atlas that every back end takes.
    const int32_t rows[][2] = {{0, 2048}, {-1, 2048}, {8192, 4096}, {4096, 4096}, {1024, 1024}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        Start(row[0]);
        EXPECT_EQ(mFonts->GetAtlasSide(), row[1]);
        EXPECT_EQ(mFonts->GetAtlas()->mWidth, row[1]);
        EXPECT_EQ(mFonts->GetAtlas()->mHeight, row[1]);
    }
}

TEST_F(FontSystemTest, AFullAtlasIsClearedAndTheNextGlyphRenders)
{
    Start(64);
    // Images would point into space that glyphs reuse after the clear: they go with it.
    const uint8_t pixels[4] = {1, 2, 3, 4};
    const int32_t image = mFonts->AddImage(pixels, 2, 2);
    ASSERT_NE(mFonts->GetImage(image), nullptr);
    zt::test::ScopedLogCapture log;
    // 8 x 7 bitmaps take 10 x 9 each: the 62 x 62 free area holds fewer than 40.
    uint32_t cp = 33;
    while (mFonts->GetGlyph(mFixture, 10, cp) != nullptr) {
        // Ends the loop if the atlas never fills. A null glyph could also mean a missing
        // character, so the log is checked afterwards.
        ASSERT_LT(cp, 126u);
        ++cp;
    }
    EXPECT_TRUE(log->Contains("v.Graphics2DResources", "Texture atlas FULL!"));
    // The cached glyphs are dropped with the atlas, which makes earlier Glyph pointers invalid;
    // the font itself stays open. The request that found the atlas full returns null, and only the
    // next one renders.
    EXPECT_TRUE(mFixture->mSizes.empty());
    EXPECT_EQ(mFonts->GetAtlas()->mPacker.mRegions.size(), 1u);
    EXPECT_EQ(mFonts->GetImage(image), nullptr);

    const v::Graphics2DFont::Glyph* next = mFonts->GetGlyph(mFixture, 10, '!');
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(mFonts->GetAtlas()->mPacker.mRegions.size(), 2u);
    EXPECT_EQ(Ink(*next), 8 * 7 * 255);
}

TEST_F(FontSystemTest, AGlyphTooLargeForTheAtlasIsRefusedWithoutClearingIt)
{
    Start(64);
    const v::Graphics2DFont::Glyph* small = mFonts->GetGlyph(mFixture, 10, 'A');
    ASSERT_NE(small, nullptr);
    zt::test::ScopedLogCapture log;
    // At size 200 the box is 160 x 140, larger than the whole 64 x 64 atlas, so clearing would
    // gain nothing.
    EXPECT_EQ(mFonts->GetGlyph(mFixture, 200, 'A'), nullptr);
    EXPECT_FALSE(log->Contains("v.Graphics2DResources", "Texture atlas FULL!"));
    EXPECT_EQ(mFonts->GetGlyph(mFixture, 10, 'A'), small);
}

TEST_F(FontSystemTest, EveryIconTheProgramDrawsHasInk)
{
    const v::EmbeddedFont& icons = v::GetApplicationFonts()[4];
    // The index depends on the order of the embedded fonts; this stops the test if that order
    // changes.
    ASSERT_EQ(std::string(icons.name), "IcoMoonFree");
    v::Graphics2DFont* font = mFonts->GetFont(mFonts->OpenFontFromMemory(icons.name, icons.data, icons.size));
    ASSERT_NE(font, nullptr);
    const uint32_t codePoints[] = {0x2139, 0x2197, 0xE922, 0xE924, 0xE927, 0xE92C, 0xE92F, 0xE994, 0xE9BB,
                                   0xEA10, 0xEA1C, 0xEA1E, 0xEA26, 0xEA27, 0xEA28, 0xEA29, 0xEA2E};
    for (const uint32_t cp : codePoints) {
        SCOPED_TRACE(cp);
        const v::Graphics2DFont::Glyph* glyph = mFonts->GetGlyph(font, 24, cp);
        ASSERT_NE(glyph, nullptr);
        EXPECT_GT(glyph->mWidth, 4);
        // More than eight fully covered pixels' worth of ink, which an empty glyph cannot reach.
        EXPECT_GT(Ink(*glyph), 255 * 8);
    }
}

TEST_F(FontSystemTest, LooksGlyphsUpInTheFallbackFontsThenAsQuestionMark)
{
    const v::EmbeddedFont& cjk = v::GetApplicationFonts()[2];
    const int32_t cjkId = mFonts->OpenFontFromMemory(cjk.name, cjk.data, cjk.size);
    ASSERT_GT(cjkId, 0);
    v::Graphics2DText text(*mFonts);
    const uint32_t sun = 0x65E5; // 日
    const uint32_t unassigned = 0x10FFFD;

    // FindGlyph substitutes the question mark, whereas HasGlyph reports that the character itself
    // is missing.
    EXPECT_EQ(text.FindGlyph(mFixture, 10, sun), mFonts->GetGlyph(mFixture, 10, '?'));
    EXPECT_FALSE(text.HasGlyph(sun, mFixtureId, true));

    mFonts->AddFallbackFont(-1); // a failed load is not listed
    mFonts->AddFallbackFont(99); // nor looked up when it names no font
    mFonts->AddFallbackFont(cjkId);
    EXPECT_EQ(mFonts->GetFallbackFonts(), (std::vector<int32_t>{99, cjkId}));
    const v::Graphics2DFont::Glyph* glyph = text.FindGlyph(mFixture, 10, sun);
    ASSERT_NE(glyph, nullptr);
    // The fallback glyph is the very object cached under the fallback font, at the size asked for.
    // Id 99 comes first in the list and is passed over.
    EXPECT_EQ(glyph, mFonts->GetGlyph(mFonts->GetFont(cjkId), 10, sun));
    EXPECT_EQ(text.FindGlyph(mFixture, 10, unassigned), mFonts->GetGlyph(mFixture, 10, '?'));

    EXPECT_TRUE(text.HasGlyph(sun, mFixtureId, true));
    // With false as the last argument only the named font is asked.
    EXPECT_FALSE(text.HasGlyph(sun, mFixtureId, false));
    EXPECT_TRUE(text.HasGlyph('a', mFixtureId, false));
    // Surrogates and values above 0x10FFFF are not characters, and an id that names no font gives
    // false even with fallbacks allowed.
    EXPECT_FALSE(text.HasGlyph(0xD800, mFixtureId, true));
    EXPECT_FALSE(text.HasGlyph(0x110000, mFixtureId, true));
    EXPECT_FALSE(text.HasGlyph('a', 77, true));
}

} // namespace
