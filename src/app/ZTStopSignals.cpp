#include "app/ZTStopSignals.h"

#include "app/ZTSettingsWriter.h"

#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"

#include <Poco/Format.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using StopClock = std::chrono::steady_clock;

// What the signal handler touches: lock-free atomics and the write end of a pipe, nothing else.
std::atomic<int> sStopSignal{0};
int sStopWakeUp[2] = {-1, -1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::atomic<bool> sMainLoopEnded{false};
std::atomic<bool> sSettingsSaved{false};
std::atomic<bool> sForcedEndLogged{false};

// Who ends the process. exit() tears down the static objects that the log and the message boxes live on,
// so the watchdog may use them only when it comes first, and exit() then leaves them standing.
enum Ender : int { kNoEnder, kExitEnds, kWatchdogEnds };
std::atomic<int> sEnder{kNoEnder};

extern "C" void OnStopSignal(int signal)
{
    const int saved = errno;
    int none = 0;
    sStopSignal.compare_exchange_strong(none, signal);
    // The write end never blocks: a full pipe already holds a wake-up.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sStopWakeUp[1], &byte, 1);
    errno = saved;
}

// Only when standard error takes the text at once: a pipe nobody drains must not hold up the end.
void WriteToStandardError(const std::string& text)
{
    pollfd target{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&target, 1, 0) == 1 && (target.revents & POLLOUT))
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

// Ends the process: with status 0 for a signal of 0, else by that signal.
[[noreturn]] void ForceEnd(int signal, const std::string& text)
{
    int none = kNoEnder;
    const bool exitRuns = !sEnder.compare_exchange_strong(none, kWatchdogEnds);
    // The stuck thread may hold the log's lock: the logger gets a moment, then the words go straight out.
    if (!exitRuns) {
        try {
            std::thread([text, signal] {
                Poco::Logger& logger = v::GetLogger("zt.StopSignals");
                if (signal == 0)
                    logger.notice(text);
                else
                    logger.fatal(text);
                sForcedEndLogged.store(true);
            }).detach();
        } catch (const std::system_error&) {
        }
        const auto until = StopClock::now() + std::chrono::milliseconds(100);
        while (!sForcedEndLogged.load() && StopClock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!sForcedEndLogged.load())
        WriteToStandardError(text + "\n");
    // A message box would outlive the process; once exit() runs, the exit has ended them.
    if (!exitRuns)
        v::Platform::CloseMessageBoxes();
    v::Platform::RestoreThreadPriorities();
    if (signal == 0)
        ::_exit(0);
    // Dying of the signal tells the parent, a shell for one, how the program ended.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    ::_exit(128 + signal);
}

void WatchForStop()
{
    char byte = 0;
    ssize_t got = 0;
    while ((got = ::read(sStopWakeUp[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1)
        return;
    const int signal = sStopSignal.load();
    // Settings that wait for their write go out now rather than after the writer's pause.
    if (ZTSettingsWriter* writer = ZTSettingsWriter::GetForStop())
        writer->Flush(std::chrono::milliseconds(0));
    std::this_thread::sleep_for(ZTStopSignals::kEndTime);
    // Still running: the process ends now, with its settings when the exit got as far as saving them, or
    // as the settings writer last wrote them.
    const int end = static_cast<int>(ZTStopSignals::kEndTime.count());
    const bool loopEnded = sMainLoopEnded.load();
    if (!loopEnded || !sSettingsSaved.load()) {
        ZTSettingsWriter* writer = ZTSettingsWriter::GetForStop();
        const bool kept = writer && writer->Flush(ZTStopSignals::kFlushTime);
        const std::string stuck = loopEnded ? "the exit did not save the settings" : "the main loop did not answer";
        const std::string ending = kept ? "ending with the settings as they last changed"
                                        : (loopEnded ? "ending without them" : "ending without saving the settings");
        ForceEnd(signal, Poco::format("Stop requested: %s within %d ms; %s", stuck, end, ending));
    }
    ForceEnd(0, Poco::format("Stop requested: the settings are saved, but the exit did not end within %d ms; "
                             "ending it", end));
}

} // namespace

void ZTStopSignals::Install()
{
    static std::atomic<bool> sInstalled{false};
    if (sInstalled.exchange(true))
        return;
    Poco::Logger& logger = v::GetLogger("zt.StopSignals");
    if (::pipe2(sStopWakeUp, O_CLOEXEC) == 0) {
        ::fcntl(sStopWakeUp[1], F_SETFL, O_NONBLOCK);
        try {
            std::thread(WatchForStop).detach();
        } catch (const std::system_error& e) {
            logger.error(Poco::format("No watchdog for stop signals: %s", std::string(e.what())));
        }
    } else {
        logger.error(Poco::format("No watchdog for stop signals: %s", std::string(std::strerror(errno))));
    }
    // exit() runs this after what was made later and before what was made earlier goes: what the watchdog
    // uses was made earlier or is never destroyed.
    std::atexit([] {
        int none = kNoEnder;
        if (sEnder.compare_exchange_strong(none, kExitEnds))
            return;
        // The watchdog is logging and ending the boxes; it ends the process in moments.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that a signal lands in go on: the loop reads the request between frames.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
}

bool ZTStopSignals::IsRequested()
{
    return sStopSignal.load() != 0;
}

void ZTStopSignals::MainLoopEnded()
{
    sMainLoopEnded.store(true);
    if (IsRequested())
        v::GetLogger("zt.StopSignals").notice("Stop requested: exiting");
}

void ZTStopSignals::SettingsSaved()
{
    sSettingsSaved.store(true);
}
