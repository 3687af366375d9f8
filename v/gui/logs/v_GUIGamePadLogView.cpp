/*
 * Turns gamepad activity into coloured text lines in a child log view. Switching the panel on
 * creates one raw adapter per slot and hooks the handlers to it; each handler tests its filter
 * bits, finds the adapter that sent the event, reads name and value from it and passes the
 * finished line to WriteLine. Switching off writes a closing line for connected pads, while their
 * names can still be read, and then destroys the adapters together with their handlers.
 */
#include "v/gui/logs/v_GUIGamePadLogView.h"

#include "v/app/input/v_GamePadEventAdapter.h"
#include "v/gui/logs/v_GUILogView.h"

#include <Poco/NumberFormatter.h>

namespace v {

namespace {

// Entry i is coloured with entry i of kColours. The \b around the word patterns keeps CONNECT from
// matching inside DISCONNECT or CONNECTIONS; an underscore counts as a word character, so BUTTON
// alone fails in BUTTON_UP and the search moves on to the longer name.
const char* const kPatterns[5] = {
    R"(\b(INPUT)\b)",
    R"(\b(CONNECT|DISCONNECT)\b)",
    R"(\b(AXIS|BUTTON|STICK_LEFT_X|STICK_LEFT_Y|STICK_RIGHT_X|STICK_RIGHT_Y|TRIGGER_LEFT|TRIGGER_RIGHT|BUTTON_UP|)"
    R"(BUTTON_DOWN|BUTTON_LEFT|BUTTON_RIGHT|BUTTON_A|BUTTON_B|BUTTON_X|BUTTON_Y|BUTTON_STICK_LEFT|BUTTON_STICK_RIGHT|)"
    R"(BUMPER_LEFT|BUMPER_RIGHT|BUTTON_START|BUTTON_SELECT|BUTTON_HOME|WARNING)\b)",
    R"(\b(ENDPOINT|TYPE|VALUE|CONNECTIONS)\b)",
    R"((\(|\)|MARKER))",
};
const char* const kColours[5] = {"78C76AFF", "FFFF00FF", "EE61C9FF", "66D9EFFF", "FFFFFF88"};

// Must agree with the number of bits set in the initial mInputMask and stay at 64 or below, since
// inputs are used as shift counts.
constexpr int64_t kInputKinds = 22;

} // namespace

SyntaxHighlightingGamePadLog::SyntaxHighlightingGamePadLog() : SyntaxHighlighting("GamePad", std::string())
{
    for (int i = 0; i < 5; ++i) {
        mExpressions[i] = Compile(kPatterns[i]);
        mReplacements[i] = ColorMarkup(kColours[i]) + "$0" + kColorReset;
    }
}

void SyntaxHighlightingGamePadLog::Highlight(std::string& text) const
{
    // Each pass runs over text that already holds the markup of earlier passes, so a new pattern
    // must not match anything inside ESC c RRGGBBAA ESC.
    for (int i = 0; i < 5; ++i)
        Colour(text, *mExpressions[i], mReplacements[i]);
}

GUIGamePadLogView::GUIGamePadLogView() : mHighlighter(std::make_unique<SyntaxHighlightingGamePadLog>())
{
    auto* layout = new GUILayoutVertical();
    layout->SetDefaultSizing({GUISizingMode::STRETCH, GUISizingMode::STRETCH, 1.0f, 1.0f});
    SetLayout(layout);
    mLogView = new GUILogView();
    mLogView->mHighlighter = mHighlighter.get();
    AddView(mLogView);
    // The child list now holds its own reference, so the one from new is given up here; mLogView
    // stays valid while the view remains a child.
    mLogView->Release();
}

GUIGamePadLogView::~GUIGamePadLogView()
{
    SetEnabled(false);
    for (auto& adapter : mAdapters)
        adapter.reset();
    // The log view may outlive the panel in someone else's hands; it must not draw with a dead highlighter.
    mLogView->mHighlighter = nullptr;
}

std::string GUIGamePadLogView::InputName(int64_t input)
{
    if (input < 0 || input >= GamePadInput::COUNT)
        return std::string();
    return GamePadInput::ToString(static_cast<GamePadInput::Type>(input));
}

void GUIGamePadLogView::SetEnabled(bool enabled)
{
    if (enabled == mEnabled)
        return;
    mEnabled = enabled;
    if (enabled) {
        for (size_t slot = 0; slot < mAdapters.size(); ++slot) {
            auto adapter = std::make_unique<GamePadRawEventAdapter>(static_cast<int32_t>(slot));
            adapter->mConnectedEvent.AddHandler(
                EventHandler<GUIGamePadLogView, VoidEventArg>(this, &GUIGamePadLogView::OnConnectEvent));
            adapter->mDisconnectedEvent.AddHandler(
                EventHandler<GUIGamePadLogView, VoidEventArg>(this, &GUIGamePadLogView::OnDisconnectEvent));
            adapter->mInputEvent.AddHandler(
                EventHandler<GUIGamePadLogView, GamePadInput::Type>(this, &GUIGamePadLogView::OnInputEvent));
            adapter->mButtonEvent.AddHandler(
                EventHandler<GUIGamePadLogView, unsigned long>(this, &GUIGamePadLogView::OnButtonEvent));
            adapter->mAxisEvent.AddHandler(
                EventHandler<GUIGamePadLogView, unsigned long>(this, &GUIGamePadLogView::OnAxisEvent));
            // The slot is filled last. Adapter() searches only mAdapters, so an event raised
            // before this point would find no adapter and be ignored.
            mAdapters[slot] = std::move(adapter);
        }
    } else {
        for (auto& adapter : mAdapters) {
            if (!adapter)
                continue;
            if (adapter->mConnected)
                WriteLine("DISCONNECT | ENDPOINT(" + Endpoint(*adapter) + ")");
            adapter.reset();
        }
    }
    mEnabledChangedEvent.Notify(this, enabled);
}

void GUIGamePadLogView::SetShowTime(bool show)
{
    mLogView->SetShowTime(show);
}

void GUIGamePadLogView::SetLogFlag(uint64_t type, bool on)
{
    // The remainder keeps the shift count below 64, as a larger one is undefined. Starting from 7,
    // switching type 2 off gives 7 & ~4 = 3, which leaves the CONNECT and DISCONNECT lines.
    const uint64_t bit = uint64_t(1) << (type % 64);
    mLogFlags = on ? (mLogFlags | bit) : (mLogFlags & ~bit);
}

void GUIGamePadLogView::SetInputTypeEnabled(uint64_t type, bool on)
{
    const uint64_t bit = uint64_t(1) << (type % 64);
    mInputTypeMask = on ? (mInputTypeMask | bit) : (mInputTypeMask & ~bit);
}

void GUIGamePadLogView::SetInputEnabled(GamePadInput::Type input, bool on)
{
    if (input < 0 || input >= kInputKinds)
        return;
    const uint64_t bit = uint64_t(1) << input;
    mInputMask = on ? (mInputMask | bit) : (mInputMask & ~bit);
}

const GamePadRawEventAdapter* GUIGamePadLogView::Adapter(void* sender) const
{
    for (const auto& adapter : mAdapters) {
        const GamePadEventAdapter* base = adapter.get();
        // The sender arrives as void*, and a base-class pointer may hold a different address than
        // the derived one, so both are compared. Empty slots are ruled out first; otherwise a null
        // sender would match one.
        if (adapter && (sender == adapter.get() || sender == base))
            return adapter.get();
    }
    return nullptr;
}

std::string GUIGamePadLogView::Endpoint(const GamePadRawEventAdapter& adapter)
{
    return GUILogView::CleanValue(adapter.mName);
}

void GUIGamePadLogView::WriteLine(const std::string& text)
{
    mLogView->AddLine(text, Poco::Timestamp());
}

bool GUIGamePadLogView::OnConnectEvent(void* sender, VoidEventArg&)
{
    if (!(mLogFlags & 1))
        return false;
    const GamePadRawEventAdapter* found = Adapter(sender);
    if (!found)
        return false;
    const GamePadRawEventAdapter& adapter = *found;
    std::string line = "CONNECT    | ENDPOINT(" + Endpoint(adapter) + ")";
    if (adapter.mGamePad && !adapter.mGamePad->mIsGamepad)
        line += " WARNING(No controller mapping found for GUID '" + GUILogView::CleanValue(adapter.mGUID) + "')";
    WriteLine(line);
    return false;
}

bool GUIGamePadLogView::OnDisconnectEvent(void* sender, VoidEventArg&)
{
    const GamePadRawEventAdapter* adapter = Adapter(sender);
    if (adapter && (mLogFlags & 2))
        WriteLine("DISCONNECT | ENDPOINT(" + Endpoint(*adapter) + ")");
    return false;
}

bool GUIGamePadLogView::OnInputEvent(void* sender, GamePadInput::Type& input)
{
    if (!(mLogFlags & 4))
        return false;
    // The range test comes before the shift, which would be undefined for a negative or too large
    // input.
    if (input < 0 || input >= kInputKinds || !(mInputMask & (uint64_t(1) << input)))
        return false;
    const GamePadRawEventAdapter* found = Adapter(sender);
    if (!found)
        return false;
    const GamePadRawEventAdapter& adapter = *found;
    // An input at or above COUNT is logged with value 0 and, through InputName, an empty name.
    const float value = input < GamePadInput::COUNT ? adapter.mValues[input] : 0.0f;
    WriteLine("INPUT      | ENDPOINT(" + Endpoint(adapter) + ") TYPE(" + InputName(input) + ") VALUE(" +
              Poco::NumberFormatter::format(value) + ")");
    return false;
}

bool GUIGamePadLogView::OnButtonEvent(void* sender, unsigned long& index)
{
    // Raw buttons need bit 2 of mLogFlags and bit 0 of mInputTypeMask; mInputMask applies to named
    // inputs only.
    if (!(mLogFlags & 4) || !(mInputTypeMask & 1))
        return false;
    const GamePadRawEventAdapter* found = Adapter(sender);
    if (!found)
        return false;
    const GamePadRawEventAdapter& adapter = *found;
    // The adapter has just taken the state it reports.
    const int state = index < static_cast<unsigned long>(adapter.mButtonCount) && adapter.mButtons
                          ? adapter.mButtons[index]
                          : 0;
    WriteLine("INPUT      | ENDPOINT(" + Endpoint(adapter) + ") TYPE(BUTTON " + std::to_string(index) + ") VALUE(" +
              std::to_string(state) + ")");
    return false;
}

bool GUIGamePadLogView::OnAxisEvent(void* sender, unsigned long& index)
{
    if (!(mLogFlags & 4) || !(mInputTypeMask & 2))
        return false;
    const GamePadRawEventAdapter* found = Adapter(sender);
    if (!found)
        return false;
    const GamePadRawEventAdapter& adapter = *found;
    // The index is checked before the array is read; without a usable entry the line still
    // appears, with value 0.
    const float value =
        index < static_cast<unsigned long>(adapter.mAxisCount) && adapter.mAxes ? adapter.mAxes[index] : 0.0f;
    WriteLine("INPUT      | ENDPOINT(" + Endpoint(adapter) + ") TYPE(AXIS " + std::to_string(index) + ") VALUE(" +
              Poco::NumberFormatter::format(value) + ")");
    return false;
}

} // namespace v
