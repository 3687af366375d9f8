// Render-pass drawing, the editor mirror and the renderer's settings on a render context without a GPU
// that records the draws it is asked for.
#include "../document/DocumentTestSupport.h"

#include "document/ZTRenderPass.h"
#include "render/ZTRenderer.h"
#include "document/ZTShaderStage.h"

#include "app/ZTConfigKeys.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "tests/support/ModelReaderForTests.h"
#include "tests/v/gpu/ModelFileMakers.h"
#include "v/core/files/v_Util.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelReader.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Path.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

// One recorded draw. The shader pointers are copied out of the draw state, so a test can look at
// them after the pass has moved on; a slot the pass left empty holds null.
struct DrawCall {
    v::PrimitiveType mPrimitive;
    int mCount;
    int mInstances;
    std::vector<v::Shader*> mShaders;
};

class DrawRecordingContext : public v::test::NullRenderContext {
public:
    using NullRenderContext::NullRenderContext;
    void Draw(v::PrimitiveType primitive, int, int count, v::DrawState* state, int instances) override
    {
        // The state belongs to the caller and may be changed for the next draw, so its six slots
        // are copied here instead of keeping the pointer. Draws pile up in mDraws until a test
        // clears it.
        mDraws.push_back({primitive, count, instances, {state->mShaders, state->mShaders + 6}});
    }
    std::vector<DrawCall> mDraws;
};

// FindEditor captures nothing, so a test hands it the editor through this variable. Null means
// that there is no editor.
v::GUITextArea* sEditor = nullptr;

v::GUITextArea* FindEditor(ZTDocument*)
{
    return sEditor;
}

class RenderPassDraw : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The cast is unchecked: it relies on the default device being the null one. Tests use the
        // pointer to switch capabilities.
        mDevice = static_cast<v::test::NullRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(false));
        mContext = std::make_unique<DrawRecordingContext>(mDevice);
        // The context is made current before the renderer and the document are built, and TearDown
        // releases them in the opposite order.
        mContext->MakeCurrent();
        mRenderer = std::make_unique<ZTRenderer>();
        mRenderer->Init();
        mDocument = ZTDocument::CreateDefault();
        // The document owns the pass, so this pointer is good until mDocument is reset. The cast
        // needs the default document's first pass to be a render pass.
        mPass = static_cast<ZTRenderPass*>(mDocument->GetPasses()[0]);
    }

    void TearDown() override
    {
        // The editor is a local of the test body and is already destroyed when TearDown runs, so
        // the pointer must not outlive it into the next test.
        sEditor = nullptr;
        mDocument.reset();
        mRenderer.reset();
        mContext.reset();
        v::test::NullRenderContext::ClearCurrent();
        DocumentTest::TearDown();
    }

    // Delivers what the model reader read until the pass has its mesh file's geometry.
    bool WaitUntil(const std::function<bool()>& done)
    {
        // The time limit turns a read that never ends into a failed assertion instead of a hung
        // run. The condition is tested before the first sleep, so one that already holds returns
        // at once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            v::ModelReader::DeliverReadModels();
        }
        // Asked once more, so a result delivered in the last round still counts when the time ran
        // out during it.
        return done();
    }
    bool WaitForMeshRead()
    {
        // A read that failed ends the wait too, so true does not mean there is geometry; tests
        // look at GetMeshReadError or at the draw for that.
        return WaitUntil([this] { return !mPass->IsReadingMesh(); });
    }
    static std::string WriteModel(const std::string& name, const std::string& text)
    {
        const std::string path = v::JoinPath(Poco::Path::home(), name);
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before the path is handed on to a reader.
        std::ofstream(path) << text;
        return path;
    }

    // The pass's own draw, leaving out the copies into the colour texture.
    std::vector<DrawCall> PassDraws()
    {
        std::vector<DrawCall> draws;
        for (const DrawCall& call : mContext->mDraws)
            if (call.mShaders[0] != nullptr && call.mShaders[0] == mPass->GetShaderStage(0)->GetShader())
                draws.push_back(call);
        return draws;
    }

    v::test::NullRenderDevice* mDevice = nullptr;
    std::unique_ptr<DrawRecordingContext> mContext;
    std::unique_ptr<ZTRenderer> mRenderer;
    std::unique_ptr<ZTDocument> mDocument;
    ZTRenderPass* mPass = nullptr;
};

