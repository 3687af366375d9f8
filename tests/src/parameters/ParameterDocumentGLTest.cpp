/*
 * Runs shader parameters against a live document and checks the bytes that land in their uniforms,
 * along with the events and dirty flags raised on the way. The fixture publishes its document
 * through a global that parameters look up, so defaults, renames and retypes act on that document.
 * Values flow from document or pass state through a parameter's Update into its uniform, and for
 * stage parameters on into the shader during the pass's Update. Uniform dirty flags are cleared by
 * hand between frames, because a flag left set would make the next check meaningless.
 */
#include "document/ZTComputePass.h"
#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"

#include "../document/DocumentTestSupport.h"
#include "tests/support/NullRenderDevice.h"
#include "v/app/application/v_App.h"
#include "v/core/time/v_Clock.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/assets/textures/v_TextureBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Read anew on every lookup, so a test can swap or null the current document without registering
// the source again.
ZTDocument* gCurrent = nullptr;

ZTDocument* Current()
{
    return gCurrent;
}

// The element count comes from the byte size, so one helper serves a scalar, a vec2, a mat3 (9
// floats) and a mat4 (16). The bytes are taken as floats whatever the uniform's type, which is why
// the integer frame number is read separately.
std::vector<float> Floats(const v::ShaderParameter* uniform)
{
    std::vector<float> values(uniform->mValue.size() / sizeof(float));
    std::memcpy(values.data(), uniform->mValue.data(), values.size() * sizeof(float));
    return values;
}

struct Counter {
    bool On(void*, v::VoidEventArg&)
    {
        ++mCount;
        return false;
    }
    int mCount = 0;
};

// The document fixture with a current document the parameters can find.
class ParameterDocumentTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the document lives entirely
        // inside it.
        DocumentTest::SetUp();
        mDocument.reset(new ZTDocument());
        gCurrent = mDocument.get();
        ZTParameter::SetCurrentDocumentSource(&Current);
    }

    void TearDown() override
    {
        // The source is unhooked before the document dies, so nothing running during its
        // destruction can look up a half-destroyed document. The queue is drained after that,
        // while the base fixture still stands.
        ZTParameter::SetCurrentDocumentSource(nullptr);
        gCurrent = nullptr;
        mDocument.reset();
        DrainEvents();
        DocumentTest::TearDown();
    }

    // The new pass is taken from the back of the list, and the cast holds only because a render
    // pass was just appended. The document keeps ownership, so the pointer is good until the pass
    // is removed.
    ZTRenderPass* AddRenderPass()
    {
        mDocument->AddRenderPass();
        return static_cast<ZTRenderPass*>(mDocument->GetPasses().back());
    }

    std::unique_ptr<ZTDocument> mDocument;
};

} // namespace

// Default variable names are numbered per base name over the document's own parameters and those
// of pass stages. With time1 on the document and time2 on a stage, the next is time3, and clock
// and time parameters share that count. Noise has its own count and starts at 1.
TEST_F(ParameterDocumentTest, DefaultNamesCountAcrossEveryLevel)
{
    ZTRenderPass* pass = AddRenderPass();
    mDocument->AddParameter(ZTParameter::Create(ZTParameter::CLOCK, "Clock", "time1", nullptr, nullptr));
    pass->GetShaderStage(4)->AddParameter(ZTParameter::Create(ZTParameter::TIME, "Time", "time2", nullptr, nullptr));

    std::unique_ptr<ZTParameter> clock = ZTParameter::CreateDefault(ZTParameter::CLOCK);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetDisplayName(), "Clock");
    EXPECT_EQ(clock->GetUniform()->mName, "time3");
    // Adding the clock makes its time3 count, so the next default becomes time4.
    mDocument->AddParameter(std::move(clock));

    std::unique_ptr<ZTParameter> time(ZTParameter::CreateDefault(ZTParameter::TIME));
    EXPECT_EQ(time->GetDisplayName(), "Time");
    EXPECT_EQ(time->GetUniform()->mName, "time4");

    std::unique_ptr<ZTParameter> mvp(ZTParameter::CreateDefault(ZTParameter::TRANSFORM_MVP));
    EXPECT_EQ(static_cast<ZTParameterTransform*>(mvp.get())->GetRenderPass(), pass);

    // This type has no default even while a document is current, unlike the clock below, which
    // fails only because the document is gone.
    EXPECT_EQ(ZTParameter::CreateDefault(ZTParameter::CONSTANT_TEXTURE_CUBE), nullptr);
    std::unique_ptr<ZTParameter> noise(ZTParameter::CreateDefault(ZTParameter::NOISE));
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->GetDisplayName(), "Noise");
    EXPECT_EQ(noise->GetUniform()->mName, "noise1");
    gCurrent = nullptr;
    EXPECT_EQ(ZTParameter::CreateDefault(ZTParameter::CLOCK), nullptr);
}

