/*
 * Writes OSC traffic as text lines into a log view held as a child, one line per message. Messages
 * come from sockets added by their holders, from an own port that is open only while logging is
 * on, or straight from a caller; all of them end in LogMessage, which applies the flags and the
 * address filter before it builds a line. Switching logging on or off attaches or detaches the
 * socket handlers, so a change to the socket list is wrapped in an off and on cycle.
 */
#include "v/gui/logs/v_GUIOSCLogView.h"

#include "v/core/text/v_Text.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/net/osc/v_OSC.h"
#include "v/net/zeroconf/v_ZeroConf.h"

#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/String.h>

#include <algorithm>

namespace v {

namespace {

// Matched against the words the functions below write, so a new keyword in a line needs an entry
// here to get a colour. The index ties a pattern to its colour in kColours.
const char* const kPatterns[5] = {
    R"(\b(RECEIVE|SEND)\b)",
    R"(\b(CONNECT|DISCONNECT)\b)",
    R"(\b(BOOL|NIL|INFINITUM|INT32|INT64|FLOAT|DOUBLE|CHAR|STRING|TIMETAG|BLOB|MIDI|RGBA|SYMBOL|WARNING)\b)",
    R"(\b(ENDPOINT|ADDRESS|MULTICAST|CONNECTIONS)\b)",
    R"((\(|\)|MARKER))",
};
const char* const kColours[5] = {"78C76AFF", "FFFF00FF", "EE61C9FF", "66D9EFFF", "FFFFFF88"};

std::string Hex(const void* data, std::size_t size)
{
    return BytesToHex(std::string(static_cast<const char*>(data), size));
}

// A string argument, cleaned for the log, of no more than what can still fit in the line.
std::string CleanArgument(std::string value, std::size_t lineSize)
{
    // The limit is at least 1, because the line size is capped before the subtraction and cannot
    // make it wrap. The extra 1 lets an overlong argument push the line past the maximum, so
    // CapLine still sees that something has to be cut. Truncating first also spares cleaning text
    // that would be dropped.
    UTF8Truncate(value, GUIOSCLogView::kMaxLineLength + 1 - std::min(lineSize, GUIOSCLogView::kMaxLineLength));
    return GUILogView::CleanValue(value);
}

// Two hex digits of the byte that starts at the given bit, padded with a zero: 0x00903C7F with
// shift 16 gives "90", with shift 24 "00".
std::string Byte(uint32_t value, int shift)
{
    std::string text;
    Poco::NumberFormatter::appendHex(text, (value >> shift) & 0xFFu, 2);
    return text;
}

} // namespace

SyntaxHighlightingOSCLog::SyntaxHighlightingOSCLog() : SyntaxHighlighting("OSC", std::string())
{
    for (int i = 0; i < 5; ++i) {
        mExpressions[i] = Compile(kPatterns[i]);
        // $0 stands for the whole match, so the text keeps its words and only gains markup around
        // them.
        mReplacements[i] = ColorMarkup(kColours[i]) + "$0" + kColorReset;
    }
}

void SyntaxHighlightingOSCLog::Highlight(std::string& text) const
{
    for (int i = 0; i < 5; ++i)
        Colour(text, *mExpressions[i], mReplacements[i]);
}

GUIOSCLogView::GUIOSCLogView(bool ownPortPermitted)
    : mHighlighter(std::make_unique<SyntaxHighlightingOSCLog>()), mOwnPortPermitted(ownPortPermitted)
{
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({GUISizingMode::STRETCH, GUISizingMode::STRETCH, 1.0f, 1.0f});
    SetLayout(layout);
    mLogView = new GUILogView();
    mLogView->mHighlighter = mHighlighter.get();
    AddView(mLogView);
    // The child list now holds its own reference; this gives back the one from new.
    mLogView->Release();
}

GUIOSCLogView::~GUIOSCLogView()
{
    // Takes the handlers off sockets that outlive the panel. It still writes lines and notifies
    // listeners, so it has to run while the members are intact.
    SetEnabled(false);
    // The log view may outlive the panel in someone else's hands; it must not draw with a dead highlighter.
    mLogView->mHighlighter = nullptr;
}

void GUIOSCLogView::SetEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    // Set before UpdateOwnSocket, which reads it to decide between opening the port and only
    // closing it.
    mEnabled = enabled;
    if (mOwnPortPermitted)
        UpdateOwnSocket();
    const EventHandler<GUIOSCLogView, Poco::SharedPtr<OSCReceivedMessage>> handler(this, &GUIOSCLogView::OnOSCMessage);
    for (OSCUDPSocket* socket : mSockets) {
        if (enabled)
            socket->mMessageEvent.AddHandler(handler);
        else
            socket->mMessageEvent.RemoveHandler(handler);
        // Not subject to mLogFlags: bits 0 and 1 are tested for the own port only.
        WriteSocketLine(*socket, enabled);
    }
    mEnabledChangedEvent.Notify(this, enabled);
}

