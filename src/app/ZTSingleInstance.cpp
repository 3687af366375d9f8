/*
 * Lets one running process per user and product name take file paths from later starts over a Unix
 * socket. A start finds a private folder, tries the lock file in it, and on success binds the
 * socket beside it, whose listener thread queues the paths that come in; the program collects them
 * with Receive. A start that finds the lock held calls Forward instead, which sends one path and
 * waits for one answer. The lock must be held before Bind, because Bind removes whatever socket
 * file is at the path. The queue is shared between the listener and the caller of Receive under
 * mMutex.
 */
#include "app/ZTSingleInstance.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>
#include <Poco/Path.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A sender that connected but sends nothing holds the listener no longer than this.
constexpr int kMessageWaitMs = 1000;
// Names longer than this go into the file names shortened, with their hash: a socket path has a small limit.
constexpr size_t kLongestNamePart = 40;

Poco::Logger& Log()
{
    return v::GetLogger("zt.ZTSingleInstance");
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Only a folder that is the user's, no link, and closed to everyone else keeps others from the lock
// and the socket.
bool IsOwnFolder(const std::string& folder, std::string& reason)
{
    // lstat looks at the entry itself, so a link to a good folder fails the directory test below.
    // The mode must be exactly 0700, sticky and set-id bits included: 0750 and 01700 are both
    // refused.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        reason = Poco::format("'%s' cannot be read: %s", folder, ErrorText(errno));
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        reason = Poco::format("'%s' is not a folder", folder);
        return false;
    }
    if (status.st_uid != ::geteuid() || (status.st_mode & 07777) != 0700) {
        reason = Poco::format("'%s' is not the user's alone (owner %u, mode %o)", folder,
                              static_cast<unsigned>(status.st_uid), static_cast<unsigned>(status.st_mode & 07777));
        return false;
    }
    return true;
}

std::string FileStem(const std::string& productName)
{
    // A long name keeps its first 31 bytes, then a dash and eight hex digits, 40 in all. The hash
    // covers the whole name, so two long names with the same beginning still get different files
    // unless their hashes meet.
    std::string stem = productName.size() <= kLongestNamePart
                           ? productName
                           : Poco::format("%s-%08x", productName.substr(0, kLongestNamePart - 9),
                                          static_cast<unsigned>(v::HashDJB2(productName.c_str())));
    // The name stays one file in the folder.
    std::replace(stem.begin(), stem.end(), '/', '-');
    return stem;
}

// The address of the socket; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating null has to fit too: with Linux's 108-byte sun_path, a path of 107 bytes is
    // the longest accepted.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies these credentials, not the message. On failure the result is uid -1, which
// doesn't match the caller's own user, so both callers refuse the peer.
uid_t PeerUser(int socket, pid_t* pid = nullptr)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return static_cast<uid_t>(-1);
    if (pid)
        *pid = peer.pid;
    return peer.uid;
}

// Waits for the socket to be readable; false at the deadline.
bool WaitReadable(int socket, int milliseconds)
{
    pollfd wanted{socket, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&wanted, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    // A peer that hung up also counts as readable; the recv that follows then reports the end or
    // the error.
    return ready > 0;
}

} // namespace

std::string ZTSingleInstance::GetFolder(std::string& reason)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string runtimeReason;
    // A runtime folder that fails the check isn't an error: its reason is dropped and the folder
    // under the temporary path is tried. Only that one's failure reaches the caller, as an empty
    // result with the reason set.
    if (runtime && *runtime && IsOwnFolder(runtime, runtimeReason))
        return runtime;
    const std::string folder = v::JoinPath(Poco::Path::temp(), "zentrope-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The mask may have taken rights the folder needs; nobody else can have replaced it meanwhile.
        ::chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
        reason = Poco::format("'%s' cannot be made: %s", folder, ErrorText(errno));
        return {};
    }
    // A folder that existed already may be anyone's, so it passes the same check as the runtime
    // folder before it is used.
    if (!IsOwnFolder(folder, reason))
        return {};
    return folder;
}

std::string ZTSingleInstance::GetLockPath(const std::string& folder, const std::string& productName)
{
    return v::JoinPath(folder, FileStem(productName) + ".lock");
}

std::string ZTSingleInstance::GetSocketPath(const std::string& folder, const std::string& productName)
{
    return v::JoinPath(folder, FileStem(productName) + ".socket");
}

