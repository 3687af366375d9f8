/*
 * Covers how a document owns its passes and how passes, stages and parameters react to change:
 * labels, selection, removal, optional stages, transforms, render state, target sizes, filters,
 * compute limits and shader bindings. Many tests attach recorders to events, call setters, and
 * compare both the state and the number of events, so a refused or unchanged value can be told
 * from an applied one. Removed objects wait in the application's queue until it is drained.
 * Parameter changes reach the shaders when the document and then the pass are updated.
 */
#include "tests/src/document/DocumentTestSupport.h"

#include "document/ZTComputePass.h"
#include "parameters/ZTParameter.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"

#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureBuffer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Gives null for an index past the end instead of reading outside the list. The cast is unchecked,
// so the index must name a render pass.
ZTRenderPass* Pass(ZTDocument& document, uint64_t index)
{
    const auto passes = document.GetPasses();
    return index < passes.size() ? static_cast<ZTRenderPass*>(passes[static_cast<std::ptrdiff_t>(index)]) : nullptr;
}

// Joins the labels in list order, so one string comparison covers both which passes exist and
// where they stand.
std::string Labels(const ZTDocument& document)
{
    std::string labels;
    for (const ZTPass* pass : document.GetPasses())
        labels += pass->GetLabel();
    return labels;
}

TEST_F(DocumentTest, NewPassesAreLabelledAfterTheCountAndSkipTakenLabels)
{
    ZTDocument document;
    document.AddRenderPass();
    EXPECT_EQ(Pass(document, 0)->GetLabel(), "A");
    // The first 26 passes take the letters A to Z; the next one, at index 26, gets its number as
    // its label.
    for (int i = 1; i < 26; ++i)
        document.AddRenderPass();
    EXPECT_EQ(Pass(document, 25)->GetLabel(), "Z");
    document.AddRenderPass();
    EXPECT_EQ(Pass(document, 26)->GetLabel(), "26");

    ZTDocument gap;
    gap.AddRenderPass();
    gap.AddRenderPass();
    // The third pass would be labelled C by count, but C is now taken, so it moves on to D.
    Pass(gap, 1)->SetLabel("C");
    gap.AddRenderPass();
    EXPECT_EQ(Labels(gap), "ACD");
}

TEST_F(DocumentTest, NameAndSelectionSteps)
{
    ZTDocument document;
    EXPECT_EQ(document.GetName(), "Untitled");
    // Only the last extension is cut, and a file name without a dot is used whole.
    document.mFilePath = "/a/b/scene.final.ztproj";
    EXPECT_EQ(document.GetName(), "scene.final");
    document.mFilePath = "/a/b/scene";
    EXPECT_EQ(document.GetName(), "scene");

    document.AddRenderPass();
    document.AddRenderPass();
    Recorder<v::VoidEventArg> selected;
    Recorder<v::VoidEventArg> stageShown;
    Recorder<signed char> functions;
    document.mSelectedPassEvent.AddHandler(selected.Handler());
    Pass(document, 1)->mSelectedShaderStageEvent.AddHandler(stageShown.Handler());
    Pass(document, 1)->mFunctionChangedEvent.AddHandler(functions.Handler());
    // With two passes, index 2 is out of range, index 0 is already selected, and null names no
    // pass, so none of the three calls fires the event.
    document.SetSelectedPassIndex(2);
    document.SetSelectedPassIndex(0);
    document.SelectPass(nullptr);
    EXPECT_TRUE(selected.mValues.empty());
    // Function 2 selects the pass from its own side: the document's selection moves to index 1 and
    // fires once, and the pass reports its stage and the changed function.
    Pass(document, 1)->SetMappableFunctionValue(2, 1.0f);
    EXPECT_EQ(document.GetSelectedPassIndex(), 1u);
    EXPECT_EQ(selected.mValues.size(), 1u);
    EXPECT_EQ(stageShown.mValues.size(), 1u);
    EXPECT_EQ(functions.mValues, std::vector<signed char>{2});
    // Reading the function back gives the selection state: 1 for the selected pass, 0 for the
    // other.
    EXPECT_EQ(Pass(document, 1)->GetMappableFunctionValue(2), 1.0f);
    EXPECT_EQ(Pass(document, 0)->GetMappableFunctionValue(2), 0.0f);
}

