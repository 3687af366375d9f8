#include "render/ZTRenderer.h"
#include "render/ZTFrameWatchdog.h"

#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterTexture.h"
#include "document/ZTPass.h"
#include "render/ZTRecorder.h"
#include "document/ZTRenderPass.h"
#include "document/ZTShaderStage.h"
#include "render/ZTTextureCopy.h"

#include "v/app/application/v_App.h"
#include "v/gpu/buffers/v_Buffer.h"
#include "v/core/math/v_Color.h"
#include "app/ZTConfigKeys.h"
#include "v/gui/editor/v_GUITextArea.h"
#include "v/core/logging/v_Log.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/device/v_RenderContext.h"
#include "v/gpu/device/v_RenderDevice.h"
#include "v/gpu/resources/v_Resource.h"
#include "v/assets/resources/v_Resources.h"
#include "v/gpu/shaders/v_Shader.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/assets/textures/v_TextureBuffer.h"
#include "v/gpu/buffers/v_VertexFormat.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

// What the watchdog names a project by that has neither a file nor a title.
const std::string kUntitled = "Untitled";

ZTRenderer* sInstance = nullptr;

constexpr int32_t kQuadVertexCount = 6;
constexpr int32_t kQuadVertexSize = 28;
// Two triangles over clip space: position x, y; normal; texture coordinate u, v.
constexpr float kQuad[kQuadVertexCount][7] = {
    {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},  {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
};

// Blending off: the destination is replaced.
constexpr v::BlendState kPlainCopy{false, v::BLEND_SRC_ALPHA, v::BLEND_ONE_MINUS_SRC_ALPHA, v::BLEND_ONE,
                                   v::BLEND_ONE_MINUS_SRC_ALPHA, v::BLEND_ADD, v::BLEND_ADD};
// Premultiplied over-compositing for colour, added alpha.
constexpr v::BlendState kOverlay{true, v::BLEND_ONE, v::BLEND_ONE_MINUS_SRC_ALPHA, v::BLEND_ONE, v::BLEND_ONE,
                                 v::BLEND_ADD, v::BLEND_ADD};

constexpr int32_t kMinimumFontSize = 8;
// What the first draws of new targets may make in one frame; at least one pass is drawn.
constexpr uint64_t kNewTargetBytesPerFrame = 128ull << 20;
const v::ColorRGBA kCursorFill{1.0f, 1.0f, 1.0f, 0.45f};
const v::ColorRGBA kTransparent{0.0f, 0.0f, 0.0f, 0.0f};

// The editor keys in the order set-up applies them; the paddings are applied together after them.
const std::string* const kEditorKeys[] = {
    &kConfigEditorLineHighlight,      &kConfigEditorLineHighlightColor, &kConfigEditorLineHighlightType,
    &kConfigEditorLineHighlightPulse, &kConfigEditorGutter,             &kConfigEditorGutterColor,
    &kConfigEditorGutterLineNumbers,  &kConfigEditorWordWrap,           &kConfigEditorLineError,
    &kConfigEditorLineErrorColor,     &kConfigEditorTextBackground,     &kConfigEditorTextBackgroundType,
    &kConfigEditorTextBackgroundColor, &kConfigEditorTextShadow,        &kConfigEditorTextShadowColor,
};

// Whether the pass has its targets, or they fit in what is left of the frame's allowance, which they then take.
bool TakesAllowance(const ZTPass* pass, uint64_t& allowance)
{
    if (pass->GetType() != ZTPass::RENDER || static_cast<const ZTRenderPass*>(pass)->HasDrawnTargets())
        return true;
    const uint64_t bytes = pass->GetTargetBytes();
    if (bytes > allowance && allowance < kNewTargetBytesPerFrame)
        return false;
    allowance -= std::min(bytes, allowance);
    return true;
}

Poco::Logger& Logger()
{
    return v::GetLogger("zt.ZTRenderer");
}

// Settings come from a file the user can edit: a value of the wrong kind keeps the fallback
// instead of throwing out of the render step or the notification dispatch.
template <class T>
T Read(const std::string& key, const T& fallback)
{
    v::App* app = v::App::GetInstance();
    if (!app)
        return fallback;
    try {
        return app->GetConfig().Get<T>(key, fallback);
    } catch (const Poco::Exception& e) {
        Logger().warning("Ignoring setting " + key + ": " + e.displayText());
        return fallback;
    }
}

v::ColorRGBA ReadColor(const std::string& key, const v::ColorRGBA& fallback)
{
    const std::string text = Read<std::string>(key, std::string());
    return text.empty() ? fallback : v::ColorFromHexString(text);
}

v::NotificationCenter* Center()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

template <class Parameters>
void ClearFlags(const Parameters& parameters)
{
    for (ZTParameter* parameter : parameters)
        for (v::ShaderParameter* value : parameter->GetUniforms())
            value->mDirty = false;
}

} // namespace