// Tells three cases apart: kTaken makes this process the running instance, kHeld means another
// open of the file has the lock, and kUnavailable comes with a reason. The kernel drops the lock
// when the process ends, even by a crash, so a lock file left on disk blocks nobody. A second call
// in the same process opens the file anew and gets kHeld.
ZTSingleInstance::Lock ZTSingleInstance::TakeLock(const std::string& path, std::string& reason)
{
    // Kept open for the life of the process; a dialog program started later must not inherit it.
    const int lock = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        reason = Poco::format("the lock '%s' cannot be opened: %s", path, ErrorText(errno));
        return Lock::kUnavailable;
    }
    struct stat status {};
    if (::fstat(lock, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        reason = Poco::format("the lock '%s' is not the user's own", path);
        ::close(lock);
        return Lock::kUnavailable;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
        return Lock::kTaken;
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(lock);
    if (error == EWOULDBLOCK)
        return Lock::kHeld;
    reason = Poco::format("the lock '%s' cannot be taken: %s", path, ErrorText(error));
    return Lock::kUnavailable;
}

ZTSingleInstance::ZTSingleInstance(int socket, std::string socketPath)
    : mSocket(socket), mSocketPath(std::move(socketPath)), mBuffer(kMaxPathBytes + 1), mLogger(Log())
{
    // Started in the body, when the members that Listen uses are all initialized.
    mListener = std::thread([this] { Listen(); });
}

ZTSingleInstance::~ZTSingleInstance()
{
    // The join comes before the close: otherwise the listener could poll a closed descriptor, or
    // one whose number was given to something else. It may take a little over a second when a
    // silent sender has just connected.
    mStop = true;
    mListener.join();
    ::close(mSocket);
    ::unlink(mSocketPath.c_str());
}

std::unique_ptr<ZTSingleInstance> ZTSingleInstance::Bind(const std::string& socketPath)
{
    sockaddr_un address;
    if (!SocketAddress(socketPath, address)) {
        Log().error(Poco::format("Cannot listen for a second start at '%s': the path is too long",
                                 v::EscapeControlChars(socketPath)));
        return nullptr;
    }
    // SOCK_SEQPACKET keeps message borders, so one recv yields one whole path and no length has to
    // be sent along. Non-blocking matters for accept4: a connection that vanishes after the poll
    // gives EAGAIN instead of a stuck listener.
    const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        Log().error(Poco::format("Cannot listen for a second start: %s", ErrorText(errno)));
        return nullptr;
    }
    // The lock is ours, so a socket there is one a killed run left.
    ::unlink(socketPath.c_str());
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket, static_cast<int>(kMaxWaitingPaths)) != 0) {
        Log().error(Poco::format("Cannot listen for a second start at '%s': %s", v::EscapeControlChars(socketPath),
                                 ErrorText(errno)));
        ::close(socket);
        return nullptr;
    }
    return std::unique_ptr<ZTSingleInstance>(new ZTSingleInstance(socket, socketPath));
}

void ZTSingleInstance::Listen()
{
    while (!mStop) {
        // A short wait: the destructor waits for this loop to see the stop.
        if (!WaitReadable(mSocket, 100))
            continue;
        const int connection = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // Out of descriptors, say: the sender waits in the queue meanwhile.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                mLogger.debug("Single-instance socket: " + ErrorText(errno));
                // The pending connection keeps the socket readable, so without this pause the loop
                // would spin until the error clears.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        Serve(connection);
        ::close(connection);
    }
}

