#pragma once

#include "v/core/events/v_Event.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/views/v_GUIView.h"
#include "v/midi/messages/v_MIDIMessage.h"

#include <Poco/SharedPtr.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

namespace v {

class GUILogView;
class MIDI;
class MIDIEndpoint;

// Colours the MIDI log's lines: directions, endpoint events, message kinds, field names, parentheses.
class SyntaxHighlightingMIDILog : public SyntaxHighlighting {
public:
    SyntaxHighlightingMIDILog();
    void Highlight(std::string& text) const override;

private:
    Expression mExpressions[5];
    std::string mReplacements[5];
};

// The activity panel of MIDI traffic: input endpoints coming and going, every message received on an
// input, assembled parameter messages, and the messages the program sends. Main thread only; the
// endpoints' events reach it through the main loop's queue.
class GUIMIDILogView : public GUIView {
public:
    // With watchMIDI the panel follows the manager's input endpoints while logging is on; the
    // manager is the process-wide one unless another is given.
    explicit GUIMIDILogView(bool watchMIDI, MIDI* manager = nullptr);
    ~GUIMIDILogView() override;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled; }
    // Does nothing while logging is off. Sent messages carry the current time, received ones their own.
    void LogMessage(const std::string& endpointName, const MIDIMessage& message, bool received);
    void SetShowTime(bool show);
    // Bit 0 CONNECT, bit 1 DISCONNECT, bit 2 received and parameter messages.
    void SetLogFlag(uint64_t bit, bool on);
    void SetShowMessageType(uint32_t type, bool on);
    // Channels 0-15; others are ignored.
    void SetShowChannel(uint32_t channel, bool on);
    void SetShowRPN(bool show) { mShowRPN = show; }
    void SetShowNRPN(bool show) { mShowNRPN = show; }

    bool OnEndpointAdded(void* sender, MIDIEndpoint*& endpoint);
    bool OnEndpointRemoved(void* sender, MIDIEndpoint*& endpoint);
    bool OnMIDIMessage(void* sender, Poco::SharedPtr<MIDIMessage>& message);
    bool OnRPNMessage(void* sender, MIDIRPNMessage& message);

    GUILogView* GetLogView() const { return mLogView; }

    Event<bool> mEnabledChangedEvent;
    bool mHexValues = false;
    bool mNoteNames = false;
    // The octave shown for note 60.
    int32_t mOctaveOffset = 4;

private:
    std::string FormatValue(uint32_t value) const;
    void WriteEndpointLine(const MIDIEndpoint& endpoint, bool connect);
    void Attach(MIDIEndpoint& endpoint);
    void Detach(MIDIEndpoint& endpoint);
    bool ChannelShown(int64_t channel) const;

    bool mEnabled = false;
    const bool mWatchMIDI;
    MIDI* mManager;
    // A child: the child list holds the reference.
    GUILogView* mLogView = nullptr;
    std::unique_ptr<SyntaxHighlightingMIDILog> mHighlighter;
    std::bitset<256> mMessageTypes;
    uint64_t mLogFlags = 15;
    uint64_t mChannels = 0xFFFF;
    bool mShowRPN = true;
    bool mShowNRPN = true;
    // The endpoints carrying the panel's handlers: only the panel adds them.
    std::unordered_set<const MIDIEndpoint*> mAttached;
};

} // namespace v
