/*
 * Writes MIDI inputs coming and going, and the messages passed to it, as text lines in a child log
 * view. When mWatchMIDI is set, SetEnabled subscribes to the manager and attaches to its input
 * endpoints; otherwise it only flips the flag and notifies, and lines come from direct calls.
 * Messages pass the flag, type and channel filters before they are formatted, with endpoint names
 * cleaned on the way. mAttached records which endpoints carry the handlers, so that one announced
 * again is not hooked twice.
 */
#include "v/gui/logs/v_GUIMIDILogView.h"

#include "v/core/text/v_Text.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/midi/ports/v_MIDI.h"

#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <algorithm>

namespace v {

namespace {

// The \b on both sides makes the order of words inside a group unimportant: RPN does not match
// within NRPN, nor DATA within DATA1.
const char* const kPatterns[5] = {
    R"(\b(RECEIVE|SEND)\b)",
    R"(\b(CONNECT|DISCONNECT)\b)",
    R"(\b(NOTE_OFF|NOTE_ON|POLYPRESSURE|CONTROLCHANGE|PROGRAMCHANGE|CHANNELPRESSURE|PITCHBEND|SYSTEMEXCLUSIVE|)"
    R"(QUARTERFRAME|SONGPOSITION|SONGSELECT|TUNEREQUEST|CLOCK|START|CONTINUE|STOP|ACTIVESENSING|SYSTEMRESET|RPN|NRPN|)"
    R"(WARNING|DISCARDED)\b)",
    R"(\b(ENDPOINT|TYPE|CHANNEL|DATA1|DATA2|DATA|PARAMETER|VALUE|CONNECTIONS)\b)",
    R"((\(|\)|MARKER))",
};
const char* const kColours[5] = {"78C76AFF", "FFFF00FF", "EE61C9FF", "66D9EFFF", "FFFFFF88"};

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

using EndpointHandler = EventHandler<GUIMIDILogView, MIDIEndpoint*>;
using MessageHandler = EventHandler<GUIMIDILogView, Poco::SharedPtr<MIDIMessage>>;
using RPNHandler = EventHandler<GUIMIDILogView, MIDIRPNMessage>;

bool IsInput(const MIDIEndpoint* endpoint)
{
    return endpoint && endpoint->mType == MIDIEndpoint::Type::INPUT;
}

} // namespace

SyntaxHighlightingMIDILog::SyntaxHighlightingMIDILog() : SyntaxHighlighting("MIDI", std::string())
{
    for (int i = 0; i < 5; ++i) {
        mExpressions[i] = Compile(kPatterns[i]);
        mReplacements[i] = ColorMarkup(kColours[i]) + "$0" + kColorReset;
    }
}

void SyntaxHighlightingMIDILog::Highlight(std::string& text) const
{
    for (int i = 0; i < 5; ++i)
        Colour(text, *mExpressions[i], mReplacements[i]);
}

GUIMIDILogView::GUIMIDILogView(bool watchMIDI, MIDI* manager)
    : mWatchMIDI(watchMIDI), mManager(manager), mHighlighter(std::make_unique<SyntaxHighlightingMIDILog>())
{
    mMessageTypes.set();
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({GUISizingMode::STRETCH, GUISizingMode::STRETCH, 1.0f, 1.0f});
    SetLayout(layout);
    mLogView = new GUILogView();
    mLogView->mHighlighter = mHighlighter.get();
    AddView(mLogView);
    mLogView->Release();
}

GUIMIDILogView::~GUIMIDILogView()
{
    // Unhooks the handlers while the log view is still there to take the closing DISCONNECT lines;
    // left in place, they would call into a dead panel.
    SetEnabled(false);
    // The log view may outlive the panel in someone else's hands; it must not draw with a dead highlighter.
    mLogView->mHighlighter = nullptr;
}

void GUIMIDILogView::SetEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    if (mWatchMIDI) {
        MIDI& midi = mManager ? *mManager : MIDI::GetInstance();
        if (enabled) {
            midi.mEndpointAdded.AddHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointAdded));
            midi.mEndpointRemoved.AddHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointRemoved));
        } else {
            midi.mEndpointAdded.RemoveHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointAdded));
            midi.mEndpointRemoved.RemoveHandler(EndpointHandler(this, &GUIMIDILogView::OnEndpointRemoved));
        }
        for (MIDIEndpoint* endpoint : midi.GetInputEndpoints()) {
            if (enabled) {
                // The line is written before Attach, so no message of this endpoint can appear
                // above its CONNECT line.
                if (mLogFlags & 1)
                    WriteEndpointLine(*endpoint, true);
                Attach(*endpoint);
            } else {
                if (mLogFlags & 2)
                    WriteEndpointLine(*endpoint, false);
                Detach(*endpoint);
            }
        }
    }
    mEnabledChangedEvent.Notify(this, enabled);
}

