/*
 * Keeps a byte table of incoming MIDI state and shows it to shaders as a texture. The constructor
 * subscribes to the present input endpoints and to the arrival of new ones, so OnMIDIMessage hears
 * both. That handler filters by channel, turns a message into table writes and sets mChanged;
 * Update later uploads the table once, however many messages came in between. The destructor
 * detaches the handlers before it deletes the texture.
 */
#include "parameters/ZTParameterMIDI.h"

#include "app/ZTApplicationServices.h"
#include "parameters/ZTParameterAudio.h"

#include "v/midi/ports/v_MIDI.h"

#include <algorithm>

namespace {

using MessageHandler = v::EventHandler<ZTParameterMIDIChannel, Poco::SharedPtr<v::MIDIMessage>>;
using EndpointHandler = v::EventHandler<ZTParameterMIDIChannel, v::MIDIEndpoint*>;

constexpr int64_t kNoteOn = 127;
constexpr int64_t kPolyPressure = 254;
constexpr int64_t kController = 381;
constexpr int64_t kProgram = 508;
constexpr int64_t kChannelPressure = 509;
constexpr int64_t kPitchBend = 510;

} // namespace

ZTParameterMIDIChannel::ZTParameterMIDIChannel(const std::string& displayName, const std::string& variableName)
    : ZTParameterTexture2D(displayName, variableName)
{
    mType = INPUT_MIDI_CHANNEL;
    // 32 x 32 has to equal kTableSize, 1024, since Update uploads the whole table.
    mResourceId = ZTCreateByteTexture(*this, 32, 32);
    if (v::MIDI* midi = ZTApplicationServices::Get().GetMIDI(true)) {
        for (v::MIDIEndpoint* endpoint : midi->GetInputEndpoints())
            if (endpoint->mType == v::MIDIEndpoint::Type::INPUT)
                endpoint->mMessageEvent.AddHandler(MessageHandler(this, &ZTParameterMIDIChannel::OnMIDIMessage));
        midi->mEndpointAdded.AddHandler(EndpointHandler(this, &ZTParameterMIDIChannel::OnMIDIEndpoint));
    }
}

ZTParameterMIDIChannel::~ZTParameterMIDIChannel()
{
    if (v::MIDI* midi = ZTApplicationServices::Get().GetMIDI(false)) {
        // Detached first, so no endpoint is subscribed anew while the list is walked.
        midi->mEndpointAdded.RemoveHandler(EndpointHandler(this, &ZTParameterMIDIChannel::OnMIDIEndpoint));
        for (v::MIDIEndpoint* endpoint : midi->GetInputEndpoints())
            endpoint->mMessageEvent.RemoveHandler(MessageHandler(this, &ZTParameterMIDIChannel::OnMIDIMessage));
    }
    ZTDeleteByteTexture(*this, mResourceId);
}

void ZTParameterMIDIChannel::SetChannel(int32_t channel)
{
    if (channel == mChannel)
        return;
    mChannel = channel;
    mChanged = true;
    // The old values belong to the previous channel; mChanged makes the next Update send the
    // cleared table.
    mTable.fill(0);
    mSettingsChangedEvent.Notify(this, v::VoidEventArg());
}

void ZTParameterMIDIChannel::Write(int64_t index, int64_t value)
{
    // Messages built in code carry data values of any size: what falls outside the table is dropped.
    if (index < 0 || index >= static_cast<int64_t>(kTableSize))
        return;
    // Only the low 8 bits are kept: a doubled 7-bit value is at most 254 and fits, while 300 would
    // become 44.
    mTable[static_cast<size_t>(index)] = static_cast<uint8_t>(value & 0xFF);
}

bool ZTParameterMIDIChannel::OnMIDIMessage(void*, Poco::SharedPtr<v::MIDIMessage>& message)
{
    using Type = v::MIDIMessage::Type;
    if (!message || message->mType == Type::SYSTEMEXCLUSIVE)
        return false;
    // The setting counts channels from 1 and messages count from 0, so setting 10 matches message
    // channel 9. Widening first keeps the subtraction from overflowing at the lowest 32-bit value.
    if (mChannel != 0 && static_cast<int64_t>(mChannel) - 1 != static_cast<int64_t>(message->mChannel))
        return false;
    mChanged = true;
    const int64_t n = message->mData1;
    const int64_t v = message->mData2;
    switch (message->mType) {
    case Type::NOTE_OFF:
        Write(n, v * 2);
        Write(kNoteOn + n, 0);
        break;
    case Type::NOTE_ON:
        // Note 60 struck at velocity 100 writes 0 at index 60 and 200 at index 187.
        Write(n, 0);
        Write(kNoteOn + n, v * 2);
        break;
    case Type::POLYPRESSURE:
        Write(kPolyPressure + n, v * 2);
        break;
    case Type::CONTROLCHANGE:
        Write(kController + n, v * 2);
        break;
    case Type::PROGRAMCHANGE:
        Write(kProgram, n * 2);
        break;
    case Type::CHANNELPRESSURE:
        Write(kChannelPressure, n * 2);
        break;
    case Type::PITCHBEND: {
        // The 14-bit bend arrives whole in mData1 and is scaled to a byte: the centre, 8192, gives
        // about 127.5, cut to 127.
        const float bend = static_cast<float>(std::clamp<int64_t>(n, 0, 16383));
        Write(kPitchBend, static_cast<int64_t>(bend / 16383.0f * 255.0f));
        break;
    }
    default:
        break;
    }
    return false;
}

bool ZTParameterMIDIChannel::OnMIDIEndpoint(void*, v::MIDIEndpoint*& endpoint)
{
    if (endpoint && endpoint->mType == v::MIDIEndpoint::Type::INPUT)
        endpoint->mMessageEvent.AddHandler(MessageHandler(this, &ZTParameterMIDIChannel::OnMIDIMessage));
    return false;
}

void ZTParameterMIDIChannel::Update()
{
    if (!mChanged)
        return;
    // Cleared before the upload and the notification, so a message handled during either marks the
    // table again.
    mChanged = false;
    ZTUploadByteTexture(mResourceId, mTable.data(), mTable.size());
    mValueChangedEvent.Notify(this, v::VoidEventArg());
}
