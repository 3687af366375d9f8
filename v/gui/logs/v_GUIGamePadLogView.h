#pragma once

#include "v/app/input/v_GamePad.h"
#include "v/core/events/v_Event.h"
#include "v/gui/editor/v_SyntaxHighlighting.h"
#include "v/gui/views/v_GUIView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace v {

class GamePadRawEventAdapter;
class GUILogView;

// Colours the gamepad log's lines: inputs, connections, input names, field names, parentheses.
class SyntaxHighlightingGamePadLog : public SyntaxHighlighting {
public:
    SyntaxHighlightingGamePadLog();
    void Highlight(std::string& text) const override;

private:
    Expression mExpressions[5];
    std::string mReplacements[5];
};

// The activity panel of gamepad input: gamepads connected and disconnected, named inputs and,
// when enabled, raw buttons and axes. While logging is on it owns one adapter per slot, which the
// application polls once per frame. Main thread only.
class GUIGamePadLogView : public GUIView {
public:
    GUIGamePadLogView();
    ~GUIGamePadLogView() override;

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return mEnabled; }
    void SetShowTime(bool show);
    // Bit 0 CONNECT, bit 1 DISCONNECT, bit 2 INPUT lines.
    void SetLogFlag(uint64_t type, bool on);
    // Bit 0 raw buttons, bit 1 raw axes.
    void SetInputTypeEnabled(uint64_t type, bool on);
    void SetInputEnabled(GamePadInput::Type input, bool on);

    bool OnConnectEvent(void* sender, VoidEventArg& arg);
    bool OnDisconnectEvent(void* sender, VoidEventArg& arg);
    bool OnInputEvent(void* sender, GamePadInput::Type& input);
    bool OnButtonEvent(void* sender, unsigned long& index);
    bool OnAxisEvent(void* sender, unsigned long& index);

    GUILogView* GetLogView() const { return mLogView; }
    GamePadRawEventAdapter* GetAdapter(size_t slot) const { return slot < mAdapters.size() ? mAdapters[slot].get() : nullptr; }

    // The name shown for a named input; empty for any other value.
    static std::string InputName(int64_t input);

    Event<bool> mEnabledChangedEvent;

private:
    void WriteLine(const std::string& text);
    // The panel's adapter that sent an event; null for any other sender.
    const GamePadRawEventAdapter* Adapter(void* sender) const;
    static std::string Endpoint(const GamePadRawEventAdapter& adapter);

    bool mEnabled = false;
    // A child: the child list holds the reference.
    GUILogView* mLogView = nullptr;
    std::unique_ptr<SyntaxHighlightingGamePadLog> mHighlighter;
    std::array<std::unique_ptr<GamePadRawEventAdapter>, 4> mAdapters;
    uint64_t mInputMask = (uint64_t(1) << 22) - 1;
    uint64_t mInputTypeMask = 3;
    uint64_t mLogFlags = 7;
};

} // namespace v
