#pragma once

#include "v/app/input/v_GamePad.h"

#include <cstdint>
#include <memory>
#include <string>

namespace v {

// Watches one slot of the gamepad manager and turns every change of it into events, sent from its
// Update in the application's update step. Main thread only.
class GamePadEventAdapter : public Updateable {
public:
    // A slot outside 0 to 3 watches nothing.
    explicit GamePadEventAdapter(int32_t slot);
    GamePadEventAdapter(const GamePadEventAdapter&) = delete;
    GamePadEventAdapter& operator=(const GamePadEventAdapter&) = delete;
    virtual ~GamePadEventAdapter();

    // Connect, then one input event per changed value in input order; or disconnect alone.
    void Update() override;

    Event<VoidEventArg> mConnectedEvent;
    Event<VoidEventArg> mDisconnectedEvent;
    Event<GamePadInput::Type> mInputEvent;
    // The manager's record; not owned.
    GamePad* mGamePad = nullptr;
    bool mConnected = false;
    std::string mName;
    std::string mGUID;
    int32_t mIndex;
    // The values last reported; they survive a disconnection.
    float mValues[GamePadInput::COUNT] = {};
};

// Adds one event per changed raw button byte and raw axis value of the device, by its raw index,
// for devices with or without a gamepad mapping. The raw pass runs only when the previous tick had
// seen the pad connected, so raw events start one tick after the connect event.
class GamePadRawEventAdapter : public GamePadEventAdapter {
public:
    explicit GamePadRawEventAdapter(int32_t slot);

    void Update() override;

    Event<unsigned long> mButtonEvent;
    Event<unsigned long> mAxisEvent;
    int32_t mAxisCount = 0;
    std::unique_ptr<float[]> mAxes;
    int32_t mButtonCount = 0;
    std::unique_ptr<unsigned char[]> mButtons;
};

} // namespace v
