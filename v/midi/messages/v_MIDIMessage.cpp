/*
 * Converts MIDI messages between raw bytes, packed integers, hex text and parsed fields, and
 * assembles RPN and NRPN changes from controller messages. The byte, packed and hex constructors
 * end in ParseBytes, which sets the type only once the bytes are accepted, so refused input leaves
 * an UNKNOWN message. The way back runs through GetPacked and GetBytes, on which ToHexString and
 * the comparison build. MIDIRPNMessage expands to the controller sequence that MIDIRPNDetector can
 * read back; the detector keeps state between calls, so it must see a channel's controllers in the
 * order they arrived.
 */
#include "v/midi/messages/v_MIDIMessage.h"

#include "v/core/text/v_Text.h"

namespace v {

namespace {

bool IsWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

MIDIMessage::MIDIMessage() = default;

MIDIMessage::MIDIMessage(const uint8_t* bytes, size_t count)
{
    ParseBytes(bytes, count);
}

MIDIMessage::MIDIMessage(uint32_t packed)
{
    // Four bytes go in whatever the kind, and a shorter message ignores the rest: 0x00643C92 reads
    // as 92 3C 64, a NOTE_ON on channel 2 with data 60 and 100.
    const uint8_t bytes[4] = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                              static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
    ParseBytes(bytes, 4);
}

MIDIMessage::MIDIMessage(const std::string& hex)
{
    // "90 3C 64" becomes "903C64". Letters beyond F and the underscore are kept here, so they fail
    // the digit check below instead of vanishing like separators.
    std::string digits;
    digits.reserve(hex.size());
    for (char c : hex)
        if (IsWordChar(c))
            digits.push_back(c);
    if (digits.size() < 2 || digits.size() % 2 != 0)
        return;
    std::vector<uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = HexDigitValue(digits[i]);
        const int low = HexDigitValue(digits[i + 1]);
        if (high < 0 || low < 0)
            return;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    ParseBytes(bytes.data(), bytes.size());
}

MIDIMessage::MIDIMessage(uint32_t channel, Type type, int32_t data1, uint32_t data2)
    : mType(type), mChannel(channel), mData1(data1), mData2(data2)
{
}

// An early return leaves the type UNKNOWN. Bytes after a fixed-length message are ignored, which
// lets Parse hand over the whole rest of its buffer.
void MIDIMessage::ParseBytes(const uint8_t* bytes, size_t count)
{
    if (count == 0 || !bytes)
        return;
    const uint8_t status = bytes[0];
    if (status < 0x80)
        return; // a data byte: there is no running status
    // 0x93 splits into kind 0x90 and channel 3; from 0xF0 up the whole byte is the kind and the
    // channel is 0.
    const uint32_t kind = status < 0xF0 ? (status & 0xF0u) : status;
    const uint32_t channel = status < 0xF0 ? (status & 0x0Fu) : 0u;
    switch (kind) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
        if (count < 3)
            return;
        mData1 = bytes[1];
        mData2 = bytes[2];
        break;
    case 0xC0:
    case 0xD0:
    case 0xF1:
    case 0xF3:
        if (count < 2)
            return;
        mData1 = bytes[1];
        break;
    case 0xE0:
    case 0xF2:
        if (count < 3)
            return;
        // The low seven bits come first: E0 00 40 gives 64 * 128 + 0 = 8192, the centre of the
        // pitch bend range.
        mData1 = bytes[2] * 128 + bytes[1];
        break;
    case 0xF0:
        // The end mark must be the last byte given, so a SysEx takes the whole buffer; mSysEx
        // keeps both the F0 and the F7.
        if (bytes[count - 1] != 0xF7)
            return;
        mSysEx.assign(bytes, bytes + count);
        break;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        break;
    default:
        return;
    }
    // The accepted case labels equal the Type values, so the cast is exact.
    mType = static_cast<Type>(kind);
    mChannel = channel;
}

size_t MIDIMessage::GetSize() const
{
    switch (mType) {
    case Type::NOTE_OFF:
    case Type::NOTE_ON:
    case Type::POLYPRESSURE:
    case Type::CONTROLCHANGE:
    case Type::PITCHBEND:
    case Type::SONGPOSITION:
        return 3;
    case Type::PROGRAMCHANGE:
    case Type::CHANNELPRESSURE:
    case Type::QUARTERFRAME:
    case Type::SONGSELECT:
        return 2;
    case Type::SYSTEMEXCLUSIVE:
        return mSysEx.size();
    case Type::TUNEREQUEST:
    case Type::CLOCK:
    case Type::START:
    case Type::CONTINUE:
    case Type::STOP:
    case Type::ACTIVESENSING:
    case Type::SYSTEMRESET:
        return 1;
    case Type::UNKNOWN:
        break;
    }
    return 0;
}

uint32_t MIDIMessage::GetPacked() const
{
    if (mType == Type::UNKNOWN || mType == Type::SYSTEMEXCLUSIVE)
        return 0;
    // The field constructor checks nothing, so the mask keeps the status to one byte even with a
    // channel above 15.
    const uint32_t status = ((static_cast<uint32_t>(mType) & 0xFFu) | mChannel) & 0xFFu;
    const uint32_t data1 = static_cast<uint32_t>(mData1);
    switch (mType) {
    case Type::PITCHBEND:
    case Type::SONGPOSITION:
        // Reverses the split made in ParseBytes: 8192 has low part 0 and high part 64, so a bend
        // on channel 0 packs to 0x004000E0.
        return status | ((data1 & 127u) << 8) | (((data1 >> 7) & 127u) << 16);
    default:
        break;
    }
    switch (GetSize()) {
    case 3:
        return status | ((data1 & 0xFFu) << 8) | ((mData2 & 0xFFu) << 16);
    case 2:
        return status | ((data1 & 0xFFu) << 8);
    default:
        return status;
    }
}

std::vector<uint8_t> MIDIMessage::GetBytes() const
{
    if (mType == Type::SYSTEMEXCLUSIVE)
        return mSysEx;
    std::vector<uint8_t> bytes;
    const uint32_t packed = GetPacked();
    for (size_t i = 0; i < GetSize(); ++i)
        bytes.push_back(static_cast<uint8_t>(packed >> (8 * i)));
    return bytes;
}

std::string MIDIMessage::ToHexString() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : GetBytes()) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

