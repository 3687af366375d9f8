/*
 * Builds parameter objects from a numeric type. Create maps each known type to its class and hands
 * over what that class needs: the names alone, the document or the render pass. CreateDefault
 * fills in what the caller left out, then picks an unused variable name and goes through Create.
 * Both return null when no parameter can be made, so the result has to be checked, and the caller
 * owns what it gets.
 */
#include "document/ZTDocument.h"
#include "parameters/ZTParameter.h"
#include "parameters/ZTParameterAVPlayer.h"
#include "parameters/ZTParameterAudio.h"
#include "parameters/ZTParameterMIDI.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"
#include "parameters/ZTParameterGamePad.h"
#include "parameters/ZTParameterMouse.h"
#include "parameters/ZTParameterNoise.h"
#include "parameters/ZTParameterShared.h"
#include "parameters/ZTParameterTexture.h"
#include "parameters/ZTParameterTransform.h"
#include "parameters/ZTParameterValue.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"


// A new type needs a case here and, if CreateDefault is to make it, an entry in DefaultNames as
// well. The document is passed on unchecked; ZTParameterFrameNumber and
// ZTParameterFrameResolution, for example, test it before use.
std::unique_ptr<ZTParameter> ZTParameter::Create(int type, const std::string& displayName,
                                                 const std::string& variableName, ZTDocument* document, ZTPass* pass)
{
    using SP = v::ShaderParameter;
    // The cast is valid only after the type check. A null pass, or one of another kind, gives
    // null, and the transform parameters are then built without a render pass.
    ZTRenderPass* renderPass = pass && pass->GetType() == ZTPass::RENDER ? static_cast<ZTRenderPass*>(pass) : nullptr;
    switch (type) {
    case CLOCK:
        return std::make_unique<ZTParameterClock>(displayName, variableName);
    case DATE:
        return std::make_unique<ZTParameterDate>(displayName, variableName);
    case TIME:
        return std::make_unique<ZTParameterTime>(displayName, variableName);
    case NOISE:
        return std::make_unique<ZTParameterNoise>(displayName, variableName);
    case INPUT_MOUSE_SIMPLE:
        return std::make_unique<ZTParameterMouseSimple>(displayName, variableName);
    case FRAME_NUMBER:
        return std::make_unique<ZTParameterFrameNumber>(displayName, variableName, document);
    case FRAME_DELTA:
        return std::make_unique<ZTParameterFrameDelta>(displayName, variableName);
    case FRAME_RESOLUTION:
        return std::make_unique<ZTParameterFrameResolution>(displayName, variableName, document);
    case FRAME_EDITOR_FRAME:
        return std::make_unique<ZTParameterEditorFrame>(displayName, variableName);
    case FRAME_PREV_FRAME:
        return std::make_unique<ZTParameterPrevFrame>(displayName, variableName, document);
    case FRAME_PREV_PASS:
        return std::make_unique<ZTParameterPrevPass>(displayName, variableName, document);
    case TRANSFORM_MODEL:
        return std::make_unique<ZTParameterTransformModel>(displayName, variableName, renderPass);
    case TRANSFORM_NORMAL:
        return std::make_unique<ZTParameterTransformNormal>(displayName, variableName, renderPass);
    case TRANSFORM_VIEW:
        return std::make_unique<ZTParameterTransformView>(displayName, variableName, renderPass);
    case TRANSFORM_PROJECTION:
        return std::make_unique<ZTParameterTransformProjection>(displayName, variableName, renderPass);
    case TRANSFORM_MVP:
        return std::make_unique<ZTParameterTransformMVP>(displayName, variableName, renderPass);
    case CONSTANT_INT1:
        // The base class serves here directly, so it has to be told both the type and the shape of
        // the uniform; the dedicated classes are given only what they can't know themselves.
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::INT1);
    case CONSTANT_INT2:
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::INT2);
    case CONSTANT_INT3:
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::INT3);
    case CONSTANT_INT4:
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::INT4);
    case CONSTANT_FLOAT1:
        return std::make_unique<ZTParameterFloat1>(displayName, variableName);
    case CONSTANT_FLOAT2:
        return std::make_unique<ZTParameterFloat2>(displayName, variableName);
    case CONSTANT_FLOAT3:
        return std::make_unique<ZTParameterFloat3>(displayName, variableName);
    case CONSTANT_FLOAT4:
        return std::make_unique<ZTParameterFloat4>(displayName, variableName);
    case CONSTANT_FLOAT22:
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::FLOAT_MAT22);
    case CONSTANT_FLOAT33:
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::FLOAT_MAT33);
    case CONSTANT_FLOAT44:
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::FLOAT_MAT44);
    case CONSTANT_COLOR:
        // A colour is four floats to the shader; the type passed along keeps it distinct.
        return std::make_unique<ZTParameter>(displayName, variableName, type, SP::FLOAT4);
    case CONSTANT_TEXTURE_2D:
        return std::make_unique<ZTParameterTexture2D>(displayName, variableName);
    case INPUT_GAMEPAD_RAW:
        return std::make_unique<ZTParameterGamePad>(displayName, variableName);
    case INPUT_MIDI_CHANNEL:
        return std::make_unique<ZTParameterMIDIChannel>(displayName, variableName);
    case AUDIO_SAMPLE_RATE:
        return std::make_unique<ZTParameterAudioSampleRate>(displayName, variableName);
    case AUDIO_SPECTRUM_SPLIT:
        return std::make_unique<ZTParameterAudioSpectrumSplit>(displayName, variableName);
    case AUDIO_SPECTRUM_FULL:
        return std::make_unique<ZTParameterAudioSpectrumFull>(displayName, variableName);
    case CONSTANT_AVPLAYER:
        return std::make_unique<ZTParameterAVPlayer>(displayName, variableName);
    case SHARED:
        return std::make_unique<ZTParameterShared>(displayName, variableName);
    default:
        return nullptr;
    }
}

std::unique_ptr<ZTParameter> ZTParameter::CreateDefault(int type, ZTDocument* document, ZTPass* pass)
{
    // The caller's document wins, then the current one. Without either there is nothing to check
    // names against.
    if (!document)
        document = GetCurrentDocument();
    if (!document)
        return nullptr;
    if (!pass) {
        const auto passes = document->GetPasses();
        const uint64_t selected = document->GetSelectedPassIndex();
        // The selected index can lie past the end, for instance when there are no passes; the pass
        // then stays null and Create still runs.
        if (selected < passes.size())
            pass = passes[selected];
    }
    // A type without an entry gives null even if Create knows it.
    auto entry = DefaultNames.find(type);
    if (entry == DefaultNames.end())
        return nullptr;
    const auto& [base, displayName] = entry->second;
    // Numbering starts at 1 and takes the first free number: with base1 and base3 in use the
    // result is base2. The loop ends because a document holds finitely many names. The name isn't
    // reserved here, so a second call made before the parameter joins the document can yield the
    // same one.
    for (uint64_t n = 1;; ++n) {
        const std::string name = base + std::to_string(n);
        if (!document->HasParameterVariableName(name))
            return Create(type, displayName, name, document, pass);
    }
}
