/*
 * Holds a pass that draws a mesh or the built-in quad into its own colour and depth textures.
 * Setters compare, store and notify; most transform setters rebuild their own matrix, and Update
 * multiplies the matrices together. Draw picks the shaders, decides whether a ring texture, a
 * depth texture and a colour clear are needed, draws, and copies the image back if it used the
 * ring. Targets are reserved, made and released against the document's budget, and a pass without
 * room has them withheld. Mesh files are read by a job whose callback swaps the mesh in.
 */
#include "document/ZTRenderPass.h"

#include "document/ZTDocument.h"
#include "render/ZTRenderer.h"
#include "document/ZTShaderStage.h"
#include "document/ZTTargetBudget.h"
#include "render/ZTTextureCopy.h"
#include "app/ZTApplicationServices.h"

#include "model_box.h"
#include "model_monkey.h"
#include "model_teapot.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"
#include "v/gpu/meshes/v_Mesh.h"
#include "v/gpu/meshes/v_ModelReader.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureBuffer.h"

#include <Poco/Format.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kTextureOption = 1;
constexpr int32_t kQuadVertexCount = 6;
// The count asked for, the limit, what one instance costs (vertices, target width and height) and the count the
// pass keeps.
const char* const kTooManyInstances =
    "%s instances are more than the %s this pass may draw in a frame (%s vertices each, on a %s x %s target); it "
    "keeps drawing %s.";
// The same for a count taken earlier that a larger mesh or target put past the limit, which is what is drawn.
const char* const kInstancesCut =
    "%s instances are more than the %s this pass may draw in a frame (%s vertices each, on a %s x %s target); it "
    "draws %s.";
constexpr uint32_t kTextureUsage = 52;
// The depth margin in OverwritesTarget is worked out for 16 bits, so the two change together.
constexpr v::TextureFormat kDepthFormat = v::TextureFormat::DEPTH16;
// Every stage before compute draws.
constexpr int kDrawnStages = v::ShaderStage::SlotOf(v::ShaderStage::COMPUTE);
constexpr int kTessEvalSlot = v::ShaderStage::SlotOf(v::ShaderStage::TESS_EVAL);
constexpr v::ShaderStage::Type kVertexWorkStages[] = {v::ShaderStage::TESS_CONTROL, v::ShaderStage::TESS_EVAL,
                                                      v::ShaderStage::GEOMETRY};
// The colour texture is replaced by the drawn image.
constexpr v::BlendState kCopyBlend{false, v::BLEND_SRC_ALPHA, v::BLEND_ONE_MINUS_SRC_ALPHA, v::BLEND_ONE,
                                   v::BLEND_ONE_MINUS_SRC_ALPHA, v::BLEND_ADD, v::BLEND_ADD};

// The Same functions decide whether a state setter stores and notifies; a field left out here
// could change without being stored and without any view being told.
bool Same(const v::BlendState& a, const v::BlendState& b)
{
    return a.enabled == b.enabled && a.srcBlendRGB == b.srcBlendRGB && a.dstBlendRGB == b.dstBlendRGB &&
           a.srcBlendA == b.srcBlendA && a.dstBlendA == b.dstBlendA && a.equationRGB == b.equationRGB &&
           a.equationA == b.equationA;
}

bool Same(const v::CullState& a, const v::CullState& b)
{
    return a.enabled == b.enabled && a.ccw == b.ccw;
}

bool Same(const v::ColorMask& a, const v::ColorMask& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool Same(const v::StencilFace& a, const v::StencilFace& b)
{
    return a.fail == b.fail && a.depthFail == b.depthFail && a.pass == b.pass && a.func == b.func && a.ref == b.ref &&
           a.mask == b.mask;
}

// Floats compare by value, so a NaN on either side counts as a change.
bool Same(const v::RenderState& a, const v::RenderState& b)
{
    return Same(a.mBlend, b.mBlend) && a.mDepthTest.enabled == b.mDepthTest.enabled &&
           a.mDepthTest.func == b.mDepthTest.func && Same(a.mCull, b.mCull) &&
           a.mScissor.enabled == b.mScissor.enabled && a.mScissor.x == b.mScissor.x && a.mScissor.y == b.mScissor.y &&
           a.mScissor.width == b.mScissor.width && a.mScissor.height == b.mScissor.height &&
           a.mPolygonOffset.enabled == b.mPolygonOffset.enabled && a.mPolygonOffset.factor == b.mPolygonOffset.factor &&
           a.mPolygonOffset.units == b.mPolygonOffset.units && a.mStencil.enabled == b.mStencil.enabled &&
           Same(a.mStencil.front, b.mStencil.front) && Same(a.mStencil.back, b.mStencil.back) &&
           Same(a.mColorMask, b.mColorMask) && a.mDepthWrite == b.mDepthWrite && a.mDepthNear == b.mDepthNear &&
           a.mDepthFar == b.mDepthFar;
}

bool Store(glm::vec3& stored, float x, float y, float z)
{
    const glm::vec3 value(x, y, z);
    // NaN differs from everything, itself included, so a NaN is stored and reported as a change
    // each time.
    if (!(stored.x != value.x || stored.y != value.y || stored.z != value.z))
        return false;
    stored = value;
    return true;
}

bool Store(glm::vec2& stored, float x, float y)
{
    if (!(stored.x != x || stored.y != y))
        return false;
    stored = glm::vec2(x, y);
    return true;
}

} // namespace