TEST_F(DocumentTest, RemovingAndSwappingPassesKeepsTheSelection)
{
    // Every row starts from the labels A, B and C. The expected result is a label because an index
    // can shift: in row {1, 0} B is selected at index 1, A is removed, and B stays selected at
    // index 0.
    const struct {
        uint64_t mSelected;
        uint64_t mRemoved;
        const char* mSelectedAfter;
    } rows[] = {
        {1, 0, "B"}, // the same pass is selected again at its new index
        {1, 1, "A"}, // the neighbour before takes over
        {1, 2, "B"},
        {0, 0, "B"}, // the first pass hands the selection to the next one
    };
    for (const auto& row : rows) {
        ZTDocument document;
        for (int i = 0; i < 3; ++i)
            document.AddRenderPass();
        document.SetSelectedPassIndex(row.mSelected);
        document.RemovePass(row.mRemoved);
        EXPECT_EQ(document.GetPasses().size(), 2u);
        EXPECT_EQ(Pass(document, document.GetSelectedPassIndex())->GetLabel(), row.mSelectedAfter)
            << "selected " << row.mSelected << ", removed " << row.mRemoved;
    }

    ZTDocument single;
    single.AddRenderPass();
    Recorder<ZTPass*> removed;
    single.mPassRemovedEvent.AddHandler(removed.Handler());
    // A document keeps its last pass, and index 5 does not exist, so both calls leave the list
    // alone and fire nothing.
    single.RemovePass(0);
    single.RemovePass(5);
    EXPECT_EQ(single.GetPasses().size(), 1u);
    EXPECT_TRUE(removed.mValues.empty());

    ZTDocument swapped;
    for (int i = 0; i < 3; ++i)
        swapped.AddRenderPass();
    swapped.SetSelectedPassIndex(2);
    Recorder<std::pair<unsigned long, unsigned long>> swaps;
    swapped.mPassesSwappedEvent.AddHandler(swaps.Handler());
    // The selection follows the pass and not the index: C, selected at 2, changes places with A
    // and is then selected at 0. The second call names index 3 of three passes and is ignored.
    swapped.SwapPasses(0, 2);
    swapped.SwapPasses(1, 3);
    ASSERT_EQ(swaps.mValues.size(), 1u);
    EXPECT_EQ(swaps.mValues[0], (std::pair<unsigned long, unsigned long>(0, 2)));
    EXPECT_EQ(swapped.GetSelectedPassIndex(), 0u);
    EXPECT_EQ(Labels(swapped), "CBA");
}