ZTRenderer* ZTRenderer::GetInstance()
{
    return sInstance;
}

ZTRenderer::ZTRenderer() = default;

ZTRenderer::~ZTRenderer()
{
    if (v::NotificationCenter* center = Center())
        center->RemoveObserver(
            v::NotificationHandler<ZTRenderer, v::ConfigNotification>(this, &ZTRenderer::OnConfigNotification));
    if (sInstance == this)
        sInstance = nullptr;
    mTextArea.reset();
    mVertexFormat.reset();
    mQuad.reset();
    mFXAAShader.reset();
}

void ZTRenderer::Init()
{
    Logger().notice("Init...");
    mTextureCopy = &ZTTextureCopy::GetInstance();
    mRecorder = nullptr;
    mRecording = false;

    mVertexFormat = std::make_unique<v::VertexFormat>();
    mVertexFormat->AddAttribute("a_position", v::VAT_FLOAT2, 0, 0, false);
    mVertexFormat->AddAttribute("a_normal", v::VAT_FLOAT3, 1, 0, false);
    mVertexFormat->AddAttribute("a_texcoord", v::VAT_FLOAT2, 4, 0, false);

    mQuad = std::make_unique<v::VertexBuffer>(kQuadVertexCount, kQuadVertexSize, v::BUFFER_USAGE_STATIC);
    std::memcpy(mQuad->Lock(v::Buffer::LOCK_WRITE), kQuad, sizeof(kQuad));
    mQuad->Unlock();

    mFXAAShader.reset(v::Resources::GetInstance().CreateShader("Zentrope.Shader.Fragment.FXAA"));
    mAntiAliasing = Read<bool>(kConfigOutputAa, false);

    mTextArea.reset(new v::GUITextArea());
    mTextArea->SetSize(1280.0f, 720.0f);
    mTextArea->mBackgroundColor = kTransparent;
    for (const std::string* key : kEditorKeys)
        ApplyConfig(*key, false);
    ApplyConfig(kConfigEditorPaddingTop, false);
    ApplyConfig(kConfigEditorCodeHighlight, false);
    ApplyConfig(kConfigEditorFontSize, false);
    mTextArea->SetFont(mCodeFont);
    mTextArea->mCursorColor = kCursorFill;

    if (v::NotificationCenter* center = Center())
        center->AddObserver(
            v::NotificationHandler<ZTRenderer, v::ConfigNotification>(this, &ZTRenderer::OnConfigNotification));
    sInstance = this;
    Logger().notice("Init... DONE!");
}

void ZTRenderer::OnConfigNotification(v::ConfigNotification* notification)
{
    if (notification)
        ApplyConfig(notification->mKey, true);
}