// The rows run on one pass and carry its state along: the first turns both tessellation stages on
// through control (1), the second turns both off through evaluation (2), and the third turns them
// on again on a device that lacks support. The order of the rows therefore matters.
TEST_F(RenderPassDraw, TessellationEvaluationStageDrawsPatches)
{
    struct Row {
        bool supported;
        bool enabled;
        v::PrimitiveType primitive;
        bool tessellationBound;
    };
    const Row rows[] = {
        {true, true, v::PrimitiveType::PATCHES, true},
        {true, false, v::PrimitiveType::TRIANGLES, false},
        // A device without tessellation leaves the slots empty and keeps the pass's primitive.
        {false, true, v::PrimitiveType::TRIANGLES, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "supported " << row.supported << " enabled " << row.enabled);
        mDevice->mCapabilities.SHADER_TESSELLATION = row.supported;
        // Enabling control enables evaluation; disabling evaluation disables control.
        mPass->SetShaderStageEnabled(row.enabled ? 1 : 2, row.enabled);
        // Drops the draws of the row before, so exactly one draw is expected below.
        mContext->mDraws.clear();
        mPass->Render(mContext.get());
        const std::vector<DrawCall> draws = PassDraws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].mPrimitive, row.primitive);
        EXPECT_EQ(draws[0].mShaders[2] != nullptr, row.tessellationBound);
        EXPECT_EQ(draws[0].mShaders[1] != nullptr, row.tessellationBound);
        EXPECT_EQ(draws[0].mShaders[3], nullptr);
        EXPECT_NE(draws[0].mShaders[4], nullptr);
        EXPECT_EQ(draws[0].mShaders[5], nullptr);
        EXPECT_EQ(mContext->mRenderTarget, nullptr) << "the pass restores the current target";
        EXPECT_EQ(mContext->mViewport[2], 1280);
    }
}

TEST_F(RenderPassDraw, PrimitivesChooseTheGeometryOfTheDraw)
{
    Recorder<v::VoidEventArg> primitive;
    mPass->mPrimitiveEvent.AddHandler(primitive.Handler());

    mPass->SetInstanceCount(3);
    // Zero is no valid count and leaves the 3 in place, as the draw's instances show below.
    mPass->SetInstanceCount(0);
    mPass->Render(mContext.get());
    ASSERT_EQ(PassDraws().size(), 1u);
    EXPECT_EQ(PassDraws()[0].mCount, 6) << "the renderer's quad";
    EXPECT_EQ(PassDraws()[0].mInstances, 3);

    mPass->SetPrimitiveIndex(ZTRenderPass::BOX);
    const v::Mesh* box = mPass->GetMesh();
    ASSERT_NE(box, nullptr);
    mPass->SetPrimitiveIndex(ZTRenderPass::BOX);
    EXPECT_EQ(mPass->GetMesh(), box) << "built once";
    // The index itself is stored even though no geometry belongs to it, so mPrimitiveIndex and the
    // mesh no longer agree after this.
    mPass->SetPrimitiveIndex(9);
    EXPECT_EQ(mPass->GetMesh(), box) << "an index outside the table keeps the geometry";
    EXPECT_EQ(mPass->mPrimitiveIndex, 9u);
    mContext->mDraws.clear();
    mPass->Render(mContext.get());
    ASSERT_EQ(PassDraws().size(), 1u);
    EXPECT_EQ(PassDraws()[0].mCount, 36) << "12 triangles";

    mPass->SetPrimitiveType(v::PrimitiveType::LINES);
    mPass->SetPrimitiveIndex(ZTRenderPass::QUADRILATERAL);
    // The quadrilateral belongs to the renderer, so the pass holds no mesh of its own for it.
    EXPECT_EQ(mPass->GetMesh(), nullptr);

    // A file is read off the frame loop and draws nothing meanwhile; one that cannot be read draws nothing
    // either, the pass says why and keeps the path.
    mPass->SetPrimitiveIndex(ZTRenderPass::MESH_FILE);
    mPass->SetPrimitivePath("/nonexistent/model.obj");
    EXPECT_TRUE(mPass->IsReadingMesh());
    // While the file is read the pass has a mesh that draws nothing. It must not be null, since
    // null stands for the renderer's quad, which would then be drawn.
    ASSERT_NE(mPass->GetMesh(), nullptr);
    mContext->mDraws.clear();
    mPass->Render(mContext.get());
    EXPECT_TRUE(PassDraws().empty());
    ASSERT_TRUE(WaitForMeshRead());
    const v::Mesh* empty = mPass->GetMesh();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(mPass->GetMeshReadError(), "the file cannot be opened: No such file or directory");
    mPass->SetPrimitivePath("/nonexistent/model.obj");
    EXPECT_TRUE(mPass->IsReadingMesh()) << "the same path is read again";
    EXPECT_EQ(mPass->GetMeshReadError(), "");
    ASSERT_TRUE(WaitForMeshRead());
    // The path has not changed, so a new mesh object is the sign that the second read really
    // replaced the result of the first.
    EXPECT_NE(mPass->GetMesh(), empty);
    mContext->mDraws.clear();
    mPass->Render(mContext.get());
    EXPECT_TRUE(PassDraws().empty());
    EXPECT_EQ(mPass->mPrimitivePath, "/nonexistent/model.obj");
    // Box, out-of-table index, type, quadrilateral, file index, path, two readings ended: the repeated path
    // fires nothing of its own.
    EXPECT_EQ(primitive.mValues.size(), 8u);
}

