// Image view: the weak texture link, fit mode and alignment handed to the 2D context, flips under the
// process-wide vertical flip, and the disabled tint.
#include "WidgetTestSupport.h"

#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/gui/widgets/v_GUIImage.h"

#include <string>

namespace widgettest {
namespace {

// Draws one image view and judges it by what reached the 2D context: vertex count, bounding box,
// corner texture coordinates and colour. TestTexture supplies the textures, and the fixture's Draw
// begins a new batch first, so an expected count is for that draw alone. The tests change the
// view's state between draws. The vertical flip default is static, so it is set back to zero on
// teardown, or it would leak into later tests.
struct TestTexture {
    TestTexture(int32_t width, int32_t height) : mResource(NextId(), v::TextureFormat::RGBA8, width, height, 4, 0) {}
    // The counter is static, so ids run widgettest.texture.1, widgettest.texture.2 and on, and two
    // textures alive at once do not share one.
    static std::string NextId()
    {
        static int sCount = 0;
        return "widgettest.texture." + std::to_string(++sCount);
    }
    // Declared before mTexture, whose initializer takes its address. Destruction runs in reverse,
    // so the texture goes before the resource it points to.
    v::TextureResource mResource;
    v::Texture2D mTexture{&mResource};
};

class ImageTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mImage.SetFrame({0, 0, 200, 100});
    }
    void TearDown() override
    {
        v::GUIImage::sDefaultFlipY = 0;
        WidgetTest::TearDown();
    }
    void Draw()
    {
        mGraphics->Begin();
        mImage.DrawContent(*mGraphics);
    }

    v::GUIImage mImage;
};

TEST_F(ImageTest, TextureIsHeldByAWeakLink)
{
    Draw();
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
    auto texture = std::make_unique<TestTexture>(64, 64);
    mImage.SetTexture(&texture->mTexture);
    // Setting the same texture again must not add a second link; the list size stays 1.
    mImage.SetTexture(&texture->mTexture);
    EXPECT_EQ(texture->mTexture.GetLinkList().GetSize(), 1u);
    Draw();
    EXPECT_EQ(mGraphics->mVertexCount, 4u);
    // The texture dies while the image still shows it. The getter must then answer null and the
    // next draw must emit nothing.
    texture.reset();
    EXPECT_EQ(mImage.GetTexture(), nullptr);
    Draw();
    EXPECT_EQ(mGraphics->mVertexCount, 0u);

    TestTexture other(8, 8);
    mImage.SetTexture(&other.mTexture);
    mImage.SetTexture(nullptr);
    EXPECT_EQ(other.mTexture.GetLinkList().GetSize(), 0u);
    Draw();
    EXPECT_EQ(mGraphics->mVertexCount, 0u);
}

TEST_F(ImageTest, FitModeAndAlignmentPlaceTheTexture)
{
    TestTexture square(64, 64);
    TestTexture large(300, 300);
    struct Row {
        const char* name;
        TestTexture* texture;
        int32_t fit;
        v::Alignment alignment;
        v::Rectangle<float> quad;
    };
    // A 64 x 64 texture fits inside 200 x 100 at 100 x 100, centred at x = (200 - 100) / 2 = 50.
    // Filling needs 200 x 200, so y = (100 - 200) / 2 = -50. The 300 x 300 texture lands centred
    // at (-50, -100) although its alignment is {1, 1}.
    const Row rows[] = {
        {"stretch", &square, 0, {2, 2}, {0, 0, 200, 100}},
        {"unknown mode stretches", &square, 9, {2, 2}, {0, 0, 200, 100}},
        {"inside centred", &square, 3, {2, 2}, {50, 0, 100, 100}},
        {"inside at the start", &square, 3, {1, 2}, {0, 0, 100, 100}},
        {"fill", &square, 2, {2, 2}, {0, -50, 200, 200}},
        {"natural, larger than the frame", &large, 4, {1, 1}, {-50, -100, 300, 300}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mImage.SetTexture(&row.texture->mTexture);
        mImage.mFitMode = row.fit;
        mImage.mImageAlignment = row.alignment;
        Draw();
        ASSERT_EQ(mGraphics->mVertexCount, 4u);
        Box box;
        for (const v::Graphics2D::Vertex& vertex : BatchVertices())
            box.Add(vertex);
        EXPECT_EQ(box.Rect(), row.quad);
    }
}

// The vertical bit and the process-wide flip cancel out: either one alone gives v = 1, both
// together give v = 0. The horizontal bit changes u only.
TEST_F(ImageTest, FlipsFollowTheBitsAndTheProcessWideVerticalFlip)
{
    TestTexture texture(16, 16);
    mImage.SetTexture(&texture.mTexture);
    struct Row {
        uint64_t flags;
        int32_t defaultFlipY;
        float u;
        float v;
    };
    // The top-left corner's texture coordinate tells the flips.
    const Row rows[] = {
        {0, 0, 0, 0},
        {v::GUIImage::FLIP_HORIZONTAL, 0, 1, 0},
        {v::GUIImage::FLIP_VERTICAL, 0, 0, 1},
        {0, 1, 0, 1},
        {v::GUIImage::FLIP_VERTICAL, 1, 0, 0},
        {v::GUIImage::FLIP_VERTICAL | v::GUIImage::FLIP_HORIZONTAL, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.flags << " " << row.defaultFlipY);
        mImage.mFlipFlags = row.flags;
        v::GUIImage::sDefaultFlipY = row.defaultFlipY;
        Draw();
        ASSERT_EQ(mGraphics->mVertexCount, 4u);
        EXPECT_EQ(BatchVertices()[0].u, row.u);
        EXPECT_EQ(BatchVertices()[0].v, row.v);
    }
}

TEST_F(ImageTest, DisabledImageIsTintedAtHalfAlpha)
{
    TestTexture texture(16, 16);
    mImage.SetTexture(&texture.mTexture);
    // Opaque white, so the alpha read below comes from the disabled state alone: half of 255 is
    // 127.5, stored as 128.
    mImage.mForegroundColor = {1, 1, 1, 1};
    mImage.SetEnabled(false);
    Draw();
    ASSERT_EQ(mGraphics->mVertexCount, 4u);
    EXPECT_EQ(BatchVertices()[0].color.a, 128);
}

} // namespace
} // namespace widgettest
