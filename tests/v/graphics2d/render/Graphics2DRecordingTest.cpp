// Recorded frames: what two frames' comparison calls changed, the bound on the rectangles, and what a
// replay hands the render context.
#include "Graphics2DTestSupport.h"

#include "v/graphics2d/render/v_Graphics2DRecording.h"

#include <functional>
#include <new>
#include <ostream>
#include <string>

namespace v {
// Failure messages name the rectangles.
inline std::ostream& operator<<(std::ostream& out, const Rectangle<int>& r)
{
    return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}
} // namespace v

namespace g2dtest {
namespace {

using v::Rectangle;
using Scene = std::function<void(v::Graphics2D&)>;

const v::ColorRGBA kGrey{0.5f, 0.5f, 0.5f, 1.0f};
const v::ColorRGBA kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const v::ColorRGBA kGreen{0.0f, 1.0f, 0.0f, 1.0f};

class Graphics2DRecordingTest : public Graphics2DTest {
protected:
    void Record(v::Graphics2DRecording& recording, const Scene& scene)
    {
        recording.Clear();
        mGraphics->Begin();
        mGraphics->StartRecording(&recording);
        scene(*mGraphics);
        mGraphics->StopRecording();
    }

    std::vector<Rectangle<int>> Compare(const Scene& before, const Scene& after)
    {
        Record(mBefore, before);
        Record(mAfter, after);
        std::vector<Rectangle<int>> dirty;
        mAfter.Compare(mBefore, mGraphics->mViewport, dirty);
        return dirty;
    }