// A count is weighed against what one instance draws: its vertices and the target it may cover. A count that a
// larger mesh or target puts past the limit later is kept, and drawn up to the limit with words.
TEST_F(RenderPassDraw, InstancesAreWeighedAgainstTheMeshAndTheTarget)
{
    struct Row {
        uint64_t primitive;
        uint32_t width, height;
        int64_t limit;
    };
    // A 1280 x 720 target has 225 times the pixels of a 64 x 64 one. The quadrilateral's limit
    // goes from 1164 up to the cap when the target shrinks, as its cost is mostly pixels; the
    // monkey's goes only from 297 to 398, as its cost is mostly vertices.
    const Row rows[] = {
        {ZTRenderPass::QUADRILATERAL, 1280, 720, 1164},
        // Small enough that the bare cap holds.
        {ZTRenderPass::QUADRILATERAL, 64, 64, ZTRenderPass::kMaxInstanceCount},
        {ZTRenderPass::MONKEY, 1280, 720, 297},
        {ZTRenderPass::MONKEY, 64, 64, 398},
    };
    mPass->SetRenderTargetResolutionMode(ZTRenderPass::CUSTOM);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.primitive << " on " << row.width << " x " << row.height);
        mPass->SetPrimitiveIndex(row.primitive);
        mPass->SetRenderTargetSize(row.width, row.height);
        EXPECT_EQ(mPass->GetInstanceLimit(), row.limit);
        // One too many is refused outright, not lowered to the limit: the count stays at the 1 it
        // had before.
        mPass->SetInstanceCount(row.limit + 1);
        EXPECT_EQ(mPass->mInstanceCount, 1);
        // rfind with position 0 can match only at the start, so this compares the beginning of the
        // message and leaves its remaining words open.
        EXPECT_EQ(mPass->GetInstanceCountRefusal().rfind(std::to_string(row.limit + 1) + " instances are more than the " +
                                                             std::to_string(row.limit) + " this pass may draw",
                                                         0),
                  0u)
            << mPass->GetInstanceCountRefusal();
        mPass->SetInstanceCount(row.limit);
        EXPECT_EQ(mPass->mInstanceCount, row.limit);
        EXPECT_EQ(mPass->GetInstanceCountRefusal(), "");
        // Back to 1 for the next row, whose limit may be lower and whose refusal is expected to
        // leave 1.
        mPass->SetInstanceCount(1);
    }

    mPass->SetPrimitiveIndex(ZTRenderPass::QUADRILATERAL);
    mPass->SetRenderTargetSize(64, 64);
    // Accepted because the target is small. The larger target set below brings the limit down to
    // 1164 while the setting stays at 10000.
    mPass->SetInstanceCount(10000);
    // Attached after the count is set, so the events recorded are those raised from here on.
    Recorder<v::VoidEventArg> said;
    mPass->mInstanceCountEvent.AddHandler(said.Handler());
    const auto drawn = [&] {
        mContext->mDraws.clear();
        mPass->Render(mContext.get());
        // -1 tells a missing draw apart from a draw of any real number of instances.
        return PassDraws().empty() ? -1 : PassDraws()[0].mInstances;
    };
    mPass->SetRenderTargetSize(1280, 720);
    EXPECT_EQ(drawn(), 1164);
    EXPECT_EQ(drawn(), 1164);
    EXPECT_EQ(mPass->mInstanceCount, 10000);
    EXPECT_EQ(mPass->GetInstanceCountRefusal(), "10000 instances are more than the 1164 this pass may draw in a frame (6 "
                                                "vertices each, on a 1280 x 720 target); it draws 1164.");
    EXPECT_EQ(said.mValues.size(), 1u) << "said once, not every frame";
    mPass->SetRenderTargetSize(64, 64);
    EXPECT_EQ(drawn(), 10000);
    EXPECT_EQ(mPass->GetInstanceCountRefusal(), "");
    // The second event announces that the message was withdrawn once all 10000 fit again.
    EXPECT_EQ(said.mValues.size(), 2u);
}