ZTRenderPass::ZTRenderPass(ZTDocument* document, bool firstPass)
    : ZTPass(RENDER, document)
    , mWidth(document ? document->GetWidth() : 1280)
    , mHeight(document ? document->GetHeight() : 720)
{
    v::RenderState& state = mDrawState.mRenderState;
    state.mDepthTest.enabled = true;
    state.mDepthWrite = true;
    state.mCull.enabled = true;
    state.mCull.ccw = true;
    mClearState.mStencilMask = 255;
    mRenderTarget = new v::RenderTarget();
    // The budget is asked when the pass joins its document.
    MakeTargets();

    static const char* kTemplates[] = {"Zentrope.Shader.Vertex", "Zentrope.Shader.TessControl",
                                       "Zentrope.Shader.TessEval", "Zentrope.Shader.Geometry"};
    v::Resources& resources = v::Resources::GetInstance();
    for (uint64_t slot = 0; slot < 5; ++slot) {
        // Each stage works on its own copy of a template, named with the pass id, so that editing
        // it leaves the template and other passes alone. Slots 0 to 3 take theirs from the table,
        // slot 4 depends on firstPass, and slot 5 stays empty, since a render pass has no compute
        // stage.
        const std::string source = slot < 4 ? kTemplates[slot]
                                   : firstPass ? "Zentrope.Shader.Fragment"
                                               : "Zentrope.Shader.Fragment.Pass";
        const std::string id = source + "." + mId;
        resources.DuplicateShaderResource(source, id);
        v::ShaderResource* resource = resources.GetShaderResource(id);
        SetShaderStage(slot,
                       std::make_unique<ZTShaderStage>(document, this, resource ? new v::Shader(resource) : nullptr));
        mShaderStages[slot]->mEnabled = slot == 0 || slot == 4;
    }
    mSelectedShaderStageIndex = 4;

    ResetProjection();
    ResetViewTransform();
    ResetModelTransform();
    UpdateMVPMatrix();
    if (document)
        document->mSizeEvent.AddHandler(
            v::EventHandler<ZTRenderPass, v::VoidEventArg>(this, &ZTRenderPass::OnDocumentSize));
}

ZTRenderPass::~ZTRenderPass()
{
    if (mDocument)
        mDocument->mSizeEvent.RemoveHandler(
            v::EventHandler<ZTRenderPass, v::VoidEventArg>(this, &ZTRenderPass::OnDocumentSize));
    delete mRenderTarget;
    mRenderTarget = nullptr;
    ReleaseTargets();
    // The read job's callback holds this pass by address, so the job is cancelled before the pass
    // goes.
    StopMeshRead();
    mMesh.reset();
}

std::string ZTRenderPass::TextureId(const char* suffix) const
{
    // The suffix brings the closing bracket: an id of X with ].color gives ZTRenderPass[X].color.
    return "ZTRenderPass[" + mId + suffix;
}

std::string ZTRenderPass::GetMappableTargetName()
{
    return "Render Pass " + mLabel;
}

// The table follows the function numbers used throughout: 1 and 2 for the pass, 3 to 7 for
// selecting slots 0 to 4, 8 to 10 for enabling slots 1 to 3. A number outside it gets the first
// name.
std::string ZTRenderPass::GetMappableFunctionName(const signed char& function)
{
    static const char* kNames[] = {"MappableFunction",
                                   "Enable",
                                   "Select",
                                   "Select Vertex Shader Stage",
                                   "Select Tess.Control Shader Stage",
                                   "Select Tess.Eval Shader Stage",
                                   "Select Geometry Shader Stage",
                                   "Select Fragment Shader Stage",
                                   "Enable Tess.Control Shader Stage",
                                   "Enable Tess.Eval Shader Stage",
                                   "Enable Geometry Shader Stage"};
    return function >= 0 && function <= 10 ? kNames[function] : kNames[0];
}

// Functions 3 to 7 become slots by taking away 3, functions 8 to 10 by taking away 7: 9 switches
// slot 2. Selecting acts only at 1 or more, so a falling value does not undo a choice. A stage is
// on for anything but 0, while the pass itself needs 1.
void ZTRenderPass::SetMappableFunctionValue(const signed char& function, float value)
{
    if (function == 1) {
        SetEnabled(value >= 1.0f);
    } else if (function == 2) {
        if (value >= 1.0f && mDocument)
            mDocument->SelectPass(this);
    } else if (function >= 3 && function <= 7) {
        if (value >= 1.0f)
            SetSelectedShaderStageIndex(static_cast<uint64_t>(function - 3));
    } else if (function >= 8 && function <= 10) {
        SetShaderStageEnabled(static_cast<uint64_t>(function - 7), value != 0.0f);
    }
}

float ZTRenderPass::GetMappableFunctionValue(const signed char& function)
{
    if (function == 1)
        return IsEnabled() ? 1.0f : 0.0f;
    if (function == 2) {
        if (!mDocument)
            return 0.0f;
        const auto& passes = mDocument->GetPasses();
        const uint64_t selected = mDocument->GetSelectedPassIndex();
        return selected < passes.size() && passes[selected] == this ? 1.0f : 0.0f;
    }
    if (function >= 3 && function <= 7)
        return mSelectedShaderStageIndex == static_cast<uint64_t>(function - 3) ? 1.0f : 0.0f;
    if (function >= 8 && function <= 10)
        return IsShaderStageEnabled(static_cast<uint64_t>(function - 7)) ? 1.0f : 0.0f;
    return 0.0f;
}

void ZTRenderPass::Update()
{
    UpdateMVPMatrix();
    ZTPass::Update();
}

void ZTRenderPass::Render(v::RenderContext* context)
{
    Update();
    Draw(context, mBuild == Build::READY);
}

void ZTRenderPass::ClearNewTargets(v::RenderContext* context)
{
    // MakeTargets resets mTargetsDrawn, so each new set of textures, as after a resize, gets one
    // clear here if nothing has drawn into it.
    if (!mTargetsDrawn)
        Draw(context, false);
}

