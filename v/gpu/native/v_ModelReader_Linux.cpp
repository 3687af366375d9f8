#include "v/gpu/meshes/v_ModelReader.h"
#include "v/gpu/meshes/v_ModelStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace v {

namespace {

using Clock = std::chrono::steady_clock;
// How often a wait looks at the cancel flag.
constexpr std::chrono::milliseconds kSlice{20};

// The reader's answer pipe, read against the deadline and the cancel flag.
class AnswerPipe {
public:
    AnswerPipe(int fd, Clock::time_point deadline, const std::atomic<bool>* cancel)
        : mFd(fd)
        , mDeadline(deadline)
        , mCancel(cancel)
    {
    }

    // Exactly size bytes, or false: at the end, the deadline, a cancel or an error.
    bool Read(void* data, size_t size)
    {
        auto* out = static_cast<char*>(data);
        while (size > 0) {
            if (!Wait())
                return false;
            const ssize_t got = ::read(mFd, out, std::min<size_t>(size, SSIZE_MAX));
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                mEnded = got == 0;
                return false;
            }
            out += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    // Whether the answer is followed by the end of the stream and nothing else.
    bool EndsHere()
    {
        char byte = 0;
        return !Read(&byte, 1) && mEnded;
    }

    bool Ended() const { return mEnded; }
    bool TimedOut() const { return mTimedOut; }
    bool Cancelled() const { return mCancelled; }

private:
    // Data or the end to read; false at the deadline or a cancel.
    bool Wait()
    {
        for (;;) {
            if (mCancel && mCancel->load(std::memory_order_relaxed)) {
                mCancelled = true;
                return false;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mDeadline - Clock::now());
            if (left.count() <= 0) {
                mTimedOut = true;
                return false;
            }
            pollfd ready{mFd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(std::min(left, kSlice).count()));
            if (polled > 0)
                return true;
            if (polled < 0 && errno != EINTR)
                return true; // the read says what is wrong
        }
    }

    const int mFd;
    const Clock::time_point mDeadline;
    const std::atomic<bool>* mCancel;
    bool mEnded = false;
    bool mTimedOut = false;
    bool mCancelled = false;
};

struct Ended {
    int status = 0;
    // Ended by us, at the deadline, for a cancel or for a broken answer.
    bool killed = false;
};

// Waits for the reader to end until the deadline or a cancel, and ends it then; at once when endNow is set.
Ended Reap(pid_t pid, Clock::time_point deadline, const std::atomic<bool>* cancel, bool endNow, bool& timedOut,
           bool& cancelled)
{
    Ended ended;
    for (;;) {
        const pid_t done = ::waitpid(pid, &ended.status, WNOHANG);
        if (done == pid)
            return ended;
        if (done < 0 && errno != EINTR)
            return ended;
        if (cancel && cancel->load(std::memory_order_relaxed))
            cancelled = true;
        if (!endNow && !cancelled && Clock::now() >= deadline)
            timedOut = true;
        if (endNow || cancelled || timedOut)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ended.killed = true;
    while (::waitpid(pid, &ended.status, 0) < 0 && errno == EINTR) {
    }
    return ended;
}

std::string SignalName(int signal)
{
    const char* name = ::sigabbrev_np(signal);
    return name ? "SIG" + std::string(name) : "signal " + std::to_string(signal);
}

ModelReading Refused(std::string reason)
{
    ModelReading reading;
    reading.mOutcome = ModelReading::REFUSED;
    reading.mReason = std::move(reason);
    return reading;
}

} // namespace

std::string ModelReaderBesideExecutable()
{
    std::string self(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0)
        return "zentrope-model-reader";
    self.resize(static_cast<size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + "zentrope-model-reader";
}

ModelReading RunModelReaderProcess(const std::string& program, const std::string& path,
                                   const std::atomic<bool>* cancel)
{
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return Refused("the model reader cannot be started: " + std::string(std::strerror(errno)));

    // The answer pipe is its descriptor 3 and its standard streams go nowhere, so that nothing a library
    // prints can pass for an answer; nothing else of ours reaches it. The terminal's signals go to the
    // program, which ends its readers itself.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], kModelAnswerDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kModelAnswerDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    // It ends itself should this process end first: it is told whose child it must be.
    const std::string parent = std::to_string(::getpid());
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()),
                         const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return Refused("the model reader cannot be started: " + std::string(std::strerror(spawned)));
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kModelReaderSeconds);
    AnswerPipe answer(pipe[0], deadline, cancel);
    ModelReading reading;
    std::string text;
    const ModelAnswer kind =
        ReadModelAnswer([&](void* data, size_t size) { return answer.Read(data, size); }, reading.mGeometry, text);
    bool trailing = false;
    if (kind != ModelAnswer::MALFORMED && !answer.EndsHere() && !answer.TimedOut() && !answer.Cancelled()) {
        trailing = true;
        text = "something follows it";
    }
    bool timedOut = answer.TimedOut();
    bool cancelled = answer.Cancelled();
    // An answer broken by its bytes rather than cut by its end is not waited on: the reader may write still.
    const bool broken = (kind == ModelAnswer::MALFORMED && !answer.Ended()) || trailing;
    const Ended ended = Reap(pid, deadline, cancel, broken, timedOut, cancelled);
    ::close(pipe[0]);

    if (cancelled) {
        reading = ModelReading();
        reading.mOutcome = ModelReading::CANCELLED;
        return reading;
    }
    const std::string tooLong = "reading it took longer than " + std::to_string(kModelReaderSeconds) + " s";
    if (timedOut)
        return Refused(tooLong);
    if (!ended.killed && WIFSIGNALED(ended.status)) {
        // The processor-time limit ends the reader with these.
        const int signal = WTERMSIG(ended.status);
        if (signal == SIGXCPU || signal == SIGKILL)
            return Refused(tooLong);
        return Refused("the model reader crashed on it (" + SignalName(signal) + ")");
    }
    if (!ended.killed && WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == kModelReaderOutOfMemory)
        return Refused("reading it needed more than " + std::to_string(kModelReaderMemoryMiB) + " MiB");
    if (kind == ModelAnswer::MALFORMED || trailing)
        return Refused("the model reader's answer is malformed: " + text);
    if (ended.killed || !WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0)
        return Refused("the model reader ended with status " + std::to_string(WEXITSTATUS(ended.status)));
    if (kind == ModelAnswer::REFUSED)
        return Refused(text);
    reading.mOutcome = ModelReading::READ;
    return reading;
}

} // namespace v