void GUIMIDILogView::Attach(MIDIEndpoint& endpoint)
{
    endpoint.mMessageEvent.AddHandler(MessageHandler(this, &GUIMIDILogView::OnMIDIMessage));
    endpoint.mRPNEvent.AddHandler(RPNHandler(this, &GUIMIDILogView::OnRPNMessage));
    endpoint.mRPNEnabled.store(true);
    mAttached.insert(&endpoint);
}

void GUIMIDILogView::Detach(MIDIEndpoint& endpoint)
{
    // The handlers are built anew for the removal, so they must name the same object and methods
    // as those added in Attach.
    endpoint.mMessageEvent.RemoveHandler(MessageHandler(this, &GUIMIDILogView::OnMIDIMessage));
    endpoint.mRPNEvent.RemoveHandler(RPNHandler(this, &GUIMIDILogView::OnRPNMessage));
    mAttached.erase(&endpoint);
}

void GUIMIDILogView::SetShowTime(bool show)
{
    mLogView->SetShowTime(show);
}

void GUIMIDILogView::SetLogFlag(uint64_t bit, bool on)
{
    const uint64_t mask = uint64_t(1) << (bit % 64);
    mLogFlags = on ? (mLogFlags | mask) : (mLogFlags & ~mask);
}

void GUIMIDILogView::SetShowMessageType(uint32_t type, bool on)
{
    // Types past the end of the bitset cannot be switched off, and LogMessage shows them.
    if (type < mMessageTypes.size())
        mMessageTypes.set(type, on);
}

void GUIMIDILogView::SetShowChannel(uint32_t channel, bool on)
{
    if (channel > 15)
        return;
    const uint64_t mask = uint64_t(1) << channel;
    mChannels = on ? (mChannels | mask) : (mChannels & ~mask);
}

bool GUIMIDILogView::ChannelShown(int64_t channel) const
{
    // A channel outside 0 to 15 has no bit and counts as shown. With mChannels at 0xFFFD only
    // index 1 is hidden, which the log prints as channel 2.
    return channel < 0 || channel > 15 || (mChannels & (uint64_t(1) << channel));
}

std::string GUIMIDILogView::FormatValue(uint32_t value) const
{
    if (!mHexValues)
        return std::to_string(value);
    // At least two digits: 10 becomes 0x0A and 300 becomes 0x12C.
    return "0x" + Poco::NumberFormatter::formatHex(value, 2);
}

void GUIMIDILogView::WriteEndpointLine(const MIDIEndpoint& endpoint, bool connect)
{
    mLogView->AddLine(std::string(connect ? "CONNECT    | ENDPOINT(" : "DISCONNECT | ENDPOINT(") +
                          GUILogView::CleanValue(endpoint.mName) + ")",
                      Poco::Timestamp());
}