TEST_F(DocumentTest, RemovedObjectsLiveUntilTheQueueDrainsAndPendingOnesDieWithTheirOwner)
{
    auto document = std::make_unique<ZTDocument>();
    document->AddRenderPass();
    document->AddRenderPass();
    ZTPass* pass = document->GetPasses()[1];
    ZTShaderStage* stage = pass->GetShaderStage(1); // no parameters of its own
    document->AddParameter(std::make_unique<ZTParameter>("Doc", "doc", 0, v::ShaderParameter::FLOAT1));
    pass->AddParameter(std::make_unique<ZTParameter>("Pass", "pass", 0, v::ShaderParameter::FLOAT1));
    stage->AddParameter(std::make_unique<ZTParameter>("Stage", "stage", 0, v::ShaderParameter::FLOAT1));
    // Links become null when their object is destroyed, which lets the test ask about lifetimes
    // without touching freed memory.
    v::Link<ZTPass> passLink(pass);
    v::Link<ZTParameter> documentParameter(document->GetParameters()[0]);
    v::Link<ZTParameter> passParameter(pass->GetParameters()[0]);
    v::Link<ZTParameter> stageParameter(stage->GetParameters()[0]);

    // Runs inside the removed event, where listeners get a plain pointer: the pass must still be
    // alive and readable, with its label intact.
    struct AliveCheck {
        v::Link<ZTPass>* mLink;
        bool mAlive = false;
        bool On(void*, ZTPass*& removed)
        {
            mAlive = mLink->Get() == removed && removed->GetLabel() == "B";
            return false;
        }
    } check{&passLink};
    document->mPassRemovedEvent.AddHandler(v::EventHandler<AliveCheck, ZTPass*>(&check, &AliveCheck::On));

    document->mBindingsDirty = false;
    // Index 1 is past the stage's only parameter, so nothing is removed and the bindings stay as
    // they are.
    stage->RemoveParameter(1);
    EXPECT_FALSE(document->mBindingsDirty);
    // The three parameters leave their lists at once but stay alive until the drain. The bindings
    // turn dirty because the set of variables to declare has changed.
    stage->RemoveParameter(0);
    pass->RemoveParameter(0);
    document->RemoveParameter(0);
    EXPECT_TRUE(document->mBindingsDirty);
    EXPECT_TRUE(stage->GetParameters().empty());
    EXPECT_TRUE(stageParameter && passParameter && documentParameter);
    DrainEvents();
    EXPECT_FALSE(stageParameter || passParameter || documentParameter);

    document->mBindingsDirty = false;
    // A removed pass takes its stages with it, so the other passes need no new declarations and
    // the flag stays false.
    document->RemovePass(1);
    EXPECT_TRUE(check.mAlive);
    EXPECT_FALSE(document->mBindingsDirty);
    EXPECT_TRUE(passLink);
    DrainEvents();
    EXPECT_FALSE(passLink);

    // Removed, then the owner goes before the queue drains: the waiting objects go with it.
    document->AddRenderPass();
    ZTPass* second = document->GetPasses()[1];
    second->AddParameter(std::make_unique<ZTParameter>("Pass", "pass", 0, v::ShaderParameter::FLOAT1));
    second->GetShaderStage(1)->AddParameter(
        std::make_unique<ZTParameter>("Stage", "stage", 0, v::ShaderParameter::FLOAT1));
    document->AddParameter(std::make_unique<ZTParameter>("Doc", "doc", 0, v::ShaderParameter::FLOAT1));
    // The links are set before the removals, because the lists no longer return the objects
    // afterwards.
    passParameter.Set(second->GetParameters()[0]);
    stageParameter.Set(second->GetShaderStage(1)->GetParameters()[0]);
    documentParameter.Set(document->GetParameters()[0]);
    second->RemoveParameter(0);
    second->GetShaderStage(1)->RemoveParameter(0);
    document->RemoveParameter(0);
    passLink.Set(second);
    document->RemovePass(1);
    // The document is destroyed while the removed pass and all three parameters are still waiting.
    // The drain that follows must not touch the freed objects.
    document.reset();
    EXPECT_FALSE(passLink || passParameter || stageParameter || documentParameter);
    DrainEvents();
}

