/*
 * Holds the state of four controller slots, filters stick readings and announces plug changes. The
 * manager creates the slot records and joins the application's update step, where a derived class
 * does the polling. Code reaches the manager through GetInstance, which prefers an installed one,
 * and a slot record uses the same route to fetch raw arrays by its index.
 */
#include "v/app/input/v_GamePad.h"

#include <array>
#include <cmath>

namespace v {

namespace {

// Indexed by enumerator value, so the order must match GamePadInput::Type.
const std::array<std::string, GamePadInput::COUNT> kInputNames = {
    "STICK_LEFT_X",      "STICK_LEFT_Y",       "STICK_RIGHT_X", "STICK_RIGHT_Y", "TRIGGER_LEFT", "TRIGGER_RIGHT",
    "BUTTON_UP",         "BUTTON_DOWN",        "BUTTON_LEFT",   "BUTTON_RIGHT",  "BUTTON_A",     "BUTTON_B",
    "BUTTON_X",          "BUTTON_Y",           "BUTTON_STICK_LEFT", "BUTTON_STICK_RIGHT", "BUMPER_LEFT",
    "BUMPER_RIGHT",      "BUTTON_START",       "BUTTON_SELECT", "BUTTON_HOME",
};

constexpr uint32_t kStickAxisCount = 4;

GamePads* sInstalled = nullptr;

// False without an application or while it is exiting; the destructor then leaves the update list
// alone.
bool RegisteredApp(App*& app)
{
    app = App::GetInstance();
    return app && !app->IsExiting();
}

} // namespace

const std::string& GamePadInput::ToString(Type type)
{
    static const std::string empty;
    const auto index = static_cast<int32_t>(type);
    return index >= 0 && index < COUNT ? kInputNames[static_cast<size_t>(index)] : empty;
}

void GamePad::Reset()
{
    mConnected = false;
    mIsGamepad = false;
    mGUID = "Unknown";
    mName = "Unknown";
    ResetValues();
}

// Clearing mAtRest too makes every stick axis pass through the dead zone again before it reports.
void GamePad::ResetValues()
{
    for (float& value : mValues)
        value = 0.0f;
    mAtRest = 0;
}

// After a reset, a stick reading of 0.8 is stored as 0; a reading of 0.05 also stores 0 but sets
// the axis bit, and the next 0.8 is stored as it is. A reading that is not finite or lies outside
// -1 to 1 clears the bit, so the axis must come to rest again. Triggers and buttons keep any
// finite value unfiltered. The index check also bounds the array write.
void GamePad::SetValue(uint32_t index, float value)
{
    if (index >= static_cast<uint32_t>(GamePadInput::COUNT))
        return;
    const bool stick = index < kStickAxisCount;
    const uint64_t bit = uint64_t(1) << index;
    if (!std::isfinite(value)) {
        mValues[index] = 0.0f;
        if (stick)
            mAtRest &= ~bit;
        return;
    }
    if (!stick) {
        mValues[index] = value;
        return;
    }
    if (value < -1.0f || value > 1.0f) {
        mValues[index] = 0.0f;
        mAtRest &= ~bit;
    } else if (std::fabs(value) <= kDeadZone) {
        mValues[index] = 0.0f;
        mAtRest |= bit;
    } else {
        mValues[index] = (mAtRest & bit) ? value : 0.0f;
    }
}

const unsigned char* GamePad::GetButtons(int32_t& count) const
{
    return GamePads::GetInstance()->GetButtons(mIndex, count);
}

const float* GamePad::GetAxes(int32_t& count) const
{
    return GamePads::GetInstance()->GetAxes(mIndex, count);
}

GamePads* GamePads::GetInstance()
{
    if (sInstalled)
        return sInstalled;
    // Built only when no manager is installed at the time of the call; the static keeps ownership,
    // so callers must not delete the result.
    static const std::unique_ptr<GamePads> instance = CreatePlatformGamePads();
    return instance.get();
}

void GamePads::SetInstance(GamePads* instance)
{
    // Stores the pointer without taking ownership; whoever installs a manager keeps it alive while
    // it is in use.
    sInstalled = instance;
}

GamePads::GamePads()
{
    for (int32_t slot = 0; slot < GamePadSlot::COUNT; ++slot) {
        auto pad = std::make_unique<GamePad>();
        // Reset leaves mIndex alone, so the slot number set here lasts for the life of the record.
        pad->mIndex = slot;
        pad->Reset();
        mGamePads[static_cast<size_t>(slot)] = std::move(pad);
    }
    // Registered before any adapter, which fetches the manager first: the pads are polled before
    // the adapters read them in every tick.
    if (App* app = App::GetInstance())
        app->AddUpdateable(this);
}

GamePads::~GamePads()
{
    App* app = nullptr;
    if (RegisteredApp(app))
        app->RemoveUpdateable(this);
    // Keeps GetInstance from returning a destroyed manager; later calls fall back to the platform
    // one.
    if (sInstalled == this)
        sInstalled = nullptr;
}

const unsigned char* GamePads::GetButtons(int32_t, int32_t&) const
{
    return nullptr;
}

const float* GamePads::GetAxes(int32_t, int32_t&) const
{
    return nullptr;
}

void GamePads::NotifyPluggedIn(GamePadSlot::Type slot)
{
    mPluggedInEvent.Notify(this, slot);
}

void GamePads::NotifyUnplugged(GamePadSlot::Type slot)
{
    mUnpluggedEvent.Notify(this, slot);
}

void GamePads::NotifyAllPluggedIn()
{
    for (int32_t slot = 0; slot < GamePadSlot::COUNT; ++slot)
        if (mGamePads[static_cast<size_t>(slot)]->mConnected)
            NotifyPluggedIn(static_cast<GamePadSlot::Type>(slot));
}

} // namespace v
