#pragma once

#include "v/app/input/v_GamePad.h"

#include <Poco/Logger.h>

#include <cstdint>
#include <string>

namespace v {

// What the gamepad manager reads of the joysticks, by joystick id; tests stand in their own.
class GamePadSource {
public:
    static constexpr int32_t kAxisCount = 6;
    static constexpr int32_t kButtonCount = 15;

    virtual ~GamePadSource() = default;
    virtual bool IsPresent(int32_t id) = 0;
    virtual bool IsGamepad(int32_t id) = 0;
    // Empty when the device has gone.
    virtual std::string GetGUID(int32_t id) = 0;
    virtual std::string GetName(int32_t id) = 0;
    // The standard state in the window system's order; false when it cannot be read.
    virtual bool GetGamepadState(int32_t id, float (&axes)[kAxisCount], unsigned char (&buttons)[kButtonCount]) = 0;
    // The raw arrays, owned by the source; null with count 0 when the device is absent.
    virtual const unsigned char* GetButtons(int32_t id, int32_t& count) = 0;
    virtual const float* GetAxes(int32_t id, int32_t& count) = 0;
    // Adds controller mappings to the built-in ones; 1 on success, 0 on failure.
    virtual int UpdateMappings(const std::string& text) = 0;
};

// The source used by the program.
GamePadSource& GetGLFWGamePadSource();

class PdrGamePads : public GamePads {
public:
    // The source is not owned and must outlive the manager. Pads present now are taken in, and
    // announced, before this returns.
    explicit PdrGamePads(GamePadSource& source = GetGLFWGamePadSource());

    void Update() override;
    const unsigned char* GetButtons(int32_t slot, int32_t& count) const override;
    const float* GetAxes(int32_t slot, int32_t& count) const override;

    void PlugIn(uint32_t slot);
    void Unplug(uint32_t slot);

    Poco::Logger& mLogger;

private:
    void LoadMappings();

    GamePadSource& mSource;
};

} // namespace v
