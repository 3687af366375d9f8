#pragma once

#include <Poco/Timestamp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace v {

// One parsed MIDI message; never changed after it is built.
class MIDIMessage {
public:
    // The kind of the status byte: its high nibble for channel messages, the whole byte for system ones.
    enum class Type : int32_t {
        UNKNOWN = 0,
        NOTE_OFF = 128,
        NOTE_ON = 144,
        POLYPRESSURE = 160,
        CONTROLCHANGE = 176,
        PROGRAMCHANGE = 192,
        CHANNELPRESSURE = 208,
        PITCHBEND = 224,
        SYSTEMEXCLUSIVE = 240,
        QUARTERFRAME = 241,
        SONGPOSITION = 242,
        SONGSELECT = 243,
        TUNEREQUEST = 246,
        CLOCK = 248,
        START = 250,
        CONTINUE = 251,
        STOP = 252,
        ACTIVESENSING = 254,
        SYSTEMRESET = 255,
    };

    MIDIMessage();
    MIDIMessage(const uint8_t* bytes, size_t count);
    // The value's four bytes, lowest first.
    explicit MIDIMessage(uint32_t packed);
    // Hexadecimal text; separators are dropped, a "0x" prefix is not accepted.
    explicit MIDIMessage(const std::string& hex);
    // Stored as given, without checks.
    MIDIMessage(uint32_t channel, Type type, int32_t data1, uint32_t data2);

    // Raw byte count of the kind (0 for UNKNOWN).
    size_t GetSize() const;
    // Raw bytes, status in the lowest byte; 0 for SYSTEMEXCLUSIVE and UNKNOWN.
    uint32_t GetPacked() const;
    // Two upper-case hex digits per raw byte; empty for UNKNOWN.
    std::string ToHexString() const;
    // The raw bytes as sent on a port: empty for UNKNOWN.
    std::vector<uint8_t> GetBytes() const;

    bool operator==(const MIDIMessage& other) const;
    bool operator!=(const MIDIMessage& other) const { return !(*this == other); }

    // Splits a buffer into messages, stopping at the first one that does not parse.
    static std::vector<MIDIMessage> Parse(const std::vector<uint8_t>& bytes);
    // The kind's name as the log and mapping views show it ("NOTE_ON"); "UNKNOWN" for other values.
    static const char* GetTypeName(Type type);

    Type mType = Type::UNKNOWN;
    uint32_t mChannel = 0;
    int32_t mData1 = 0;
    uint32_t mData2 = 0;
    std::vector<uint8_t> mSysEx;
    Poco::Timestamp mTimestamp;

private:
    void ParseBytes(const uint8_t* bytes, size_t count);
};

// An assembled registered or non-registered parameter change.
struct MIDIRPNMessage {
    int32_t mChannel = 0;
    // MSB x 128 + LSB.
    int32_t mParameter = 0;
    int32_t mValue = 0;
    bool mNRPN = false;
    Poco::Timestamp mTimestamp;

    // The six controller messages that transmit it, value always in 14-bit form, closed by the null pair.
    std::vector<MIDIMessage> GetMessages() const;
};

// Assembles RPN and NRPN messages from controller changes, one state per channel. Controllers 101/100
// (RPN) and 99/98 (NRPN) select the parameter number and forget a pending data-entry MSB; once the number
// is complete, controller 6 yields its 7-bit value and controller 38 after it the 14-bit value.
class MIDIRPNDetector {
public:
    // channel 0..15; true when a message is complete.
    bool TryParse(int32_t channel, int32_t controller, int32_t value, MIDIRPNMessage& result);
    void Reset();

private:
    struct ChannelState {
        int32_t mParameterMSB = -1;
        int32_t mParameterLSB = -1;
        int32_t mValueMSB = -1;
        bool mNRPN = false;
    };
    std::array<ChannelState, 16> mChannels{};
};

} // namespace v
