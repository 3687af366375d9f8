#pragma once

#include <cstdint>

namespace v {

// A key combination packed into one code: bit 0 Shift, bit 1 Control, bit 2 Alt, bit 3 Cmd (Super),
// the key code from bit 4. The low bits match the modifier bits of key events, so a shortcut code is
// the modifier bits plus the key code shifted left by 4.
class Shortcut {
public:
    static constexpr int32_t SHIFT = 1;
    static constexpr int32_t CONTROL = 2;
    static constexpr int32_t ALT = 4;
    static constexpr int32_t CMD = 8;

    Shortcut(bool control, bool cmd, bool alt, bool shift, int32_t key)
        : mCode((shift ? SHIFT : 0) | (control ? CONTROL : 0) | (alt ? ALT : 0) | (cmd ? CMD : 0) |
                static_cast<int32_t>(static_cast<uint32_t>(key) << 4))
    {
    }

    int32_t mCode;
};

} // namespace v