// The list changes only while no handler is attached, so the sockets in it and the sockets
// carrying a handler stay the same set. With logging on, the own port is closed and reopened too,
// and listeners of mEnabledChangedEvent hear false and then true; with logging off both switches
// return at once.
template <class Edit>
void GUIOSCLogView::EditSockets(Edit edit)
{
    const bool enabled = mEnabled;
    SetEnabled(false);
    edit();
    SetEnabled(enabled);
}

void GUIOSCLogView::AddSocket(OSCUDPSocket* socket)
{
    // SetEnabled dereferences each entry of the list without a test.
    if (!socket)
        return;
    EditSockets([&] { mSockets.push_back(socket); });
}

void GUIOSCLogView::RemoveSocket(OSCUDPSocket* socket)
{
    EditSockets([&] {
        const auto it = std::find(mSockets.begin(), mSockets.end(), socket);
        if (it != mSockets.end())
            mSockets.erase(it);
    });
}

void GUIOSCLogView::RemoveAllSockets()
{
    EditSockets([&] { mSockets.clear(); });
}

void GUIOSCLogView::SetShowTime(bool show)
{
    mLogView->SetShowTime(show);
}

void GUIOSCLogView::SetLogFlag(uint64_t type, bool on)
{
    // The argument is a bit index, not a mask: 2 gives the mask 4 that OnOSCMessage tests. The
    // modulo keeps the shift below the width of the type.
    const uint64_t bit = uint64_t(1) << (type % 64);
    mLogFlags = on ? (mLogFlags | bit) : (mLogFlags & ~bit);
}

void GUIOSCLogView::SetPort(int32_t port)
{
    if (port == mPort)
        return;
    mPort = port;
    UpdateOwnSocket();
}

void GUIOSCLogView::SetAdvertise(bool advertise)
{
    if (advertise == mAdvertise)
        return;
    mAdvertise = advertise;
    UpdateOwnSocket();
}

// Also the way to close the port: with logging off, or a port out of range, it stops after the
// teardown.
void GUIOSCLogView::UpdateOwnSocket()
{
    if (!mOwnPortPermitted)
        return;
    if (mOwnSocket) {
        mOwnSocket->mMessageEvent.RemoveHandler(
            EventHandler<GUIOSCLogView, Poco::SharedPtr<OSCReceivedMessage>>(this, &GUIOSCLogView::OnOSCMessage));
        // Written while the socket still exists, since the line needs its address.
        if (mLogFlags & 2)
            WriteSocketLine(*mOwnSocket, false);
    }
    // The announcement is withdrawn before the port it names is closed.
    mAdvertiser.reset();
    mOwnSocket.reset();
    // The range test protects the cast below, where 65536 would turn into port 0.
    if (!mEnabled || mPort < 1 || mPort > 65535)
        return;
    mOwnSocket = std::make_unique<OSCUDPSocket>(static_cast<Poco::UInt16>(mPort), Poco::Net::IPAddress::IPv6);
    mOwnSocket->mMessageEvent.AddHandler(
        EventHandler<GUIOSCLogView, Poco::SharedPtr<OSCReceivedMessage>>(this, &GUIOSCLogView::OnOSCMessage));
    const bool open = mOwnSocket->GetSocket() && mOwnSocket->GetSocket()->GetSocket();
    // A port that could not be bound is not announced: nobody could reach it.
    if (mAdvertise && open) {
        mAdvertiser = std::make_unique<ZeroConfAdvertiser>("_osc._udp.", mPort, "", "", ZeroConfTXTRecords());
        mAdvertiser->Start();
    }
    if (mLogFlags & 1)
        WriteSocketLine(*mOwnSocket, true);
}

void GUIOSCLogView::WriteSocketLine(const OSCUDPSocket& socket, bool connect)
{
    const UDPSocket* udp = socket.GetSocket();
    // A socket that failed to open has no address to print, so it leaves no line.
    if (!udp || !udp->GetSocket())
        return;
    // The words are padded to the width of DISCONNECT, as RECEIVE and SEND are in LogMessage,
    // which keeps the bars in one column.
    mLogView->AddLine(std::string(connect ? "CONNECT    | ENDPOINT(" : "DISCONNECT | ENDPOINT(") +
                          udp->GetSocket()->address().toString() + ")",
                      Poco::Timestamp());
}

bool GUIOSCLogView::OnOSCMessage(void*, Poco::SharedPtr<OSCReceivedMessage>& message)
{
    if ((mLogFlags & 4) && message)
        LogMessage(*message, true);
    return false;
}

