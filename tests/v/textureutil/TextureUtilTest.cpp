// What the copier hands the render context: targets, viewport, strip, shaders and clear state, on a
// recording context without a GPU.
#include "tests/support/NullRenderDevice.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureUtil.h"

#include <VShaders.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Matrix = std::array<float, 16>;

// Sixteen floats with the translation in elements 12 and 13, as the expected matrix of the CopyAt
// test lays them out.
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Names under which the embedded shaders are looked up. The GetInstance test compares the shared
// copier's shader ids with these strings, so they must stay equal to the names that copier uses.
const v::TextureUtil::Setup kFramework = {"v.TextureUtil", "v.Internal.TextureUtil.Shader.Vertex.Copy",
                                          "v.Internal.TextureUtil.Shader.Fragment.Copy",
                                          "v.Internal.TextureUtil.Shader.Fragment.CopyRect"};

// Remembers every draw and clear with the state they were given.
class RecordingContext : public v::test::NullRenderContext {
public:
    // One draw as it stood when issued. Viewport, blend state and matrix are copies, because the
    // copier may change them afterwards; the pointers are not owned, and the tests follow the
    // shader pointers only while the copier is still alive.
    struct DrawCall {
        v::PrimitiveType mPrimitive;
        int mFirst, mCount, mInstances;
        v::RenderTarget* mTarget;
        v::Texture2D* mColor;
        // Draw flag of colour slot 0 of the target; stays false when no target is current.
        bool mDraw;
        std::array<int32_t, 4> mViewport;
        v::Shader* mVertex;
        v::Shader* mFragment;
        v::BlendState mBlend;
        Matrix mMatrix;
    };
    struct ClearCall {
        v::ClearState mState;
        v::Texture2D* mColor;
        std::array<int32_t, 4> mViewport;
    };

    using NullRenderContext::NullRenderContext;

    // Only records: the base class's Draw is not called, and the parameters are read here because
    // a later copy can overwrite them.
    void Draw(v::PrimitiveType primitive, int first, int count, v::DrawState* state, int instances) override
    {
        // Filled by position, so this list must keep the order of DrawCall's fields. Shader slot 0
        // becomes mVertex and slot 4 mFragment; colour, draw flag, viewport and matrix start empty
        // and are filled in below.
        DrawCall call{primitive, first, count, instances, mRenderTarget, nullptr, false, {}, state->mShaders[0],
                      state->mShaders[4], state->mRenderState.mBlend, {}};
        if (mRenderTarget) {
            call.mColor = mRenderTarget->GetColorTexture(0);
            call.mDraw = mRenderTarget->GetDraw(0);
        }
        std::memcpy(call.mViewport.data(), mViewport, sizeof(mViewport));
        // The slot is null when the vertex shader was not found. The matrix then stays all zeros,
        // as it does when the parameter is absent, and so cannot pass for kIdentity.
        if (state->mShaders[0]) {
            if (const auto* p = state->mShaders[0]->FindParameter("vs_pcs.mvp", v::ShaderParameter::FLOAT_MAT44))
                std::memcpy(call.mMatrix.data(), p->mValue.data(), sizeof(Matrix));
        }
        mDraws.push_back(call);
    }

    // Takes the state by value and the viewport as it is at the call, so a test can tell whether
    // the copier changed the viewport before clearing.
    void Clear(const v::ClearState& state) override
    {
        ClearCall call{state, mRenderTarget ? mRenderTarget->GetColorTexture(0) : nullptr, {}};
        std::memcpy(call.mViewport.data(), mViewport, sizeof(mViewport));
        mClears.push_back(call);
    }

    std::vector<DrawCall> mDraws;
    std::vector<ClearCall> mClears;
};

// A texture with the resource behind it. mResource must be declared before mTexture, which is
// built from its address and, by the reverse order of destruction, goes away first.
struct TestTexture {
    TestTexture(int32_t width, int32_t height) : mResource(v::GetObjectId(this), v::TextureFormat::RGBA8, width, height, 4, 0) {}
    v::TextureResource mResource;
    v::Texture2D mTexture{&mResource};
};

class TextureUtilTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The device comes first because the context is built on it. The copier's calls take no
        // context, so the recording one has to be made current before any of them.
        mDevice = v::test::NullRenderDevice::Install();
        v::Resources::GetInstance().LoadShadersFromMemory(v::embedded::VShaders(), v::embedded::VShaders_size());
        mContext = std::make_unique<RecordingContext>(mDevice);
        mContext->MakeCurrent();
        // Whatever the caller had current must come back after each operation.
        mContext->PushRenderTarget(&mOuter);
        // Four different values, none of them a side of the test textures, so a viewport left
        // behind by a copy, such as 0, 0, 8, 8, cannot be mistaken for the caller's.
        const int32_t viewport[4] = {3, 5, 7, 9};
        std::memcpy(mContext->mViewport, viewport, sizeof(viewport));
    }

    void TearDown() override
    {
        // The context goes before the device it was made on. The target and textures are members
        // of the fixture and are destroyed only after TearDown.
        mContext.reset();
        v::test::NullRenderDevice::Uninstall();
    }

    // The state after SetUp's single push: mOuter current and nothing saved beneath it. A push
    // without its pop would fail the first two checks.
    void ExpectCallerStateBack() const
    {
        EXPECT_EQ(mContext->mRenderTarget, &mOuter);
        EXPECT_TRUE(mContext->mRenderTargetStack.empty());
        EXPECT_EQ(std::vector<int32_t>(mContext->mViewport, mContext->mViewport + 4),
                  (std::vector<int32_t>{3, 5, 7, 9}));
    }

    // Borrowed from Install; the fixture never deletes it and ends its use through Uninstall.
    v::test::NullRenderDevice* mDevice = nullptr;
    std::unique_ptr<RecordingContext> mContext;
    v::RenderTarget mOuter;
    // Not square, so that the scales over the 8 x 8 destination differ by axis, 4 / 8 = 0.5 and 2
    // / 8 = 0.25, and exchanged axes show.
    TestTexture mSource{4, 2};
    TestTexture mDestination{8, 8};
};

TEST_F(TextureUtilTest, CopyDrawsOneStripOverTheDestinationAndRestoresTargetAndViewport)
{
    v::TextureUtil util(kFramework);
    // Stands for a shader of the caller's. It serves here because it is another fragment shader
    // with a sampler named texture0, which the check on the source texture looks up.
    std::unique_ptr<v::Shader> own(v::Resources::GetInstance().CreateShader("v.Internal.AVPlayer.Shader.Fragment.YUV2RGB"));
    ASSERT_NE(own, nullptr);
    v::BlendState blend;
    blend.enabled = true;
    blend.dstBlendA = v::BLEND_ZERO;

    struct Row {
        bool mFlip;
        v::Shader* mShader;
        int mFirst;
    };
    // Flipping picks other vertices, not another matrix: the plain strip is vertices 0 to 3, the
    // flipped one 4 to 7. The last row shows that the caller's shader leaves that choice alone.
    const Row rows[] = {{false, nullptr, 0}, {true, nullptr, 4}, {true, own.get(), 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "flip " << row.mFlip << ", own shader " << (row.mShader != nullptr));
        // Emptied for each row, so that a count of one and index 0 refer to this row's copy.
        mContext->mDraws.clear();
        util.Copy(&mSource.mTexture, &mDestination.mTexture, row.mFlip, row.mShader, blend);
        ASSERT_EQ(mContext->mDraws.size(), 1u);
        const auto& draw = mContext->mDraws[0];
        EXPECT_EQ(draw.mPrimitive, v::PrimitiveType::TRIANGLE_STRIP);
        EXPECT_EQ(draw.mFirst, row.mFirst);
        EXPECT_EQ(draw.mCount, 4);
        EXPECT_EQ(draw.mInstances, 1);
        // The copier draws into a target other than the caller's, with the destination as its
        // colour texture.
        EXPECT_NE(draw.mTarget, &mOuter);
        EXPECT_EQ(draw.mColor, &mDestination.mTexture);
        EXPECT_TRUE(draw.mDraw);
        EXPECT_EQ(draw.mViewport, (std::array<int32_t, 4>{0, 0, 8, 8}));
        ASSERT_NE(draw.mVertex, nullptr);
        // The identity although the sizes differ: a plain copy stretches the 4 x 2 source over the
        // whole 8 x 8 destination.
        EXPECT_EQ(draw.mMatrix, kIdentity);
        ASSERT_NE(draw.mFragment, nullptr);
        if (row.mShader) {
            EXPECT_EQ(draw.mFragment, row.mShader);
        }
        EXPECT_EQ(draw.mFragment->FindParameter("texture0", v::ShaderParameter::SAMPLER)->mTexture.Get(),
                  &mSource.mTexture);
        EXPECT_TRUE(draw.mBlend.enabled);
        EXPECT_EQ(draw.mBlend.dstBlendA, v::BLEND_ZERO);
        ExpectCallerStateBack();
    }
}

