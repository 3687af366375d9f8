#pragma once

#include "v/core/events/v_Event.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/logs/v_GUILogView.h"
#include "v/gui/views/v_GUIView.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace v {

class OSCOutputBuffer;
class OSCReceivedMessage;
class OSCUDPSocket;
class ZeroConfAdvertiser;

// Colours the OSC log's lines: directions, socket events, argument kinds, field names, parentheses.
class SyntaxHighlightingOSCLog : public SyntaxHighlighting {
public:
    SyntaxHighlightingOSCLog();
    void Highlight(std::string& text) const override;

private:
    Expression mExpressions[5];
    std::string mReplacements[5];
};

// The activity panel of OSC traffic: one line per watched socket attached or released, message received
// or packet logged. It can open a port of its own whose messages only feed the log, and advertise it on
// the local network. Main thread only; the sockets' messages arrive through the main loop's queue.
class GUIOSCLogView : public GUIView {
public:
    // One datagram's arguments would make a line of most of a megabyte: lines are cut as the log cuts them.
    static constexpr std::size_t kMaxLineLength = GUILogView::kMaxLineLength;

    explicit GUIOSCLogView(bool ownPortPermitted);
    ~GUIOSCLogView() override;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled; }

    // Not owned: the holder removes a socket before it goes. Each edit switches logging off and back
    // on, so an active panel writes DISCONNECT and CONNECT lines for the whole list. A null socket is
    // refused.
    void AddSocket(OSCUDPSocket* socket);
    void RemoveSocket(OSCUDPSocket* socket);
    void RemoveAllSockets();

    void SetShowTime(bool show);
    // Bit 0 CONNECT and bit 1 DISCONNECT of the own port, bit 2 received, bit 3 sent messages.
    void SetLogFlag(uint64_t type, bool on);
    // Only messages whose address contains the filter are logged; empty logs all.
    void SetAddressFilter(const std::string& filter) { mAddressFilter = filter; }
    void SetPort(int32_t port);
    void SetAdvertise(bool advertise);
    // Closes the own port and opens it again when logging is on and the port is valid.
    void UpdateOwnSocket();

    bool OnOSCMessage(void* sender, Poco::SharedPtr<OSCReceivedMessage>& message);
    void LogMessage(const OSCReceivedMessage& message, bool received);
    // Throws the OSC library's exceptions for a malformed packet; a bundle's elements logged before a
    // bad one stay.
    void LogPacket(const Poco::Net::SocketAddress& endpoint, const OSCOutputBuffer& packet, bool received);

    GUILogView* GetLogView() const { return mLogView; }
    const OSCUDPSocket* GetOwnSocket() const { return mOwnSocket.get(); }
    const ZeroConfAdvertiser* GetAdvertiser() const { return mAdvertiser.get(); }

    Event<bool> mEnabledChangedEvent;
    uint64_t mLogFlags = 15;

private:
    template <class Edit>
    void EditSockets(Edit edit);
    void WriteSocketLine(const OSCUDPSocket& socket, bool connect);

    bool mEnabled = false;
    // A child: the child list holds the reference.
    GUILogView* mLogView = nullptr;
    std::unique_ptr<SyntaxHighlightingOSCLog> mHighlighter;
    std::string mAddressFilter;
    std::vector<OSCUDPSocket*> mSockets;
    const bool mOwnPortPermitted;
    bool mAdvertise = false;
    int32_t mPort = 8000;
    std::unique_ptr<OSCUDPSocket> mOwnSocket;
    std::unique_ptr<ZeroConfAdvertiser> mAdvertiser;
};

} // namespace v