void ZTRenderer::ApplyConfig(const std::string& key, bool handler)
{
    if (key == kConfigOutputAa) {
        mAntiAliasing = Read<bool>(key, mAntiAliasing);
        return;
    }
    v::GUITextArea* area = mTextArea.get();
    if (!area)
        return;
    if (key == kConfigEditorLineHighlight)
        area->mHighlightLine = Read<bool>(key, area->mHighlightLine);
    else if (key == kConfigEditorLineHighlightColor)
        area->mLineHighlightColor = ReadColor(key, area->mLineHighlightColor);
    else if (key == kConfigEditorLineHighlightType)
        area->mLineHighlightType = Read<bool>(key, area->mLineHighlightType);
    else if (key == kConfigEditorLineHighlightPulse)
        area->mLineHighlightPulse = Read<bool>(key, area->mLineHighlightPulse);
    else if (key == kConfigEditorGutter)
        area->SetShowGutter(Read<bool>(key, area->mShowGutter));
    else if (key == kConfigEditorGutterColor)
        area->mGutterColor = ReadColor(key, area->mGutterColor);
    else if (key == kConfigEditorGutterLineNumbers)
        area->mShowLineNumbers = Read<bool>(key, area->mShowLineNumbers);
    else if (key == kConfigEditorWordWrap)
        area->SetWordWrap(Read<bool>(key, area->mWordWrap));
    else if (key == kConfigEditorLineError)
        area->mShowErrorLine = Read<bool>(key, area->mShowErrorLine);
    else if (key == kConfigEditorLineErrorColor)
        area->mErrorLineColor = ReadColor(key, area->mErrorLineColor);
    else if (key == kConfigEditorTextBackground)
        area->mTextBackground = Read<bool>(key, area->mTextBackground);
    else if (key == kConfigEditorTextBackgroundType)
        area->mTextBackgroundType = Read<bool>(key, area->mTextBackgroundType);
    else if (key == kConfigEditorTextBackgroundColor)
        area->mTextBackgroundColor = ReadColor(key, area->mTextBackgroundColor);
    else if (key == kConfigEditorTextShadow)
        area->mTextShadow = Read<bool>(key, area->mTextShadow);
    else if (key == kConfigEditorTextShadowColor)
        area->mShadowColor = ReadColor(key, area->mShadowColor);
    else if (key == kConfigEditorPaddingTop || key == kConfigEditorPaddingBottom ||
             key == kConfigEditorPaddingLeft || key == kConfigEditorPaddingRight) {
        const std::string* keys[] = {&kConfigEditorPaddingTop, &kConfigEditorPaddingBottom,
                                     &kConfigEditorPaddingLeft, &kConfigEditorPaddingRight};
        float* padding[] = {&area->mPadding.top, &area->mPadding.bottom, &area->mPadding.left, &area->mPadding.right};
        v::GUIMargins changed = area->mPadding;
        float* values[] = {&changed.top, &changed.bottom, &changed.left, &changed.right};
        // Set-up reads all four; a change replaces only the one named.
        for (int i = 0; i < 4; ++i)
            if (!handler || key == *keys[i])
                *values[i] = static_cast<float>(Read<int>(*keys[i], static_cast<int>(*padding[i])));
        area->SetPadding(changed);
    } else if (key == kConfigEditorCodeHighlight)
        area->mHighlighter = Read<bool>(key, area->mHighlighter != nullptr) ? mSyntaxHighlighter : nullptr;
    else if (key == kConfigEditorFontSize) {
        const int32_t size = Read<int>(key, area->mFontSize);
        area->SetFontSize(handler ? std::max(size, kMinimumFontSize) : size);
    } else if (handler && (key == kConfigEditorScrollV || key == kConfigEditorScrollH)) {
        area->mScrollPolicyV = Read<int>(kConfigEditorScrollV, area->mScrollPolicyV);
        area->mScrollPolicyH = Read<int>(kConfigEditorScrollH, area->mScrollPolicyH);
        area->mScrollbarsDirty = true;
    }
}