TEST_F(TextureUtilTest, CopyAtScalesAndShiftsForItsDrawOnly)
{
    v::TextureUtil util(kFramework);
    util.CopyAt(&mSource.mTexture, &mDestination.mTexture, false, nullptr, v::BlendState(), {2.0f, -4.0f});
    // A plain copy on the same copier after the placed one, to show that the scale and offset do
    // not stay in the vertex shader's matrix.
    util.Copy(&mSource.mTexture, &mDestination.mTexture, false, nullptr, v::BlendState());
    ASSERT_EQ(mContext->mDraws.size(), 2u);
    // Source 4 x 2 over 8 x 8: scale (0.5, 0.25); offset (2, -4) over the destination size.
    const Matrix scaled = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.25f, -0.5f, 0, 1};
    // Exact comparison holds because every value is a power of two or zero: 2 / 8 = 0.25 and -4 /
    // 8 = -0.5 land in elements 12 and 13.
    EXPECT_EQ(mContext->mDraws[0].mMatrix, scaled);
    // The viewport still covers the whole destination; the placement comes from the matrix alone.
    EXPECT_EQ(mContext->mDraws[0].mViewport, (std::array<int32_t, 4>{0, 0, 8, 8}));
    EXPECT_EQ(mContext->mDraws[1].mMatrix, kIdentity);
    ExpectCallerStateBack();
}

TEST_F(TextureUtilTest, ClearFillsTheDestinationWithoutWritingDepth)
{
    v::TextureUtil util(kFramework);
    // Four different channel values, so exchanged channels show: with red and blue swapped, b
    // would read 0.25.
    util.Clear(&mDestination.mTexture, {0.25f, 0.5f, 0.75f, 1.0f});
    ASSERT_EQ(mContext->mClears.size(), 1u);
    const auto& clear = mContext->mClears[0];
    EXPECT_EQ(clear.mColor, &mDestination.mTexture);
    // Depth and stencil are among the flags even so; it is mDepthWrite, checked next, that is off.
    EXPECT_EQ(clear.mState.mFlags, v::ClearState::CLEAR_COLOR | v::ClearState::CLEAR_DEPTH | v::ClearState::CLEAR_STENCIL);
    EXPECT_FALSE(clear.mState.mDepthWrite);
    EXPECT_FALSE(clear.mState.mScissor.enabled);
    EXPECT_EQ(clear.mState.mStencilMask, 255u);
    EXPECT_EQ(clear.mState.mColor.g, 0.5f);
    EXPECT_EQ(clear.mState.mColor.b, 0.75f);
    // The clear does not size the viewport; it leaves the caller's.
    EXPECT_EQ(clear.mViewport, (std::array<int32_t, 4>{3, 5, 7, 9}));
    EXPECT_TRUE(mContext->mDraws.empty());
    ExpectCallerStateBack();
}

