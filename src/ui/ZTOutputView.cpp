/*
 * Draws a texture of the current document into a GUI view and feeds pointer input back to that
 * document. Settings choose the fit, background and, for the output window, which texture is
 * shown; they are read at construction and again whenever a matching config notification arrives.
 * Pointer events are converted from window to view coordinates, then to texture pixels with the
 * same fit mode the settings chose, and written to a pointer state that all instances share.
 * Dragging with the modifier held and scrolling change the selected render pass's model instead.
 * The current document is looked up anew for each event and each draw, so no pointer to it is kept
 * here.
 */
#include "ui/ZTOutputView.h"

#include "app/ZTApplicationServices.h"
#include "app/ZTConfigKeys.h"
#include "app/ZTShellParts.h"
#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"
#include "parameters/ZTParameterMouse.h"
#include "ui/ZTRootPanels.h"

#include "v/app/application/v_App.h"
#include "v/core/logging/v_Log.h"
#include "v/core/notifications/v_NotificationCenter.h"
#include "v/gpu/textures/v_Texture.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>

namespace {

// Pi / 180: one unit of dragging turns the model by one degree, so a drag of 90 units adds about
// 1.57 radians.
constexpr float kRadiansPerUnit = 0.017453292f;
constexpr float kScaleStep = 0.1f;
// The wheel stops here so that the model never collapses or turns inside out.
constexpr float kSmallestScale = 0.01f;
const v::ColorRGBA kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Shared by every view and set through SetPointerState. While it is null, pointer handling still
// updates the view's own texel and the model rotation but publishes nothing.
ZTOutputPointer* gPointerState = nullptr;

using OutputConfigHandler = v::NotificationHandler<ZTOutputView, v::ConfigNotification>;

v::NotificationCenter* OutputCenter()
{
    v::App* app = v::App::GetInstance();
    return app ? app->GetNotificationCenter() : nullptr;
}

// Null when there is no document, when the selected index lies past the end of the pass list (as
// with an empty list), or when the selected pass is not a ZTRenderPass. Callers must check for it.
ZTRenderPass* SelectedRenderPass()
{
    ZTDocument* document = ZTApplicationServices::Get().GetCurrentDocument();
    if (!document)
        return nullptr;
    const auto passes = document->GetPasses();
    const uint64_t index = document->GetSelectedPassIndex();
    if (index >= passes.size())
        return nullptr;
    return dynamic_cast<ZTRenderPass*>(passes[index]);
}

} // namespace

ZTOutputView::ZTOutputView(bool outputWindow)
    : mOutputWindow(outputWindow), mLogger(v::GetLogger("zt.ZTOutputView"))
{
    mFlipFlags = 0;
    mFitMode = 0;
    mImageAlignment = {2, 2};
    mForegroundColor = {1.0f, 1.0f, 1.0f, 1.0f};
    SetFlag(FLAG_POINTER_TARGET, true);
    SetFlag(FLAG_SCROLL_TARGET, true);
    // Only the output window reads an image kind. Other instances keep KIND_DISABLED, which
    // DrawContent ignores for them.
    if (mOutputWindow)
        mImageKind = ReadInt(kConfigOutputExtType, KIND_DISABLED);
    // Must follow the assignments above, since it replaces the initial mFitMode with the
    // configured one.
    ApplyScaling();
    ReadBackground();
    if (v::NotificationCenter* center = OutputCenter())
        center->AddObserver(OutputConfigHandler(this, &ZTOutputView::OnConfigNotification));
}

ZTOutputView::~ZTOutputView()
{
    // Undoes the constructor's registration with the same object and method, so that no
    // notification reaches a destroyed view.
    if (v::NotificationCenter* center = OutputCenter())
        center->RemoveObserver(OutputConfigHandler(this, &ZTOutputView::OnConfigNotification));
}

int32_t ZTOutputView::ReadInt(const std::string& key, int32_t fallback)
{
    v::App* app = v::App::GetInstance();
    if (!app)
        return fallback;
    try {
        // A missing key yields the fallback without a warning; a Poco exception, such as for a
        // value that is no integer, is logged and yields it too.
        return app->GetConfig().Get<int>(key, fallback);
    } catch (const Poco::Exception& e) {
        mLogger.warning(Poco::format("Setting '%s' is unusable (%s): using %d", key, e.displayText(), fallback));
    }
    return fallback;
}