// Handles one message and one answer per connection, one connection at a time on the listener's
// thread, which is why mBuffer needs no lock.
void ZTSingleInstance::Serve(int connection)
{
    if (!WaitReadable(connection, kMessageWaitMs))
        return;
    // Read in any case: a message left unread would reset the connection before the sender has the answer.
    // With MSG_TRUNC the answer is the message's own length, also when it did not fit.
    const ssize_t length = ::recv(connection, mBuffer.data(), mBuffer.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0)
        return;
    pid_t pid = 0;
    const uid_t user = PeerUser(connection, &pid);
    std::string answer;
    if (user != ::geteuid()) {
        mLogger.warning(Poco::format("Refused a forwarded path from user %u (process %d): only the user's own "
                                     "starts may open files here",
                                     static_cast<unsigned>(user), static_cast<int>(pid)));
        answer = "The running instance belongs to another user and takes no path from this one.";
    } else {
        answer = Take(static_cast<size_t>(length));
    }
    ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

std::string ZTSingleInstance::Take(size_t size)
{
    if (size == 0)
        return "An empty path names no file.";
    // The buffer has one byte more than the limit, and size is the length as sent, so an oversized
    // path is recognized and refused whole rather than opened under a shortened name.
    if (size > kMaxPathBytes) {
        mLogger.warning(Poco::format("Refused a forwarded path of %z bytes: at most %z are taken, and a path is never "
                                     "cut ('%s...')",
                                     size, kMaxPathBytes,
                                     v::EscapeControlChars(std::string(mBuffer.data(), kMaxPathBytes))));
        return Poco::format("The path is %z bytes long, and the running instance takes a path of at most %z bytes.",
                            size, kMaxPathBytes);
    }
    std::string path(mBuffer.data(), size);
    const std::lock_guard<std::mutex> lock(mMutex);
    // mRefused counts only the paths turned away here, not the empty or oversized ones.
    if (mWaiting.size() >= kMaxWaitingPaths) {
        ++mRefused;
        mLogger.warning(Poco::format("Refused the forwarded path '%s': %z paths wait for the program already (%Lu "
                                     "refused so far)",
                                     v::EscapeControlChars(path), mWaiting.size(),
                                     static_cast<Poco::UInt64>(mRefused)));
        return Poco::format("The running instance has %z paths waiting already and did not take this one.",
                            mWaiting.size());
    }
    mLogger.debug(Poco::format("Forwarded path: '%s'", v::EscapeControlChars(path)));
    mWaiting.push_back(std::move(path));
    // Forward compares the answer with this exact text; it means the path is queued, not that the
    // file is open.
    return kTaken;
}

// Hands out one path per call, oldest first, and returns at once with nothing when none waits.
std::optional<std::string> ZTSingleInstance::Receive()
{
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mWaiting.empty())
        return std::nullopt;
    std::string path = std::move(mWaiting.front());
    mWaiting.pop_front();
    return path;
}

// An empty result means the running instance took the path; otherwise the text says why not. A
// timeout of zero still makes one attempt to connect.
std::string ZTSingleInstance::Forward(const std::string& path, const std::string& socketPath,
                                      std::chrono::milliseconds timeout)
{
    if (path.size() > kMaxPathBytes)
        return Poco::format("The path is %z bytes long, and the running instance takes a path of at most %z "
                            "bytes: it is not handed over.",
                            path.size(), kMaxPathBytes);
    const std::string nothing =
        Poco::format("Nothing answered at '%s' within %Ld ms, so no running instance opens '%s'.",
                     v::EscapeControlChars(socketPath), static_cast<Poco::Int64>(timeout.count()),
                     v::EscapeControlChars(path));
    sockaddr_un address;
    if (!SocketAddress(socketPath, address))
        return nothing;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Connecting and waiting for the answer share one deadline: of 2000 ms, a connection made
    // after 300 leaves 1700. The floor of zero matters, because poll takes a negative time as no
    // limit.
    const auto left = [&] {
        return static_cast<int>(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    };
    // The running instance takes its lock a moment before it listens.
    int socket = -1;
    while (socket < 0) {
        socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return Poco::format("Cannot reach the running instance: %s", ErrorText(errno));
        // Every failure is retried with a fresh socket until the deadline, as the socket file may
        // not exist yet or not listen yet.
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        ::close(socket);
        socket = -1;
        if (left() == 0)
            return nothing;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, left())));
    }
    std::string answer;
    // Checked before anything is sent, so another user's program never sees the path.
    if (PeerUser(socket) != ::geteuid()) {
        answer = Poco::format("The program at '%s' belongs to another user: '%s' is not handed over.",
                              v::EscapeControlChars(socketPath), v::EscapeControlChars(path));
    } else if (::send(socket, path.data(), path.size(), MSG_NOSIGNAL) < 0) {
        answer = Poco::format("Cannot reach the running instance: %s", ErrorText(errno));
    } else if (!WaitReadable(socket, left())) {
        answer = nothing;
    } else {
        std::array<char, 512> text{};
        const ssize_t length = ::recv(socket, text.data(), text.size(), 0);
        if (length <= 0)
            answer = nothing;
        else if (std::string(text.data(), static_cast<size_t>(length)) != kTaken)
            answer.assign(text.data(), static_cast<size_t>(length));
    }
    ::close(socket);
    return answer;
}
