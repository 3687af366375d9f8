// A main loop under the program's own stop handling that stalls as a frame can; the first argument
// names the stall:
//   answer  the loop turns, answers a stop and ends;
//   exit    the loop answers, then its exit never ends;
//   saved   the same, but the exit saves the settings first;
//   read    the loop blocks in a call that never returns;
//   spin    the loop computes for ever;
//   log     the loop's log goes to a pipe nobody drains, so it blocks holding the log's lock;
//   box     a message box is up while the loop blocks as in read.
#include "app/ZTStopSignals.h"
#include "v/app/platform/v_Platform.h"
#include "v/core/logging/v_Log.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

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
    if (stall == "exit" || stall == "saved")
        TurnUntilStopped();
    if (stall == "saved")
        ZTStopSignals::SettingsSaved();
    if (stall == "spin") {
        std::atomic<uint64_t> turns{0};
        for (;;)
            turns.fetch_add(1, std::memory_order_relaxed);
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
