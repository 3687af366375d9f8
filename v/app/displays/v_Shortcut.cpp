/*
 * Turns packed shortcuts into menu text and key names back into key codes. Both directions go
 * through GetKeyName, which names the function keys itself and asks the replaceable function in
 * sKeyName for the rest. That pointer is process-wide and has no lock.
 */
#include "v/app/displays/v_Shortcut.h"

namespace v {

namespace {

constexpr int32_t kF1 = 290;
constexpr int32_t kF25 = 314;

Shortcut::KeyNameFunction sKeyName = &GetPlatformKeyName;

// Fixed order for menus: Shift, Alt, Ctrl, Cmd.
std::string JoinModifiers(uint32_t modifiers, const char* separator)
{
    static const std::pair<uint32_t, const char*> kNames[] = {
        {Shortcut::SHIFT, "Shift"}, {Shortcut::ALT, "Alt"}, {Shortcut::CONTROL, "Ctrl"}, {Shortcut::CMD, "Cmd"}};
    std::string text;
    for (const auto& [bit, name] : kNames) {
        if ((modifiers & bit) == 0)
            continue;
        if (!text.empty())
            text += separator;
        text += name;
    }
    return text;
}

} // namespace

std::string Shortcut::ToString() const
{
    std::string text = JoinModifiers(GetModifiers(), "+");
    if (!text.empty())
        text += '+';
    // Only ASCII letters are raised; other bytes, such as those of UTF-8 names, pass unchanged.
    // Code 1330 is key 83 with modifier 2, giving "Ctrl+S" if the layout names that key "s".
    for (char c : GetKeyName(GetKey()))
        text += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

std::string Shortcut::GetKeyName(int32_t key)
{
    // Key 294 gives 294 - 290 + 1, hence "F5", without asking the layout.
    if (key >= kF1 && key <= kF25)
        return "F" + std::to_string(key - kF1 + 1);
    return sKeyName(key);
}

int32_t Shortcut::KeyFromName(const std::string& name, int32_t fallback)
{
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // The lowest code wins when keys share a name. Nothing is cached, so each call follows the
    // current key-name function.
    for (int32_t key = 32; key <= 347; ++key)
        if (GetKeyName(key) == lower)
            return key;
    return fallback;
}

Shortcut::KeyNameFunction Shortcut::SetKeyNameFunction(KeyNameFunction function)
{
    const KeyNameFunction previous = sKeyName;
    // Substituting the platform query for null keeps sKeyName callable without a check.
    sKeyName = function ? function : &GetPlatformKeyName;
    return previous;
}

std::string ModifiersToString(uint32_t modifiers)
{
    return JoinModifiers(modifiers, "|");
}

} // namespace v