void ZTOutputView::ApplyScaling()
{
    // The defaults differ: without a setting the output window gets 0 (fit inside) and the main
    // window 1, which lands in the default branch (fill).
    const int32_t index = mOutputWindow ? ReadInt(kConfigOutputExtScaling, 0) : ReadInt(kConfigOutputScaling, 1);
    // Fill and natural size can make the picture larger than the frame, so they clip; cases 0 and
    // 2 turn clipping off.
    bool clip = true;
    switch (index) {
    case 0:
        mFitMode = FIT_INSIDE;
        clip = false;
        break;
    case 2:
        mFitMode = 1;
        clip = false;
        break;
    case 3:
        mFitMode = FIT_NATURAL;
        break;
    // Takes index 1 and also any unknown number, so a bad setting still gives a valid mode.
    default:
        mFitMode = FIT_FILL;
        break;
    }
    SetFlag(FLAG_CLIP, clip);
}

void ZTOutputView::ReadBackground()
{
    const std::string& key = mOutputWindow ? kConfigOutputExtBackground : kConfigOutputBackground;
    std::string text;
    if (v::App* app = v::App::GetInstance()) {
        try {
            text = app->GetConfig().Get<std::string>(key, "");
        } catch (const Poco::Exception&) {
            // Reported below with the empty text.
            text.clear();
        }
    }
    v::ColorRGBA colour;
    if (!v::TryColorFromHexString(text, colour)) {
        mLogger.warning(Poco::format("Setting '%s' is no colour ('%s'): using black", key, text));
        colour = kBlack;
    }
    mBackgroundColor = colour;
}

void ZTOutputView::OnConfigNotification(v::ConfigNotification* notification)
{
    // The notification only says which key changed; the value is read again from the config, with
    // the same fallbacks as at construction. Each kind of view reacts to its own keys alone.
    const std::string& key = notification->mKey;
    if (mOutputWindow) {
        if (key == kConfigOutputExtType)
            mImageKind = ReadInt(kConfigOutputExtType, KIND_DISABLED);
        else if (key == kConfigOutputExtScaling)
            ApplyScaling();
        else if (key == kConfigOutputExtBackground)
            ReadBackground();
    } else {
        if (key == kConfigOutputScaling)
            ApplyScaling();
        else if (key == kConfigOutputBackground)
            ReadBackground();
    }
}

glm::vec2 ZTOutputView::MapToTexel(int32_t fitMode, float textureWidth, float textureHeight, float viewWidth,
                                   float viewHeight, const glm::vec2& local)
{
    // An empty texture or view has no pixels to point at, and would divide by zero.
    if (textureWidth <= 0.0f || textureHeight <= 0.0f || viewWidth <= 0.0f || viewHeight <= 0.0f)
        return {0.0f, 0.0f};
    // Kept per axis for any mode other than the three below, which stretches the picture over the
    // whole view with no offset.
    glm::vec2 scale{viewWidth / textureWidth, viewHeight / textureHeight};
    glm::vec2 offset{0.0f};
    if (fitMode == FIT_FILL || fitMode == FIT_INSIDE || fitMode == FIT_NATURAL) {
        float s = 1.0f;
        if (fitMode == FIT_FILL)
            s = std::max(scale.x, scale.y);
        else if (fitMode == FIT_INSIDE)
            s = std::min(scale.x, scale.y);
        scale = {s, s};
        // Centres the picture. A 1920x1080 texture fitted inside a 960x960 view has s = 0.5 and
        // offset (0, 210), so the point (480, 480) maps to texel (960, 540). With fill, the offset
        // can be negative, as part of the picture lies outside the view.
        offset = {(viewWidth - textureWidth * s) / 2.0f, (viewHeight - textureHeight * s) / 2.0f};
    }
    // Points in the margins snap to the nearest edge: in the example above, y = 100 gives -220 and
    // becomes 0. The upper bound is inclusive, so a result can equal the width or height, one past
    // the last pixel index.
    return {std::clamp((local.x - offset.x) / scale.x, 0.0f, textureWidth),
            std::clamp((local.y - offset.y) / scale.y, 0.0f, textureHeight)};
}

