/*
 * Keeps the uniforms of a parameter and the names of its kinds. A uniform is replaced rather than
 * edited: a change of type or name builds a new object in the same slot, flags the current
 * document's bindings and then fires the uniform event. Pointers taken from GetUniform or
 * GetUniforms are therefore stale after such a change. The current document comes from an
 * installed function, and without one the flagging does nothing.
 */
#include "parameters/ZTParameter.h"

#include "document/ZTDocument.h"

#include <array>

namespace {

// Null until a source is installed; GetCurrentDocument then returns null.
ZTParameter::DocumentSource gDocumentSource = nullptr;

// Indexed by type code, so the order must follow the enum. A missing word would leave a null
// pointer at the end, which TypeToString would turn into a std::string.
const std::array<const char*, ZTParameter::TYPE_COUNT> kTypeWords = {
    "CLOCK",
    "DATE",
    "TIME",
    "NOISE",
    "SHARED",
    "INPUT_MOUSE_SIMPLE",
    "INPUT_MOUSE_FULL",
    "INPUT_KEY_SIMPLE",
    "INPUT_KEY_FULL",
    "INPUT_MIDI_CHANNEL",
    "INPUT_GAMEPAD_RAW",
    "AUDIO_SAMPLE_RATE",
    "AUDIO_SPECTRUM_SPLIT",
    "AUDIO_SPECTRUM_FULL",
    "FRAME_NUMBER",
    "FRAME_DELTA",
    "FRAME_RESOLUTION",
    "FRAME_EDITOR_FRAME",
    "FRAME_PREV_FRAME",
    "FRAME_PREV_PASS",
    "TRANSFORM_MODEL",
    "TRANSFORM_NORMAL",
    "TRANSFORM_VIEW",
    "TRANSFORM_PROJECTION",
    "TRANSFORM_MVP",
    "CONSTANT_INT1",
    "CONSTANT_INT2",
    "CONSTANT_INT3",
    "CONSTANT_INT4",
    "CONSTANT_FLOAT1",
    "CONSTANT_FLOAT2",
    "CONSTANT_FLOAT3",
    "CONSTANT_FLOAT4",
    "CONSTANT_FLOAT22",
    "CONSTANT_FLOAT33",
    "CONSTANT_FLOAT44",
    "CONSTANT_COLOR",
    "CONSTANT_TEXTURE_2D",
    "CONSTANT_TEXTURE_CUBE",
    "CONSTANT_AVPLAYER",
};

} // namespace

// Not every code has an entry: the full mouse, both key kinds and the cube texture are absent, so
// a lookup must allow for a miss. Variable bases repeat, as "value" and "texture" do, and are not
// unique keys.
const std::map<int, std::pair<std::string, std::string>> ZTParameter::DefaultNames = {
    {CLOCK, {"time", "Clock"}},
    {DATE, {"date", "Date"}},
    {TIME, {"time", "Time"}},
    {NOISE, {"noise", "Noise"}},
    {SHARED, {"shared", "Shared Image"}},
    {INPUT_MOUSE_SIMPLE, {"mouse", "Mouse Simple"}},
    {INPUT_MIDI_CHANNEL, {"midi", "MIDI Channel"}},
    {INPUT_GAMEPAD_RAW, {"gamepad", "Gamepad"}},
    {AUDIO_SAMPLE_RATE, {"samplerate", "Audio Sample Rate"}},
    {AUDIO_SPECTRUM_SPLIT, {"spectrum", "Audio Spectrum Split"}},
    {AUDIO_SPECTRUM_FULL, {"spectrum", "Audio Spectrum"}},
    {FRAME_NUMBER, {"frame", "Frame Number"}},
    {FRAME_DELTA, {"delta", "Frame Delta"}},
    {FRAME_RESOLUTION, {"resolution", "Frame Resolution"}},
    {FRAME_EDITOR_FRAME, {"texture", "Editor"}},
    {FRAME_PREV_FRAME, {"texture", "Previous Frame"}},
    {FRAME_PREV_PASS, {"texture", "Previous Render Pass"}},
    {TRANSFORM_MODEL, {"model", "Model Matrix"}},
    {TRANSFORM_NORMAL, {"normal", "Normal Matrix"}},
    {TRANSFORM_VIEW, {"view", "View Matrix"}},
    {TRANSFORM_PROJECTION, {"projection", "Projection Matrix"}},
    {TRANSFORM_MVP, {"mvp", "Model View Projection Matrix"}},
    {CONSTANT_INT1, {"value", "Integer"}},
    {CONSTANT_INT2, {"value", "Integer 2"}},
    {CONSTANT_INT3, {"value", "Integer 3"}},
    {CONSTANT_INT4, {"value", "Integer 4"}},
    {CONSTANT_FLOAT1, {"value", "Float"}},
    {CONSTANT_FLOAT2, {"value", "Float 2"}},
    {CONSTANT_FLOAT3, {"value", "Float 3"}},
    {CONSTANT_FLOAT4, {"value", "Float 4"}},
    {CONSTANT_FLOAT22, {"value", "Float 2x2"}},
    {CONSTANT_FLOAT33, {"value", "Float 3x3"}},
    {CONSTANT_FLOAT44, {"value", "Float 4x4"}},
    {CONSTANT_COLOR, {"value", "Color"}},
    {CONSTANT_TEXTURE_2D, {"texture", "Texture"}},
    {CONSTANT_AVPLAYER, {"texture", "Video"}},
};