TEST_F(DocumentTest, OptionalStagesSwitchInPairsAndReportTheirFunctions)
{
    ZTDocument document;
    document.AddRenderPass();
    ZTRenderPass* pass = Pass(document, 0);
    Recorder<v::ShaderStage::Type> enabled;
    Recorder<signed char> functions;
    pass->mShaderStageEnabledEvent.AddHandler(enabled.Handler());
    pass->mFunctionChangedEvent.AddHandler(functions.Handler());

    // Slots 0 and 4 cannot be switched off, slot 5 is empty in a render pass, and slot 9 is out of
    // range, so no event fires.
    for (uint64_t slot : {0u, 4u, 5u, 9u})
        pass->SetShaderStageEnabled(slot, false);
    EXPECT_TRUE(enabled.mValues.empty());
    EXPECT_TRUE(pass->IsShaderStageEnabled(0) && pass->IsShaderStageEnabled(4));

    // Slots 1 and 2 switch together, and the slot asked for is reported first: switching on slot 1
    // gives functions 8, 9, and switching off slot 2 further down gives 9, 8.
    pass->SetShaderStageEnabled(1, true);
    EXPECT_TRUE(pass->IsShaderStageEnabled(1) && pass->IsShaderStageEnabled(2));
    EXPECT_EQ(functions.mValues, (std::vector<signed char>{8, 9}));
    EXPECT_EQ(enabled.mValues, (std::vector<v::ShaderStage::Type>{v::ShaderStage::Type(1), v::ShaderStage::Type(2)}));

    functions.mValues.clear();
    pass->SetShaderStageEnabled(2, false);
    EXPECT_FALSE(pass->IsShaderStageEnabled(1) || pass->IsShaderStageEnabled(2));
    EXPECT_EQ(functions.mValues, (std::vector<signed char>{9, 8}));

    // Mapped values: "Enable" below 1 switches off, a stage switch turns on for anything but 0,
    // a selection acts only from 1.
    functions.mValues.clear();
    // A mapped switch acts on its own slot without the partner: function 9 turns on slot 2 and
    // leaves slot 1 off.
    pass->SetMappableFunctionValue(9, 0.5f);
    EXPECT_TRUE(pass->IsShaderStageEnabled(2));
    EXPECT_FALSE(pass->IsShaderStageEnabled(1));
    pass->SetMappableFunctionValue(7, 0.5f);
    pass->SetMappableFunctionValue(1, 0.5f);
    EXPECT_FALSE(pass->IsEnabled());
    EXPECT_EQ(pass->GetMappableFunctionName(9), "Enable Tess.Eval Shader Stage");
    // An index without a function of its own gets a general name instead of failing.
    EXPECT_EQ(pass->GetMappableFunctionName(11), "MappableFunction");
    EXPECT_EQ(pass->GetMappableTargetName(), "Render Pass A");

    // Selection ignores the enabled flag but refuses empty slots and slots past the last.
    pass->SetSelectedShaderStageIndex(1);
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 1u);
    EXPECT_EQ(pass->GetMappableFunctionValue(4), 1.0f);
    pass->SetSelectedShaderStageIndex(5);
    pass->SetSelectedShaderStageIndex(6);
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 1u);
    // These getters accept slots past the last and answer with null, false or an empty string, so
    // callers need no range check first.
    EXPECT_EQ(pass->GetShaderStage(6), nullptr);
    EXPECT_FALSE(pass->IsShaderStageLocked(17));
    EXPECT_EQ(pass->GetShaderStageFileWatchPath(17), "");

    document.mBindingsDirty = false;
    // The mapped value above switched the pass off, so this is a real change and marks the
    // bindings dirty.
    pass->SetEnabled(true);
    EXPECT_TRUE(document.mBindingsDirty);
    // The numbers fit slot + 3 for selection (slot 1 is function 4, slot 4 is 7) and slot + 7 for
    // switching (slot 1 is 8, slot 3 is 10). -1 means the slot has no such function.
    EXPECT_EQ(ZTPass::GetStageSelectFunctionIndex(4), 7);
    EXPECT_EQ(ZTPass::GetStageSelectFunctionIndex(5), -1);
    EXPECT_EQ(ZTPass::GetStageEnableFunctionIndex(3), 10);
    EXPECT_EQ(ZTPass::GetStageEnableFunctionIndex(0), -1);
}

