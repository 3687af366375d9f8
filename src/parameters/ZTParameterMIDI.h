#pragma once

#include "parameters/ZTParameterTexture.h"

#include <Poco/SharedPtr.h>

#include <array>
#include <cstdint>
#include <string>

namespace v {
class MIDIEndpoint;
class MIDIMessage;
} // namespace v

// The live state of one MIDI channel (or of all) from every MIDI input, as a 32 x 32 one-channel 8-bit
// texture: note-off velocities from 0, note-on velocities from 127, polyphonic pressure from 254,
// controllers from 381, then program, channel pressure and pitch bend at 508, 509 and 510. Data bytes
// are stored doubled. Shaders read a byte from .a, the component that holds it on every back end.
class ZTParameterMIDIChannel : public ZTParameterTexture2D {
public:
    static constexpr size_t kTableSize = 1024;

    ZTParameterMIDIChannel(const std::string& displayName, const std::string& variableName);
    ~ZTParameterMIDIChannel() override;

    // 0 = any channel, 1..16 one channel; another value clears the table.
    void SetChannel(int32_t channel);
    int32_t GetChannel() const { return mChannel; }
    const std::array<uint8_t, kTableSize>& GetTable() const { return mTable; }
    bool IsChanged() const { return mChanged; }

    void Update() override;
    bool OnMIDIMessage(void* sender, Poco::SharedPtr<v::MIDIMessage>& message);
    bool OnMIDIEndpoint(void* sender, v::MIDIEndpoint*& endpoint);

private:
    void Write(int64_t index, int64_t value);

    bool mChanged = true;
    int32_t mChannel = 0;
    std::array<uint8_t, kTableSize> mTable{};
    std::string mResourceId;
};
