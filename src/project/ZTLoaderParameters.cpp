/*
 * Saves lists of parameters as XML and rebuilds them from it. WriteParameters emits the fields
 * common to all kinds and leaves the rest to WriteKeys; ReadParameters creates each parameter
 * through the factory, adds it to the list and then fills it through ReadTextureSettings and
 * ReadKeys. Both key functions switch on the type code and pass the work to a helper for that
 * kind, so element names have to agree between the writing and the reading side. References to
 * render passes are read only as indices, which are collected in two static maps of ZTLoader.
 */
#include "project/ZTLoader.h"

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
#include "parameters/ZTParameterTexture.h"
#include "document/ZTPass.h"
#include "document/ZTRenderPass.h"
#include "app/ZTUtil.h"

#include "v/assets/resources/v_Resources.h"
#include "v/gpu/textures/v_Texture.h"
#include "v/core/files/v_Util.h"
#include "v/core/xml/v_XML.h"

#include <Poco/DOM/Element.h>
#include <Poco/Format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <exception>

namespace {

// The usage bits of textures opened from image files.
constexpr uint32_t kImageFileUsage = 0x34;
// These words serve both as element names inside a range and as keys of mProperties, so changing
// one breaks the match with files already saved. The four entries equal the largest count
// ComponentCount returns.
const char* const kComponents[4] = {"x", "y", "z", "w"};

// Compares the upper-cased word with the name of each type code from 0 up, so the lowest matching
// code wins. A word that matches none gives CONSTANT_FLOAT1 rather than an error, which is why
// ReadParameters sorts out an empty word before calling this.
int32_t TypeFromWord(const std::string& word)
{
    std::string upper = word;
    // Only the letters a to z are shifted, so the result does not depend on the locale: 'c' is 99,
    // and 99 - 97 + 65 gives 67, which is 'C'. Digits and underscores stay as they are.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (int32_t code = 0; code < ZTParameter::TYPE_COUNT; ++code)
        if (upper == ZTParameter::TypeToString(code))
            return code;
    return ZTParameter::CONSTANT_FLOAT1;
}

// Components of the vector constant kinds; 0 for every other kind.
int ComponentCount(int type)
{
    switch (type) {
    case ZTParameter::CONSTANT_INT1:
    case ZTParameter::CONSTANT_FLOAT1: return 1;
    case ZTParameter::CONSTANT_INT2:
    case ZTParameter::CONSTANT_FLOAT2: return 2;
    case ZTParameter::CONSTANT_INT3:
    case ZTParameter::CONSTANT_FLOAT3: return 3;
    case ZTParameter::CONSTANT_INT4:
    case ZTParameter::CONSTANT_FLOAT4: return 4;
    default: return 0;
    }
}

// A range test: it holds only while the four integer kinds have consecutive codes, with no other
// kind placed between them.
bool IsIntConstant(int type)
{
    return type >= ZTParameter::CONSTANT_INT1 && type <= ZTParameter::CONSTANT_INT4;
}

// Zero-based position of the pass in the document's list, so the third pass gives 2. Without a
// document, or for a pass the list does not hold, the result is -1, and WritePassIndex stores that
// number like any other.
int32_t PassIndex(ZTDocument* document, ZTRenderPass* pass)
{
    if (!document)
        return -1;
    // Kept in a local so that both iterators, and the subtraction below, refer to one and the same
    // container.
    const auto passes = document->GetPasses();
    const auto it = std::find(passes.begin(), passes.end(), static_cast<ZTPass*>(pass));
    return it == passes.end() ? -1 : static_cast<int32_t>(it - passes.begin());
}

// Looks at direct children only and returns the first with the name, so a repeated element has no
// effect. The result is null when the element is absent, and the readers below hand it on without
// a check of their own.
const Poco::XML::Element* Child(const Poco::XML::Element* element, const std::string& name)
{
    return element ? element->getChildElement(name) : nullptr;
}

// Range is glm::ivec2 for integer kinds and glm::vec2 for float kinds, and it must be the exact
// type held in the property, since extract does not convert. Components without an entry are left
// out: a FLOAT3 with limits for x and z only gets two elements. The enclosing element is written
// even when it stays empty.
template <class Range>
void WriteRange(const ZTParameter* parameter, int count, std::ostream& out, const std::string& lineEnd)
{
    out << "<range>" << lineEnd;
    for (int i = 0; i < count; ++i) {
        const auto it = parameter->mProperties.find(kComponents[i]);
        // Entries of another type are not ranges of this kind.
        if (it != parameter->mProperties.end() && it->second.type() == typeid(Range))
            v::WriteXMLElement(kComponents[i], it->second.extract<Range>(), out, lineEnd);
    }
    out << "</range>" << lineEnd;
}

void WriteClock(ZTParameterClock* parameter, std::ostream& out, const std::string& lineEnd)
{
    ZTClock& clock = parameter->GetClock();
    v::WriteXMLElement("running", clock.IsRunning(), out, lineEnd);
    v::WriteXMLElement("direction", clock.GetDirection(), out, lineEnd);
    v::WriteXMLElement("speed", clock.GetSpeed(), out, lineEnd);
    v::WriteXMLElement("loop", clock.GetLoop(), out, lineEnd);
    // The clock holds its loop points in millionths of a second, while the file and the setters
    // used by ReadClock take seconds: 2500000 is written as 2.5. The multiplication is done in
    // double, and only the result is narrowed to float.
    v::WriteXMLElement("loopStart", static_cast<float>(static_cast<double>(clock.GetLoopStart()) * 0.000001), out, lineEnd);
    v::WriteXMLElement("loopEnd", static_cast<float>(static_cast<double>(clock.GetLoopEnd()) * 0.000001), out, lineEnd);
}

// Applies only the keys that were read successfully; for the others the clock keeps its present
// setting. The locals flag and seconds are reused from key to key, so each setter has to stay
// behind the test of its own read, or it would receive the value of the key before.
void ReadClock(ZTParameterClock* parameter, const Poco::XML::Element* element)
{
    ZTClock& clock = parameter->GetClock();
    bool flag = false;
    if (v::GetXMLValue(Child(element, "running"), flag))
        clock.SetRunning(flag);
    if (v::GetXMLValue(Child(element, "direction"), flag))
        clock.SetDirection(flag);
    double speed = 0.0;
    if (v::GetXMLNumber(Child(element, "speed"), speed))
        clock.SetSpeed(speed);
    if (v::GetXMLValue(Child(element, "loop"), flag))
        clock.SetLoop(flag);
    float seconds = 0.0f;
    if (v::GetXMLNumber(Child(element, "loopStart"), seconds))
        clock.SetLoopStart(seconds);
    if (v::GetXMLNumber(Child(element, "loopEnd"), seconds))
        clock.SetLoopEnd(seconds);
}

// Size and inversion come from the parameter, the other values from its generator. ReadNoise sends
// them all back through setters of the parameter instead of writing to the generator directly.
void WriteNoise(ZTParameterNoise* parameter, std::ostream& out, const std::string& lineEnd)
{
    const ZTNoiseGenerator& generator = parameter->GetGenerator();
    // Gives the enumerations of the generator one unsigned form in the file, which ReadNoise reads
    // into a uint32_t and casts back to int32_t.
    auto code = [](auto value) { return static_cast<uint32_t>(value); };
    v::WriteXMLElement("resolution", glm::ivec2(parameter->GetWidth(), parameter->GetHeight()), out, lineEnd);
    v::WriteXMLElement("invert", parameter->GetInvert(), out, lineEnd);
    v::WriteXMLElement("type", code(generator.mNoiseType), out, lineEnd);
    v::WriteXMLElement("seed", generator.GetSeed(), out, lineEnd);
    v::WriteXMLElement("frequency", generator.mFrequency, out, lineEnd);
    v::WriteXMLElement("interpolation", code(generator.mInterpolation), out, lineEnd);
    v::WriteXMLElement("fractalType", code(generator.mFractalType), out, lineEnd);
    v::WriteXMLElement("fractalOctaves", generator.mOctaves, out, lineEnd);
    v::WriteXMLElement("fractalLacunarity", generator.mLacunarity, out, lineEnd);
    v::WriteXMLElement("fractalGain", generator.mGain, out, lineEnd);
    v::WriteXMLElement("cellularReturnType", code(generator.mCellularReturnType), out, lineEnd);
    v::WriteXMLElement("cellularDistanceFunction", code(generator.mCellularDistanceFunction), out, lineEnd);
}

// Every setter bounds what it is given; codes are read unsigned and handed over as their 32 bits.
void ReadNoise(ZTParameterNoise* parameter, const Poco::XML::Element* element)
{
    // One image for all the keys, not one per key.
    struct Hold {
        // Must come before the first setter below, since the hold covers only the changes made
        // while this object exists.
        explicit Hold(ZTParameterNoise* held) : mHeld(held) { mHeld->HoldGeneration(true); }
        // Releasing in the destructor also covers an exception thrown while a key is read.
        // ReadParameters catches it and keeps the parameter in its list, so a hold left in place
        // would outlast the read.
        ~Hold() { mHeld->HoldGeneration(false); }
        ZTParameterNoise* mHeld;
    } hold(parameter);
    glm::ivec2 resolution;
    if (v::GetXMLVector(Child(element, "resolution"), resolution))
        parameter->SetResolution(resolution.x, resolution.y);
    bool invert = false;
    if (v::GetXMLValue(Child(element, "invert"), invert))
        parameter->SetInvert(invert);
    // Shared by several keys below; as in ReadClock, each use depends on the success of its own
    // read, so a missing key never picks up the code of an earlier one.
    uint32_t code = 0;
    int32_t number = 0;
    float value = 0.0f;
    if (v::GetXMLValue(Child(element, "type"), code))
        parameter->SetNoiseType(static_cast<int32_t>(code));
    if (v::GetXMLValue(Child(element, "seed"), number))
        parameter->SetSeed(number);
    if (v::GetXMLNumber(Child(element, "frequency"), value))
        parameter->SetFrequency(value);
    if (v::GetXMLValue(Child(element, "interpolation"), code))
        parameter->SetInterpolation(static_cast<int32_t>(code));
    if (v::GetXMLValue(Child(element, "fractalType"), code))
        parameter->SetFractalType(static_cast<int32_t>(code));
    if (v::GetXMLValue(Child(element, "fractalOctaves"), number))
        parameter->SetFractalOctaves(number);
    if (v::GetXMLNumber(Child(element, "fractalLacunarity"), value))
        parameter->SetFractalLacunarity(value);
    if (v::GetXMLNumber(Child(element, "fractalGain"), value))
        parameter->SetFractalGain(value);
    if (v::GetXMLValue(Child(element, "cellularReturnType"), code))
        parameter->SetCellularReturnType(static_cast<int32_t>(code));
    if (v::GetXMLValue(Child(element, "cellularDistanceFunction"), code))
        parameter->SetCellularDistanceFunction(static_cast<int32_t>(code));
}

void WriteMouse(ZTParameterMouseSimple* parameter, std::ostream& out, const std::string& lineEnd)
{
    v::WriteXMLElement("variant", static_cast<uint32_t>(parameter->GetVariant()), out, lineEnd);
    v::WriteXMLElement("normalize", parameter->GetNormalize(), out, lineEnd);
    // Points to two flags, x first and then y; ReadMouse rebuilds an array in the same order.
    const bool* invert = parameter->GetInvert();
    v::WriteXMLElement("invert", glm::bvec2(invert[0], invert[1]), out, lineEnd);
}

void ReadMouse(ZTParameterMouseSimple* parameter, const Poco::XML::Element* element)
{
    uint32_t variant = 0;
    // Codes without a uniform layout are refused rather than stored.
    if (v::GetXMLValue(Child(element, "variant"), variant) && variant <= 1)
        parameter->SetVariant(static_cast<int>(variant));
    bool normalize = false;
    if (v::GetXMLValue(Child(element, "normalize"), normalize))
        parameter->SetNormalize(normalize);
    glm::bvec2 invert;
    if (v::GetXMLVector(Child(element, "invert"), invert)) {
        const bool flags[2] = {invert.x, invert.y};
        parameter->SetInvert(flags);
    }
}

// Packs the two frequencies into one vector and the three scales into another, low to high.
// ReadSpectrumSplit takes them apart in that order, so both functions have to change together.
void WriteSpectrumSplit(ZTParameterAudioSpectrumSplit* parameter, std::ostream& out, const std::string& lineEnd)
{
    v::WriteXMLElement("split", glm::vec2(parameter->GetLowFrequency(), parameter->GetHighFrequency()), out, lineEnd);
    v::WriteXMLElement("scale", glm::vec3(parameter->GetLowScale(), parameter->GetMidScale(), parameter->GetHighScale()),
                       out, lineEnd);
    v::WriteXMLElement("decay", parameter->GetDecay(), out, lineEnd);
}

// Infinities count as non-finite just as NaN does, and an empty list gives true.
bool AllFinite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Non-finite numbers would turn every later level into NaN: they are refused.
void ReadSpectrumSplit(ZTParameterAudioSpectrumSplit* parameter, const Poco::XML::Element* element)
{
    glm::vec2 split;
    // A vector is taken whole or not at all: with a split of 200 and infinity neither frequency is
    // set, so the low one is not combined with a high one from before.
    if (v::GetXMLVector(Child(element, "split"), split) && AllFinite({split.x, split.y})) {
        parameter->SetLowFrequency(split.x);
        parameter->SetHighFrequency(split.y);
    }
    glm::vec3 scale;
    if (v::GetXMLVector(Child(element, "scale"), scale) && AllFinite({scale.x, scale.y, scale.z})) {
        parameter->SetLowScale(scale.x);
        parameter->SetMidScale(scale.y);
        parameter->SetHighScale(scale.z);
    }
    float decay = 0.0f;
    if (v::GetXMLValue(Child(element, "decay"), decay) && std::isfinite(decay))
        parameter->SetDecay(decay);
}

// A refused or missing channel leaves the one the parameter already has. The bound is checked
// while the number is still unsigned, so 2147483647 is the largest value that reaches the cast.
void ReadMIDIChannel(ZTParameterMIDIChannel* parameter, const Poco::XML::Element* element)
{
    uint32_t channel = 0;
    // Any value above 16 matches no message; one beyond the signed range would read as a negative channel.
    if (v::GetXMLValue(Child(element, "channel"), channel) && channel <= static_cast<uint32_t>(INT32_MAX))
        parameter->SetChannel(static_cast<int32_t>(channel));
}

// Without a pass no element is written, and ReadPassIndex then records nothing. Absence thus
// stands for no chosen pass, whereas -1 stands for a pass that was not found in the document.
void WritePassIndex(ZTDocument* document, ZTRenderPass* pass, std::ostream& out, const std::string& lineEnd)
{
    if (pass)
        v::WriteXMLElement("renderPassIndex", PassIndex(document, pass), out, lineEnd);
}

// Only notes the number; it is neither checked against the passes nor turned into a pointer here,
// so even -1 is stored. The key is the bare address of the parameter, which means an entry is of
// use only as long as that parameter lives. A second read for the same parameter replaces the
// first.
void ReadPassIndex(ZTParameter* parameter, const Poco::XML::Element* element, std::map<ZTParameter*, int32_t>& pending)
{
    int32_t index = 0;
    if (v::GetXMLValue(Child(element, "renderPassIndex"), index))
        pending[parameter] = index;
}

// Reads the value first and then the limits, if the element has any. Without a range element the
// properties stay untouched.
void ReadConstant(ZTParameter* parameter, const Poco::XML::Element* element)
{
    ZTLoader::ReadParameterValue(parameter, element);
    const Poco::XML::Element* range = Child(element, "range");
    if (!range)
        return;
    const int count = ComponentCount(parameter->GetType());
    for (int i = 0; i < count; ++i) {
        // The same split as in WriteKeys, which asks WriteRange for glm::ivec2 with integer kinds
        // and glm::vec2 with float kinds. A property stored with the other type would be passed
        // over at the next save.
        if (IsIntConstant(parameter->GetType())) {
            glm::ivec2 value;
            ZTLoader::ReadParameterProperty(parameter, kComponents[i], range, value);
        } else {
            glm::vec2 value;
            ZTLoader::ReadParameterProperty(parameter, kComponents[i], range, value);
        }
    }
}

// Writes no path at all when there is no chosen texture, when it is not a v::Texture2D, or when
// its resource is missing or has an empty id. The cast accepts a null pointer and returns null for
// it, so one test covers the first two cases.
void WriteTexturePath(ZTParameterTexture2D* parameter, std::ostream& out, const std::string& lineEnd)
{
    // A file chosen whose image still decodes is the one the user asked for.
    const auto* texture = dynamic_cast<const v::Texture2D*>(parameter->GetChosenTexture());
    const v::TextureResource* resource = texture ? texture->mResource.Get() : nullptr;
    if (resource && !resource->mId.empty())
        v::WriteXMLCDATAElement("path", ZTUtil::TransformFileSavePath(resource->mId), out, lineEnd);
}

void ReadTexturePath(ZTParameterTexture2D* parameter, const Poco::XML::Element* element)
{
    std::string stored;
    // The length is checked on the text as stored, before it is resolved against the loading path.
    // A path that does not fit is dropped whole, because a shortened one would name a different
    // file.
    if (!v::GetXMLText(Child(element, "path"), stored) || stored.empty() ||
        !ZTLoader::FitsField(stored, "image path of a parameter"))
        return;
    const std::string path = ZTUtil::TransformFileOpenPath(stored, ZTLoader::GetLoadingPath());
    // A picture that cannot be read (missing, a pipe, refused) keeps its path and says why in its view.
    v::Texture2D* texture = v::Resources::GetInstance().GetTexture2D(path);
    // The parameter then keeps whatever texture it had, and the rest of its settings are still
    // read.
    if (!texture)
        return;
    // The bits are added to those already set, not put in their place, and this is done before the
    // parameter receives the texture.
    if (v::TextureResource* resource = texture->mResource.Get())
        resource->mUsage |= kImageFileUsage;
    parameter->SetOwnedTexture(texture);
}

void ReadVideoPath(ZTParameterAVPlayer* parameter, const Poco::XML::Element* element)
{
    std::string stored;
    if (v::GetXMLText(Child(element, "path"), stored) && ZTLoader::FitsField(stored, "video path of a parameter"))
        parameter->SetPath(ZTUtil::TransformFileOpenPath(stored, ZTLoader::GetLoadingPath()));
}

// Writes what is particular to one kind. Each cast guards against an object whose class does not
// fit its type code: it then gets no keys, but WriteParameters still writes its common fields.
// Kinds that reach the default case have no keys of their own. A new kind with settings needs a
// case both here and in ReadKeys.
void WriteKeys(ZTDocument* document, ZTParameter* parameter, std::ostream& out, const std::string& lineEnd)
{
    const int type = parameter->GetType();
    switch (type) {
    case ZTParameter::CLOCK:
        if (auto* clock = dynamic_cast<ZTParameterClock*>(parameter))
            WriteClock(clock, out, lineEnd);
        break;
    case ZTParameter::NOISE:
        if (auto* noise = dynamic_cast<ZTParameterNoise*>(parameter))
            WriteNoise(noise, out, lineEnd);
        break;
    case ZTParameter::INPUT_MOUSE_SIMPLE:
        if (auto* mouse = dynamic_cast<ZTParameterMouseSimple*>(parameter))
            WriteMouse(mouse, out, lineEnd);
        break;
    case ZTParameter::INPUT_GAMEPAD_RAW:
        if (auto* gamepad = dynamic_cast<ZTParameterGamePad*>(parameter))
            v::WriteXMLElement("gamepad", gamepad->GetGamePadIndex(), out, lineEnd);
        break;
    case ZTParameter::INPUT_MIDI_CHANNEL:
        if (auto* midi = dynamic_cast<ZTParameterMIDIChannel*>(parameter))
            v::WriteXMLElement("channel", static_cast<uint32_t>(midi->GetChannel()), out, lineEnd);
        break;
    case ZTParameter::AUDIO_SPECTRUM_SPLIT:
        if (auto* split = dynamic_cast<ZTParameterAudioSpectrumSplit*>(parameter))
            WriteSpectrumSplit(split, out, lineEnd);
        break;
    case ZTParameter::FRAME_RESOLUTION:
        if (auto* resolution = dynamic_cast<ZTParameterFrameResolution*>(parameter))
            WritePassIndex(document, resolution->GetRenderPass(), out, lineEnd);
        break;
    case ZTParameter::FRAME_PREV_PASS:
        if (auto* prevPass = dynamic_cast<ZTParameterPrevPass*>(parameter)) {
            WritePassIndex(document, prevPass->GetRenderPass(), out, lineEnd);
            // Reduced to 0 or 1 for the file; ReadKeys takes every number other than 0 as true.
            v::WriteXMLElement("attachment", static_cast<uint32_t>(prevPass->GetAttachment() ? 1 : 0), out, lineEnd);
        }
        break;
    case ZTParameter::CONSTANT_INT1:
    case ZTParameter::CONSTANT_INT2:
    case ZTParameter::CONSTANT_INT3:
    case ZTParameter::CONSTANT_INT4:
        ZTLoader::WriteParameterValue(parameter, out, lineEnd);
        WriteRange<glm::ivec2>(parameter, ComponentCount(type), out, lineEnd);
        break;
    case ZTParameter::CONSTANT_FLOAT1:
    case ZTParameter::CONSTANT_FLOAT2:
    case ZTParameter::CONSTANT_FLOAT3:
    case ZTParameter::CONSTANT_FLOAT4:
        ZTLoader::WriteParameterValue(parameter, out, lineEnd);
        WriteRange<glm::vec2>(parameter, ComponentCount(type), out, lineEnd);
        break;
    case ZTParameter::CONSTANT_FLOAT22:
    case ZTParameter::CONSTANT_FLOAT33:
    case ZTParameter::CONSTANT_FLOAT44:
    case ZTParameter::CONSTANT_COLOR:
        ZTLoader::WriteParameterValue(parameter, out, lineEnd);
        break;
    case ZTParameter::CONSTANT_TEXTURE_2D:
        if (auto* texture = dynamic_cast<ZTParameterTexture2D*>(parameter))
            WriteTexturePath(texture, out, lineEnd);
        break;
    case ZTParameter::CONSTANT_AVPLAYER:
        // An empty path is not written, so ReadVideoPath finds no element and does not call
        // SetPath.
        if (auto* video = dynamic_cast<ZTParameterAVPlayer*>(parameter); video && !video->GetPath().empty())
            v::WriteXMLCDATAElement("path", ZTUtil::TransformFileSavePath(video->GetPath()), out, lineEnd);
        break;
    default:
        break;
    }
}

// Counterpart of WriteKeys, chosen by the type of the created parameter and not by the word in the
// file. A word that TypeFromWord did not know is therefore read with the keys of CONSTANT_FLOAT1.
void ReadKeys(ZTParameter* parameter, const Poco::XML::Element* element)
{
    const int type = parameter->GetType();
    switch (type) {
    case ZTParameter::CLOCK:
        if (auto* clock = dynamic_cast<ZTParameterClock*>(parameter))
            ReadClock(clock, element);
        break;
    case ZTParameter::NOISE:
        if (auto* noise = dynamic_cast<ZTParameterNoise*>(parameter))
            ReadNoise(noise, element);
        break;
    case ZTParameter::INPUT_MOUSE_SIMPLE:
        if (auto* mouse = dynamic_cast<ZTParameterMouseSimple*>(parameter))
            ReadMouse(mouse, element);
        break;
    case ZTParameter::INPUT_GAMEPAD_RAW:
        if (auto* gamepad = dynamic_cast<ZTParameterGamePad*>(parameter)) {
            uint32_t index = 0;
            if (v::GetXMLValue(Child(element, "gamepad"), index))
                gamepad->SetGamePadIndex(index);
        }
        break;
    case ZTParameter::INPUT_MIDI_CHANNEL:
        if (auto* midi = dynamic_cast<ZTParameterMIDIChannel*>(parameter))
            ReadMIDIChannel(midi, element);
        break;
    case ZTParameter::AUDIO_SPECTRUM_SPLIT:
        if (auto* split = dynamic_cast<ZTParameterAudioSpectrumSplit*>(parameter))
            ReadSpectrumSplit(split, element);
        break;
    case ZTParameter::FRAME_RESOLUTION:
        // No cast is needed, as the map is keyed by the base class. Resolution and previous-pass
        // parameters use separate maps, so whoever works through the entries knows which class
        // each one belongs to.
        ReadPassIndex(parameter, element, ZTLoader::sFrameResolutionIndices);
        break;
    case ZTParameter::FRAME_PREV_PASS:
        if (auto* prevPass = dynamic_cast<ZTParameterPrevPass*>(parameter)) {
            ReadPassIndex(parameter, element, ZTLoader::sPrevPassIndices);
            uint32_t attachment = 0;
            if (v::GetXMLValue(Child(element, "attachment"), attachment))
                prevPass->SetAttachment(attachment != 0);
        }
        break;
    case ZTParameter::CONSTANT_INT1:
    case ZTParameter::CONSTANT_INT2:
    case ZTParameter::CONSTANT_INT3:
    case ZTParameter::CONSTANT_INT4:
    case ZTParameter::CONSTANT_FLOAT1:
    case ZTParameter::CONSTANT_FLOAT2:
    case ZTParameter::CONSTANT_FLOAT3:
    case ZTParameter::CONSTANT_FLOAT4:
        ReadConstant(parameter, element);
        break;
    case ZTParameter::CONSTANT_FLOAT22:
    case ZTParameter::CONSTANT_FLOAT33:
    case ZTParameter::CONSTANT_FLOAT44:
    case ZTParameter::CONSTANT_COLOR:
        ZTLoader::ReadParameterValue(parameter, element);
        break;
    case ZTParameter::CONSTANT_TEXTURE_2D:
        if (auto* texture = dynamic_cast<ZTParameterTexture2D*>(parameter))
            ReadTexturePath(texture, element);
        break;
    case ZTParameter::CONSTANT_AVPLAYER:
        if (auto* video = dynamic_cast<ZTParameterAVPlayer*>(parameter))
            ReadVideoPath(video, element);
        break;
    default:
        break;
    }
}

// Handles the settings that WriteParameters adds for texture classes after the keys of the kind.
// Elements are looked up by name, so their place within the entry does not matter.
void ReadTextureSettings(ZTParameterTexture2D* parameter, const Poco::XML::Element* element)
{
    uint32_t variant = 0;
    // Only the sampler and image variants have a uniform layout; other codes are refused.
    if (v::GetXMLValue(Child(element, "variant"), variant) && variant <= 1)
        parameter->SetVariant(static_cast<int>(variant));
    // Starts from the present state and not from a blank one, so a field that ReadSamplerState
    // leaves alone keeps its value when the whole state is set again.
    v::SamplerState state = parameter->GetSamplerState();
    ZTLoader::ReadSamplerState(state, element);
    parameter->SetSamplerState(state);
    // Fetched, changed and set as a whole for the same reason: only accessMode is read from the
    // file, and the other fields go back unchanged.
    v::ImageParams params = parameter->GetImageParams();
    ZTLoader::ReadImageParams(params.accessMode, element);
    parameter->SetImageParams(params);
}

} // namespace