TEST_F(DocumentTest, TransformsFollowTheirFormulas)
{
    ZTDocument document;
    document.AddRenderPass();
    ZTRenderPass* pass = Pass(document, 0);
    pass->Update();
    // With the default orthographic projection the corners of the square from -1 to 1 keep their x
    // and y in clip space, so such a square fills the target. Depth 0 comes out as 0.4, with w at
    // 1.
    const glm::vec4 low = pass->GetMVPMatrix() * glm::vec4(-1.0f, -1.0f, 0.0f, 1.0f);
    const glm::vec4 high = pass->GetMVPMatrix() * glm::vec4(1.0f, 1.0f, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(low[i], glm::vec4(-1.0f, -1.0f, 0.4f, 1.0f)[i], 1e-6f) << i;
        EXPECT_NEAR(high[i], glm::vec4(1.0f, 1.0f, 0.4f, 1.0f)[i], 1e-6f) << i;
    }

    Recorder<v::VoidEventArg> projection;
    pass->mProjectionEvent.AddHandler(projection.Handler());
    pass->SetProjectionType(true);
    EXPECT_EQ(projection.mValues.size(), 1u);
    const glm::mat4& p = pass->GetProjectionMatrix(); // p[column][row]
    // The vertical scale is 1 / tan(30°) = 1.7320508 for a field of view of 60 degrees. The
    // horizontal one divides it by the aspect ratio of 1280 x 720: 1.7320508 / 1.7777778 =
    // 0.9742786.
    EXPECT_NEAR(p[0][0], 0.9742786f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.7320508f, 1e-6f);
    // The depth terms fit a near plane at 1 and a far plane at 1000: -(1000 + 1) / (1000 - 1) =
    // -1.002002, and -2 * 1000 * 1 / (1000 - 1) = -2.002002.
    EXPECT_NEAR(p[2][2], -1.002002f, 1e-6f);
    EXPECT_NEAR(p[3][2], -2.002002f, 1e-6f);
    EXPECT_EQ(p[2][3], -1.0f);
    // The reset restores the field of view but keeps the perspective type. At 45 degrees the entry
    // would be 2.4142136; afterwards it is back at 1.7320508.
    pass->SetPerspectiveFov(45.0f);
    pass->ResetProjection();
    EXPECT_TRUE(pass->IsPerspective());
    EXPECT_NEAR(pass->GetProjectionMatrix()[1][1], 1.7320508f, 1e-6f);

    // Translated first, then rotated.
    Recorder<v::VoidEventArg> model;
    pass->mModelTransformEvent.AddHandler(model.Handler());
    pass->SetModelRotate(0.0f, 0.0f, 1.5707964f);
    pass->SetModelTranslate(1.0f, 0.0f, 0.0f);
    // Differs from the call before only in the sign of a zero. Since -0 equals 0 this is no
    // change, and the count stays at two.
    pass->SetModelTranslate(1.0f, -0.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(model.mValues.size(), 2u);
    // The origin first moves to (1, 0, 0) and is then turned a quarter around z to (0, 1, 0). In
    // the opposite order it would end at (1, 0, 0).
    const glm::vec4 moved = pass->GetModelMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(moved.x, 0.0f, 1e-6f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-6f);
    // NaN is unequal to itself, so the same call counts as a change both times and the total goes
    // from 2 to 4.
    pass->SetModelScale(nan, 1.0f, 1.0f);
    pass->SetModelScale(nan, 1.0f, 1.0f);
    EXPECT_EQ(model.mValues.size(), 4u);
}

TEST_F(DocumentTest, RenderStateSettersCompareFirst)
{
    ZTDocument document;
    document.AddRenderPass();
    ZTRenderPass* pass = Pass(document, 0);
    EXPECT_TRUE(pass->GetRenderState().mDepthTest.enabled && pass->GetRenderState().mDepthWrite &&
                pass->GetRenderState().mCull.enabled);
    Recorder<v::VoidEventArg> changes;
    pass->mRenderStateEvent.AddHandler(changes.Handler());
    v::BlendState blend = pass->GetRenderState().mBlend;
    pass->SetBlendState(blend);
    EXPECT_TRUE(changes.mValues.empty());
    blend.equationA = v::BLEND_MAX;
    pass->SetBlendState(blend);
    // The repeated call finds an equal state and fires nothing, so there is one event for the two
    // calls.
    pass->SetBlendState(blend);
    EXPECT_EQ(changes.mValues.size(), 1u);
    v::RenderState state = pass->GetRenderState();
    pass->SetRenderState(state);
    // With NaN in the state the comparison fails on both calls. Together with the earlier blend
    // change that makes 3 events; setting the unmodified state added none.
    state.mPolygonOffset.factor = std::numeric_limits<float>::quiet_NaN();
    pass->SetRenderState(state);
    pass->SetRenderState(state);
    EXPECT_EQ(changes.mValues.size(), 3u);
}

TEST_F(DocumentTest, TargetsFollowTheProjectSizeAndRefuseSizesTheGPUCannotTake)
{
    ZTDocument document;
    document.AddRenderPass();
    document.AddRenderPass();
    ZTRenderPass* full = Pass(document, 0);
    ZTRenderPass* half = Pass(document, 1);
    half->SetRenderTargetResolutionMode(ZTRenderPass::PROJECT_HALF);
    EXPECT_EQ(half->GetColorTexture()->GetWidth(), 640);
    EXPECT_EQ(half->GetColorTexture()->GetHeight(), 360);

    Recorder<v::VoidEventArg> sizes;
    document.mSizeEvent.AddHandler(sizes.Handler());
    v::Texture2D* master = document.GetMasterTexture();
    // The current size, a zero in either dimension and a width of 100000 are all ignored: no event
    // fires and the master texture keeps its pointer.
    for (auto [width, height] : {std::pair<uint32_t, uint32_t>{1280, 720}, {0, 720}, {1280, 0}, {100000, 720}})
        document.SetSize(width, height);
    EXPECT_TRUE(sizes.mValues.empty());
    EXPECT_EQ(document.GetMasterTexture(), master);

    // Odd sizes are halved by rounding down: 1281 / 2 = 640 and 721 / 2 = 360.
    document.SetSize(1281, 721);
    EXPECT_EQ(sizes.mValues.size(), 1u);
    EXPECT_EQ(document.GetMasterTexture()->GetWidth(), 1281);
    EXPECT_EQ(document.GetTextureBuffer()->mSize.width, 1281);
    EXPECT_EQ(full->GetRenderTargetWidth(), 1281u);
    EXPECT_EQ(half->GetColorTexture()->GetWidth(), 640);
    EXPECT_EQ(half->GetColorTexture()->GetHeight(), 360);

    // Half of 1 rounds down to 0, which is no texture size, so the half-size pass keeps its 640
    // while the full-size pass follows down to 1.
    document.SetSize(1, 1);
    EXPECT_EQ(full->GetRenderTargetWidth(), 1u);
    EXPECT_EQ(half->GetRenderTargetWidth(), 640u);

    Recorder<v::VoidEventArg> target;
    half->mRenderTargetEvent.AddHandler(target.Handler());
    // The mode change and the size of 512 x 512 give one event each; the repeated size and the
    // width of 40000 add none.
    half->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
    half->SetRenderTargetSize(512, 512);
    half->SetRenderTargetSize(512, 512);
    half->SetRenderTargetSize(40000, 512);
    EXPECT_EQ(target.mValues.size(), 2u);
    target.mValues.clear();
    // Going back changes both the mode and the size, from 512 x 512 to the project's 1 x 1, which
    // gives two events.
    half->SetRenderTargetResolutionMode(ZTRenderPass::PROJECT);
    EXPECT_EQ(target.mValues.size(), 2u);
    EXPECT_EQ(half->GetRenderTargetWidth(), 1u);
    // Both targets now have the same size, yet each pass must own a GPU texture of its own.
    EXPECT_NE(full->GetColorTexture()->mResource.Get(), half->GetColorTexture()->mResource.Get());

    // Format codes from a project file that name no texture format fall back to RGBA32F.
    for (int32_t format : {-1, 25, 1 << 30}) {
        // The field is written directly, past any setter, so UpdateTextures itself has to catch a
        // bad code before it creates a texture.
        document.mFormat = static_cast<v::TextureFormat>(format);
        document.UpdateTextures();
        EXPECT_EQ(document.GetMasterTexture()->mFormat, v::TextureFormat::RGBA32F) << format;
        full->mColorFormat = static_cast<v::TextureFormat>(format);
        full->UpdateTextures();
        EXPECT_EQ(full->GetColorTexture()->mFormat, v::TextureFormat::RGBA32F) << format;
    }
}

TEST_F(DocumentTest, OutputFiltersComeFromTheSettingsAndFollowThem)
{
    // Matching ignores case. Two-part names count just for minification; for magnification they
    // fall back to 0, as unknown and empty texts do for both.
    const struct {
        const char* mText;
        int32_t mMin;
        int32_t mMag;
    } rows[] = {{"linear_nearest", 4, 0}, {"NEAREST_LINEAR", 3, 0}, {"linear", 1, 1}, {"cubic", 0, 0}, {"", 0, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(TextureMinFilterFromString(row.mText), row.mMin) << row.mText;
        EXPECT_EQ(TextureMagFilterFromString(row.mText), row.mMag) << row.mText;
    }

    // Set before the document is created, so its textures pick up the filters from the start.
    mApp->GetConfig().Set<std::string>("output.filter.min", "LINEAR_LINEAR");
    mApp->GetConfig().Set<std::string>("output.filter.mag", "LINEAR");
    ZTDocument document;
    EXPECT_EQ(document.GetMasterTexture()->mSamplerState.minFilter, 5);
    mApp->GetConfig().Set<std::string>("output.filter.mag", "NEAREST");
    // A later change of the settings reaches existing textures when the notification center
    // dispatches.
    mApp->GetNotificationCenter()->Dispatch();
    EXPECT_EQ(document.GetMasterTexture()->mSamplerState.magFilter, 0);
    // The editor's texture keeps linear magnification although the output setting is now nearest.
    EXPECT_EQ(document.GetEditorTexture()->mSamplerState.magFilter, 1);
    // A new size must not bring back default filters: minification stays at 5 and magnification at
    // 0.
    document.SetSize(1920, 1080);
    EXPECT_EQ(document.GetMasterTexture()->mSamplerState.minFilter, 5);
    EXPECT_EQ(document.GetMasterTexture()->mSamplerState.magFilter, 0);
    EXPECT_EQ(document.GetCombinedTexture()->GetHeight(), 1080);
}

TEST_F(DocumentTest, ComputePassHoldsOneStageAndClampsItsGrid)
{
    ZTDocument document;
    document.AddRenderPass();
    auto owned = std::make_unique<ZTComputePass>(&document);
    // Taken before ownership moves into the document; it stays valid because the document then
    // keeps the pass.
    ZTComputePass* pass = owned.get();
    document.AddPass(std::move(owned));
    EXPECT_EQ(pass->GetLabel(), "B");
    EXPECT_EQ(pass->GetGroups(), glm::ivec3(1, 1, 1));
    EXPECT_EQ(pass->GetThreads(), glm::ivec3(1, 1, 1));
    EXPECT_EQ(pass->GetSelectedShaderStageIndex(), 5u);
    for (uint64_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(pass->GetShaderStage(slot), nullptr);
    ASSERT_NE(pass->GetShaderStage(5)->GetShader(), nullptr);
    EXPECT_EQ(pass->GetShaderStage(5)->GetShader()->mShaderResource->mId, "Zentrope.Shader.Compute." + pass->GetId());
    EXPECT_EQ(pass->GetShaderStage(5)->GetShader()->mType, v::ShaderStage::COMPUTE);
    EXPECT_EQ(pass->GetMappableTargetName(), "MappableTarget");

    Recorder<v::VoidEventArg> groups;
    pass->mGroupsEvent.AddHandler(groups.Handler());
    pass->SetGroups(glm::ivec3(1, 1, 1));
    pass->SetGroups(glm::ivec3(1, 1, 2));
    EXPECT_EQ(groups.mValues.size(), 1u);
    // Each component is clamped by itself: 0 and -3 rise to 1, and 1 << 30 drops to MAX_GROUPS.
    pass->SetGroups(glm::ivec3(0, -3, 1 << 30));
    EXPECT_EQ(pass->GetGroups(), glm::ivec3(1, 1, ZTComputePass::MAX_GROUPS));
    // With as many groups, the clamped threads would make more invocations than a frame may run: refused.
    pass->SetThreads(glm::ivec3(-1, 4096, 4096));
    EXPECT_EQ(pass->GetThreads(), glm::ivec3(1, 1, 1));
    // With a single group the thread request refused above goes through, clamped per component: -1
    // rises to 1 and 4096 drops to the maximum of its axis.
    pass->SetGroups(glm::ivec3(1, 1, 1));
    pass->SetThreads(glm::ivec3(-1, 4096, 4096));
    EXPECT_EQ(pass->GetThreads(), glm::ivec3(1, ZTComputePass::MAX_THREADS_XY, ZTComputePass::MAX_THREADS_Z));
    // Groups of one thread each cost most: past the count a frame may run they are refused, however few the
    // invocations.
    pass->SetThreads(glm::ivec3(1, 1, 1));
    // 4096 x 4096 = 16777216 groups is exactly the limit and is accepted. One more column makes
    // 4097 x 4096 = 16781312, so that grid is refused, the previous one stays, and the reason can
    // be read as text.
    pass->SetGroups(glm::ivec3(4096, 4096, 1));
    EXPECT_EQ(pass->GetDispatchRefusal(), "");
    pass->SetGroups(glm::ivec3(4097, 4096, 1));
    EXPECT_EQ(pass->GetGroups(), glm::ivec3(4096, 4096, 1));
    EXPECT_EQ(pass->GetDispatchRefusal(),
              "16781312 work groups are more than the 16777216 a pass may run in a frame; it keeps 16777216.");

    document.Update();
    // Rendering accepts a null argument here, and afterwards the compute state names the stage's
    // shader.
    pass->Render(nullptr);
    EXPECT_EQ(pass->GetComputeState().mShader, pass->GetShaderStage(5)->GetShader());
}

TEST_F(DocumentTest, BindingsDeclareDocumentThenPassThenStageParameters)
{
    ZTDocument document;
    document.AddRenderPass();
    ZTRenderPass* pass = Pass(document, 0);
    document.AddParameter(std::make_unique<ZTParameter>("Clock", "time", 0, v::ShaderParameter::FLOAT1));
    // Shares its variable name with the document's parameter but has another type. The document's
    // comes first and wins, so the shaders declare time once, as a float.
    pass->AddParameter(std::make_unique<ZTParameter>("Other", "time", 0, v::ShaderParameter::INT1));
    pass->AddParameter(std::make_unique<ZTParameter>("Pass", "shade", 0, v::ShaderParameter::FLOAT3));
    pass->GetShaderStage(4)->AddParameter(
        std::make_unique<ZTParameter>("Stage", "texture0", 0, v::ShaderParameter::SAMPLER));
    document.Update();
    EXPECT_FALSE(document.mBindingsDirty);

    // Pairs each name with its type code, so that time:5 shows which of the two parameters called
    // time was declared.
    auto declared = [&](uint64_t slot) {
        std::vector<std::string> names;
        const v::ShaderResource* resource = pass->GetShaderStage(slot)->GetShader()->mShaderResource;
        for (const auto& declaration : resource->mParameters)
            names.push_back(declaration.mId + ":" + std::to_string(declaration.mType));
        return names;
    };
    EXPECT_EQ(declared(4),
              (std::vector<std::string>{"time:5", "shade:7", "prevFrame:12", "prevPass:12", "texture0:12"}));
    EXPECT_EQ(declared(1), (std::vector<std::string>{"time:5", "shade:7"}));
    // The stage's instance was made again: it holds a value for every declaration, old and new.
    EXPECT_EQ(pass->GetShaderStage(4)->GetShader()->mParameters.size(), 5u);

    // A changed document value reaches every stage in the same update; the pass value of the
    // same name but another type never does.
    document.GetParameters()[0]->GetUniform()->SetFloat(2.5f);
    pass->GetParameters()[0]->GetUniform()->SetInt(7);
    document.Update();
    pass->Update();
    for (uint64_t slot = 0; slot < 5; ++slot) {
        // The lookup goes by name and type, so a stage that had declared the pass's integer
        // instead would give null here.
        const v::ShaderParameter* time =
            pass->GetShaderStage(slot)->GetShader()->FindParameter("time", v::ShaderParameter::FLOAT1);
        ASSERT_NE(time, nullptr) << slot;
        float value = 0.0f;
        // The value is held as raw bytes; copying them out reads the float without relying on
        // alignment or a pointer cast.
        std::memcpy(&value, time->mValue.data(), sizeof(value));
        EXPECT_EQ(value, 2.5f) << slot;
    }

    // Removing a pass leaves the bindings alone.
    document.AddRenderPass();
    // Clears the flag that adding the pass has set; otherwise the check below could not tell
    // whether the removal touched it.
    document.Update();
    document.RemovePass(1);
    EXPECT_FALSE(document.mBindingsDirty);
}

} // namespace