TEST_F(TextureUtilTest, CopyRectReadsInSourcePixels)
{
    v::TextureUtil util(kFramework);
    util.CopyRect(&mSource.mTexture, &mDestination.mTexture, true);
    ASSERT_EQ(mContext->mDraws.size(), 1u);
    v::Shader* rect = mContext->mDraws[0].mFragment;
    ASSERT_NE(rect, nullptr);
    // The same resource object, not just an equal name, so the rectangle shader was made from the
    // loaded resource and not from the plain copy's.
    EXPECT_EQ(rect->mShaderResource, v::Resources::GetInstance().GetShaderResource(kFramework.mFragmentCopyRect));
    // The source's size in pixels, 4 x 2, and not the destination's 8 x 8. The parameter holds raw
    // bytes, hence the copy into floats.
    const auto* size = rect->FindParameter("size", v::ShaderParameter::FLOAT2);
    ASSERT_NE(size, nullptr);
    float values[2] = {};
    std::memcpy(values, size->mValue.data(), sizeof(values));
    EXPECT_EQ(values[0], 4.0f);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(mContext->mDraws[0].mFirst, 4);
}

TEST_F(TextureUtilTest, MissingResourcesLeaveEmptySlotsAndMissingTexturesDrawNothing)
{
    // Names that match no resource do not stop the copy: it still issues its one draw, with both
    // shader slots null.
    v::TextureUtil missing({"v.TextureUtil", "no.such.vertex", "no.such.fragment", "no.such.rect"});
    missing.Copy(&mSource.mTexture, &mDestination.mTexture, false, nullptr, v::BlendState());
    ASSERT_EQ(mContext->mDraws.size(), 1u);
    EXPECT_EQ(mContext->mDraws[0].mVertex, nullptr);
    EXPECT_EQ(mContext->mDraws[0].mFragment, nullptr);

    // A null texture or a destination without pixels must not reach the scale or the target.
    mContext->mDraws.clear();
    v::TextureUtil util(kFramework);
    // Zero sides would make CopyAt's scale a division by zero, 4 / 0.
    TestTexture empty(0, 0);
    util.Copy(nullptr, &mDestination.mTexture, false, nullptr, v::BlendState());
    util.Copy(&mSource.mTexture, nullptr, false, nullptr, v::BlendState());
    util.CopyRect(nullptr, &mDestination.mTexture, false);
    util.CopyAt(&mSource.mTexture, nullptr, false, nullptr, v::BlendState(), {});
    util.CopyAt(&mSource.mTexture, &empty.mTexture, false, nullptr, v::BlendState(), {});
    util.Clear(nullptr, {});
    EXPECT_TRUE(mContext->mDraws.empty());
    EXPECT_TRUE(mContext->mClears.empty());
    ExpectCallerStateBack();
}

TEST_F(TextureUtilTest, GetInstanceIsOneFrameworkCopier)
{
    v::TextureUtil& util = v::TextureUtil::GetInstance();
    EXPECT_EQ(&util, &v::TextureUtil::GetInstance());
    util.Copy(&mSource.mTexture, &mDestination.mTexture, false, nullptr, v::BlendState());
    ASSERT_EQ(mContext->mDraws.size(), 1u);
    ASSERT_NE(mContext->mDraws[0].mVertex, nullptr);
    // Compared by resource id, since this copier was not built from kFramework here; the ids show
    // that it uses the same two shaders.
    EXPECT_EQ(mContext->mDraws[0].mVertex->mShaderResource->mId, kFramework.mVertexCopy);
    EXPECT_EQ(mContext->mDraws[0].mFragment->mShaderResource->mId, kFramework.mFragmentCopy);
}

} // namespace
