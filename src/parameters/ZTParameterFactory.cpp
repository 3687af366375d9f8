#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "parameters/ZTParameterValue.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"


ZTParameter* ZTParameter::Create(int type, const std::string& displayName, const std::string& variableName, ZTDocument* document,
                                 ZTPass* pass)
{
    using SP = v::ShaderParameter;
    ZTRenderPass* renderPass = pass && pass->GetType() == ZTPass::RENDER ? static_cast<ZTRenderPass*>(pass) : nullptr;
    switch (type) {
    case CLOCK:
        return new ZTParameterClock(displayName, variableName);
    case DATE:
        return new ZTParameterDate(displayName, variableName);
    case TIME:
        return new ZTParameterTime(displayName, variableName);
    case INPUT_MOUSE_SIMPLE:
        return new ZTParameterMouseSimple(displayName, variableName);
    case FRAME_NUMBER:
        return new ZTParameterFrameNumber(displayName, variableName, document);
    case FRAME_DELTA:
        return new ZTParameterFrameDelta(displayName, variableName);
    case FRAME_RESOLUTION:
        return new ZTParameterFrameResolution(displayName, variableName, document);
    case FRAME_EDITOR_FRAME:
        return new ZTParameterEditorFrame(displayName, variableName);
    case FRAME_PREV_FRAME:
        return new ZTParameterPrevFrame(displayName, variableName, document);
    case FRAME_PREV_PASS:
        return new ZTParameterPrevPass(displayName, variableName, document);
    case TRANSFORM_MODEL:
        return new ZTParameterTransformModel(displayName, variableName, renderPass);
    case TRANSFORM_NORMAL:
        return new ZTParameterTransformNormal(displayName, variableName, renderPass);
    case TRANSFORM_VIEW:
        return new ZTParameterTransformView(displayName, variableName, renderPass);
    case TRANSFORM_PROJECTION:
        return new ZTParameterTransformProjection(displayName, variableName, renderPass);
    case TRANSFORM_MVP:
        return new ZTParameterTransformMVP(displayName, variableName, renderPass);
    case CONSTANT_INT1:
        return new ZTParameter(displayName, variableName, type, SP::INT1);
    case CONSTANT_INT2:
        return new ZTParameter(displayName, variableName, type, SP::INT2);
    case CONSTANT_INT3:
        return new ZTParameter(displayName, variableName, type, SP::INT3);
    case CONSTANT_INT4:
        return new ZTParameter(displayName, variableName, type, SP::INT4);
    case CONSTANT_FLOAT1:
        return new ZTParameterFloat1(displayName, variableName);
    case CONSTANT_FLOAT2:
        return new ZTParameterFloat2(displayName, variableName);
    case CONSTANT_FLOAT3:
        return new ZTParameterFloat3(displayName, variableName);
    case CONSTANT_FLOAT4:
        return new ZTParameterFloat4(displayName, variableName);
    case CONSTANT_FLOAT22:
        return new ZTParameter(displayName, variableName, type, SP::FLOAT_MAT22);
    case CONSTANT_FLOAT33:
        return new ZTParameter(displayName, variableName, type, SP::FLOAT_MAT33);
    case CONSTANT_FLOAT44:
        return new ZTParameter(displayName, variableName, type, SP::FLOAT_MAT44);
    case CONSTANT_COLOR:
        return new ZTParameter(displayName, variableName, type, SP::FLOAT4);
    case CONSTANT_TEXTURE_2D:
        return new ZTParameterTexture2D(displayName, variableName);
    // Kinds of the audio, MIDI, gamepad, video, noise and shared-image families join here as they land.
    case NOISE:
    case SHARED:
    case INPUT_MIDI_CHANNEL:
    case INPUT_GAMEPAD_RAW:
    case AUDIO_SAMPLE_RATE:
    case AUDIO_SPECTRUM_SPLIT:
    case AUDIO_SPECTRUM_FULL:
    case CONSTANT_AVPLAYER:
    default:
        return nullptr;
    }
}

ZTParameter* ZTParameter::CreateDefault(int type, ZTDocument* document, ZTPass* pass)
{
    if (!document)
        document = GetCurrentDocument();
    if (!document)
        return nullptr;
    if (!pass) {
        const std::vector<ZTPass*>& passes = document->GetPasses();
        const uint64_t selected = document->GetSelectedPassIndex();
        if (selected < passes.size())
            pass = passes[selected];
    }
    auto entry = DefaultNames.find(type);
    if (entry == DefaultNames.end())
        return nullptr;
    const auto& [base, displayName] = entry->second;
    for (uint64_t n = 1;; ++n) {
        const std::string name = base + std::to_string(n);
        if (!document->HasParameterVariableName(name))
            return Create(type, displayName, name, document, pass);
    }
}
