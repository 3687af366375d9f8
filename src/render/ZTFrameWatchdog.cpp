#include "render/ZTFrameWatchdog.h"

#include "v/core/logging/v_Log.h"

#include <Poco/Format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using WatchClock = std::chrono::steady_clock;

std::atomic<int64_t> sTurn{0};
std::atomic<bool> sStopped{false};
// Names longer than the room are cut: the log line only has to find the text.
std::mutex sMutex;
std::array<char, 512> sProject{};
std::array<char, 128> sPass{};
size_t sPassNumber = 0;

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(WatchClock::now().time_since_epoch()).count();
}

template <size_t N>
void CopyInto(std::array<char, N>& room, const std::string& text)
{
    const size_t size = std::min(text.size(), N - 1);
    std::copy_n(text.data(), size, room.data());
    room[size] = '\0';
}

void Watch()
{
    Poco::Logger& logger = v::GetLogger("zt.FrameWatchdog");
    const int64_t stall = std::chrono::duration_cast<std::chrono::milliseconds>(ZTFrameWatchdog::kStallTime).count();
    int64_t reported = 0;
    while (!sStopped.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const int64_t turn = sTurn.load();
        if (turn == 0 || sStopped.load())
            continue;
        const int64_t since = Now() - turn;
        if (reported != 0 && reported != turn) {
            logger.notice("The frame loop turns again");
            reported = 0;
        }
        if (since < stall || reported == turn)
            continue;
        std::string project;
        std::string pass;
        size_t number = 0;
        {
            const std::lock_guard<std::mutex> lock(sMutex);
            project = sProject.data();
            pass = sPass.data();
            number = sPassNumber;
        }
        const auto seconds = static_cast<Poco::Int64>(ZTFrameWatchdog::kStallTime.count());
        if (number == 0)
            logger.warning(Poco::format("The frame loop has not turned for %Ld s; no pass was drawn in this frame", seconds));
        else
            logger.warning(Poco::format("The frame loop has not turned for %Ld s; it is drawing pass %z ('%s') of '%s'",
                                        seconds, number, pass, project));
        reported = turn;
    }
}

} // namespace

void ZTFrameWatchdog::Start()
{
    static std::atomic<bool> sStarted{false};
    if (sStarted.exchange(true))
        return;
    sTurn.store(Now());
    try {
        std::thread(Watch).detach();
    } catch (const std::system_error& e) {
        v::GetLogger("zt.FrameWatchdog").error(Poco::format("No watchdog for the frame loop: %s", std::string(e.what())));
    }
}

void ZTFrameWatchdog::Turned()
{
    sTurn.store(Now());
    const std::lock_guard<std::mutex> lock(sMutex);
    sPassNumber = 0;
}

void ZTFrameWatchdog::Drawing(const std::string& project, size_t passNumber, const std::string& passLabel)
{
    const std::lock_guard<std::mutex> lock(sMutex);
    CopyInto(sProject, project);
    CopyInto(sPass, passLabel);
    sPassNumber = passNumber;
}

void ZTFrameWatchdog::Stop()
{
    sStopped.store(true);
}