void ZTRenderer::Render(v::RenderContext* context, ZTDocument* document)
{
    if (!context || !document || !mTextureCopy)
        return;
    // Until this frame's picture is known, the master texture shows its own pixels.
    document->SetMasterImage(nullptr);
    v::Texture2D* master = document->GetMasterTexture();
    v::TextureBuffer* history = document->GetTextureBuffer();
    if (!master || !history)
        return;
    const float w = static_cast<float>(master->GetWidth());
    const float h = static_cast<float>(master->GetHeight());

    document->Update();
    ZTRenderPass* previous = nullptr;
    // The device makes a target's storage when it is first drawn into: a frame makes only so much, and
    // the passes beyond wait for the next frames, so that a project of many passes never stops the frames.
    uint64_t allowance = kNewTargetBytesPerFrame;
    // The programs of an opened document are built away from the frame loop; its passes wait for each other,
    // so that its first frame drawn is frame 0 however long they took, as if built on the loop.
    const bool drawing = document->mFirstFrameDrawn || PrepareFirstFrame(context, document, allowance);
    // The picture shows once every enabled pass is drawn with its program.
    bool complete = drawing;
    const std::string& project = !document->mFilePath.empty() ? document->mFilePath : document->mTitle;
    size_t passNumber = 0;
    for (ZTPass* pass : document->GetPasses()) {
        ++passNumber;
        if (!drawing || !pass->IsEnabled())
            continue;
        if (!TakesAllowance(pass, allowance)) {
            complete = false;
            continue;
        }
        complete = complete && pass->GetBuild() != ZTPass::Build::PENDING;
        ZTParameterPrevPass::BindBeforePass(document, pass, previous);
        ZTFrameWatchdog::Drawing(document->mFilePath, project.empty() ? kUntitled : project, passNumber,
                                 pass->GetLabel());
        RenderPass(context, pass);
        ZTFrameWatchdog::Drawn();
        if (pass->GetType() == ZTPass::RENDER)
            previous = static_cast<ZTRenderPass*>(pass);
    }
    if (!complete)
        previous = nullptr;
    document->mFirstFrameDrawn = drawing;

    // The history ring is written only while a pass of this frame read the previous frame from it.
    const bool keepHistory = WasReadByPasses(history, context->mDevice ? context->mDevice->mFrame : 0);
    const v::ColorRGBA& clearColor = document->mClearState.mColor;
    bool masterDrawn = false;
    if (previous) {
        v::Texture2D* image = previous->GetColorTexture();
        // Without a filter, history or a change of size or format, the master shows the pass's picture.
        if (mAntiAliasing || keepHistory || !SameShape(image, master)) {
            // Kept as one string: a name this long would be allocated anew every frame.
            static const std::string kResolution = "fs_pcs.resolution";
            if (mFXAAShader) {
                const float resolution[2] = {w, h};
                mFXAAShader->SetFloat2(kResolution, resolution);
            }
            // Without the FXAA resource the copy's own program is used.
            v::Shader* shader = mAntiAliasing ? mFXAAShader.get() : nullptr;
            v::Texture2D* target = keepHistory ? history->GetCurrentTexture() : master;
            mTextureCopy->Copy(image, target, false, shader, kPlainCopy);
            masterDrawn = target == master;
            image = target;
        }
        if (image != master)
            document->SetMasterImage(image->mResource.Get());
    } else {
        if (keepHistory)
            mTextureCopy->Clear(history->GetCurrentTexture(), clearColor);
        mTextureCopy->Clear(master, clearColor);
        masterDrawn = true;
    }
    KeepStorage(document, keepHistory, masterDrawn);

    const uint32_t frame = document->mFrameNumber;
    v::GUITextArea* editor = mEditorTextAreaLookup ? mEditorTextAreaLookup(document) : nullptr;
    if (document->mCombinedRequestFrame == frame) {
        if (editor)
            RefreshMirror(context, document, editor, w, h);
        Compose(document);
    } else if (document->mEditorRequestFrame == frame && editor) {
        RefreshMirror(context, document, editor, w, h);
    }

    // A frame that the passes did not draw is not one of the document's: not recorded, not counted, and the
    // values its passes did not take are still to be pushed.
    if (!drawing)
        return;
    if (mRecording && mRecorder && !mRecorder->CaptureFrame(master))
        SetRecording(false);

    document->mFrameNumber += 1;
    ClearDirtyFlags(document);
}

void ZTRenderer::RenderPass(v::RenderContext* context, ZTPass* pass)
{
    if (mFrameBound <= std::chrono::nanoseconds::zero()) {
        pass->Render(context);
        return;
    }
    // A program that crashes the driver ends the run during its first frame: noted before it draws, the next
    // start holds its pass back instead of crashing again. The timer's stop waits for the device's work.
    const bool newProgram = pass->GetBuild() == ZTPass::Build::READY && !pass->HasDrawnProgram();
    if (newProgram)
        ZTFrameWatchdog::DrawingNewProgram();
    // Vertex work the driver does on this thread is the pass's own; not at a program's first frame, where the
    // driver's preparation of it would count too.
    context->StartDrawTimer(!newProgram && pass->HasVertexWork());
    pass->Render(context);
    const uint64_t time = context->StopDrawTimer();
    // Only a frame drawn with the pass's program tells what that program costs.
    if (pass->GetBuild() != ZTPass::Build::READY)
        return;
    if (time <= static_cast<uint64_t>(mFrameBound.count())) {
        pass->KeepDrawnProgram();
        return;
    }
    pass->SetHeldSlow(true);
    mSlowPasses.push_back({pass->GetSerial(), time});
}

std::vector<ZTRenderer::SlowPass> ZTRenderer::TakeSlowPasses()
{
    return std::exchange(mSlowPasses, {});
}

bool ZTRenderer::PrepareFirstFrame(v::RenderContext* context, ZTDocument* document, uint64_t& allowance)
{
    bool ready = true;
    for (ZTPass* pass : document->GetPasses()) {
        if (!pass->IsEnabled())
            continue;
        // A program that could not be built is not waited for: the others draw without it.
        ready = ready && pass->GetBuild() != ZTPass::Build::PENDING;
        if (!TakesAllowance(pass, allowance)) {
            ready = false;
            continue;
        }
        // Cleared before any pass draws: what the first frame reads of earlier ones is the clear colour.
        if (pass->GetType() == ZTPass::RENDER)
            static_cast<ZTRenderPass*>(pass)->ClearNewTargets(context);
    }
    return ready;
}