void GUIOSCLogView::LogMessage(const OSCReceivedMessage& message, bool received)
{
    if (!mEnabled || !(mLogFlags & (received ? 4 : 8)))
        return;
    const std::string address = message.mMessage.AddressPattern();
    // A plain, case-sensitive substring test on the address as received, before it is cleaned for
    // display.
    if (!mAddressFilter.empty() && address.find(mAddressFilter) == std::string::npos)
        return;
    std::string line = received ? "RECEIVE    | " : "SEND       | ";
    line += "ENDPOINT(" + message.mSender.toString() + ") ";
    line += "ADDRESS(" + GUILogView::CleanValue(address) + ") ";
    for (auto it = message.mMessage.ArgumentsBegin(); it != message.mMessage.ArgumentsEnd(); ++it) {
        // Bounds the work for a message with very many arguments. The test comes before an
        // argument is added, so the line may end up longer than the maximum and CapLine makes the
        // final cut.
        if (line.size() > kMaxLineLength)
            break;
        switch (it->TypeTag()) {
        case 'i':
            line += "INT32(" + std::to_string(it->AsInt32Unchecked()) + ") ";
            break;
        case 'h':
            line += "INT64(" + std::to_string(it->AsInt64Unchecked()) + ") ";
            break;
        case 'f':
            line += "FLOAT(" + Poco::NumberFormatter::format(it->AsFloatUnchecked()) + ") ";
            break;
        case 'd':
            line += "DOUBLE(" + Poco::NumberFormatter::format(it->AsDoubleUnchecked()) + ") ";
            break;
        case 's':
            line += "STRING(" + CleanArgument(it->AsStringUnchecked(), line.size()) + ") ";
            break;
        case 'S':
            line += "SYMBOL(" + CleanArgument(it->AsSymbolUnchecked(), line.size()) + ") ";
            break;
        case 'c':
            // Going through signed char makes the number the same whether plain char is signed or
            // not: the byte 0xFF prints as -1.
            line += "CHAR(" + std::to_string(static_cast<int>(static_cast<signed char>(it->AsCharUnchecked()))) + ") ";
            break;
        case 'b': {
            const void* data = nullptr;
            osc::osc_bundle_element_size_t size = 0;
            it->AsBlobUnchecked(data, size);
            // Only the bytes whose hex can still fit in the line.
            const auto shown = std::min<std::size_t>(static_cast<std::size_t>(size), kMaxLineLength / 2 + 1);
            line += "BLOB(" + Hex(data, shown) + ") ";
            break;
        }
        case 't':
            line += "TIMETAG(" + std::to_string(it->AsTimeTagUnchecked()) + ") ";
            break;
        case 'm': {
            const uint32_t value = it->AsMidiMessageUnchecked();
            // Highest byte first: 0x00903C7F prints as MIDI(00 90 3C 7F).
            line += "MIDI(" + Byte(value, 24) + " " + Byte(value, 16) + " " + Byte(value, 8) + " " + Byte(value, 0) + ") ";
            break;
        }
        case 'r': {
            const uint32_t value = it->AsRgbaColorUnchecked();
            line += "RGBA(" + Byte(value, 24) + Byte(value, 16) + Byte(value, 8) + Byte(value, 0) + ") ";
            break;
        }
        // This tag and the three after it carry no data; the tag itself is the value.
        case 'T':
            line += "BOOL(TRUE) ";
            break;
        case 'F':
            line += "BOOL(FALSE) ";
            break;
        case 'N':
            line += "NIL ";
            break;
        case 'I':
            line += "INFINITUM ";
            break;
        // Other tags, such as the array brackets, leave no trace in the line.
        default:
            break;
        }
    }
    // Each argument ends in a space; the last one is dropped before the length is judged.
    Poco::trimRightInPlace(line);
    GUILogView::CapLine(line);
    mLogView->AddLine(line, received ? message.mTime : Poco::Timestamp());
}

void GUIOSCLogView::LogPacket(const Poco::Net::SocketAddress& endpoint, const OSCOutputBuffer& packet, bool received)
{
    // Tested here as well as in LogMessage, so that with logging off a packet is not parsed and
    // cannot throw.
    if (!mEnabled || !(mLogFlags & (received ? 4 : 8)))
        return;
    const char* data = packet.mStream.Data();
    const std::size_t size = packet.mStream.Size();
    // Has to come before the first byte is read.
    CheckOSCPacketSize(size);
    // A bundle starts with "#bundle", a message with its address pattern.
    if (data[0] != '#') {
        LogMessage(OSCReceivedMessage(data, size, endpoint), received);
        return;
    }
    CheckOSCBundle(data, size);
    const osc::ReceivedBundle bundle(osc::ReceivedPacket(data, static_cast<osc::osc_bundle_element_size_t>(size)));
    // One level: an element that is itself a bundle is refused.
    for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
        if (it->IsBundle())
            throw osc::MalformedMessageException("bundle element is not a message");
        LogMessage(OSCReceivedMessage(it->Contents(), static_cast<std::size_t>(it->Size()), endpoint), received);
    }
}

} // namespace v
