/*
 * Polls the joystick slots through a GamePadSource and keeps one pad record per slot in step with
 * them. The constructor loads extra mappings and then plugs in the pads already present; after
 * that each Update compares presence with the record, plugs in or unplugs on a difference, and
 * copies the mapped state into the pad's values. GLFW is reached only through the source, so
 * another source can stand in for it. GLFW allows its joystick functions on the main thread only,
 * so construction, Update and the raw reads belong there.
 */
#include "v/app/native/v_GamePad_GLFW.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <GLFW/glfw3.h>

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace v {

namespace {

// Where each of the fifteen buttons of the standard state goes among the inputs.
constexpr GamePadInput::Type kButtonInputs[GamePadSource::kButtonCount] = {
    GamePadInput::BUTTON_A,          GamePadInput::BUTTON_B,           GamePadInput::BUTTON_X,
    GamePadInput::BUTTON_Y,          GamePadInput::BUMPER_LEFT,        GamePadInput::BUMPER_RIGHT,
    GamePadInput::BUTTON_SELECT,     GamePadInput::BUTTON_START,       GamePadInput::BUTTON_HOME,
    GamePadInput::BUTTON_STICK_LEFT, GamePadInput::BUTTON_STICK_RIGHT, GamePadInput::BUTTON_UP,
    GamePadInput::BUTTON_RIGHT,      GamePadInput::BUTTON_DOWN,        GamePadInput::BUTTON_LEFT,
};
// The table above and the copy loops below rely on these counts matching GLFW's arrays; a GLFW
// with more inputs stops the build here.
static_assert(GLFW_GAMEPAD_BUTTON_LAST + 1 == GamePadSource::kButtonCount);
static_assert(GLFW_GAMEPAD_AXIS_LAST + 1 == GamePadSource::kAxisCount);

// A mapping database larger than this is no database.
constexpr uint64_t kMaxMappingsSize = 16 * 1024 * 1024;

// Device texts reach logs and views: no control character may start markup there.
std::string CleanDeviceText(const std::string& text)
{
    // Also covers a device whose name or GUID GLFW does not give, since the source turns null into
    // an empty string.
    if (text.empty())
        return "Unknown";
    // Repaired first, so the loop below can work byte by byte: in valid UTF-8 the bytes of longer
    // sequences are 0x80 or above and pass through unchanged.
    std::string clean = ReplaceInvalidUTF8(text);
    std::string result;
    result.reserve(clean.size());
    for (char c : clean) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            result += "\xEF\xBF\xBD";
        else
            result += c;
    }
    return result;
}

class GLFWGamePadSource : public GamePadSource {
public:
    bool IsPresent(int32_t id) override { return glfwJoystickPresent(id) != GLFW_FALSE; }
    bool IsGamepad(int32_t id) override { return glfwJoystickIsGamepad(id) != GLFW_FALSE; }

    std::string GetGUID(int32_t id) override
    {
        const char* text = glfwGetJoystickGUID(id);
        // Building a std::string from null is undefined, so a missing text becomes an empty one.
        return text ? text : "";
    }

    std::string GetName(int32_t id) override
    {
        const char* text = glfwGetJoystickName(id);
        return text ? text : "";
    }

    bool GetGamepadState(int32_t id, float (&axes)[kAxisCount], unsigned char (&buttons)[kButtonCount]) override
    {
        GLFWgamepadstate state;
        // Fails for an absent device and for one without a mapping; the caller's arrays are then
        // left untouched and must not be read.
        if (glfwGetGamepadState(id, &state) == GLFW_FALSE)
            return false;
        for (int32_t i = 0; i < kAxisCount; ++i)
            axes[i] = state.axes[i];
        for (int32_t i = 0; i < kButtonCount; ++i)
            buttons[i] = state.buttons[i];
        return true;
    }

    const unsigned char* GetButtons(int32_t id, int32_t& count) override
    {
        int n = 0;
        const unsigned char* buttons = glfwGetJoystickButtons(id, &n);
        // Null comes with a count of 0, so a loop over the count needs no null check. The array
        // belongs to GLFW and must not be freed or kept past a disconnection.
        count = buttons ? n : 0;
        return buttons;
    }

    const float* GetAxes(int32_t id, int32_t& count) override
    {
        int n = 0;
        const float* axes = glfwGetJoystickAxes(id, &n);
        count = axes ? n : 0;
        return axes;
    }

    int UpdateMappings(const std::string& text) override { return glfwUpdateGamepadMappings(text.c_str()); }
};

bool IsSlot(int32_t slot)
{
    return slot >= 0 && slot < GamePadSlot::COUNT;
}

} // namespace

