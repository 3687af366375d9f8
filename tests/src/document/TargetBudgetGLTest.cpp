// The budget of the passes' render targets: what a pass counts, which passes a document's budget takes in,
// and how the budget follows passes that are enabled, resized, added and removed.
#include "DocumentTestSupport.h"

#include "document/ZTComputePass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTTargetBudget.h"

#include "v/assets/resources/v_Resources.h"
#include "v/assets/textures/v_TextureBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A pass of 100 x 100 in the default RGBA32F: three colour images of 16 bytes and a depth image of 2 a pixel.
constexpr uint64_t kBudgetPassBytes = 100 * 100 * 50;

class TargetBudgetTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        mDocument = std::make_unique<ZTDocument>();
        mDocument->SetSize(100, 100);
    }

    void TearDown() override
    {
        mDocument.reset();
        DocumentTest::TearDown();
    }

    ZTRenderPass* Render(size_t index) const { return dynamic_cast<ZTRenderPass*>(mDocument->GetPasses()[index]); }

    // Nothing of the pass's targets exists, not even a resource a view could ask the device to fill.
    static bool HoldsNothing(const ZTRenderPass* pass)
    {
        const v::Resources& resources = v::Resources::GetInstance();
        return !pass->HasTargets() && !pass->GetColorTexture() && !pass->GetDepthTexture() && !pass->GetTextureBuffer() &&
               !resources.HasResource("ZTRenderPass[" + pass->GetId() + "].color") &&
               !resources.HasResource("ZTRenderPass[" + pass->GetId() + "].depth");
    }

    static bool Draws(const ZTRenderPass* pass)
    {
        return pass->IsEnabled() && pass->HasTargets() && pass->GetTextureBuffer();
    }

    ZTTargetBudget mBudget{5 * kBudgetPassBytes / 2};
    std::unique_ptr<ZTDocument> mDocument;
};

TEST_F(TargetBudgetTest, APassCountsItsColourHistoryAndDepthImagesAtItsSizeAndFormat)
{
    const struct {
        uint32_t width, height;
        v::TextureFormat format;
        uint64_t bytes;
    } rows[] = {
        {1280, 720, v::TextureFormat::RGBA32F, 1280ull * 720 * (3 * 16 + 2)},
        {1280, 720, v::TextureFormat::RGBA8, 1280ull * 720 * (3 * 4 + 2)},
        {640, 360, v::TextureFormat::RGBA16F, 640ull * 360 * (3 * 8 + 2)},
        // The largest side the program accepts, in 64 bits.
        {16384, 16384, v::TextureFormat::RGBA32F, 16384ull * 16384 * 50},
        // A format without a plain pixel size counts as the widest.
        {100, 100, v::TextureFormat::DXT1, kBudgetPassBytes},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ZTTargetBudget::TargetBytes(row.width, row.height, row.format), row.bytes)
            << row.width << " x " << row.height << " format " << v::ToInt(row.format);
}

TEST_F(TargetBudgetTest, PassesBeyondTheBudgetAreDisabledAndHoldNoTargets)
{
    // Render passes 0, 1 (disabled in the project), 3, 4 and 5, and a compute pass 2, which has no targets.
    mDocument->AddRenderPass();
    mDocument->AddRenderPass();
    mDocument->AddComputePass();
    for (int i = 0; i < 3; ++i)
        mDocument->AddRenderPass();
    Render(1)->SetEnabled(false);
    // Before the budget, a document holds its targets without reserving anything.
    ASSERT_TRUE(Render(5)->HasTargets());

    EXPECT_EQ(mDocument->SetTargetBudget(&mBudget), 2u);
    EXPECT_EQ(mBudget.GetReserved(), 2 * kBudgetPassBytes);
    EXPECT_TRUE(Draws(Render(0)));
    EXPECT_TRUE(Draws(Render(3)));
    EXPECT_TRUE(mDocument->GetPasses()[2]->IsEnabled());
    // The pass that was disabled already is not counted, and gives its targets up until it is enabled.
    EXPECT_FALSE(Render(1)->IsEnabled());
    EXPECT_TRUE(HoldsNothing(Render(1)));
    // Held back, the file keeps them enabled for a budget with room.
    for (size_t index : {4u, 5u}) {
        EXPECT_FALSE(Render(index)->IsEnabled()) << index;
        EXPECT_TRUE(Render(index)->IsEnabledInProject()) << index;
        EXPECT_TRUE(HoldsNothing(Render(index))) << index;
    }
    EXPECT_FALSE(Render(1)->IsEnabledInProject());

    // Taken in again by the same budget, nothing changes; let go, the document reserves nothing.
    EXPECT_EQ(mDocument->SetTargetBudget(&mBudget), 0u);
    EXPECT_EQ(mDocument->SetTargetBudget(nullptr), 0u);
    EXPECT_EQ(mBudget.GetReserved(), 0u);
}

TEST_F(TargetBudgetTest, TheBudgetFollowsPassesAsTheyAreEnabledResizedAddedAndRemoved)
{
    for (int i = 0; i < 3; ++i)
        mDocument->AddRenderPass();
    ASSERT_EQ(mDocument->SetTargetBudget(&mBudget), 1u);
    ZTRenderPass* refused = Render(2);

    // No room: the pass stays disabled, and views that ticked it hear that it is.
    Recorder<v::VoidEventArg> enabled;
    refused->mEnabledEvent.AddHandler(enabled.Handler());
    refused->SetEnabled(true);
    EXPECT_FALSE(refused->IsEnabled());
    EXPECT_EQ(enabled.mValues.size(), 1u);
    EXPECT_TRUE(HoldsNothing(refused));

    // A removed pass gives its share back at once, before its deferred deletion.
    mDocument->RemovePass(0);
    EXPECT_EQ(mBudget.GetReserved(), kBudgetPassBytes);
    refused->SetEnabled(true);
    EXPECT_TRUE(Draws(refused));
    EXPECT_EQ(mBudget.GetReserved(), 2 * kBudgetPassBytes);

    // Grown beyond what is left, a pass is disabled without targets.
    ZTRenderPass* grown = Render(0);
    grown->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
    grown->SetRenderTargetSize(200, 200);
    EXPECT_FALSE(grown->IsEnabled());
    EXPECT_TRUE(grown->IsEnabledInProject());
    EXPECT_TRUE(HoldsNothing(grown));
    EXPECT_EQ(mBudget.GetReserved(), kBudgetPassBytes);

    // An added pass joins the budget: the first fits, the next does not.
    mDocument->AddRenderPass();
    EXPECT_TRUE(Draws(Render(2)));
    mDocument->AddRenderPass();
    EXPECT_FALSE(Render(3)->IsEnabled());
    EXPECT_TRUE(HoldsNothing(Render(3)));
    EXPECT_EQ(mBudget.GetReserved(), 2 * kBudgetPassBytes);

    // The document's end gives every reservation back.
    DrainEvents();
    mDocument.reset();
    EXPECT_EQ(mBudget.GetReserved(), 0u);
}

} // namespace
