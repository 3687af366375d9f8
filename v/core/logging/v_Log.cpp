#include "v/core/logging/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace v {

namespace {

Poco::Mutex sLogMutex;
// Built once and kept for the life of the process; the root logger holds further references.
Poco::FormattingChannel* sFormattingChannel = nullptr;
Poco::SplitterChannel* sSplitterChannel = nullptr;

// An output that fails (the log file on a full disk or in a folder made read-only) drops the line instead of
// raising into whatever code logged it: no log line may end the program. The failure is said once on
// standard error; the next line opens the output again, so the file goes on once it can be written.
class GuardedChannel : public Poco::Channel {
public:
    explicit GuardedChannel(Poco::Channel* channel) : mChannel(channel) {}

    void log(const Poco::Message& message) override
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        try {
            if (mFailing) {
                mChannel->close();
                mChannel->open();
            }
            errno = 0;
            mChannel->log(message);
            mFailing = false;
        } catch (const std::exception& e) {
            // The stream that failed keeps its error number only this far.
            const int error = errno;
            if (!mFailing)
                SayFailure(error != 0 ? std::string(std::strerror(error)) : std::string(e.what()));
            mFailing = true;
        } catch (...) {
            if (!mFailing)
                SayFailure("unknown error");
            mFailing = true;
        }
    }
    void open() override { mChannel->open(); }
    void close() override { mChannel->close(); }
    void setProperty(const std::string& name, const std::string& value) override
    {
        mChannel->setProperty(name, value);
    }
    std::string getProperty(const std::string& name) const override { return mChannel->getProperty(name); }

protected:
    ~GuardedChannel() override = default;

private:
    // Straight to standard error: the chain that failed is no place to say it.
    void SayFailure(const std::string& reason) const
    {
        std::string output = "the log output";
        try {
            output = "the log file '" + mChannel->getProperty("path") + "'";
        } catch (const Poco::Exception&) {
        }
        std::clog << ("Cannot write " + output + ": " + reason +
                      ". Its lines are dropped until it can be written again.\n")
                  << std::flush;
    }

    Poco::AutoPtr<Poco::Channel> mChannel;
    std::mutex mMutex;
    bool mFailing = false;
};

void SetUpChain()
{
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("[%L%H:%M:%S.%i][%q][%s] %t"));
    sSplitterChannel = new Poco::SplitterChannel;
    sFormattingChannel = new Poco::FormattingChannel(formatter, sSplitterChannel);
    Poco::Logger::root().setChannel(sFormattingChannel);
    Poco::AutoPtr<DebugChannel> debugChannel(new DebugChannel);
    sSplitterChannel->addChannel(debugChannel);
}

} // namespace

Poco::Logger& GetLogger(const std::string& name)
{
    Poco::Mutex::ScopedLock lock(sLogMutex);
    if (!sFormattingChannel)
        SetUpChain();
    return Poco::Logger::get(name);
}

void AddLogChannel(Poco::Channel* channel)
{
    Poco::AutoPtr<Poco::Channel> owned(new GuardedChannel(channel));
    GetLogger("v");
    Poco::Mutex::ScopedLock lock(sLogMutex);
    sSplitterChannel->addChannel(owned);
}

LogFileChannel::LogFileChannel(const std::string& path, uint64_t rotationBytes)
    : mPath(path), mSecondaryPath(path + ".0"), mRotationBytes(rotationBytes)
{
}

LogFileChannel::~LogFileChannel()
{
    CloseLocked();
}

void LogFileChannel::open()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    OpenLocked();
}

void LogFileChannel::close()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    CloseLocked();
}

std::string LogFileChannel::getProperty(const std::string& name) const
{
    if (name == "path")
        return mPath;
    return Poco::Channel::getProperty(name);
}

void LogFileChannel::OpenLocked()
{
    if (mFile >= 0)
        return;
    // The newer file is the current one, as the last run left them.
    struct stat primary {}, secondary {};
    const bool hasPrimary = ::stat(mPath.c_str(), &primary) == 0;
    const bool hasSecondary = ::stat(mSecondaryPath.c_str(), &secondary) == 0;
    const bool secondaryNewer = hasSecondary && (!hasPrimary || secondary.st_mtim.tv_sec > primary.st_mtim.tv_sec ||
                                                 (secondary.st_mtim.tv_sec == primary.st_mtim.tv_sec &&
                                                  secondary.st_mtim.tv_nsec > primary.st_mtim.tv_nsec));
    const std::string& path = secondaryNewer ? mSecondaryPath : mPath;
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        throw Poco::OpenFileException(path, std::strerror(errno));
    struct stat status {};
    ::fstat(file, &status);
    // Older runs left it readable by others.
    if ((status.st_mode & 077) != 0)
        ::fchmod(file, status.st_mode & 0700);
    mFile = file;
    mCurrentPath = path;
    mSize = static_cast<uint64_t>(status.st_size);
}

void LogFileChannel::CloseLocked()
{
    if (mFile >= 0)
        ::close(mFile);
    mFile = -1;
}

void LogFileChannel::Rotate()
{
    const std::string& next = mCurrentPath == mPath ? mSecondaryPath : mPath;
    ::unlink(next.c_str());
    const int file = ::open(next.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        if (!mRotationFailing)
            std::clog << ("Cannot begin the log file '" + next + "': " + std::strerror(errno) +
                          ". Its lines go on in '" + mCurrentPath + "' while there is room.\n")
                      << std::flush;
        mRotationFailing = true;
        return;
    }
    mRotationFailing = false;
    CloseLocked();
    mFile = file;
    mCurrentPath = next;
    mSize = 0;
}

void LogFileChannel::log(const Poco::Message& message)
{
    const std::lock_guard<std::mutex> lock(mMutex);
    OpenLocked();
    if (mRotationBytes > 0 && mSize >= mRotationBytes)
        Rotate();
    // A file that could not rotate is kept to a bound.
    if (mRotationBytes > 0 && mSize >= 2 * mRotationBytes) {
        errno = EFBIG;
        throw Poco::WriteFileException(mCurrentPath, std::strerror(EFBIG));
    }
    const std::string line = message.getText() + '\n';
    for (size_t written = 0; written < line.size();) {
        const ssize_t part = ::write(mFile, line.data() + written, line.size() - written);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0) {
            const int error = part < 0 ? errno : ENOSPC;
            // Opened again for the next line.
            CloseLocked();
            errno = error;
            throw Poco::WriteFileException(mCurrentPath, std::strerror(error));
        }
        written += static_cast<size_t>(part);
        mSize += static_cast<uint64_t>(part);
    }
}

void DebugChannel::log(const Poco::Message& message)
{
    // A line standard error could not take (a full disk under a redirection) costs that line only: the
    // stream would otherwise stay failed and drop every line after it.
    std::clog.clear();
    // One insertion per line so that lines of different threads do not interleave.
    std::clog << (message.getText() + '\n') << std::flush;
}

} // namespace v