void ZTLoader::WriteParameters(ZTDocument* document, ZTPass*, bool listExpanded,
                               const std::vector<std::unique_ptr<ZTParameter>>& parameters, std::ostream& out,
                               const std::string& lineEnd)
{
    out << "<params>" << lineEnd;
    v::WriteXMLElement("uiExpanded", listExpanded, out, lineEnd);
    for (const std::unique_ptr<ZTParameter>& owned : parameters) {
        ZTParameter* parameter = owned.get();
        // An empty slot has no type or name to write, so the saved list closes up: with an empty
        // second slot, the third parameter becomes the second after loading.
        if (!parameter)
            continue;
        // The word comes from the same function that TypeFromWord compares against, which is what
        // lets a saved type find its code again. It goes into the attribute unescaped, so type
        // names must stay free of quotes and markup characters.
        out << "<param type='" << ZTParameter::TypeToString(parameter->GetType()) << "'>" << lineEnd;
        // Both names are written even when empty, because ReadParameters skips an entry that lacks
        // either element.
        v::WriteXMLCDATAElement("displayName", parameter->GetDisplayName(), out, lineEnd);
        v::WriteXMLCDATAElement("variableName", parameter->GetUniform()->mName, out, lineEnd);
        v::WriteXMLElement("uiExpanded", parameter->mUIExpanded, out, lineEnd);
        WriteKeys(document, parameter, out, lineEnd);
        // Tested by class and not by type code, so a kind whose class derives from
        // ZTParameterTexture2D has these settings saved too. ReadParameters uses the same test.
        if (auto* texture = dynamic_cast<ZTParameterTexture2D*>(parameter)) {
            v::WriteXMLElement("variant", static_cast<uint32_t>(texture->GetVariant()), out, lineEnd);
            WriteSamplerState(texture->GetSamplerState(), out, lineEnd);
            WriteImageParams(texture->GetImageParams().accessMode, out, lineEnd);
        }
        out << "</param>" << lineEnd;
    }
    out << "</params>" << lineEnd;
}