void GUIMIDILogView::LogMessage(const std::string& endpointName, const MIDIMessage& message, bool received)
{
    if (!mEnabled)
        return;
    const auto type = static_cast<uint32_t>(message.mType);
    if (type < mMessageTypes.size() && !mMessageTypes.test(type))
        return;
    // Types 0xF0 to 0xF3 are MIDI system messages without a channel, so the channel filter does
    // not apply to them. Those above 0xF3 go through ChannelShown, which lets values outside 0 to
    // 15 pass.
    if ((type < 0xF0 || type > 0xF3) && !ChannelShown(message.mChannel))
        return;
    std::string line = received ? "RECEIVE    | " : "SEND       | ";
    line += "ENDPOINT(" + GUILogView::CleanValue(endpointName) + ") ";
    line += std::string("TYPE(") + MIDIMessage::GetTypeName(message.mType) + ") ";
    const auto data1 = static_cast<uint32_t>(message.mData1);
    switch (message.mType) {
    case MIDIMessage::Type::NOTE_OFF:
    case MIDIMessage::Type::NOTE_ON:
    case MIDIMessage::Type::POLYPRESSURE:
    case MIDIMessage::Type::CONTROLCHANGE:
        line += "CHANNEL(" + std::to_string(message.mChannel + 1) + ") ";
        if (mNoteNames && (message.mType == MIDIMessage::Type::NOTE_OFF || message.mType == MIDIMessage::Type::NOTE_ON)) {
            // Signed arithmetic, as low notes can give negative octaves. With mOctaveOffset 3,
            // note 61 gives 3 + 5 - 5 = 3 and 61 % 12 = 1, so C#3; with offset 0, note 0 becomes
            // C-5.
            const int64_t octave = int64_t(mOctaveOffset) + int64_t(data1 / 12) - 5;
            line += std::string("DATA1(") + kNoteNames[data1 % 12] + std::to_string(octave) + ") ";
        } else {
            line += "DATA1(" + FormatValue(data1) + ") ";
        }
        line += "DATA2(" + FormatValue(message.mData2) + ") ";
        break;
    case MIDIMessage::Type::PROGRAMCHANGE:
    case MIDIMessage::Type::CHANNELPRESSURE:
    case MIDIMessage::Type::PITCHBEND:
        line += "CHANNEL(" + std::to_string(message.mChannel + 1) + ") ";
        line += "DATA(" + FormatValue(data1) + ") ";
        break;
    case MIDIMessage::Type::QUARTERFRAME:
    case MIDIMessage::Type::SONGPOSITION:
    case MIDIMessage::Type::SONGSELECT:
        line += "DATA(" + FormatValue(data1) + ") ";
        break;
    case MIDIMessage::Type::SYSTEMEXCLUSIVE: {
        // Only the bytes whose hex can still fit in the line.
        const size_t shown = std::min(message.mSysEx.size(), GUILogView::kMaxLineLength / 2 + 1);
        // 513 bytes give at least 1026 hex digits, more than the 1024 of kMaxLineLength, so a
        // message shortened here is still cut by CapLine and ends in dots, while the rest of a
        // huge message is not converted.
        line += "DATA(" + BytesToHex(std::string(message.mSysEx.begin(), message.mSysEx.begin() + shown)) + ") ";
        break;
    }
    default:
        break;
    }
    Poco::trimRightInPlace(line);
    GUILogView::CapLine(line);
    // Received messages keep their own timestamp, so a delay on the way to the log does not shift
    // the time shown; sent ones get the current time.
    mLogView->AddLine(line, received ? message.mTimestamp : Poco::Timestamp());
}

bool GUIMIDILogView::OnEndpointAdded(void*, MIDIEndpoint*& endpoint)
{
    if (!IsInput(endpoint))
        return false;
    if (mWatchMIDI) {
        // SetEnabled may have attached an endpoint whose announcement is still to come; without
        // this test it would get the handlers and the CONNECT line twice.
        if (mAttached.count(endpoint))
            return false;
        Attach(*endpoint);
    }
    if (mLogFlags & 1)
        WriteEndpointLine(*endpoint, true);
    return false;
}

bool GUIMIDILogView::OnEndpointRemoved(void*, MIDIEndpoint*& endpoint)
{
    if (!IsInput(endpoint))
        return false;
    if (mLogFlags & 2)
        WriteEndpointLine(*endpoint, false);
    // The endpoint is deleted after this event: nothing of the panel may stay on it.
    Detach(*endpoint);
    return false;
}

bool GUIMIDILogView::OnMIDIMessage(void* sender, Poco::SharedPtr<MIDIMessage>& message)
{
    // The void* is cast straight back, so the sender has to be passed as exactly a MIDIEndpoint*.
    // A missing sender gives an empty name.
    if ((mLogFlags & 4) && message)
        LogMessage(sender ? static_cast<MIDIEndpoint*>(sender)->mName : std::string(), *message, true);
    return false;
}

bool GUIMIDILogView::OnRPNMessage(void* sender, MIDIRPNMessage& message)
{
    if (!(mLogFlags & 4))
        return false;
    if (message.mChannel >= 0 && message.mChannel <= 15 && !ChannelShown(message.mChannel))
        return false;
    // mNRPN picks which of the two switches applies; the type filter in mMessageTypes is not
    // consulted here.
    if (message.mNRPN ? !mShowNRPN : !mShowRPN)
        return false;
    const std::string name = sender ? static_cast<MIDIEndpoint*>(sender)->mName : std::string();
    std::string line = "RECEIVE    | ENDPOINT(" + GUILogView::CleanValue(name) + ") ";
    line += std::string("TYPE(") + (message.mNRPN ? "NRPN" : "RPN") + ") ";
    // Widened before the 1 is added, so that the sum cannot overflow a narrower type.
    line += "CHANNEL(" + std::to_string(int64_t(message.mChannel) + 1) + ") ";
    line += "PARAMETER(" + std::to_string(message.mParameter) + ") ";
    line += "VALUE(" + std::to_string(message.mValue) + ") ";
    mLogView->AddLine(line, Poco::Timestamp());
    return false;
}

} // namespace v