void ZTRenderPass::Draw(v::RenderContext* context, bool program)
{
    if (!context || !mTextureBuffer)
        return;
    // Without its program the pass only clears its targets, once: they keep the clear colour.
    if (!program && mTargetsDrawn)
        return;

    // The shaders are settled before anything else, because ReadsOwnImage, OverwritesTarget and
    // the choice of primitive below all look at mDrawState. A stage the device lacks or the
    // project disables is null there.
    const uint32_t supported = ZTApplicationServices::Get().GetStageMask();
    for (int slot = 0; slot < kDrawnStages; ++slot) {
        const ZTShaderStage* stage = mShaderStages[static_cast<size_t>(slot)].get();
        const bool drawn = (supported & (1u << slot)) != 0 && stage && stage->mEnabled;
        mDrawState.mShaders[slot] = drawn ? stage->GetShader() : nullptr;
    }
    mDrawState.mShaders[v::ShaderStage::SlotOf(v::ShaderStage::COMPUTE)] = nullptr;

    // A pass cannot draw into the texture it samples: only then it draws into its ring and copies.
    const bool ring = ReadsOwnImage();
    v::Texture2D* target = mColorTexture;
    // The next ring texture takes the new image while the shaders still sample the last one in
    // mColorTexture.
    if (ring) {
        mTextureBuffer->Advance();
        target = mTextureBuffer->GetCurrentTexture();
    }
    const bool depth = UsesDepth(context);
    mRenderTarget->SetColorTexture(0, target, true);
    mRenderTarget->SetDepthTexture(depth ? mDepthTexture : nullptr);
    context->PushRenderTarget(mRenderTarget);
    context->mViewport[0] = 0;
    context->mViewport[1] = 0;
    context->mViewport[2] = static_cast<int32_t>(mWidth);
    context->mViewport[3] = static_cast<int32_t>(mHeight);
    // A colour clear that the draw overwrites whole is left out; the clear of a target without depth
    // attachment clears nothing else.
    v::ClearState clear = mClearState;
    const bool overwrite = program && OverwritesTarget(context);
    if (overwrite)
        clear.mFlags &= ~v::ClearState::CLEAR_COLOR;
    if (!depth)
        clear.mFlags &= ~(v::ClearState::CLEAR_DEPTH | v::ClearState::CLEAR_STENCIL);
    if (clear.mFlags != 0)
        context->Clear(clear);

    if (mMesh) {
        mDrawState.mVertexFormat = mMesh->mVertexFormat;
        mDrawState.mVertexBuffers[0] = mMesh->mVertexBuffer;
        mDrawState.mIndexBuffer = mMesh->mIndexBuffer;
    } else {
        const ZTRenderer* renderer = ZTRenderer::GetInstance();
        mDrawState.mVertexFormat = renderer ? renderer->mVertexFormat.get() : nullptr;
        mDrawState.mVertexBuffers[0] = renderer ? renderer->mQuad.get() : nullptr;
        mDrawState.mIndexBuffer = nullptr;
    }
    const int32_t count = DrawnVertexCount();
    // An evaluation stage takes patches only, so it overrides the primitive type the pass is set
    // to.
    const v::PrimitiveType primitive = mDrawState.mShaders[kTessEvalSlot] ? v::PrimitiveType::PATCHES : mPrimitiveType;
    // Without geometry (no renderer set up, an empty mesh) the target keeps the clear colour.
    const uint64_t draws = context->mDrawCount;
    if (program && mDrawState.mVertexFormat && mDrawState.mVertexBuffers[0] && count > 0)
        context->Draw(primitive, 0, count, &mDrawState, InstancesToDraw(count));
    // A draw the device refused (a program that did not link) leaves the clear colour after all.
    if (overwrite && context->mDrawCount == draws) {
        // Only the colour is cleared again; depth and stencil had their clear above.
        clear = mClearState;
        clear.mFlags = v::ClearState::CLEAR_COLOR;
        context->Clear(clear);
    }
    context->PopRenderTarget();

    if (ring)
        ZTTextureCopy::GetInstance().Copy(target, mColorTexture, false, nullptr, kCopyBlend);
    // What is no longer drawn gives its GPU storage back; it is made again when next drawn.
    if (mRingDrawn && !ring)
        for (uint64_t i = 0; i < mTextureBuffer->mCount; ++i)
            if (v::Texture2D* texture = mTextureBuffer->GetTexture(i))
                if (v::TextureResource* resource = texture->mResource.Get())
                    resource->Release();
    if (mDepthDrawn && !depth)
        if (v::TextureResource* resource = mDepthTexture ? mDepthTexture->mResource.Get() : nullptr)
            resource->Release();
    mRingDrawn = ring;
    mDepthDrawn = depth;
    mTargetsDrawn = true;
}

// Answers three questions about the vertex and fragment texts and keeps the answers until the
// device, a resource or its version changes, so that the texts are not searched every frame. A
// missing resource never counts as unchanged and leaves the cautious answers.
void ZTRenderPass::CheckStageTexts(const v::RenderContext* context)
{
    constexpr int kVertexSlot = v::ShaderStage::SlotOf(v::ShaderStage::VERTEX);
    constexpr int kFragmentSlot = v::ShaderStage::SlotOf(v::ShaderStage::FRAGMENT);
    const v::Shader* vertex = mDrawState.mShaders[kVertexSlot];
    const v::Shader* fragment = mDrawState.mShaders[kFragmentSlot];
    const v::ShaderResource* resources[2] = {vertex ? vertex->mShaderResource : nullptr,
                                             fragment ? fragment->mShaderResource : nullptr};
    const uint64_t device = context->mDevice ? context->mDevice->mSerial : 0;
    StageTexts& texts = mStageTexts;
    bool same = texts.mDevice == device;
    for (int i = 0; i < 2; ++i)
        same = same && texts.mResources[i] == resources[i] && resources[i] &&
               texts.mVersions[i] == resources[i]->mVersion;
    if (same)
        return;
    texts.mDevice = device;
    for (int i = 0; i < 2; ++i) {
        texts.mResources[i] = resources[i];
        texts.mVersions[i] = resources[i] ? resources[i]->mVersion : 0;
    }
    // Cautious answers, which make OverwritesTarget return false and so keep the clear.
    texts.mStockVertex = false;
    texts.mWritesEveryFragment = false;
    texts.mWritesDepth = true;
    if (!resources[0] || !resources[1])
        return;
    const v::ShaderResource* stock = v::Resources::GetInstance().GetShaderResource("Zentrope.Shader.Vertex");
    // Shared, not copied: a long text is only read here.
    const std::shared_ptr<const std::string> vertexShared = resources[0]->GetSharedSource("");
    const std::shared_ptr<const std::string> stockShared = stock ? stock->GetSharedSource("") : nullptr;
    // The pass has its own copy of the template under another name, so the texts are compared, the
    // pointers first because that is cheap.
    texts.mStockVertex = vertexShared && stockShared && !vertexShared->empty() &&
                         (vertexShared == stockShared || *vertexShared == *stockShared);
    // Any of these can leave a pixel unwritten, move it behind the depth test, or read what the target held.
    const std::shared_ptr<const std::string> fragmentShared = resources[1]->GetSharedSource("");
    static const std::string kNone;
    const std::string& fragmentText = fragmentShared ? *fragmentShared : kNone;
    // An empty text proves nothing about what is written. The search below is plain text: a word
    // in a comment counts too, as in a remark about discard, which costs a needless clear but no
    // wrong image.
    texts.mWritesEveryFragment = !fragmentText.empty();
    for (const char* word : {"discard", "gl_SampleMask", "framebuffer_fetch", "gl_LastFragData"})
        if (fragmentText.find(word) != std::string::npos)
            texts.mWritesEveryFragment = false;
    texts.mWritesDepth = fragmentText.find("gl_FragDepth") != std::string::npos;
}

