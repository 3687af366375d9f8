#pragma once

#include "v/app/application/v_App.h"
#include "v/core/events/v_Event.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace v {

// The argument of the plug events: which slot changed (the event tells how).
struct GamePadSlot {
    enum Type : int32_t {
        SLOT_0 = 0,
        SLOT_1 = 1,
        SLOT_2 = 2,
        SLOT_3 = 3,
    };
    static constexpr int32_t COUNT = 4;
};

// The inputs of the standard gamepad; indexes every value array of the gamepad records and adapters.
struct GamePadInput {
    enum Type : int32_t {
        STICK_LEFT_X = 0,
        STICK_LEFT_Y = 1,
        STICK_RIGHT_X = 2,
        STICK_RIGHT_Y = 3,
        TRIGGER_LEFT = 4,
        TRIGGER_RIGHT = 5,
        BUTTON_UP = 6,
        BUTTON_DOWN = 7,
        BUTTON_LEFT = 8,
        BUTTON_RIGHT = 9,
        BUTTON_A = 10,
        BUTTON_B = 11,
        BUTTON_X = 12,
        BUTTON_Y = 13,
        BUTTON_STICK_LEFT = 14,
        BUTTON_STICK_RIGHT = 15,
        BUMPER_LEFT = 16,
        BUMPER_RIGHT = 17,
        BUTTON_START = 18,
        BUTTON_SELECT = 19,
        BUTTON_HOME = 20,
    };
    static constexpr int32_t COUNT = 21;

    // The enumerator's name; empty for any other value.
    static const std::string& ToString(Type type);
};

// The state of one slot, owned by the manager and read directly by its consumers. Main thread only.
class GamePad {
public:
    static constexpr float kDeadZone = 0.1f;

    GamePad() = default;
    GamePad(const GamePad&) = delete;
    GamePad& operator=(const GamePad&) = delete;

    // An empty slot: flags false, texts "Unknown", values 0, no axis seen at rest.
    void Reset();
    void ResetValues();
    // Sticks report only once they have been seen inside the dead zone since the last reset, so a
    // stick held off-centre while the pad is plugged in reads 0 until released. Not finite gives 0.
    void SetValue(uint32_t index, float value);

    // The device's raw arrays, through the manager; null with count 0 when the slot is empty.
    const unsigned char* GetButtons(int32_t& count) const;
    const float* GetAxes(int32_t& count) const;

    int32_t mIndex = 0;
    bool mConnected = false;
    bool mIsGamepad = false;
    std::string mGUID;
    std::string mName;
    float mValues[GamePadInput::COUNT] = {};
    // Bit n: stick axis n has been read inside the dead zone.
    uint64_t mAtRest = 0;
};

// Up to four game controllers, polled once per tick of the application's update step, in which it
// registers itself when it is made. Everything here runs on the main thread.
class GamePads : public Updateable {
public:
    // The installed manager, else the process-wide one on the window system, made on the first call.
    static GamePads* GetInstance();
    // Tests put a manager on their own source in place of the process-wide one; null undoes it.
    static void SetInstance(GamePads* instance);

    GamePads();
    GamePads(const GamePads&) = delete;
    GamePads& operator=(const GamePads&) = delete;
    virtual ~GamePads();

    void Update() override = 0;
    // The device's raw arrays; the base has none and leaves count as it is.
    virtual const unsigned char* GetButtons(int32_t slot, int32_t& count) const;
    virtual const float* GetAxes(int32_t slot, int32_t& count) const;

    void NotifyPluggedIn(GamePadSlot::Type slot);
    void NotifyUnplugged(GamePadSlot::Type slot);
    // Sends the plug-in event again for every connected slot, in slot order: pads present when the
    // manager was made were announced before anyone could listen.
    void NotifyAllPluggedIn();

    Event<GamePadSlot::Type> mPluggedInEvent;
    Event<GamePadSlot::Type> mUnpluggedEvent;
    // Never null between construction and destruction.
    std::array<std::unique_ptr<GamePad>, GamePadSlot::COUNT> mGamePads;
};

// The manager on the window system's joysticks, made by the platform layer.
std::unique_ptr<GamePads> CreatePlatformGamePads();

} // namespace v
