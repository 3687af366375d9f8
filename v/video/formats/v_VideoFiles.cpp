#include "v/video/formats/v_VideoFiles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace v {

namespace {

// Enough for the first pages of an Ogg file, which start every stream it holds.
constexpr size_t kHeadBytes = 64 * 1024;

bool StartsWith(std::string_view text, size_t at, std::string_view prefix)
{
    return text.size() >= at + prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// Ogg page header: capture pattern, version, flags, granule, serial, sequence, checksum, segment count.
constexpr size_t kOggHeader = 27;
constexpr uint8_t kOggBeginsStream = 0x02;

uint32_t ReadLE32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// The whole length of the page at `at`, or 0 when no whole page of version 0 starts there.
size_t OggPageLength(std::string_view bytes, size_t at)
{
    if (!StartsWith(bytes, at, "OggS") || bytes.size() < at + kOggHeader || bytes[at + 4] != 0)
        return 0;
    const size_t segments = static_cast<uint8_t>(bytes[at + 26]);
    if (bytes.size() < at + kOggHeader + segments)
        return 0;
    size_t length = kOggHeader + segments;
    for (size_t i = 0; i < segments; ++i)
        length += static_cast<uint8_t>(bytes[at + kOggHeader + i]);
    return bytes.size() >= at + length ? length : 0;
}

// Opens a regular file without waiting on a pipe or a device; -1 otherwise.
int OpenRegularFile(const std::string& path, off_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = status.st_size;
    return fd;
}

std::string ReadAt(int fd, off_t offset, size_t count)
{
    std::string bytes(count, '\0');
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(fd, bytes.data() + filled, count - filled, offset + static_cast<off_t>(filled));
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::string RecogniseVideoContainer(std::string_view head)
{
    if (StartsWith(head, 0, "\x1a\x45\xdf\xa3"))
        return "Matroska";
    if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "AVI "))
        return "AVI";
    if (StartsWith(head, 0, std::string_view("\0\0\1\xba", 4)) || StartsWith(head, 0, std::string_view("\0\0\1\xb3", 4)))
        return "MPEG";
    if (StartsWith(head, 0, "OggS"))
        return head.find("\x80theora") != std::string_view::npos ? "Ogg" : "";
    // An MP4 or QuickTime file starts with one of these boxes; a file type box names sound files as such.
    for (const std::string_view box : {"ftyp", "moov", "mdat", "wide", "free", "skip"}) {
        if (!StartsWith(head, 4, box))
            continue;
        if (box == "ftyp" && (StartsWith(head, 8, "M4A ") || StartsWith(head, 8, "M4B ")))
            return "";
        return "MP4";
    }
    return "";
}

std::string RecogniseVideoFile(const std::string& path)
{
    off_t size = 0;
    const int fd = OpenRegularFile(path, size);
    if (fd < 0)
        return "";
    const std::string head = ReadAt(fd, 0, kHeadBytes);
    ::close(fd);
    return RecogniseVideoContainer(head);
}

bool IsChainedOggFile(const std::string& path)
{
    off_t size = 0;
    const int fd = OpenRegularFile(path, size);
    if (fd < 0)
        return false;
    const std::string head = ReadAt(fd, 0, kHeadBytes);
    const off_t tailStart = std::max<off_t>(0, size - static_cast<off_t>(kHeadBytes));
    const std::string tail = ReadAt(fd, tailStart, kHeadBytes);
    ::close(fd);

    // Every stream of a part begins on the pages before the part's first page of data.
    std::vector<uint32_t> first;
    for (size_t at = 0, length = 0; (length = OggPageLength(head, at)) != 0; at += length) {
        if (!(static_cast<uint8_t>(head[at + 5]) & kOggBeginsStream))
            break;
        first.push_back(ReadLE32(head, at + 14));
    }
    if (first.empty())
        return false;
    // The last whole page; "OggS" inside a packet rarely forms one that ends within the file.
    for (size_t at = tail.rfind("OggS"); at != std::string::npos; at = at ? tail.rfind("OggS", at - 1) : std::string::npos) {
        if (OggPageLength(tail, at) != 0)
            return std::find(first.begin(), first.end(), ReadLE32(tail, at + 14)) == first.end();
    }
    return false;
}

} // namespace v
