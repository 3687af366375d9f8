/*
 * Feeds the frame number, the time step and the image size to shaders. The frame number lives in
 * the document, so Reset affects each parameter that reads the same document. The time step is
 * measured by the parameter itself, between its own updates. The image size comes from a chosen
 * render pass or else from the document; the link to that pass and the handler on its event have
 * to change together.
 */
#include "parameters/ZTParameterFrame.h"

#include "document/ZTDocument.h"
#include "document/ZTRenderPass.h"

#include "v/core/files/v_Util.h"

#include <cmath>

ZTParameterFrameNumber::ZTParameterFrameNumber(const std::string& displayName, const std::string& variableName,
                                               ZTDocument* document)
    : ZTParameter(displayName, variableName, FRAME_NUMBER, v::ShaderParameter::INT1), mDocument(document)
{
}

void ZTParameterFrameNumber::Update()
{
    if (!mDocument)
        return;
    // The counter wraps like an unsigned number; the shader sees it as a signed 32-bit value.
    mUniforms[0]->SetInt(static_cast<int32_t>(mDocument->mFrameNumber));
    FireValueChangedIfDirty();
}

void ZTParameterFrameNumber::Reset()
{
    if (mDocument)
        mDocument->mFrameNumber = 0;
}

ZTParameterFrameDelta::ZTParameterFrameDelta(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, FRAME_DELTA, v::ShaderParameter::FLOAT1), mLastUpdate(v::GetElapsedMicroseconds())
{
}

void ZTParameterFrameDelta::Update()
{
    const double now = v::GetElapsedMicroseconds();
    // Rounded to whole microseconds before it becomes seconds: 16666.7 gives 16667 and then
    // 0.016667. The first update measures from construction.
    const auto elapsed = static_cast<int64_t>(std::llround(now - mLastUpdate));
    mUniforms[0]->SetFloat(static_cast<float>(elapsed) * 1e-6f);
    FireValueChangedIfDirty();
    // Read anew after the notification, so time spent in the handlers is not part of the next
    // interval.
    mLastUpdate = v::GetElapsedMicroseconds();
}

ZTParameterFrameResolution::ZTParameterFrameResolution(const std::string& displayName, const std::string& variableName,
                                                       ZTDocument* document)
    : ZTParameter(displayName, variableName, FRAME_RESOLUTION, v::ShaderParameter::FLOAT2), mDocument(document)
{
}

ZTParameterFrameResolution::~ZTParameterFrameResolution()
{
    // The link gives null once the pass is gone, and then there is nothing to detach from.
    if (ZTRenderPass* pass = mRenderPass.Get())
        pass->mLabelEvent.RemoveHandler(
            v::EventHandler<ZTParameterFrameResolution, v::VoidEventArg>(this, &ZTParameterFrameResolution::OnRenderPassChanged));
}

void ZTParameterFrameResolution::Update()
{
    // Stays 0 by 0 with neither a pass nor a document.
    float size[2] = {0.0f, 0.0f};
    if (ZTRenderPass* pass = mRenderPass.Get()) {
        size[0] = static_cast<float>(pass->GetRenderTargetWidth());
        size[1] = static_cast<float>(pass->GetRenderTargetHeight());
    } else if (mDocument) {
        size[0] = static_cast<float>(mDocument->GetWidth());
        size[1] = static_cast<float>(mDocument->GetHeight());
    }
    mUniforms[0]->SetFloat2(size);
    FireValueChangedIfDirty();
}

void ZTParameterFrameResolution::SetRenderPass(ZTRenderPass* pass)
{
    // Returning here also keeps the handler from being added twice to one pass.
    if (pass == mRenderPass.Get())
        return;
    const v::EventHandler<ZTParameterFrameResolution, v::VoidEventArg> handler(this, &ZTParameterFrameResolution::OnRenderPassChanged);
    // Has to come before Set, after which the link no longer leads to the old pass.
    if (ZTRenderPass* old = mRenderPass.Get())
        old->mLabelEvent.RemoveHandler(handler);
    mRenderPass.Set(pass);
    if (pass)
        pass->mLabelEvent.AddHandler(handler);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

bool ZTParameterFrameResolution::OnRenderPassChanged(void*, v::VoidEventArg&)
{
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
    return false;
}
