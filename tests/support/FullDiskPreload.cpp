// Stands in for a full disk where a test may not mount a small one: preloaded into the program, it fails
// every write to a regular file below ZT_FULL_DISK_ROOT with ENOSPC while the file ZT_FULL_DISK_FLAG exists,
// as a full file system does. Creating, renaming and removing files go on, as they do on a full tmpfs.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

bool IsFull(int fd)
{
    const int saved = errno;
    bool full = false;
    const char* root = std::getenv("ZT_FULL_DISK_ROOT");
    const char* flag = std::getenv("ZT_FULL_DISK_FLAG");
    struct stat status {};
    if (root && flag && ::access(flag, F_OK) == 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        const size_t length = std::strlen(root);
        if (n > 0) {
            target[n] = '\0';
            full = std::strncmp(target, root, length) == 0 && (target[length] == '/' || target[length] == '\0');
        }
    }
    errno = saved;
    return full;
}

template <class Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (count > 0 && IsFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, buffer, count);
}

extern "C" ssize_t writev(int fd, const struct iovec* vector, int count)
{
    static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (count > 0 && IsFull(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, vector, count);
}