// The default transform is still created when the document holds only a compute pass; it simply
// has no render pass to follow.
TEST_F(ParameterDocumentTest, TransformOfAComputePassHasNoRenderPass)
{
    mDocument->AddComputePass();
    std::unique_ptr<ZTParameter> model(ZTParameter::CreateDefault(ZTParameter::TRANSFORM_MODEL));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(static_cast<ZTParameterTransform*>(model.get())->GetRenderPass(), nullptr);
}

TEST_F(ParameterDocumentTest, RetypeAndRenameFlagTheCurrentDocument)
{
    mDocument->AddParameter(ZTParameter::Create(ZTParameter::CONSTANT_FLOAT1, "Float", "f", nullptr, nullptr));
    ZTParameter* parameter = mDocument->GetParameters().back();
    // Adding the parameter may have set the flag already, so it is cleared to leave the setters as
    // the only possible cause.
    mDocument->mBindingsDirty = false;
    parameter->SetVariableName("f", 0);
    EXPECT_FALSE(mDocument->mBindingsDirty);
    parameter->SetVariableName("g", 0);
    EXPECT_TRUE(mDocument->mBindingsDirty);
    mDocument->mBindingsDirty = false;
    parameter->SetUniformType(v::ShaderParameter::FLOAT2, 0);
    EXPECT_TRUE(mDocument->mBindingsDirty);
}

TEST_F(ParameterDocumentTest, StageParameterWinsOnlyWithTheSameType)
{
    ZTRenderPass* pass = AddRenderPass();
    ZTShaderStage* fragment = pass->GetShaderStage(4);
    mDocument->AddParameter(ZTParameter::Create(ZTParameter::CONSTANT_FLOAT1, "D", "shared", nullptr, nullptr));
    fragment->AddParameter(ZTParameter::Create(ZTParameter::CONSTANT_FLOAT1, "S", "shared", nullptr, nullptr));
    ZTParameter* documentValue = mDocument->GetParameters().back();
    ZTParameter* stageValue = fragment->GetParameters().back();

    // One frame in the order that decides priority: the document writes its values first, then the
    // pass writes those of its stages, so a stage value overwrites a document value set in the
    // same frame.
    auto frame = [&] {
        mDocument->Update();
        pass->Update();
        const v::ShaderParameter* target = fragment->GetShader()->FindParameter("shared", v::ShaderParameter::FLOAT1);
        // The -1000 stands for a uniform missing from the shader, a value no expectation here
        // uses.
        const float value = target ? Floats(target)[0] : -1000.0f;
        // Without this the stage's 2 would still be dirty in the second frame and would cover the
        // document's 3.
        for (ZTParameter* p : {documentValue, stageValue})
            p->GetUniform()->mDirty = false;
        return value;
    };

    documentValue->GetUniform()->SetFloat(1.0f);
    stageValue->GetUniform()->SetFloat(2.0f);
    EXPECT_EQ(frame(), 2.0f);
    // Only the document's value is dirty now, so it reaches the shader although the stage declares
    // the same name.
    documentValue->GetUniform()->SetFloat(3.0f);
    EXPECT_EQ(frame(), 3.0f);

    // Another type under the same name never reaches the stage: the document's declaration holds.
    stageValue->SetUniformType(v::ShaderParameter::FLOAT2, 0);
    const float pair[2] = {7.0f, 8.0f};
    stageValue->GetUniform()->SetFloat2(pair);
    documentValue->GetUniform()->SetFloat(4.0f);
    EXPECT_EQ(frame(), 4.0f);
    EXPECT_EQ(fragment->GetShader()->FindParameter("shared", v::ShaderParameter::FLOAT2), nullptr);
}