    v::Graphics2DRecording mBefore;
    v::Graphics2DRecording mAfter;
};

// A grey window with a red square at the top left and a blue one at the bottom right, and what may lie
// between them.
Scene Window(const v::ColorRGBA& a, float ax, const v::ColorRGBA& b, const Scene& between = {})
{
    return [=](v::Graphics2D& g) {
        g.FillRect({0, 0, 200, 100}, kGrey);
        g.FillRect({ax, 10, 20, 20}, a);
        if (between)
            between(g);
        g.FillRect({150, 60, 30, 30}, b);
    };
}

TEST_F(Graphics2DRecordingTest, ComparingFramesGivesTheRectanglesThatChanged)
{
    v::TextureResource pixels("recording.texture", v::TextureFormat::RGBA8, 8, 8, 4, 0);
    v::Texture2D texture(&pixels);
    auto image = [&](v::Graphics2D& g) {
        g.DrawImage({60, 40, 10, 10}, kGrey, &texture, false, false, 0, {0, 0}, {1, 1}, {});
    };
    auto cursor = [](v::Graphics2D& g) { g.FillRect({100, 40, 4, 10}, kGreen); };
    auto live = [](float x, const v::ColorRGBA& color) {
        return [=](v::Graphics2D& g) {
            g.BeginLive({x, 40, 20, 20}, kGrey);
            g.FillRect({x + 5, 45, 10, 10}, color);
            g.EndLive();
        };
    };
    struct Case {
        const char* name;
        Scene before;
        Scene after;
        std::function<void()> between;
        std::vector<Rectangle<int>> expected;
    };
    const Case cases[] = {
        {"the same frame", Window(kRed, 10, kBlue), Window(kRed, 10, kBlue), {}, {}},
        {"one square's colour", Window(kRed, 10, kBlue), Window(kRed, 10, kGreen), {}, {{149, 59, 32, 32}}},
        // Two changes apart stay two rectangles, even drawn by one command.
        {"both squares' colours", Window(kRed, 10, kBlue), Window(kGreen, 10, kGreen), {},
         {{9, 9, 22, 22}, {149, 59, 32, 32}}},
        {"a moved square", Window(kRed, 10, kBlue), Window(kRed, 12, kBlue), {}, {{9, 9, 24, 22}}},
        // A blinking cursor: what follows it is only shifted in the batch.
        {"a shape drawn between", Window(kRed, 10, kBlue), Window(kRed, 10, kBlue, cursor), {}, {{99, 39, 6, 12}}},
        {"a shape gone", Window(kRed, 10, kBlue, cursor), Window(kRed, 10, kBlue), {}, {{99, 39, 6, 12}}},
        {"a texture drawn into between the frames", Window(kRed, 10, kBlue, image), Window(kRed, 10, kBlue, image),
         [&] { pixels.MarkContentChanged(); }, {{59, 39, 12, 12}}},
        {"a live view's picture", Window(kRed, 10, kBlue, live(60, kRed)), Window(kRed, 10, kBlue, live(60, kBlue)),
         {}, {}},
        {"a moved live view", Window(kRed, 10, kBlue, live(60, kRed)), Window(kRed, 10, kBlue, live(70, kRed)), {},
         {{60, 40, 30, 20}}},
    };
    for (const Case& c : cases) {
        Record(mBefore, c.before);
        if (c.between)
            c.between();
        Record(mAfter, c.after);
        std::vector<Rectangle<int>> dirty;
        mAfter.Compare(mBefore, mGraphics->mViewport, dirty);
        EXPECT_EQ(dirty, c.expected) << c.name;
    }
}

// A picture loaded anew may get the memory of the one it replaces, and as many uploads: the frame sees a
// new picture all the same.
TEST_F(Graphics2DRecordingTest, ATextureMadeWhereADroppedOneLayIsANewPicture)
{
    alignas(v::TextureResource) unsigned char storage[sizeof(v::TextureResource)];
    auto* pixels = new (storage) v::TextureResource("recording.texture", v::TextureFormat::RGBA8, 8, 8, 4, 0);
    pixels->MarkContentChanged();
    v::Texture2D texture(pixels);
    const Scene image = Window(kRed, 10, kBlue, [&](v::Graphics2D& g) {
        g.DrawImage({60, 40, 10, 10}, kGrey, &texture, false, false, 0, {0, 0}, {1, 1}, {});
    });
    Record(mBefore, image);
    pixels->~TextureResource();
    pixels = new (storage) v::TextureResource("recording.texture", v::TextureFormat::RGBA8, 8, 8, 4, 0);
    pixels->MarkContentChanged();
    texture.mResource.Set(pixels);
    Record(mAfter, image);
    std::vector<Rectangle<int>> dirty;
    mAfter.Compare(mBefore, mGraphics->mViewport, dirty);
    EXPECT_EQ(dirty, (std::vector<Rectangle<int>>{{59, 39, 12, 12}}));
    texture.mResource.Set(nullptr);
    pixels->~TextureResource();
}

TEST_F(Graphics2DRecordingTest, DirtyRectanglesMergeWhenTheyTouchAndStayFewerThanTheBound)
{
    using Rects = std::vector<Rectangle<int>>;
    struct Case {
        const char* name;
        Rects start;
        Rectangle<int> added;
        size_t max;
        Rects expected;
    };
    const Case cases[] = {
        {"apart", {{0, 0, 10, 10}}, {20, 0, 10, 10}, 8, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {"sharing an edge", {{0, 0, 10, 10}}, {10, 0, 10, 10}, 8, {{0, 0, 20, 10}}},
        // The merged rectangle takes in a third it now reaches.
        {"bridging two", {{0, 0, 10, 10}, {30, 0, 10, 10}}, {5, 0, 30, 5}, 8, {{0, 0, 40, 10}}},
        {"empty", {{0, 0, 10, 10}}, {50, 50, 0, 10}, 8, {{0, 0, 10, 10}}},
        {"over the bound", {{0, 0, 10, 10}, {100, 0, 10, 10}}, {20, 0, 10, 10}, 2, {{100, 0, 10, 10}, {0, 0, 30, 10}}},
    };
    for (const Case& c : cases) {
        Rects rects = c.start;
        v::AddDirtyRect(rects, c.added, c.max);
        EXPECT_EQ(rects, c.expected) << c.name;
    }
}

TEST_F(Graphics2DRecordingTest, ReplayDrawsTheCachedPartInTheRectanglesAndTheLivePartInItsArea)
{
    v::Graphics2DRecording recording;
    Record(recording, Window(kRed, 10, kBlue, [](v::Graphics2D& g) {
               EXPECT_TRUE(g.BeginLive({60, 40, 20, 20}, kGrey));
               g.FillRect({65, 45, 10, 10}, kGreen);
               g.EndLive();
           }));
    EXPECT_EQ(mContext->mDrawCalls, 0) << "recording draws nothing";
    ASSERT_EQ(recording.GetLive().size(), 1u);
    EXPECT_EQ(recording.GetLive()[0].mRect, (Rectangle<int>{60, 40, 20, 20}));

    const Rectangle<int> limits[] = {{0, 0, 50, 50}, {140, 50, 60, 50}};
    mGraphics->Replay(recording, false, limits);
    // The squares before and after the live area, each in both rectangles; the live area is cleared only
    // where it meets one, and here it meets none.
    ASSERT_EQ(mContext->mDraws.size(), 4u);
    EXPECT_EQ(mContext->mClearCalls, 0);
    for (const auto& draw : mContext->mDraws)
        EXPECT_TRUE(draw.mScissor == (v::test::NullRenderContext::Rect{0, 0, 50, 50}) ||
                    draw.mScissor == (v::test::NullRenderContext::Rect{140, 50, 60, 50}));

    mContext->mDraws.clear();
    mGraphics->Replay(recording, true, {});
    // The background is cleared in; the square inside is drawn within the area.
    EXPECT_EQ(mContext->mClearCalls, 1);
    ASSERT_EQ(mContext->mDraws.size(), 1u);
    EXPECT_EQ(mContext->mDraws[0].mScissor, (v::test::NullRenderContext::Rect{60, 40, 20, 20}));
    EXPECT_EQ(mContext->mDraws[0].mCount, 6);
}

} // namespace
} // namespace g2dtest
