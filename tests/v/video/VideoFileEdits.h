#pragma once

// Small edits of the headers in video files that Debian's encoders made, as a hostile or a phone's file
// differs from them: a Theora or VP9 stream that claims another frame size, an MP4 track turned as a
// portrait clip is.
#include <array>
#include <cstdint>
#include <string>

namespace videoedit {

inline uint32_t OggChecksum(const std::string& page)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
            entries[i] = crc;
        }
        return entries;
    }();
    uint32_t crc = 0;
    for (char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<uint8_t>(c)) & 0xff];
    return crc;
}

// Every Ogg page's checksum made anew over its edited bytes.
inline void FixOggChecksums(std::string& bytes)
{
    for (size_t at = bytes.find("OggS"); at != std::string::npos && bytes.size() - at >= 27;
         at = bytes.find("OggS", at + 1)) {
        const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
        if (bytes.size() - at < 27 + segments)
            return;
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            size += static_cast<uint8_t>(bytes[at + 27 + i]);
        if (size > bytes.size() - at)
            return;
        bytes.replace(at + 22, 4, 4, '\0');
        const uint32_t crc = OggChecksum(bytes.substr(at, size));
        for (int i = 0; i < 4; ++i)
            bytes[at + 22 + size_t(i)] = static_cast<char>(crc >> (8 * i));
    }
}

inline void PutBigEndian(std::string& bytes, size_t at, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + size_t(i)] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

// A Theora stream's identification header claims frames of that size (whole macroblocks) around a picture of
// the size given; in Ogg, the pages' checksums follow. False when the file holds no such header.
inline bool ClaimTheoraFrame(std::string& bytes, uint32_t frameWidth, uint32_t frameHeight, uint32_t pictureWidth,
                             uint32_t pictureHeight)
{
    const size_t at = bytes.find("\x80theora");
    if (at == std::string::npos || bytes.size() - at < 42)
        return false;
    PutBigEndian(bytes, at + 10, frameWidth / 16, 2);
    PutBigEndian(bytes, at + 12, frameHeight / 16, 2);
    PutBigEndian(bytes, at + 14, pictureWidth, 3);
    PutBigEndian(bytes, at + 17, pictureHeight, 3);
    bytes[at + 20] = 0;
    bytes[at + 21] = 0;
    if (bytes.compare(0, 4, "OggS") == 0)
        FixOggChecksums(bytes);
    return true;
}

// The first VP9 key frame claims that size; its container still says what it said.
inline bool ClaimVP9KeyFrame(std::string& bytes, uint32_t width, uint32_t height)
{
    const auto read = [&](size_t bit, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value = (value << 1) | ((static_cast<uint8_t>(bytes[bit / 8]) >> (7 - bit % 8)) & 1u);
        return value;
    };
    const auto write = [&](size_t bit, int count, uint32_t value) {
        for (int i = count - 1; i >= 0; --i, ++bit) {
            const auto mask = static_cast<char>(0x80 >> (bit % 8));
            bytes[bit / 8] = static_cast<char>(((value >> i) & 1) ? (bytes[bit / 8] | mask) : (bytes[bit / 8] & ~mask));
        }
    };
    const size_t bits = bytes.size() * 8;
    // A key frame's sync code follows its marker, profile, a reserved bit in profile 3, and four flags.
    for (size_t sync = 9; sync + 24 + 40 <= bits; ++sync) {
        if (read(sync, 24) != 0x498342)
            continue;
        for (const size_t before : {size_t(8), size_t(9)}) {
            const size_t start = sync - before;
            if (read(start, 2) != 2)
                continue;
            const uint32_t profile = read(start + 2, 1) | (read(start + 3, 1) << 1);
            if ((profile == 3) != (before == 9) || read(start + before - 4, 2) != 0)
                continue;
            // The colour: the depth in profiles 2 and 3, the space, then range and sampling unless it is RGB.
            size_t at = sync + 24 + (profile >= 2 ? 1 : 0);
            const uint32_t space = read(at, 3);
            at += 3;
            const bool sampled = profile == 1 || profile == 3;
            at += space != 7 ? (sampled ? 4 : 1) : (sampled ? 1 : 0);
            write(at, 16, width - 1);
            write(at + 16, 16, height - 1);
            return true;
        }
    }
    return false;
}

// The first MP4 track's matrix turned as a phone writes a portrait clip shot on its side: shown turned a
// quarter clockwise.
inline bool TurnMP4Track(std::string& bytes)
{
    const size_t at = bytes.find("tkhd");
    if (at == std::string::npos || bytes.size() - at < 100)
        return false;
    // Version 1 boxes have 64-bit times.
    const size_t matrix = at + 4 + 4 + (bytes[at + 4] == 1 ? 32 : 20) + 16;
    const uint32_t turned[9] = {0, 0x10000, 0, 0xffff0000u, 0, 0, 0, 0, 0x40000000};
    for (size_t i = 0; i < 9; ++i)
        PutBigEndian(bytes, matrix + 4 * i, turned[i], 4);
    return true;
}

} // namespace videoedit
