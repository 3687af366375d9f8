/*
 * Turns polled gamepad state into change events by comparing it with the values last reported. The
 * base adapter follows the connection and the standard inputs; the raw adapter adds the device's
 * own axes and buttons. Each new value is stored before its event fires, so handlers see it in the
 * adapter. The adapter holds a plain pointer to a record owned by the manager, which must
 * therefore outlive the adapter's updates.
 */
#include "v/app/input/v_GamePadEventAdapter.h"

namespace v {

namespace {

// NaN on either side counts as a change.
template <class T>
bool Differs(T a, T b)
{
    return !(a == b);
}

// Brings the buffer to the device's count (new entries zeroed, so every non-zero entry is reported
// once), then reports each entry that changed.
template <class T>
void Track(const T* raw, int32_t count, int32_t& ownCount, std::unique_ptr<T[]>& own, Event<unsigned long>& event,
           void* sender)
{
    if (!raw || count < 0)
        count = 0;
    // A new count discards all old values, even for indices present in both. Going from no entries
    // to {0, 0.5} gives a zeroed buffer of two and reports index 1 only.
    if (count != ownCount) {
        own.reset();
        ownCount = count;
        if (raw && count != 0)
            own = std::make_unique<T[]>(static_cast<size_t>(count));
    } else if (raw && count != 0 && !own) {
        // Reached, for example, when the allocation above threw after ownCount had been set; the
        // next call then tries again.
        own = std::make_unique<T[]>(static_cast<size_t>(count));
    }
    if (!raw || !own)
        return;
    for (int32_t j = 0; j < count; ++j) {
        if (Differs(raw[j], own[j])) {
            own[j] = raw[j];
            event.Notify(sender, static_cast<unsigned long>(j));
        }
    }
}

} // namespace

GamePadEventAdapter::GamePadEventAdapter(int32_t slot) : mIndex(slot)
{
    GamePads* manager = GamePads::GetInstance();
    if (manager && slot >= 0 && slot < GamePadSlot::COUNT)
        mGamePad = manager->mGamePads[static_cast<size_t>(slot)].get();
    // Without a record, as for a slot outside 0 to 3, the texts stay "Unknown" and Update returns
    // at once.
    mName = mGamePad ? mGamePad->mName : "Unknown";
    mGUID = mGamePad ? mGamePad->mGUID : "Unknown";
    if (App* app = App::GetInstance())
        app->AddUpdateable(this);
}

GamePadEventAdapter::~GamePadEventAdapter()
{
    App* app = App::GetInstance();
    if (app && !app->IsExiting())
        app->RemoveUpdateable(this);
}

void GamePadEventAdapter::Update()
{
    if (!mGamePad)
        return;
    const bool connected = mGamePad->mConnected;
    if (connected != mConnected) {
        mConnected = connected;
        // mValues, name and GUID keep their last state, so after a reconnection inputs are
        // compared with the values from before the loss.
        if (!connected) {
            mDisconnectedEvent.Notify(this, VoidEventArg());
            return;
        }
        // Copied before the event so that its handlers read the new device's texts; changed inputs
        // follow in the same call.
        mName = mGamePad->mName;
        mGUID = mGamePad->mGUID;
        mConnectedEvent.Notify(this, VoidEventArg());
    }
    if (!mConnected)
        return;
    for (int32_t i = 0; i < GamePadInput::COUNT; ++i) {
        const float value = mGamePad->mValues[i];
        if (Differs(value, mValues[i])) {
            mValues[i] = value;
            mInputEvent.Notify(this, static_cast<GamePadInput::Type>(i));
        }
    }
}

GamePadRawEventAdapter::GamePadRawEventAdapter(int32_t slot) : GamePadEventAdapter(slot) {}

void GamePadRawEventAdapter::Update()
{
    // Runs before the base update and so sees the connection state of the previous tick. Raw
    // events start one tick after the connected event, and in the tick of a loss Track still runs
    // and drops its buffers if the arrays are null.
    if (mConnected && mGamePad) {
        // Preset because the base manager's GetAxes and GetButtons leave count untouched.
        int32_t count = 0;
        const float* axes = mGamePad->GetAxes(count);
        Track(axes, count, mAxisCount, mAxes, mAxisEvent, this);
        count = 0;
        const unsigned char* buttons = mGamePad->GetButtons(count);
        Track(buttons, count, mButtonCount, mButtons, mButtonEvent, this);
    }
    GamePadEventAdapter::Update();
}

} // namespace v