bool ZTRenderer::WasReadByPasses(const v::TextureBuffer* history, int32_t frame)
{
    // Only the passes have drawn in this device frame so far; views that sampled the ring drew before.
    for (uint64_t i = 0; i < history->mCount; ++i) {
        const v::Texture2D* texture = history->GetTexture(i);
        const v::TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
        if (resource && resource->mSampledFrame != 0 && resource->mSampledFrame == frame)
            return true;
    }
    return false;
}

bool ZTRenderer::SameShape(const v::Texture2D* a, const v::Texture2D* b)
{
    const v::TextureResource* x = a->mResource.Get();
    const v::TextureResource* y = b->mResource.Get();
    return x && y && x->mFormat == y->mFormat && x->mWidth == y->mWidth && x->mHeight == y->mHeight;
}

void ZTRenderer::KeepStorage(ZTDocument* document, bool historyDrawn, bool masterDrawn)
{
    // What is no longer drawn gives its GPU storage back; it is made again when next drawn.
    if (document->mHistoryDrawn && !historyDrawn) {
        v::TextureBuffer* history = document->GetTextureBuffer();
        for (uint64_t i = 0; i < history->mCount; ++i)
            if (v::Texture2D* texture = history->GetTexture(i))
                if (v::TextureResource* resource = texture->mResource.Get())
                    resource->Release();
    }
    if (document->mMasterDrawn && !masterDrawn)
        if (v::TextureResource* resource = document->GetMasterResource())
            resource->Release();
    document->mHistoryDrawn = historyDrawn;
    document->mMasterDrawn = masterDrawn;
}

void ZTRenderer::RefreshMirror(v::RenderContext* context, ZTDocument* document, v::GUITextArea* editor, float width,
                               float height)
{
    v::GUITextArea* area = mTextArea.get();
    if (!area)
        return;
    area->SetSize(width, height);
    area->SetText(editor->GetText());
    area->SetCursorOffset(editor->GetCursorOffset(), false);

    area->mCursorWidth = editor->mCursorWidth;
    area->mShowErrorLine = editor->mShowErrorLine;
    area->mErrorLine = editor->mErrorLine;

    // Through offsets, so the selection stays right when the two areas lay lines out differently.
    const v::GUITextRange selection = editor->GetSelection();
    area->SetSelection({area->GetPosFromOffset(editor->GetOffsetFromPos(selection.start)),
                        area->GetPosFromOffset(editor->GetOffsetFromPos(selection.end)), selection.direction});

    mTextureCopy->Clear(document->GetEditorTexture(), kTransparent);
    document->mEditorRequestFrame = document->mFrameNumber;
    area->RenderToTexture(document->GetEditorTexture(), false, context, nullptr);
}

void ZTRenderer::Compose(ZTDocument* document)
{
    const uint32_t frame = document->mFrameNumber;
    document->mCombinedRequestFrame = frame;
    mTextureCopy->Copy(document->GetMasterTexture(), document->GetCombinedTexture(), false, nullptr, kPlainCopy);
    document->mCombinedRequestFrame = frame;
    document->mEditorRequestFrame = frame;
    mTextureCopy->Copy(document->GetEditorTexture(), document->GetCombinedTexture(), false, nullptr, kOverlay);
}

void ZTRenderer::SetRecording(bool on)
{
    if (!mRecorder || mRecording == on)
        return;
    if (on) {
        // Without a current document there is no frame size to record at; recording stays off.
        ZTDocument* document = ZTParameter::GetCurrentDocument();
        v::Texture2D* master = document ? document->GetMasterTexture() : nullptr;
        if (!master)
            return;
        mRecording = true;
        mRecorder->Start(master->GetWidth(), master->GetHeight());
    } else {
        mRecording = false;
        mRecorder->Stop();
    }
}

void ZTRenderer::ClearDirtyFlags(ZTDocument* document)
{
    ClearFlags(document->GetParameters());
    for (ZTPass* pass : document->GetPasses()) {
        ClearFlags(pass->GetParameters());
        for (uint64_t slot = 0; slot < ZTPass::STAGE_COUNT; ++slot)
            if (ZTShaderStage* stage = pass->GetShaderStage(slot))
                ClearFlags(stage->GetParameters());
    }
}