TEST_F(ParameterDocumentTest, TransformsOfANewPass)
{
    ZTRenderPass* pass = AddRenderPass();
    ZTParameterTransformMVP mvp("MVP", "mvp", pass);
    ZTParameterTransformNormal normal("Normal", "normal", pass);
    mvp.Update();
    normal.Update();
    // Matrices are column-major, so elements 10 and 14 are the z scale and z offset. A model point
    // at z = 4 gives -0.1 * 4 + 0.4 = 0, while x and y pass through unchanged.
    EXPECT_EQ(Floats(mvp.GetUniform()), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0.4f, 1}));
    EXPECT_EQ(Floats(normal.GetUniform()), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Normals use the inverse transpose, so a scale of 2 shows up as 1 / 2 = 0.5 on the diagonal.
    pass->SetModelScale(2.0f, 2.0f, 2.0f);
    normal.Update();
    EXPECT_EQ(Floats(normal.GetUniform()), (std::vector<float>{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}));
    // A z scale of 0 has no inverse; the z diagonal, element 8 of the 3x3 matrix, comes out
    // non-finite and is passed on like that.
    pass->SetModelScale(1.0f, 1.0f, 0.0f);
    normal.Update();
    EXPECT_FALSE(std::isfinite(Floats(normal.GetUniform())[8]));

    // The projection parameter follows the projection type; the orthographic one ignores the aspect.
    ZTParameterTransformProjection projection("Projection", "projection", pass);
    projection.Update();
    const std::vector<float> orthographic = Floats(projection.GetUniform());
    pass->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
    pass->SetRenderTargetSize(640, 640);
    // With the flag cleared, a clean uniform after Update proves that an unchanged matrix is not
    // written again.
    projection.GetUniform()->mDirty = false;
    projection.Update();
    EXPECT_FALSE(projection.GetUniform()->mDirty);
    pass->SetProjectionType(true);
    projection.Update();
    EXPECT_TRUE(projection.GetUniform()->mDirty);
    EXPECT_NE(Floats(projection.GetUniform()), orthographic);
    // Element 11 is the w row of the z column. In a perspective matrix it is -1, so that w becomes
    // the distance in front of the camera.
    EXPECT_FLOAT_EQ(Floats(projection.GetUniform())[11], -1.0f);
}

TEST_F(ParameterDocumentTest, ResolutionFollowsTheProjectOrALivePass)
{
    ZTRenderPass* pass = AddRenderPass();
    ZTParameterFrameResolution resolution("Frame Resolution", "resolution", mDocument.get());
    Counter settings;
    resolution.mSettingsChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&settings, &Counter::On));

    resolution.Update();
    EXPECT_EQ(Floats(resolution.GetUniform()), (std::vector<float>{1280.0f, 720.0f}));

    pass->SetRenderTargetResolutionMode(ZTRenderPass::PROJECT_HALF);
    // Four calls make three changes, since the last one repeats the pass already set. Switching to
    // null must also drop the label handler, or the count below would be 2 instead of 1.
    resolution.SetRenderPass(pass);
    resolution.SetRenderPass(nullptr);
    resolution.SetRenderPass(pass);
    resolution.SetRenderPass(pass);
    EXPECT_EQ(settings.mCount, 3);
    EXPECT_EQ(pass->mLabelEvent.GetHandlerCount(), 1u);
    resolution.Update();
    EXPECT_EQ(Floats(resolution.GetUniform()), (std::vector<float>{640.0f, 360.0f}));

    // The parameter listens to its pass's label and passes a rename on as a change of its own
    // settings.
    pass->SetLabel("Renamed");
    EXPECT_EQ(settings.mCount, 4);

    // A removed pass dies with the queued removal; the parameter falls back without an event.
    AddRenderPass();
    // Removal is only queued here, and the pass is destroyed in Dispatch, after which the local
    // pointer must not be used. The parameter notices the loss by itself and returns to the
    // project's 1280 by 720.
    mDocument->RemovePass(0);
    mApp->GetEventQueue()->Dispatch();
    EXPECT_EQ(resolution.GetRenderPass(), nullptr);
    resolution.Update();
    EXPECT_EQ(Floats(resolution.GetUniform()), (std::vector<float>{1280.0f, 720.0f}));
    EXPECT_EQ(settings.mCount, 4);
}

TEST_F(ParameterDocumentTest, FrameNumberWrapsAndResets)
{
    ZTParameterFrameNumber frame("Frame Number", "frame", mDocument.get());
    int32_t value = 0;
    // The counter is unsigned, so stepping past 0x7FFFFFFF is well defined and gives 0x80000000.
    // Read as a signed 32-bit integer this is -2147483648, written below as a subtraction because
    // the positive literal does not fit an int.
    mDocument->mFrameNumber = 0x7FFFFFFFu;
    ++mDocument->mFrameNumber;
    frame.Update();
    std::memcpy(&value, frame.GetUniform()->mValue.data(), sizeof(value));
    EXPECT_EQ(value, -2147483647 - 1);
    frame.Reset();
    frame.Update();
    std::memcpy(&value, frame.GetUniform()->mValue.data(), sizeof(value));
    EXPECT_EQ(value, 0);
}