// Appends to the given list without clearing it, in the order of the file. A null element leaves
// both the list and the expanded flag as they were.
void ZTLoader::ReadParameters(ZTDocument* document, ZTPass* pass, bool& listExpanded,
                              std::vector<std::unique_ptr<ZTParameter>>& parameters, const Poco::XML::Element* element)
{
    if (!element)
        return;
    Poco::Logger& logger = GetLogger();
    // A separate variable, so that listExpanded changes only after a successful read.
    bool expanded = false;
    if (v::GetXMLValue(element->getChildElement("uiExpanded"), expanded))
        listExpanded = expanded;
    for (const Poco::XML::Element* entry : v::GetXMLChildElements(element, "param")) {
        // Counts what the list already held as well as what was added here. Skipped entries use up
        // no room, and on reaching the limit the parameters read so far are kept.
        if (parameters.size() >= MAX_PARAMETERS) {
            // The format %z expects a std::size_t, so the constant has to keep exactly that type
            // for the number to be printed.
            logger.warning(Poco::format("ZTLoader: Parameter list cut at %z parameters", MAX_PARAMETERS));
            return;
        }
        // One broken parameter costs only itself.
        try {
            const std::string& word = entry->getAttribute("type");
            // Without this test a missing type would match no name and come out of TypeFromWord as
            // a float constant.
            if (word.empty())
                continue;
            const int32_t type = TypeFromWord(word);
            const Poco::XML::Element* displayName = entry->getChildElement("displayName");
            const Poco::XML::Element* variableName = entry->getChildElement("variableName");
            // Only the presence of both elements is required; their text may be empty. Such an
            // entry is passed over without a warning.
            if (!displayName || !variableName)
                continue;
            std::string display;
            std::string variable;
            v::GetXMLText(displayName, display);
            v::GetXMLText(variableName, variable);
            // Cut before the factory sees them, so the parameter is created with the bounded
            // names.
            CutField(display, MAX_FIELD_TEXT, "display name of a parameter");
            CutField(variable, MAX_FIELD_TEXT, "variable name of a parameter");
            std::unique_ptr<ZTParameter> created = ZTParameter::Create(type, display, variable, document, pass);
            if (!created) {
                logger.warning(Poco::format("ZTLoader: Skipping parameter '%s': type %s is not available in this build",
                                            variable, ZTParameter::TypeToString(type)));
                // Records that the document lost a parameter the factory could not make. The
                // pointer is added once for each such parameter, so three of them give three equal
                // entries. Entries skipped for a missing type or name are not recorded.
                if (document)
                    sIncompleteDocuments.push_back(document);
                continue;
            }
            // Taken before the move, which leaves created empty. The object itself stays where it
            // is when the vector grows, so this pointer, and the key ReadPassIndex stores, remain
            // valid. From the push on, an exception no longer removes the parameter: it stays in
            // the list with what was read up to then.
            ZTParameter* parameter = created.get();
            parameters.push_back(std::move(created));
            bool uiExpanded = false;
            if (v::GetXMLValue(entry->getChildElement("uiExpanded"), uiExpanded))
                parameter->mUIExpanded = uiExpanded;
            // Comes before ReadKeys, so variant, sampler and access mode are already set when
            // ReadTexturePath attaches an image.
            if (auto* texture = dynamic_cast<ZTParameterTexture2D*>(parameter))
                ReadTextureSettings(texture, entry);
            ReadKeys(parameter, entry);
        } catch (const std::exception& e) {
            // Poco exceptions derive from std::exception and end up here as well. The text is
            // wrapped in a std::string because %s in Poco::format does not accept a plain
            // character pointer.
            logger.warning(Poco::format("ZTLoader: Skipping a parameter: %s", std::string(e.what())));
        }
    }
}
