#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zt::test {

// A folder on a small file system of its own, a tmpfs mounted for the test, that the test can fill to the
// last byte and make read-only, as a full disk or a read-only medium behaves. Where the test may not mount,
// IsMounted is false and the test takes its stand-in; the mount goes with the object.
class MountedFolder {
public:
    MountedFolder(const std::string& path, uint64_t bytes) : mPath(path)
    {
        std::filesystem::create_directories(path);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mMounted = ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        mError = mMounted ? 0 : errno;
    }
    ~MountedFolder()
    {
        Free();
        if (mMounted)
            ::umount2(mPath.c_str(), MNT_DETACH);
    }
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool IsMounted() const { return mMounted; }
    // Why it could not be mounted.
    int MountError() const { return mError; }
    const std::string& Path() const { return mPath; }

    // Takes every free byte with a file of its own; false when the disk did not end up full.
    bool Fill()
    {
        // Never the disk the folder lies on when nothing was mounted.
        if (!mMounted)
            return false;
        const std::string filler = mPath + "/.filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::vector<char> block(64 * 1024, 'f');
        int error = 0;
        for (size_t size = block.size(); size > 0;) {
            if (::write(fd, block.data(), size) >= 0)
                continue;
            error = errno;
            // The last block that does not fit goes in smaller pieces.
            size = error == ENOSPC ? size / 2 : 0;
        }
        ::close(fd);
        mFilled = true;
        return error == ENOSPC;
    }
    // Gives the room back; false when the filler cannot be removed.
    bool Free()
    {
        const bool freed = !mFilled || ::unlink((mPath + "/.filler").c_str()) == 0;
        mFilled = false;
        return freed;
    }
    // From now on nothing in it can be written, by root either, until MakeWritable. No file in it may be
    // open for writing.
    bool MakeReadOnly() { return Remount(MS_RDONLY); }
    bool MakeWritable() { return Remount(0); }

private:
    bool Remount(unsigned long flags)
    {
        return mMounted &&
               ::mount("tmpfs", mPath.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | flags, nullptr) == 0;
    }

    std::string mPath;
    bool mMounted = false;
    bool mFilled = false;
    int mError = 0;
};

} // namespace zt::test
