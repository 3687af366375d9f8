// A main loop under the program's own stop handling that stalls as a frame can; the first argument
// names the stall:
//   answer  the loop turns, answers a stop and ends;
//   exit    the loop answers, then its exit never ends;
//   saved   the same, but the exit saves the settings first;
//   read    the loop blocks in a call that never returns;
//   spin    the loop computes for ever;
//   log     the loop's log goes to a pipe nobody drains, so it blocks holding the log's lock;
//   box     a message box is up while the loop blocks as in read;
//   teardown  the loop answers and saves the settings, then exit() runs and its tearing down stalls until
//             the watchdog logs that it ends the process;
//   draw    the loop blocks as in read while its frame draws the second pass of a project, noted in
//           slow-pass.txt in the home;
//   settings  the loop hands the settings writer two texts for app.cfg in the home, the second while the
//             writer pauses after the first, then blocks as in read.
#include "app/ZTSettingsWriter.h"
#include "app/ZTStopSignals.h"
#include "render/ZTFrameWatchdog.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"

#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::atomic<bool> sForcedEndLogged{false};

// Made before main, so exit() destroys it after the static objects of the log: it tells when the
// tearing down went on while the watchdog was ending the process.
struct TornDownLast {
    ~TornDownLast()
    {
        if (sForcedEndLogged.load()) {
            const char text[] = "torn down while the watchdog ended the process\n";
            [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, sizeof(text) - 1);
        }
    }
} sTornDownLast;

// Holds the watchdog's log line, as a slow file system would, once the tearing down may go on.
class ForcedEndChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override
    {
        if (message.getText().find("the exit did not end") == std::string::npos)
            return;
        sForcedEndLogged.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
};

// A teardown that takes longer than the watchdog allows, such as a driver's.
struct SlowTeardown {
    ~SlowTeardown()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sForcedEndLogged.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

void TurnUntilStopped()
{
    while (!ZTStopSignals::IsRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ZTStopSignals::MainLoopEnded();
}

[[noreturn]] void BlockForEver()
{
    int ends[2];
    if (::pipe(ends) != 0)
        std::abort();
    char byte = 0;
    for (;;)
        [[maybe_unused]] const ssize_t got = ::read(ends[0], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string stall = argc > 1 ? argv[1] : "";
    ZTStopSignals::Install();
    if (stall == "box")
        v::Platform::ShowMessageBox("Error", "The loop stalls");
    std::printf("stalling: %s\n", stall.c_str());
    std::fflush(stdout);
    if (stall == "answer") {
        TurnUntilStopped();
        return 0;
    }
    if (stall == "exit" || stall == "saved" || stall == "teardown")
        TurnUntilStopped();
    if (stall == "saved" || stall == "teardown")
        ZTStopSignals::SettingsSaved();
    if (stall == "teardown") {
        v::AddLogChannel(new ForcedEndChannel);
        static SlowTeardown slow;
        std::exit(0);
    }
    if (stall == "spin") {
        std::atomic<uint64_t> turns{0};
        for (;;)
            turns.fetch_add(1, std::memory_order_relaxed);
    }
    if (stall == "draw") {
        // The note of a pass drawing for longer than a second goes beside the home's settings.
        const char* home = std::getenv("HOME");
        ZTFrameWatchdog::NoteSlowPasses(std::string(home ? home : ".") + "/slow-pass.txt", std::chrono::seconds(1));
        ZTFrameWatchdog::Start();
        ZTFrameWatchdog::Turned();
        ZTFrameWatchdog::Drawing("/projects/scene.ztproj", "scene", 2, "Blur");
    }
    if (stall == "settings") {
        const char* home = std::getenv("HOME");
        // Lives as long as the process, as the program's does.
        static ZTSettingsWriter writer(std::string(home ? home : ".") + "/app.cfg");
        ZTSettingsWriter::SetForStop(&writer);
        writer.Hand("general.recent.0: /projects/first.ztproj\n");
        writer.Flush(std::chrono::seconds(10));
        writer.Hand("general.recent.0: /projects/scene.ztproj\n");
    }
    if (stall == "log") {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDERR_FILENO) < 0)
            return 2;
        for (;;)
            v::GetLogger("zt.StopStall").notice(std::string(1000, 'x'));
    }
    BlockForEver();
}