// Compares the bytes that would be sent: timestamps do not count, and two UNKNOWN messages are
// equal because both pack to 0.
bool MIDIMessage::operator==(const MIDIMessage& other) const
{
    if (mType != other.mType)
        return false;
    if (mType == Type::SYSTEMEXCLUSIVE)
        return mSysEx == other.mSysEx;
    return GetPacked() == other.GetPacked();
}

std::vector<MIDIMessage> MIDIMessage::Parse(const std::vector<uint8_t>& bytes)
{
    std::vector<MIDIMessage> messages;
    size_t offset = 0;
    while (offset < bytes.size()) {
        MIDIMessage message(bytes.data() + offset, bytes.size() - offset);
        if (message.mType == Type::UNKNOWN)
            break;
        // Read before the move, which may empty the mSysEx that a SysEx takes its size from. It is
        // at least 1 here, so the loop always advances.
        const size_t size = message.GetSize();
        messages.push_back(std::move(message));
        offset += size;
    }
    return messages;
}

const char* MIDIMessage::GetTypeName(Type type)
{
    switch (type) {
    case Type::NOTE_OFF: return "NOTE_OFF";
    case Type::NOTE_ON: return "NOTE_ON";
    case Type::POLYPRESSURE: return "POLYPRESSURE";
    case Type::CONTROLCHANGE: return "CONTROLCHANGE";
    case Type::PROGRAMCHANGE: return "PROGRAMCHANGE";
    case Type::CHANNELPRESSURE: return "CHANNELPRESSURE";
    case Type::PITCHBEND: return "PITCHBEND";
    case Type::SYSTEMEXCLUSIVE: return "SYSTEMEXCLUSIVE";
    case Type::QUARTERFRAME: return "QUARTERFRAME";
    case Type::SONGPOSITION: return "SONGPOSITION";
    case Type::SONGSELECT: return "SONGSELECT";
    case Type::TUNEREQUEST: return "TUNEREQUEST";
    case Type::CLOCK: return "CLOCK";
    case Type::START: return "START";
    case Type::CONTINUE: return "CONTINUE";
    case Type::STOP: return "STOP";
    case Type::ACTIVESENSING: return "ACTIVESENSING";
    case Type::SYSTEMRESET: return "SYSTEMRESET";
    case Type::UNKNOWN: break;
    }
    return "UNKNOWN";
}

// NRPN parameter 300 with value 1000 goes out as 99=2, 98=44, 6=7, 38=104, then 101=127 and
// 100=127, which deselect the parameter so that later data entry does not alter it.
std::vector<MIDIMessage> MIDIRPNMessage::GetMessages() const
{
    const uint32_t channel = static_cast<uint32_t>(mChannel);
    const auto cc = [channel](int32_t controller, int32_t value) {
        return MIDIMessage(channel, MIDIMessage::Type::CONTROLCHANGE, controller, static_cast<uint32_t>(value));
    };
    return {cc(mNRPN ? 99 : 101, mParameter >> 7), cc(mNRPN ? 98 : 100, mParameter & 127),
            cc(6, mValue >> 7),                     cc(38, mValue & 127),
            cc(101, 127),                           cc(100, 127)};
}

// The result is written only when the call returns true.
bool MIDIRPNDetector::TryParse(int32_t channel, int32_t controller, int32_t value, MIDIRPNMessage& result)
{
    if (channel < 0 || channel > 15)
        return false;
    ChannelState& state = mChannels[static_cast<size_t>(channel)];
    switch (controller) {
    case 99:
    case 101:
        state.mParameterMSB = value;
        state.mNRPN = controller == 99;
        // A stored value half belongs to the previous parameter; dropping it keeps a following
        // controller 38 from being joined to it.
        state.mValueMSB = -1;
        return false;
    case 98:
    case 100:
        state.mParameterLSB = value;
        state.mNRPN = controller == 98;
        state.mValueMSB = -1;
        return false;
    case 6:
    case 38:
        break;
    default:
        return false;
    }
    if (state.mParameterMSB < 0 || state.mParameterLSB < 0)
        return false;
    if (controller == 6) {
        state.mValueMSB = value;
        result.mValue = value;
    } else {
        // With 7 stored from controller 6, a 38 carrying 104 gives 7 * 128 + 104 = 1000. The
        // stored half stays, so another 38 refines the same value.
        if (state.mValueMSB < 0)
            return false;
        result.mValue = state.mValueMSB * 128 + value;
    }
    result.mChannel = channel;
    result.mParameter = state.mParameterMSB * 128 + state.mParameterLSB;
    result.mNRPN = state.mNRPN;
    result.mTimestamp.update();
    return true;
}

void MIDIRPNDetector::Reset()
{
    // The halves return to -1, so each channel needs a full parameter number again before it
    // yields a value.
    mChannels = {};
}

} // namespace v