void ZTOutputView::HandlePointers(const std::vector<v::Pointer>& pointers)
{
    // Only the first pointer counts, and only with button 0; everything else is dropped before any
    // state changes.
    if (pointers.empty() || pointers.front().button != 0)
        return;
    const v::Pointer& pointer = pointers.front();
    const glm::vec2 local = ConvertFromWindow({pointer.x, pointer.y}) - glm::vec2(GetFrame().x, GetFrame().y);
    float width = 0.0f;
    float height = 0.0f;
    // Without a 2D texture the size stays 0 by 0, and MapToTexel then returns (0, 0).
    if (auto* texture = dynamic_cast<v::Texture2D*>(GetTexture())) {
        width = static_cast<float>(texture->GetWidth());
        height = static_cast<float>(texture->GetHeight());
    }
    mPointerTexel = MapToTexel(mFitMode, width, height, GetFrame().width, GetFrame().height, local);
    // Starts the drag here, so the first movement is not measured from where the previous drag
    // ended.
    if (pointer.type == v::Pointer::DOWN)
        mLastPointer = local;

    if ((pointer.modifiers & 1) != 0) {
        if (ZTRenderPass* pass = SelectedRenderPass()) {
            const glm::vec3& rotate = pass->GetModelRotate();
            // Vertical movement turns the model about x and horizontal movement about y. Only the
            // distance since the last event is added.
            pass->SetModelRotate(rotate.x + (local.y - mLastPointer.y) * kRadiansPerUnit,
                                 rotate.y + (local.x - mLastPointer.x) * kRadiansPerUnit, rotate.z);
        }
    }
    // Updated even without the modifier, so pressing it in the middle of a drag does not make the
    // model jump.
    mLastPointer = local;

    if (!gPointerState)
        return;
    gPointerState->x = mPointerTexel.x;
    gPointerState->y = mPointerTexel.y;
    if (pointer.type == v::Pointer::DOWN) {
        gPointerState->pressed = true;
        gPointerState->pressX = mPointerTexel.x;
        gPointerState->pressY = mPointerTexel.y;
    } else if (pointer.type == v::Pointer::UP || pointer.type == v::Pointer::CANCEL) {
        // The press position is left as it was, so readers can still compare it with the release
        // position. A cancelled pointer counts as released.
        gPointerState->pressed = false;
        gPointerState->releaseX = mPointerTexel.x;
        gPointerState->releaseY = mPointerTexel.y;
    }
}

void ZTOutputView::OnScroll(float, float, float, float dy)
{
    ZTRenderPass* pass = SelectedRenderPass();
    if (!pass)
        return;
    const glm::vec3& scale = pass->GetModelScale();
    // An axis already mirrored elsewhere is left alone; otherwise the wheel stops short of zero.
    auto step = [dy](float value) {
        // With dy = 1 a scale of 1.0 becomes 1.1; with dy = -1 a scale of 0.05 would become -0.05
        // and is held at 0.01. A scale of exactly 0 also stays unchanged.
        return value <= 0.0f ? value : std::max(value + kScaleStep * dy, kSmallestScale);
    };
    // Only x and y are zoomed; z keeps its value.
    pass->SetModelScale(step(scale.x), step(scale.y), scale.z);
}

void ZTOutputView::DrawContent(v::Graphics2D& g)
{
    if (ZTDocument* document = ZTApplicationServices::Get().GetCurrentDocument()) {
        v::Texture2D* texture = document->GetMasterTexture();
        if (mOutputWindow && mImageKind == KIND_EDITOR) {
            texture = document->GetEditorTexture();
            // Stamped on each draw with the current frame number, which records in the document
            // that the editor texture was wanted for this frame. The combined texture below has
            // its own stamp.
            document->mEditorRequestFrame = document->mFrameNumber;
        } else if (mOutputWindow && mImageKind == KIND_COMBINED) {
            texture = document->GetCombinedTexture();
            document->mCombinedRequestFrame = document->mFrameNumber;
        }
        if (texture != GetTexture())
            SetTexture(texture);
    }
    v::GUIImage::DrawContent(g);
}

void ZTOutputView::SetPointerState(ZTOutputPointer* state)
{
    gPointerState = state;
}

void ZTOutputView::Install()
{
    // The shell's maker lets the caller choose the kind of view, while the root panel's maker
    // below always builds the main window's kind. Each call creates a new view.
    ZTGetShellParts().mOutputView = [](bool outputWindow) -> v::GUIView* { return new ZTOutputView(outputWindow); };
    ZTRootPanelMakers::Get().mOutputView = []() -> v::GUIView* { return new ZTOutputView(false); };
}