TEST_F(RenderPassDraw, AMeshFileDrawsOnceReadAndWhatItDrewBeforeMeanwhile)
{
    const std::string first = WriteModel("first.obj", zt_models::TriangleOBJ());
    // Two triangles make 6 vertices, so the drawn count tells this file from the first one, which
    // draws 3.
    const std::string second = WriteModel("second.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
    const auto drawnCount = [&] {
        mContext->mDraws.clear();
        mPass->Render(mContext.get());
        return PassDraws().empty() ? 0 : PassDraws()[0].mCount;
    };
    mPass->SetPrimitivePath(first);
    mPass->SetPrimitiveIndex(ZTRenderPass::MESH_FILE);
    EXPECT_EQ(drawnCount(), 0) << "nothing until the file is read";
    ASSERT_TRUE(WaitForMeshRead());
    EXPECT_EQ(drawnCount(), 3);
    EXPECT_EQ(mPass->GetMeshReadError(), "");

    mPass->SetPrimitivePath(second);
    EXPECT_EQ(drawnCount(), 3) << "the first file's triangle while the second is read";
    ASSERT_TRUE(WaitForMeshRead());
    EXPECT_EQ(drawnCount(), 6);

    // Another primitive drops the read in flight: its geometry never replaces the box.
    mPass->SetPrimitivePath(first);
    mPass->SetPrimitiveIndex(ZTRenderPass::BOX);
    EXPECT_FALSE(mPass->IsReadingMesh());
    bool later = false;
    // A marker queued behind the dropped read. As reads are taken in order, its callback shows
    // that the earlier one has had its turn; without it the box could still be there merely
    // because the dropped read was not finished yet.
    v::ModelReader::GetInstance().Submit(first, [&](v::ModelReadJob&) { later = true; });
    ASSERT_TRUE(WaitUntil([&] { return later; })) << "reads are taken in order";
    EXPECT_EQ(drawnCount(), 36);
}

// A frame makes only so many targets the device has not made yet; a new document's passes draw once they all
// have theirs, and the document's picture shows once every enabled pass draws with its program; a program
// that could not be built is left out.
TEST_F(RenderPassDraw, NewTargetsAreMadeAFewPassesAFrameAndThePictureWaitsForEveryProgram)
{
    // With the one pass of the default document this makes six.
    for (int i = 0; i < 5; ++i)
        mDocument->AddRenderPass();
    const auto passes = mDocument->GetPasses();
    // Lists passes in the order of their draws, so comparing the result also checks that order. It
    // needs each pass to have its own first-stage shader; a shared one would list several passes
    // for one draw.
    auto drawnPasses = [&] {
        std::vector<size_t> drawn;
        for (const DrawCall& call : mContext->mDraws)
            for (size_t i = 0; i < passes.size(); ++i)
                if (call.mShaders[0] && call.mShaders[0] == passes[i]->GetShaderStage(0)->GetShader())
                    drawn.push_back(i);
        return drawn;
    };
    auto showsPicture = [&] {
        const auto* last = static_cast<const ZTRenderPass*>(passes.back());
        // The document's texture shows the last pass by sharing its GPU resource, so the resources
        // are compared, not the texture objects.
        return mDocument->GetMasterTexture()->mResource.Get() == last->GetColorTexture()->mResource.Get();
    };
    auto frame = [&] {
        mContext->mDraws.clear();
        mRenderer->Render(mContext.get(), mDocument.get());
        return drawnPasses();
    };
    auto madeTargets = [&] {
        std::vector<size_t> made;
        for (size_t i = 0; i < passes.size(); ++i)
            if (static_cast<const ZTRenderPass*>(passes[i])->HasDrawnTargets())
                made.push_back(i);
        return made;
    };

    // Six passes of 1280 x 720 in RGBA32F, two a frame.
    const std::vector<size_t> all = {0, 1, 2, 3, 4, 5};
    // At 16 bytes a pixel one such colour texture takes 14,745,600 bytes. Frames 0 and 1 make
    // targets for two passes each and draw nothing; frame 2 makes the last two and draws all six
    // in the same frame.
    const struct {
        std::vector<size_t> made;
        std::vector<size_t> drawn;
    } frames[] = {{{0, 1}, {}}, {{0, 1, 2, 3}, {}}, {all, all}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        EXPECT_EQ(frame(), frames[i].drawn) << "frame " << i;
        EXPECT_EQ(madeTargets(), frames[i].made) << "frame " << i;
        EXPECT_EQ(showsPicture(), i + 1 == std::size(frames)) << "frame " << i;
    }
    EXPECT_EQ(mDocument->mFrameNumber, 1u) << "the frames that drew nothing are not counted";

    // Once the document has drawn, a pass that waits holds neither the others nor the count.
    passes[2]->SetBuild(ZTPass::Build::PENDING);
    EXPECT_EQ(frame(), (std::vector<size_t>{0, 1, 3, 4, 5}));
    // A pending program may still arrive, so the picture waits for it; a failed one, below, is no
    // longer waited for. Pass 2 is skipped in both cases.
    EXPECT_FALSE(showsPicture());
    passes[2]->SetBuild(ZTPass::Build::FAILED);
    EXPECT_EQ(frame(), (std::vector<size_t>{0, 1, 3, 4, 5}));
    EXPECT_TRUE(showsPicture());
    // One frame from the start-up above plus the two drawn without pass 2.
    EXPECT_EQ(mDocument->mFrameNumber, 3u);
}

TEST_F(RenderPassDraw, EditorMirrorFollowsTheEditorWhenAViewAsks)
{
    v::GUITextArea editor;
    editor.SetText("ab\ncdef\ng");
    // Offset 5 counts the line break: "ab" and its break take 3, so the cursor stands after "cd"
    // in the second line.
    editor.SetCursorOffset(5, false);
    // Positions are column, then line. Column 9 lies beyond the four characters of "cdef", which
    // is why the mirror is expected to end at column 4.
    editor.SetSelection({{1, 0}, {9, 1}, v::GUITextRange::FORWARD});
    editor.mCursorWidth = 3.0f;
    editor.mShowErrorLine = true;
    editor.mErrorLine = 1;
    sEditor = &editor;
    mRenderer->mEditorTextAreaLookup = &FindEditor;

    // Nobody asked: the mirror is left alone.
    mRenderer->Render(mContext.get(), mDocument.get());
    EXPECT_EQ(mRenderer->mTextArea->GetText(), "\n");

    // A view asks for the combined picture by storing the current frame number here.
    mDocument->mCombinedRequestFrame = mDocument->mFrameNumber;
    // Kept before rendering, because Render raises the document's frame number by one.
    const uint32_t frame = mDocument->mFrameNumber;
    mRenderer->Render(mContext.get(), mDocument.get());
    const v::GUITextArea* mirror = mRenderer->mTextArea.get();
    EXPECT_EQ(mirror->GetText(), editor.GetText());
    EXPECT_EQ(mirror->GetCursorOffset(), editor.GetCursorOffset());
    const v::GUITextRange selection = mirror->GetSelection();
    EXPECT_EQ(selection.start, (v::GUITextPosition{1, 0}));
    EXPECT_EQ(selection.end, (v::GUITextPosition{4, 1})) << "clamped to the line's end";
    EXPECT_EQ(selection.direction, v::GUITextRange::FORWARD);
    EXPECT_EQ(mirror->mCursorWidth, 3.0f);
    EXPECT_TRUE(mirror->mShowErrorLine);
    EXPECT_EQ(mirror->mErrorLine, 1);
    EXPECT_EQ(mirror->GetWidth(), 1280.0f);
    // The request for the combined picture is passed on as a request for the editor's picture in
    // the same frame.
    EXPECT_EQ(mDocument->mEditorRequestFrame, frame);
    EXPECT_EQ(mDocument->mCombinedRequestFrame, frame);
    EXPECT_EQ(mDocument->mFrameNumber, frame + 1);
}

TEST_F(RenderPassDraw, SettingsReachTheMirror)
{
    v::Config& config = mApp->GetConfig();
    // The notification carries just the key, so the renderer has to fetch the value from the
    // configuration; each value is therefore stored before its key is announced.
    auto notify = [this](const std::string& key) {
        v::ConfigNotification notification(key);
        mRenderer->OnConfigNotification(&notification);
    };
    config.Set<int>(kConfigEditorFontSize, 5);
    config.Set<int>(kConfigEditorPaddingTop, 1);
    config.Set<int>(kConfigEditorPaddingLeft, 3);
    config.Set<std::string>(kConfigEditorGutterColor, "#FF000080");
    // A second renderer is needed because the fixture's one was set up before these values were
    // stored.
    ZTRenderer renderer;
    renderer.Init();
    EXPECT_EQ(renderer.mTextArea->mFontSize, 5) << "set-up takes the size as configured";
    EXPECT_EQ(renderer.mTextArea->mPadding.top, 1.0f);
    EXPECT_EQ(renderer.mTextArea->mPadding.left, 3.0f);
    // The colour is read as red, green, blue, alpha: FF gives 1.0 for red and the final 80 is 128
    // of 255, about 0.5, for alpha.
    EXPECT_EQ(renderer.mTextArea->mGutterColor.r, 1.0f);
    EXPECT_NEAR(renderer.mTextArea->mGutterColor.a, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(renderer.mTextArea->mCursorColor.a, 0.45f);

    // Four different margins show that a change of one key touches one side: the left goes from 30
    // to 7, and the top padding of 1 stored earlier is not picked up along with it.
    mRenderer->mTextArea->SetPadding({10.0f, 20.0f, 30.0f, 40.0f});
    notify(kConfigEditorFontSize);
    config.Set<int>(kConfigEditorPaddingLeft, 7);
    notify(kConfigEditorPaddingLeft);
    config.Set<int>(kConfigEditorScrollH, 12);
    notify(kConfigEditorScrollH);
    // The stored size is still 5. Set-up took it unchanged, while the notification lifts it to 8.
    EXPECT_EQ(mRenderer->mTextArea->mFontSize, 8) << "a change is raised to the smallest size";
    EXPECT_EQ(mRenderer->mTextArea->mPadding, (v::GUIMargins{10.0f, 20.0f, 7.0f, 40.0f}));
    EXPECT_EQ(mRenderer->mTextArea->mScrollPolicyH, 12);
    EXPECT_TRUE(mRenderer->mTextArea->mScrollbarsDirty);

    // A value of the wrong kind leaves the setting as it was instead of throwing.
    config.Set<std::string>(kConfigEditorFontSize, "large");
    EXPECT_NO_THROW(notify(kConfigEditorFontSize));
    EXPECT_EQ(mRenderer->mTextArea->mFontSize, 8);
}

} // namespace