std::unique_ptr<GamePads> CreatePlatformGamePads()
{
    return std::make_unique<PdrGamePads>();
}

GamePadSource& GetGLFWGamePadSource()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static GLFWGamePadSource source;
    return source;
}

PdrGamePads::PdrGamePads(GamePadSource& source) : mLogger(GetLogger("v.glfw.PdrGamePads")), mSource(source)
{
    if (mLogger.debug())
        mLogger.debug("CONSTRUCT");
    // Must come before the first PlugIn: whether a device counts as a gamepad, which PlugIn
    // records, depends on the mappings known by then.
    LoadMappings();
    for (uint32_t slot = 0; slot < GamePadSlot::COUNT; ++slot)
        if (mSource.IsPresent(static_cast<int32_t>(slot)))
            PlugIn(slot);
}

void PdrGamePads::LoadMappings()
{
    App* app = App::GetInstance();
    // Without an application there is no configuration folder to look in, and GLFW keeps the
    // mappings it has.
    if (!app)
        return;
    const std::string path = JoinPath(app->GetConfPath(), "gamecontrollerdb.txt");
    std::string text;
    // A missing, unreadable, oversized or irregular file is passed over without a word.
    try {
        text = ReadFileText(path, kMaxMappingsSize);
    } catch (const Poco::Exception&) {
        return;
    }
    const int result = mSource.UpdateMappings(text);
    if (mLogger.notice())
        mLogger.notice(Poco::format("Updated GamePad mappings from '%s': %?d", path, result));
}

void PdrGamePads::Update()
{
    for (uint32_t slot = 0; slot < GamePadSlot::COUNT; ++slot) {
        const auto id = static_cast<int32_t>(slot);
        GamePad& pad = *mGamePads[slot];
        const bool present = mSource.IsPresent(id);
        // Changes of presence are handled before the values are read, so a pad plugged in on this
        // tick also gets its values on this tick.
        if (present != pad.mConnected) {
            if (present)
                PlugIn(slot);
            else
                Unplug(slot);
        }
        if (!pad.mConnected)
            continue;
        float axes[GamePadSource::kAxisCount];
        unsigned char buttons[GamePadSource::kButtonCount];
        if (!mSource.GetGamepadState(id, axes, buttons)) {
            // A device without a mapping stays connected but has its values reset; its raw buttons
            // and axes remain available through GetButtons and GetAxes.
            pad.ResetValues();
            continue;
        }
        // The six axes come in the inputs' own order.
        for (uint32_t i = 0; i < GamePadSource::kAxisCount; ++i)
            pad.SetValue(i, axes[i]);
        // Button states of 0 and 1 become 0.0 and 1.0, placed by the table: state button 4 goes to
        // BUMPER_LEFT.
        for (uint32_t i = 0; i < GamePadSource::kButtonCount; ++i)
            pad.SetValue(static_cast<uint32_t>(kButtonInputs[i]), static_cast<float>(buttons[i]));
    }
}

void PdrGamePads::PlugIn(uint32_t slot)
{
    if (slot >= GamePadSlot::COUNT)
        return;
    const auto id = static_cast<int32_t>(slot);
    GamePad& pad = *mGamePads[slot];
    // Clears what an earlier device in this slot may have left behind.
    pad.ResetValues();
    pad.mGUID = CleanDeviceText(mSource.GetGUID(id));
    pad.mName = CleanDeviceText(mSource.GetName(id));
    pad.mConnected = true;
    pad.mIsGamepad = mSource.IsGamepad(id);
    if (!pad.mIsGamepad && mLogger.warning())
        mLogger.warning("PluggedIn: !glfwJoystickIsGamepad");
    // Sent last, so a listener finds the name, GUID and flags already filled in.
    NotifyPluggedIn(static_cast<GamePadSlot::Type>(slot));
}

void PdrGamePads::Unplug(uint32_t slot)
{
    if (slot >= GamePadSlot::COUNT)
        return;
    // Reset comes before the notice, so a listener that needs the pad's former data must have kept
    // its own copy. Update relies on mConnected being false afterwards, or it would unplug the
    // slot again on the next tick.
    mGamePads[slot]->Reset();
    NotifyUnplugged(static_cast<GamePadSlot::Type>(slot));
}

const unsigned char* PdrGamePads::GetButtons(int32_t slot, int32_t& count) const
{
    // Set first, so a slot out of range gives null together with a count of 0.
    count = 0;
    return IsSlot(slot) ? mSource.GetButtons(slot, count) : nullptr;
}

const float* PdrGamePads::GetAxes(int32_t slot, int32_t& count) const
{
    count = 0;
    return IsSlot(slot) ? mSource.GetAxes(slot, count) : nullptr;
}

} // namespace v
