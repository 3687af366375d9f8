#include "v/video/formats/v_VideoFiles.h"

#include <cstdint>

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return "";
    std::string head;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        head.resize(kHeadBytes);
        size_t filled = 0;
        while (filled < head.size()) {
            const ssize_t got = ::read(fd, head.data() + filled, head.size() - filled);
            if (got <= 0)
                break;
            filled += static_cast<size_t>(got);
        }
        head.resize(filled);
    }
    ::close(fd);
    return RecogniseVideoContainer(head);
}

} // namespace v
