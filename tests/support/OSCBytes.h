#pragma once

// OSC packets written byte by byte, for the tests and the fuzz target that need packets no OSC writer
// would make.
#include <cstdint>
#include <string>
#include <vector>

namespace zt_osc_bytes {

// An OSC string: the text, then one to four zero bytes up to a multiple of four.
inline std::string Str(const std::string& text)
{
    std::string bytes = text + '\0';
    bytes.resize((bytes.size() + 3) & ~size_t(3), '\0');
    return bytes;
}

// A big-endian 32-bit word.
inline std::string Word(uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string Bundle(const std::vector<std::string>& elements)
{
    std::string bundle = Str("#bundle") + Word(0) + Word(1);
    for (const std::string& element : elements)
        bundle += Word(static_cast<uint32_t>(element.size())) + element;
    return bundle;
}

// 32 bytes. The parser takes a string to run on to the first four-byte group ending in a zero byte, so the
// X in the address's padding makes it read the type tags ",ii" as address and the first "int" as the type
// tags ",bb": the next word is then a blob size that jumps 4 GB past the datagram, where the second blob's
// size is read.
inline std::string JumpingDatagram()
{
    return std::string("/\0\0X", 4) + Str(",ii") + Str(",bb") + Word(0xFFFFFFF0) + std::string(16, '\0');
}

} // namespace zt_osc_bytes