ZTParameter::ZTParameter(const std::string& displayName, const std::string& variableName, int type, int uniformType)
    : mDisplayName(displayName), mType(type)
{
    // Slot 0 must exist from here on, because GetUniform and FireValueChangedIfDirty read it
    // without a check.
    mUniforms.push_back(new v::ShaderParameter(static_cast<v::ShaderParameter::Type>(uniformType), variableName, 1));
}

ZTParameter::~ZTParameter()
{
    for (v::ShaderParameter* uniform : mUniforms)
        delete uniform;
    mUniforms.clear();
}

std::string ZTParameter::GetMappableTargetName()
{
    return mDisplayName;
}

std::string ZTParameter::TypeToString(int type)
{
    // A code out of range, such as -1 or 40, yields "CONSTANT_FLOAT1", so the result does not
    // reveal a bad code.
    if (type < 0 || type >= TYPE_COUNT)
        return kTypeWords[CONSTANT_FLOAT1];
    return kTypeWords[static_cast<size_t>(type)];
}

void ZTParameter::SetCurrentDocumentSource(DocumentSource source)
{
    gDocumentSource = source;
}

ZTDocument* ZTParameter::GetCurrentDocument()
{
    return gDocumentSource ? gDocumentSource() : nullptr;
}

void ZTParameter::FlagBindings()
{
    if (ZTDocument* document = GetCurrentDocument())
        document->mBindingsDirty = true;
}

void ZTParameter::SetUniformType(int type, std::size_t index)
{
    // A reference to the slot, so the assignment below replaces the pointer inside the vector.
    v::ShaderParameter*& uniform = mUniforms[index];
    if (uniform->mType == type)
        return;
    // Copied first because the name lives in the uniform about to be deleted. The old value is not
    // carried over, unlike in SetVariableName.
    const std::string name = uniform->mName;
    delete uniform;
    uniform = new v::ShaderParameter(static_cast<v::ShaderParameter::Type>(type), name, 1);
    FlagBindings();
    mUniformChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameter::SetVariableName(const std::string& name, std::size_t index)
{
    v::ShaderParameter*& uniform = mUniforms[index];
    if (uniform->mName == name)
        return;
    // The old uniform has to outlive CopyValue, so it is deleted only after the new one has taken
    // its value.
    auto* renamed = new v::ShaderParameter(uniform->mType, name, 1);
    renamed->CopyValue(*uniform);
    delete uniform;
    uniform = renamed;
    FlagBindings();
    mUniformChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameter::FireValueChangedIfDirty()
{
    // The flag is only read here, so repeated calls keep firing while it stays set.
    if (mUniforms[0]->mDirty)
        mValueChangedEvent.Notify(this, v::VoidEventArg());
}