// Tells whether the quad is certain to write every pixel, so that Draw may leave out the colour
// clear. Each check that cannot be answered returns false, which only costs the clear, while a
// wrong true would leave old pixels visible. The cheap state checks come before the shader texts
// and the geometry.
bool ZTRenderPass::OverwritesTarget(const v::RenderContext* context)
{
    constexpr int kVertexSlot = v::ShaderStage::SlotOf(v::ShaderStage::VERTEX);
    if (mMesh || mPrimitiveType != v::PrimitiveType::TRIANGLES)
        return false;
    // Slots 1 to 3, tessellation and geometry, can move or drop vertices, and then the corners
    // worked out below say nothing.
    for (int slot = 1; slot < 4; ++slot)
        if (mDrawState.mShaders[slot])
            return false;
    const v::RenderState& state = mDrawState.mRenderState;
    const v::ColorMask& mask = state.mColorMask;
    // Blending mixes in the old colour, a masked channel keeps it, and scissor or stencil can
    // leave pixels out.
    if (state.mBlend.enabled || !mask.r || !mask.g || !mask.b || !mask.a || state.mScissor.enabled ||
        state.mStencil.enabled)
        return false;
    // Only less and less-equal can be judged by the deepest corner against the cleared depth;
    // polygon offset would move the depth away from the value computed here.
    const bool depthTest = state.mDepthTest.enabled && state.mDepthTest.func != v::COMPARE_ALWAYS;
    if (depthTest && (state.mPolygonOffset.enabled || (state.mDepthTest.func != v::COMPARE_LESS &&
                                                      state.mDepthTest.func != v::COMPARE_LESS_EQUAL)))
        return false;
    CheckStageTexts(context);
    if (!mStageTexts.mStockVertex || !mStageTexts.mWritesEveryFragment || (depthTest && mStageTexts.mWritesDepth))
        return false;

    // The matrix the stock vertex shader is given, as the device uploads it.
    const v::Shader* vertex = mDrawState.mShaders[kVertexSlot];
    const v::ShaderResourceParameter* declaration = vertex->mShaderResource->FindParameter("mvp");
    const v::ShaderParameter* value = declaration ? vertex->GetParameter(*declaration) : nullptr;
    if (!value || value->mType != v::ShaderParameter::FLOAT_MAT44 || value->mValue.size() < sizeof(glm::mat4))
        return false;
    glm::mat4 mvp;
    std::memcpy(&mvp, value->mValue.data(), sizeof(mvp));
    const glm::vec2 quad[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    glm::vec2 corner[4];
    float deepest = -1.0f;
    for (int i = 0; i < 4; ++i) {
        const glm::vec4 clip = mvp * glm::vec4(quad[i], 0.0f, 1.0f);
        // Behind the eye or beyond near and far: clipped.
        if (!(clip.w > 1e-6f) || !(std::fabs(clip.z) <= clip.w) || !std::isfinite(clip.x) || !std::isfinite(clip.y))
            return false;
        corner[i] = glm::vec2(clip) / clip.w;
        deepest = std::max(deepest, clip.z / clip.w);
    }
    // Wound as drawn: counter-clockwise is the front face; ccw culling takes the back faces away.
    auto cross = [](const glm::vec2& a, const glm::vec2& b, const glm::vec2& c) {
        // Twice the signed area of the triangle: positive when c lies to the left of the line from
        // a to b. With an identity matrix the edge from (-1, -1) to (1, -1) and the point (1, 1)
        // give 2 * 2 - 0 * 2 = 4.
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const float area = cross(corner[0], corner[1], corner[2]);
    const float other = cross(corner[0], corner[2], corner[3]);
    // Both triangles must turn the same way and have an area; NaN fails here too, as the
    // comparison is negated.
    if (!(area * other > 0.0f))
        return false;
    // The sign turns the edge tests round for a clockwise quad. A quad shrunk to half size is
    // found there: edge (-0.5, -0.5) to (0.5, -0.5) and target corner (-1, -1) give 1 * -0.5 =
    // -0.5, so that corner is uncovered.
    const bool front = area > 0.0f;
    if (state.mCull.enabled && front != state.mCull.ccw)
        return false;
    // Every corner of the target inside the drawn quad (a convex one: w is positive at every corner).
    for (const glm::vec2& p : quad)
        for (int i = 0; i < 4; ++i)
            if (cross(corner[i], corner[(i + 1) % 4], p) * (front ? 1.0f : -1.0f) < -1e-5f)
                return false;
    if (depthTest) {
        // The depth test against the cleared depth, with a margin for the 16-bit depth texture.
        const double window = state.mDepthNear + (state.mDepthFar - state.mDepthNear) * (deepest + 1.0) / 2.0;
        // With a clear depth of 1 the limit is about 0.99997. Over a depth range of 0 to 1 a quad
        // at z 0 lands at 0.5 and passes, one at z 1 lands at 1 and does not. Without the depth
        // clear flag the old depth would decide, so that is refused too.
        const double limit = std::min(mClearState.mDepth, 1.0) - 2.0 / 65535.0;
        if (!(window < limit) || !(mClearState.mFlags & v::ClearState::CLEAR_DEPTH))
            return false;
    }
    return true;
}

// Compares the GPU resource, not the texture object, so a parameter that reaches the same image
// through another Texture2D is found. It looks at the shaders in mDrawState, which Draw has to
// fill first.
bool ZTRenderPass::ReadsOwnImage() const
{
    const v::TextureResource* own = mColorTexture ? mColorTexture->mResource.Get() : nullptr;
    if (!own)
        return false;
    for (const v::Shader* shader : mDrawState.mShaders) {
        if (!shader)
            continue;
        for (const auto& [name, value] : shader->mParameters) {
            const v::Texture* texture = value->mTexture.Get();
            if (texture && texture->mKind == v::Texture::KIND_2D &&
                static_cast<const v::Texture2D*>(texture)->mResource.Get() == own)
                return true;
        }
    }
    return false;
}

// Depth is needed for the test, and also when something sampled the depth texture in this frame or
// the last: a reader that comes later in a frame shows up only on the next one. At frame 10 a
// sample in 9 or 10 counts, one in 8 does not. The check for 0 keeps that value from counting at
// frame 1, where frame - 1 is 0 as well.
bool ZTRenderPass::UsesDepth(const v::RenderContext* context) const
{
    if (mDrawState.mRenderState.mDepthTest.enabled)
        return true;
    const v::TextureResource* depth = mDepthTexture ? mDepthTexture->mResource.Get() : nullptr;
    const int32_t frame = context->mDevice ? context->mDevice->mFrame : 0;
    return depth && depth->mSampledFrame != 0 && depth->mSampledFrame >= frame - 1;
}

void ZTRenderPass::SetPrimitiveType(v::PrimitiveType type)
{
    if (type == mPrimitiveType)
        return;
    mPrimitiveType = type;
    mPrimitiveEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetPrimitiveIndex(uint64_t index)
{
    if (index == mPrimitiveIndex)
        return;
    mPrimitiveIndex = index;
    // A read still under way belongs to the previous choice, and its result would replace the mesh
    // set below.
    if (index <= MESH_FILE)
        StopMeshRead();
    switch (index) {
    case QUADRILATERAL:
        // No mesh means the built-in quad, while a mesh without geometry means that nothing is
        // drawn.
        ReplaceMesh(nullptr);
        break;
    case BOX:
        ReplaceMesh(v::Mesh::CreateFromMemory(v::embedded::model_box(), v::embedded::model_box_size()));
        break;
    case SPHERE:
        ReplaceMesh(v::Mesh::CreateSphere(true, true, 1.0f, 32.0f, 48.0f));
        break;
    case TEAPOT:
        ReplaceMesh(v::Mesh::CreateFromMemory(v::embedded::model_teapot(), v::embedded::model_teapot_size()));
        break;
    case MONKEY:
        ReplaceMesh(v::Mesh::CreateFromMemory(v::embedded::model_monkey(), v::embedded::model_monkey_size()));
        break;
    case MESH_FILE:
        ReplaceMesh(new v::Mesh(v::MeshGeometry()));
        ReadMeshFile();
        break;
    default:
        break;
    }
    mPrimitiveEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetPrimitivePath(const std::string& path)
{
    if (path != mPrimitivePath) {
        mPrimitivePath = path;
        mPrimitiveEvent.Notify(this, v::VoidEventArg());
    }
    // Also for an unchanged path, so that setting it again reads the file anew.
    if (mPrimitiveIndex == MESH_FILE)
        ReadMeshFile();
}

bool ZTRenderPass::HasVertexWork() const
{
    if (mMesh || mInstanceCount > 1)
        return true;
    const uint32_t mask = ZTApplicationServices::Get().GetStageMask();
    return std::ranges::any_of(kVertexWorkStages, [&](v::ShaderStage::Type type) {
        return IsDrawnStage(static_cast<uint64_t>(v::ShaderStage::SlotOf(type)), mask);
    });
}

int32_t ZTRenderPass::DrawnVertexCount() const
{
    if (mMesh) {
        if (mMesh->mIndexBuffer)
            return mMesh->mIndexBuffer->mElementCount;
        return mMesh->mVertexBuffer ? mMesh->mVertexBuffer->mElementCount : 0;
    }
    // Weighed as the quad's two triangles also before the renderer has made it.
    const ZTRenderer* renderer = ZTRenderer::GetInstance();
    return renderer && renderer->mQuad ? renderer->mQuad->mElementCount : kQuadVertexCount;
}

namespace {

// Weighs one instance as 64 per vertex plus 1 per pixel of the target: the quad's 6 vertices on
// 1280 x 720 give 384 + 921600 = 921984, and the limit is how often that fits in kMaxDrawWork. The
// cast before the multiplication matters, since 64 times 33554432 vertices no longer fits in 32
// signed bits. However heavy the mesh, one instance stays allowed, and a work of 0 does not divide
// by zero.
int64_t InstanceLimit(int32_t vertices, uint32_t width, uint32_t height)
{
    const uint64_t work = static_cast<uint64_t>(std::max(vertices, 0)) * 64 + uint64_t(width) * height;
    const uint64_t limit = ZTRenderPass::kMaxDrawWork / std::max<uint64_t>(work, 1);
    return static_cast<int64_t>(std::clamp<uint64_t>(limit, 1, ZTRenderPass::kMaxInstanceCount));
}

} // namespace

int64_t ZTRenderPass::GetInstanceLimit() const
{
    return InstanceLimit(DrawnVertexCount(), mWidth, mHeight);
}

// Applies the limit at drawing time, since a larger mesh or target can lower it after
// SetInstanceCount accepted the count. The count itself is left alone: with 100 asked and a limit
// of 40 the pass draws 40, and 100 again once the limit allows it.
int32_t ZTRenderPass::InstancesToDraw(int32_t vertices)
{
    const int64_t limit = InstanceLimit(vertices, mWidth, mHeight);
    if (mInstanceCount <= limit) {
        // mInstancesCutAt is 0 unless a cut was reported, so a message from SetInstanceCount alone
        // is not wiped by the next frame.
        if (std::exchange(mInstancesCutAt, 0) != 0) {
            mInstanceCountRefusal.clear();
            mInstanceCountEvent.Notify(this, v::VoidEventArg());
        }
        return mInstanceCount;
    }
    // Said once for each limit, not every frame.
    if (limit != mInstancesCutAt) {
        mInstancesCutAt = limit;
        mInstanceCountRefusal = Poco::format(kInstancesCut, std::to_string(mInstanceCount), std::to_string(limit),
                                             std::to_string(vertices), std::to_string(mWidth), std::to_string(mHeight),
                                             std::to_string(limit));
        v::GetLogger("zt.ZTRenderPass")
            .warning(Poco::format("Pass '%s': %s", v::EscapeControlChars(GetLabel()), mInstanceCountRefusal));
        mInstanceCountEvent.Notify(this, v::VoidEventArg());
    }
    return static_cast<int32_t>(limit);
}

// Returns the full number of vertices, while indices receives at most the first sampled of them:
// 36 indices with sampled at 10 give 10 entries and return 36. The vector stays empty for
// unindexed geometry and when the index buffer keeps no data to read. Unlike DrawnVertexCount it
// answers 0 before the quad exists.
int64_t ZTRenderPass::GetDrawnVertices(std::vector<uint32_t>& indices, size_t sampled) const
{
    indices.clear();
    if (!mMesh) {
        const ZTRenderer* renderer = ZTRenderer::GetInstance();
        return renderer && renderer->mQuad ? renderer->mQuad->mElementCount : 0;
    }
    const v::IndexBuffer* index = mMesh->mIndexBuffer;
    if (!index || index->mElementCount <= 0)
        return mMesh->mVertexBuffer ? mMesh->mVertexBuffer->mElementCount : 0;
    if (index->mData) {
        indices.resize(std::min(static_cast<size_t>(index->mElementCount), sampled));
        for (size_t i = 0; i < indices.size(); ++i) {
            const uint8_t* at = index->mData + i * static_cast<size_t>(index->mElementSize);
            if (index->mElementSize == 4) {
                std::memcpy(&indices[i], at, sizeof(uint32_t));
            } else if (index->mElementSize == 2) {
                uint16_t narrow = 0;
                std::memcpy(&narrow, at, sizeof(narrow));
                indices[i] = narrow;
            } else {
                indices[i] = *at;
            }
        }
    }
    return index->mElementCount;
}

// A count below 1 is ignored without a message. One past the limit is refused whole, not cut: the
// pass keeps its former count, and the reason is stored for views before the event tells them.
void ZTRenderPass::SetInstanceCount(int64_t count)
{
    if (count < 1)
        return;
    const int32_t vertices = DrawnVertexCount();
    const int64_t limit = InstanceLimit(vertices, mWidth, mHeight);
    if (count > limit) {
        mInstanceCountRefusal = Poco::format(kTooManyInstances, std::to_string(count), std::to_string(limit),
                                             std::to_string(vertices), std::to_string(mWidth), std::to_string(mHeight),
                                             std::to_string(mInstanceCount));
        v::GetLogger("zt.ZTRenderPass")
            .warning(Poco::format("Pass '%s': %s", v::EscapeControlChars(GetLabel()), mInstanceCountRefusal));
        mInstanceCountEvent.Notify(this, v::VoidEventArg());
        return;
    }
    mInstancesCutAt = 0;
    // After a refusal the event is sent even for an unchanged count, so that views can drop the
    // message.
    const bool refused = !std::exchange(mInstanceCountRefusal, std::string()).empty();
    if (count == mInstanceCount && !refused)
        return;
    mInstanceCount = static_cast<int32_t>(count);
    mInstanceCountEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::ReplaceMesh(v::Mesh* mesh)
{
    // The previous mesh goes with its last reference.
    mMesh.assign(mesh);
}

void ZTRenderPass::ReadMeshFile()
{
    // At most one read counts at a time, so the former one is cancelled before a new one is
    // submitted, and its error goes too.
    StopMeshRead();
    // No file is no model: nothing to read, nothing drawn.
    if (mPrimitivePath.empty()) {
        ReplaceMesh(new v::Mesh(v::MeshGeometry()));
        return;
    }
    mMeshJob = v::ModelReader::GetInstance().Submit(mPrimitivePath, [this](v::ModelReadJob& job) { OnMeshRead(job); });
}

void ZTRenderPass::StopMeshRead()
{
    if (mMeshJob)
        mMeshJob->Cancel();
    // Dropping the job also makes OnMeshRead ignore it, should its callback still arrive.
    mMeshJob.reset();
    mMeshReadError.clear();
}

void ZTRenderPass::OnMeshRead(v::ModelReadJob& job)
{
    if (&job != mMeshJob.get())
        return;
    // Moved to a local, so that the job and its reading live to the end of this method while
    // mMeshJob is already empty. A listener told at the end may then start a new read.
    const std::shared_ptr<v::ModelReadJob> done = std::move(mMeshJob);
    v::ModelReading& reading = job.GetReading();
    mMeshReadError = reading.mOutcome == v::ModelReading::READ ? std::string() : reading.mReason;
    // A refused file draws nothing, whatever came before it.
    // Built from the geometry in place: a copy of a large model would cost the frame it arrives in.
    if (reading.mOutcome == v::ModelReading::READ)
        ReplaceMesh(new v::Mesh(reading.mGeometry));
    else
        ReplaceMesh(new v::Mesh(v::MeshGeometry()));
    reading.mGeometry = v::MeshGeometry();
    mPrimitiveEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::UpdateTextures()
{
    // The format is written from project files; a code no texture has falls back to the default.
    if (v::ToInt(mColorFormat) < 0 || v::ToInt(mColorFormat) >= v::TEXTURE_FORMAT_COUNT)
        mColorFormat = v::TextureFormat::RGBA32F;
    // While the targets are withheld, the new size or format is only remembered; TakeTargets or
    // JoinTargetBudget makes the targets from it later.
    if (mTargetsWithheld)
        return;
    // Released before the new size is asked for, so that the pass does not compete with itself:
    // with 100 MiB in all, 60 held and 80 wanted, only 40 would be left otherwise. If the request
    // fails, the old targets are gone as well and the pass goes without.
    ReleaseTargets();
    if (!ReserveTargets()) {
        LogNoRoom("is disabled: its new");
        WithholdTargets();
        return;
    }
    MakeTargets();
}

ZTTargetBudget* ZTRenderPass::Budget() const
{
    return mDocument ? mDocument->GetTargetBudget() : nullptr;
}

uint64_t ZTRenderPass::GetTargetBytes() const
{
    return ZTTargetBudget::TargetBytes(mWidth, mHeight, mColorFormat);
}

bool ZTRenderPass::ReserveTargets()
{
    const uint64_t bytes = GetTargetBytes();
    ZTTargetBudget* budget = Budget();
    if (budget && !budget->Reserve(bytes))
        return false;
    // Remembered because the size or the format may have changed by the time the bytes are given
    // back; LeaveTargetBudget returns this number, not a new calculation. An earlier reservation
    // has to be released first, or its bytes would be forgotten.
    mReservedBytes = budget ? bytes : 0;
    return true;
}

// Makes the textures at the current size and format without asking the budget, so callers that
// have one reserve first. They also release the old textures, since the pointers are simply
// overwritten here.
void ZTRenderPass::MakeTargets()
{
    Poco::Logger& logger = v::GetLogger("v");
    if (logger.debug())
        logger.debug("zt.ZTRenderPass[" + mId + "] UpdateTextures...");
    const std::string colorId = TextureId("].color");
    const std::string depthId = TextureId("].depth");
    v::Resources& resources = v::Resources::GetInstance();
    const int32_t width = static_cast<int32_t>(mWidth);
    const int32_t height = static_cast<int32_t>(mHeight);
    resources.CreateTextureResource(colorId, mColorFormat, width, height, 4, kTextureOption, false, kTextureUsage);
    mColorTexture = resources.GetTexture2D(colorId);
    resources.CreateTextureResource(depthId, kDepthFormat, width, height, 1, kTextureOption, false, kTextureUsage);
    mDepthTexture = resources.GetTexture2D(depthId);
    mRingDrawn = false;
    mDepthDrawn = false;
    mTargetsDrawn = false;
    if (mColorTexture)
        mTextureBuffer = new v::TextureBuffer(2, mColorTexture->mFormat,
                                              {mColorTexture->GetWidth(), mColorTexture->GetHeight(), 4},
                                              kTextureOption, false, kTextureUsage);
    mTargetsWithheld = false;
    if (logger.debug())
        logger.debug("zt.ZTRenderPass[" + mId + "] UpdateTextures... DONE!");
}

// Deletes the texture objects, removes their resources by name, then gives the bytes back.
// mTargetsWithheld is left alone: UpdateTextures goes on to make new targets at once if there is
// room, and only WithholdTargets marks them as gone for longer.
void ZTRenderPass::ReleaseTargets()
{
    delete mColorTexture;
    delete mDepthTexture;
    mColorTexture = mDepthTexture = nullptr;
    v::Resources& resources = v::Resources::GetInstance();
    resources.RemoveResource(TextureId("].color"));
    resources.RemoveResource(TextureId("].depth"));
    delete mTextureBuffer;
    mTextureBuffer = nullptr;
    LeaveTargetBudget();
}

void ZTRenderPass::WithholdTargets()
{
    ReleaseTargets();
    mTargetsWithheld = true;
    // A pass the project enables is held back; one it disables just waits for being enabled.
    if (mEnabled)
        SetHeldBack(true);
    mRenderTargetEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::LogNoRoom(const char* what) const
{
    const ZTTargetBudget* budget = Budget();
    if (!budget)
        return;
    const uint64_t mebibyte = ZTTargetBudget::MEBIBYTE;
    const uint64_t bytes = GetTargetBytes();
    // The need is rounded up to whole MiB and the limit down, so 4 MiB and one byte is logged as
    // 5.
    v::GetLogger("zt.ZTRenderPass")
        .warning(Poco::format("Pass '%s' %s render targets (%Lu MiB) do not fit in what is left of the %Lu MiB budget "
                              "for render targets",
                              mLabel, std::string(what), static_cast<Poco::UInt64>((bytes + mebibyte - 1) / mebibyte),
                              static_cast<Poco::UInt64>(budget->GetLimit() / mebibyte)));
}

bool ZTRenderPass::JoinTargetBudget()
{
    // Gives back an earlier reservation first, so that joining twice does not count the pass
    // twice.
    LeaveTargetBudget();
    if (!mEnabled) {
        // Nothing is held for a pass that does not draw; it takes its targets when it is enabled.
        if (!mTargetsWithheld)
            WithholdTargets();
        return true;
    }
    if (!ReserveTargets()) {
        WithholdTargets();
        return false;
    }
    // Targets made by the constructor are kept; only a pass whose targets were withheld needs new
    // ones.
    if (!mColorTexture) {
        MakeTargets();
        mRenderTargetEvent.Notify(this, v::VoidEventArg());
    }
    SetHeldBack(false);
    return true;
}

void ZTRenderPass::LeaveTargetBudget()
{
    if (ZTTargetBudget* budget = Budget())
        budget->Release(mReservedBytes);
    mReservedBytes = 0;
}

// Called by SetEnabled before it changes any flag, so on failure the pass is as it was and may try
// again later.
bool ZTRenderPass::TakeTargets()
{
    if (!mTargetsWithheld)
        return true;
    if (!ReserveTargets()) {
        LogNoRoom("stays disabled: its");
        return false;
    }
    MakeTargets();
    mRenderTargetEvent.Notify(this, v::VoidEventArg());
    return true;
}

// The size is stored first, because both the aspect ratio and the bytes to reserve come from it.
// Callers rule out a height of 0, by which the aspect ratio would be divided.
void ZTRenderPass::ApplyTargetSize(uint32_t width, uint32_t height)
{
    mWidth = width;
    mHeight = height;
    UpdateProjectionMatrices();
    UpdateTextures();
    mRenderTargetEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetRenderTargetSize(uint32_t width, uint32_t height)
{
    if ((width == mWidth && height == mHeight) || width == 0 || height == 0)
        return;
    if (width > ZTDocument::MAX_SIZE || height > ZTDocument::MAX_SIZE)
        return;
    ApplyTargetSize(width, height);
}

void ZTRenderPass::SetRenderTargetResolutionMode(int32_t mode)
{
    if (mode == mResolutionMode || mode < PROJECT || mode > CUSTOM)
        return;
    mResolutionMode = mode;
    if (mDocument && mode == PROJECT)
        SetRenderTargetSize(mDocument->GetWidth(), mDocument->GetHeight());
    else if (mDocument && mode == PROJECT_HALF)
        SetRenderTargetSize(mDocument->GetWidth() >> 1, mDocument->GetHeight() >> 1);
    mRenderTargetEvent.Notify(this, v::VoidEventArg());
}

bool ZTRenderPass::OnDocumentSize(void*, v::VoidEventArg&)
{
    if (!mDocument)
        return false;
    const uint32_t width = mDocument->GetWidth();
    const uint32_t height = mDocument->GetHeight();
    if (mResolutionMode == PROJECT) {
        if ((width != mWidth || height != mHeight) && width != 0 && height != 0)
            ApplyTargetSize(width, height);
    } else if (mResolutionMode == PROJECT_HALF) {
        // Sizes below 2 would halve to 0 and are skipped; odd ones round down, so 1921 x 1081
        // gives 960 x 540.
        if (width >= 2 && height >= 2 && ((width >> 1) != mWidth || (height >> 1) != mHeight))
            ApplyTargetSize(width >> 1, height >> 1);
    }
    return false;
}

void ZTRenderPass::SetRenderState(const v::RenderState& state)
{
    if (Same(state, mDrawState.mRenderState))
        return;
    mDrawState.mRenderState = state;
    mRenderStateEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetBlendState(const v::BlendState& state)
{
    if (Same(state, mDrawState.mRenderState.mBlend))
        return;
    mDrawState.mRenderState.mBlend = state;
    mRenderStateEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetCullState(const v::CullState& state)
{
    if (Same(state, mDrawState.mRenderState.mCull))
        return;
    mDrawState.mRenderState.mCull = state;
    mRenderStateEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetColorMask(bool r, bool g, bool b, bool a)
{
    const v::ColorMask mask{r, g, b, a};
    if (Same(mask, mDrawState.mRenderState.mColorMask))
        return;
    mDrawState.mRenderState.mColorMask = mask;
    mRenderStateEvent.Notify(this, v::VoidEventArg());
}

// Like the other model and view setters, rebuilds only its own matrix; mMVPMatrix follows at the
// next Update, so several changes in one frame cost one product.
void ZTRenderPass::SetModelScale(float x, float y, float z)
{
    if (!Store(mScale, x, y, z))
        return;
    UpdateModelMatrix();
    mModelTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetModelRotate(float x, float y, float z)
{
    if (!Store(mRotate, x, y, z))
        return;
    UpdateModelMatrix();
    mModelTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetModelTranslate(float x, float y, float z)
{
    if (!Store(mTranslate, x, y, z))
        return;
    UpdateModelMatrix();
    mModelTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetViewEye(float x, float y, float z)
{
    if (!Store(mEye, x, y, z))
        return;
    UpdateViewMatrix();
    mViewTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetViewCenter(float x, float y, float z)
{
    if (!Store(mCenter, x, y, z))
        return;
    UpdateViewMatrix();
    mViewTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetViewUp(float x, float y, float z)
{
    if (!Store(mUp, x, y, z))
        return;
    UpdateViewMatrix();
    mViewTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetProjectionType(bool perspective)
{
    // No matrix is rebuilt, as UpdateProjectionMatrices keeps both projections current.
    if (perspective == mPerspective)
        return;
    mPerspective = perspective;
    mProjectionEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetOrthographicBounds(float left, float right, float bottom, float top)
{
    if (!(mBounds.x != left || mBounds.y != right || mBounds.z != bottom || mBounds.w != top))
        return;
    mBounds = glm::vec4(left, right, bottom, top);
    UpdateProjectionMatrices();
    mProjectionEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetOrthographicZ(float zNear, float zFar)
{
    if (!Store(mOrthographicZ, zNear, zFar))
        return;
    UpdateProjectionMatrices();
    mProjectionEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetPerspectiveFov(float degrees)
{
    if (!(mFov != degrees))
        return;
    mFov = degrees;
    UpdateProjectionMatrices();
    mProjectionEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::SetPerspectiveZ(float zNear, float zFar)
{
    if (!Store(mPerspectiveZ, zNear, zFar))
        return;
    UpdateProjectionMatrices();
    mProjectionEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::ResetModelTransform()
{
    mScale = glm::vec3(1.0f);
    mRotate = glm::vec3(0.0f);
    mTranslate = glm::vec3(0.0f);
    UpdateModelMatrix();
    mModelTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::ResetViewTransform()
{
    mEye = glm::vec3(0.0f, 0.0f, 4.0f);
    mCenter = glm::vec3(0.0f);
    mUp = glm::vec3(0.0f, 1.0f, 0.0f);
    UpdateViewMatrix();
    mViewTransformEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::ResetProjection()
{
    mFov = 60.0f;
    mPerspectiveZ = glm::vec2(1.0f, 1000.0f);
    mBounds = glm::vec4(-1.0f, 1.0f, -1.0f, 1.0f);
    mOrthographicZ = glm::vec2(-10.0f, 10.0f);
    UpdateProjectionMatrices();
    mProjectionEvent.Notify(this, v::VoidEventArg());
}

void ZTRenderPass::UpdateModelMatrix()
{
    const glm::mat4 identity(1.0f);
    // Read from right to left: translate, turn about z, y and x, then scale. The translation is
    // therefore turned and scaled as well: with a scale of 2 and no rotation, a move of (1, 0, 0)
    // puts the model's origin at (2, 0, 0). The angles are in radians.
    mModelMatrix = glm::scale(identity, mScale) * glm::rotate(identity, mRotate.x, glm::vec3(1.0f, 0.0f, 0.0f)) *
                   glm::rotate(identity, mRotate.y, glm::vec3(0.0f, 1.0f, 0.0f)) *
                   glm::rotate(identity, mRotate.z, glm::vec3(0.0f, 0.0f, 1.0f)) * glm::translate(identity, mTranslate);
}

void ZTRenderPass::UpdateViewMatrix()
{
    // Eye and centre must differ, and up must not lie along the line between them, or the axes are
    // undefined.
    mViewMatrix = glm::lookAtRH(mEye, mCenter, mUp);
}

void ZTRenderPass::UpdateProjectionMatrices()
{
    mOrthographicMatrix = glm::orthoRH_NO(mBounds.x, mBounds.y, mBounds.z, mBounds.w, mOrthographicZ.x, mOrthographicZ.y);
    const float zNear = mPerspectiveZ.x;
    const float zFar = mPerspectiveZ.y;
    // The factor turns degrees into radians, and the half turns the full vertical angle into the
    // one from the axis. 60 degrees give h = 0.577 and a vertical scale of 1.732; at 1280 x 720
    // the horizontal one is 1.732 / 1.778 = 0.974.
    const float h = std::tan(0.017453292f * mFov * 0.5f);
    const float aspect = static_cast<float>(mWidth) / static_cast<float>(mHeight);
    mPerspectiveMatrix = glm::mat4(0.0f);
    mPerspectiveMatrix[0][0] = 1.0f / (aspect * h);
    mPerspectiveMatrix[1][1] = 1.0f / h;
    // Columns come first in the index. With near 1 and far 1000 this is -1.002 and the last entry
    // -2.002: a point at distance 1 becomes (1.002 - 2.002) / 1 = -1, one at 1000 becomes 1. Near
    // and far must differ, as their difference is the divisor.
    mPerspectiveMatrix[2][2] = -(zFar + zNear) / (zFar - zNear);
    mPerspectiveMatrix[2][3] = -1.0f;
    mPerspectiveMatrix[3][2] = -(2.0f * zFar * zNear) / (zFar - zNear);
}

void ZTRenderPass::UpdateMVPMatrix()
{
    mMVPMatrix = GetProjectionMatrix() * mViewMatrix * mModelMatrix;
}