// The passes are drawn in the order render a, compute c, render b. The compute pass never becomes
// the previous pass, so both c and b see a.
TEST_F(ParameterDocumentTest, UnlinkedPreviousPassTakesTheRenderPassDrawnBefore)
{
    ZTRenderPass* a = AddRenderPass();
    mDocument->AddComputePass();
    ZTPass* c = mDocument->GetPasses().back();
    ZTRenderPass* b = AddRenderPass();
    auto ownedC = std::make_unique<ZTParameterPrevPass>("Previous Pass", "prevC", mDocument.get());
    auto ownedB = std::make_unique<ZTParameterPrevPass>("Previous Pass", "prevB", mDocument.get());
    // Ownership moves to the passes below; these raw pointers stay valid as long as the passes
    // keep their parameters.
    ZTParameterPrevPass* onC = ownedC.get();
    ZTParameterPrevPass* onB = ownedB.get();
    c->AddParameter(std::move(ownedC));
    b->GetShaderStage(4)->AddParameter(std::move(ownedB));

    // What the renderer does each frame: bind before each enabled pass; render passes become previous.
    auto frame = [&] {
        ZTRenderPass* previous = nullptr;
        for (ZTPass* pass : mDocument->GetPasses()) {
            if (!pass->IsEnabled())
                continue;
            // Binding comes before the pass is recorded as previous, otherwise a render pass would
            // be handed its own output.
            ZTParameterPrevPass::BindBeforePass(mDocument.get(), pass, previous);
            if (pass->GetType() == ZTPass::RENDER)
                previous = static_cast<ZTRenderPass*>(pass);
        }
    };
    frame();
    ASSERT_NE(a->GetColorTexture(), nullptr);
    EXPECT_EQ(onC->GetTexture(), a->GetColorTexture());
    EXPECT_EQ(onB->GetTexture(), a->GetColorTexture());

    // False selects the depth attachment in place of the colour one.
    onB->SetAttachment(false);
    frame();
    EXPECT_EQ(onB->GetTexture(), a->GetDepthTexture());

    // With a disabled, no render pass precedes c or b, and the textures bound in earlier frames
    // must be cleared rather than kept.
    a->SetEnabled(false);
    frame();
    EXPECT_EQ(onC->GetTexture(), nullptr);
    EXPECT_EQ(onB->GetTexture(), nullptr);

    // Linked parameters are left to their own update.
    onB->SetRenderPass(b);
    onB->SetAttachment(true);
    // The pass a is still disabled, so an unlinked parameter would end up with null in the next
    // frame. The linked one keeps what its own Update bound.
    onB->Update();
    frame();
    EXPECT_EQ(onB->GetTexture(), b->GetColorTexture());
}

// The texture buffer alternates between two textures: frames 0 and 2 bind the same one and frame 1
// the other. The binding therefore changes every frame, which gives three value events.
TEST_F(ParameterDocumentTest, PreviousFrameAlternatesAndEditorFrameRequestsThisFrame)
{
    ASSERT_NE(mDocument->GetTextureBuffer(), nullptr);
    ZTParameterPrevFrame previous("Previous Frame", "prevFrame", mDocument.get());
    Counter values;
    previous.mValueChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&values, &Counter::On));
    std::vector<v::Texture*> bound;
    for (int frame = 0; frame < 3; ++frame) {
        // The document is updated first, so the parameter picks up the previous texture of this
        // frame and not of the last.
        mDocument->Update();
        previous.Update();
        EXPECT_EQ(previous.GetTexture(), mDocument->GetTextureBuffer()->GetPreviousTexture());
        bound.push_back(previous.GetTexture());
        previous.GetUniform()->mDirty = false;
    }
    EXPECT_NE(bound[0], bound[1]);
    EXPECT_EQ(bound[0], bound[2]);
    EXPECT_EQ(values.mCount, 3);

    ZTParameterEditorFrame editor("Editor", "editor");
    mDocument->mFrameNumber = 41;
    editor.Update();
    // Updating the editor parameter stamps the document with the current frame number, here 41, as
    // the frame that wants the editor's image.
    EXPECT_EQ(mDocument->mEditorRequestFrame, 41u);
    EXPECT_EQ(editor.GetTexture(), mDocument->GetEditorTexture());
}

TEST_F(ParameterDocumentTest, DefaultDocumentTimeGrowsWithTheClock)
{
    v::ManualClock clock;
    // Installed before the document is created, so its clock starts from the manual time and three
    // steps of 1000 ms read exactly 1, 2 and 3 seconds.
    v::SetClockSource(&clock);
    std::unique_ptr<ZTDocument> document = ZTDocument::CreateDefault();
    ZTParameter* time = nullptr;
    for (ZTParameter* parameter : document->GetParameters())
        if (parameter->GetUniform()->mName == "time")
            time = parameter;
    ASSERT_NE(time, nullptr);
    for (int second = 1; second <= 3; ++second) {
        clock.AdvanceMilliseconds(1000.0);
        document->Update();
        EXPECT_FLOAT_EQ(Floats(time->GetUniform())[0], static_cast<float>(second));
    }
    // The document and its queued events go while the local manual clock is still installed, and
    // the source is reset before that clock leaves scope.
    document.reset();
    mApp->GetEventQueue()->Dispatch();
    v::SetClockSource(nullptr);
}
