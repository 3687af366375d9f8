#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace v {

// A key combination packed into one word: bit 0 Shift, bit 1 Ctrl, bit 2 Alt, bit 3 Cmd (Super),
// the key code from bit 4. The low bits match the modifier bits of key events, so a shortcut code is
// the modifier bits plus the key code shifted left by 4. Compared and hashed as the whole word.
class Shortcut {
public:
    static constexpr uint32_t SHIFT = 1;
    static constexpr uint32_t CONTROL = 2;
    static constexpr uint32_t ALT = 4;
    static constexpr uint32_t CMD = 8;

    // The name of a key in the current keyboard layout, "" for none.
    using KeyNameFunction = std::string (*)(int32_t key);

    Shortcut(bool control, bool cmd, bool alt, bool shift, int32_t key)
        : mCode((shift ? SHIFT : 0) | (control ? CONTROL : 0) | (alt ? ALT : 0) | (cmd ? CMD : 0) |
                (static_cast<uint32_t>(key) << 4))
    {
    }

    // With the platform's primary modifier, which is Ctrl here.
    static Shortcut Make(bool primary, bool alt, bool shift, int32_t key) { return {primary, false, alt, shift, key}; }

    int32_t GetKey() const { return static_cast<int32_t>(mCode >> 4); }
    uint32_t GetModifiers() const { return mCode & 15u; }

    // For menus: "Shift+Ctrl+S", "Alt+Ctrl+F5", "F1".
    std::string ToString() const;

    // "F1" to "F25" for the function keys, else the layout's name of a printable key, else "".
    static std::string GetKeyName(int32_t key);
    // The first code from 32 to 347 whose key name equals the name with its ASCII letters lower-cased,
    // else fallback; letter shortcuts follow the user's layout through it.
    static int32_t KeyFromName(const std::string& name, int32_t fallback);

    // Replaces the layout query behind GetKeyName (tests use a table); null restores the platform's.
    // Returns the one replaced.
    static KeyNameFunction SetKeyNameFunction(KeyNameFunction function);

    bool operator==(const Shortcut&) const = default;

    uint32_t mCode;
};

// The modifier names present, "Shift", "Alt", "Ctrl", "Cmd" in that order, joined by "|".
std::string ModifiersToString(uint32_t modifiers);

// The platform's key-name query (native/).
std::string GetPlatformKeyName(int32_t key);

} // namespace v

template <>
struct std::hash<v::Shortcut> {
    size_t operator()(const v::Shortcut& shortcut) const noexcept { return std::hash<uint32_t>()(shortcut.mCode); }
};
