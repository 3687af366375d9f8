/*
 * Replaces the joystick layer under the game pad manager with four devices in memory, which a test
 * reaches by index and changes between ticks. Queries answer from the device's present fields, and
 * an id outside 0 to 3 is answered like a device that is not there. Presence polls and mapping
 * texts are also recorded, so a test can check what the manager asked for and what it passed on.
 */
#pragma once

#include "v/app/native/v_GamePad_GLFW.h"

#include <array>
#include <string>
#include <vector>

namespace zt::test {

// Stands in for the joysticks: four devices the test plugs in and out and moves.
class FakeGamePadSource : public v::GamePadSource {
public:
    struct Device {
        bool present = false;
        bool gamepad = true;
        bool stateReadable = true;
        std::string guid = "03000000de280000ff11000001000000";
        std::string name = "Test Pad";
        // Sticks centred at 0 and triggers released at -1, as GLFW reports a pad at rest.
        float axes[kAxisCount] = {0, 0, 0, 0, -1, -1};
        unsigned char buttons[kButtonCount] = {};
        std::vector<float> rawAxes;
        std::vector<unsigned char> rawButtons;
    };

    bool IsPresent(int32_t id) override
    {
        // Recorded before the range check, so a poll for an id outside the range is noted too.
        mPolledIds.push_back(id);
        return Valid(id) && mDevices[static_cast<size_t>(id)].present;
    }
    bool IsGamepad(int32_t id) override { return Valid(id) && mDevices[static_cast<size_t>(id)].gamepad; }
    std::string GetGUID(int32_t id) override { return Valid(id) ? mDevices[static_cast<size_t>(id)].guid : ""; }
    std::string GetName(int32_t id) override { return Valid(id) ? mDevices[static_cast<size_t>(id)].name : ""; }
    bool GetGamepadState(int32_t id, float (&axes)[kAxisCount], unsigned char (&buttons)[kButtonCount]) override
    {
        if (!Valid(id))
            return false;
        const Device& d = mDevices[static_cast<size_t>(id)];
        // On failure the arrays are left as they were, so the caller must not read them after
        // false.
        if (!d.present || !d.gamepad || !d.stateReadable)
            return false;
        for (int i = 0; i < kAxisCount; ++i)
            axes[i] = d.axes[i];
        for (int i = 0; i < kButtonCount; ++i)
            buttons[i] = d.buttons[i];
        return true;
    }
    const unsigned char* GetButtons(int32_t id, int32_t& count) override
    {
        count = 0;
        if (!Valid(id) || !mDevices[static_cast<size_t>(id)].present)
            return nullptr;
        auto& raw = mDevices[static_cast<size_t>(id)].rawButtons;
        count = static_cast<int32_t>(raw.size());
        // Points into the device's own vector: a test that assigns or resizes it makes an earlier
        // pointer stale. The same holds for the axes.
        return raw.data();
    }
    const float* GetAxes(int32_t id, int32_t& count) override
    {
        count = 0;
        if (!Valid(id) || !mDevices[static_cast<size_t>(id)].present)
            return nullptr;
        auto& raw = mDevices[static_cast<size_t>(id)].rawAxes;
        count = static_cast<int32_t>(raw.size());
        return raw.data();
    }
    int UpdateMappings(const std::string& text) override
    {
        mMappings.push_back(text);
        return mMappingResult;
    }

    // Unlike the queries, this does not check the id.
    Device& operator[](int id) { return mDevices[static_cast<size_t>(id)]; }

    std::vector<int32_t> mPolledIds;
    std::vector<std::string> mMappings;
    int mMappingResult = 1;

private:
    static bool Valid(int32_t id) { return id >= 0 && id < 4; }
    std::array<Device, 4> mDevices;
};

} // namespace zt::test
