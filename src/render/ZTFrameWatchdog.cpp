#include "render/ZTFrameWatchdog.h"

#include "v/core/logging/v_Log.h"
#include "v/core/text/v_Text.h"

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using WatchClock = std::chrono::steady_clock;

// The first line of a note, so that no other file is taken for one.
const char* const kNoteHeading = "Zentrope slow pass";
const char* const kNewProgramHeading = "Zentrope new program";
// A pass is noted once it has drawn for this part of the bound: the note is on disk before the bound is
// passed, even when the watching thread wakes late on a busy machine.
constexpr int64_t kNoteAtPercent = 60;
// How often the thread looks when no note falls due sooner.
constexpr int64_t kWatchInterval = 250;
// A note is a few lines: anything larger is not one.
constexpr std::uintmax_t kNoteLimit = 16 * 1024;

std::atomic<int64_t> sTurn{0};
std::atomic<bool> sStopped{false};
// Names longer than the room are cut: the log line only has to find the text.
std::mutex sMutex;
std::array<char, 512> sPath{};
std::array<char, 512> sName{};
std::array<char, 128> sPass{};
size_t sPassNumber = 0;
// When the pass in flight began to draw; 0 when none is.
int64_t sPassStart = 0;
// Set before the thread starts, read only by it.
std::string sNotePath;
int64_t sNoteBound = 0;
// Set before the thread starts; used by the frame loop only.
std::string sNewProgramPath;
bool sNewProgramNoted = false;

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

// One line of the note: line breaks would end it early.
std::string NoteLine(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

struct InFlight {
    std::string path;
    std::string pass;
    size_t number = 0;
    int64_t start = 0;
};

// Written whole under another name, then renamed into place: a note is there complete or not at all.
bool WriteNote(const std::string& path, const char* heading, const InFlight& pass, std::string& error)
{
    const std::filesystem::path target(path);
    std::filesystem::path written = target;
    written += ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << heading << '\n'
            << pass.number << '\n'
            << NoteLine(pass.pass) << '\n'
            << NoteLine(pass.path) << '\n';
        out.flush();
        if (!out) {
            error = "cannot write '" + written.string() + "'";
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(written, target, code);
    if (code)
        error = code.message();
    return !code;
}

void RemoveNote()
{
    std::error_code ignored;
    std::filesystem::remove(sNotePath, ignored);
}

void Watch()
{
    Poco::Logger& logger = v::GetLogger("zt.FrameWatchdog");
    const int64_t stall = std::chrono::duration_cast<std::chrono::milliseconds>(ZTFrameWatchdog::kStallTime).count();
    int64_t reported = 0;
    // The start of the pass the note on disk names; 0 when there is none.
    int64_t noted = 0;
    bool noteFailed = false;
    const int64_t noteAt = ZTFrameWatchdog::NotedAfter(std::chrono::milliseconds(sNoteBound)).count();
    int64_t wait = kWatchInterval;
    while (!sStopped.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        wait = kWatchInterval;
        const int64_t turn = sTurn.load();
        if (turn == 0 || sStopped.load())
            continue;
        InFlight pass;
        std::string project;
        {
            const std::lock_guard<std::mutex> lock(sMutex);
            pass.path = sPath.data();
            project = pass.path.empty() ? sName.data() : pass.path;
            pass.pass = sPass.data();
            pass.number = sPassNumber;
            pass.start = sPassStart;
        }
        const int64_t now = Now();
        if (!sNotePath.empty()) {
            if (pass.start != 0 && pass.start != noted && now - pass.start >= noteAt) {
                std::string error;
                if (WriteNote(sNotePath, kNoteHeading, pass, error)) {
                    noted = pass.start;
                    noteFailed = false;
                } else if (!noteFailed) {
                    // Said once: the next slow pass tries again.
                    logger.error(Poco::format("Cannot note the slow pass in '%s': %s",
                                              v::EscapeControlChars(sNotePath), error));
                    noteFailed = true;
                }
            } else {
                if (noted != 0 && pass.start != noted) {
                    RemoveNote();
                    noted = 0;
                }
                // Woken when the pass in flight falls due.
                if (pass.start != 0 && pass.start != noted)
                    wait = std::clamp<int64_t>(pass.start + noteAt - now, 1, kWatchInterval);
            }
        }
        const int64_t since = now - turn;
        if (reported != 0 && reported != turn) {
            logger.notice("The frame loop turns again");
            reported = 0;
        }
        if (since < stall || reported == turn)
            continue;
        const auto seconds = static_cast<Poco::Int64>(ZTFrameWatchdog::kStallTime.count());
        if (pass.number == 0)
            logger.warning(Poco::format("The frame loop has not turned for %Ld s; no pass was drawn in this frame", seconds));
        else
            logger.warning(Poco::format("The frame loop has not turned for %Ld s; it is drawing pass %z ('%s') of '%s'",
                                        seconds, pass.number, pass.pass, project));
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

void ZTFrameWatchdog::NoteSlowPasses(const std::string& path, std::chrono::milliseconds bound)
{
    sNotePath = path;
    sNoteBound = bound.count();
}

std::chrono::milliseconds ZTFrameWatchdog::NotedAfter(std::chrono::nanoseconds bound)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(bound) * kNoteAtPercent / 100;
}

void ZTFrameWatchdog::NoteNewPrograms(const std::string& path)
{
    sNewProgramPath = path;
}

std::optional<ZTFrameWatchdog::SlowPassNote> ZTFrameWatchdog::ReadNote(const std::string& path)
{
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code) || std::filesystem::file_size(path, code) > kNoteLimit || code)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string heading;
    std::string number;
    SlowPassNote note;
    if (!std::getline(in, heading) || (heading != kNoteHeading && heading != kNewProgramHeading) ||
        !std::getline(in, number) ||
        !std::getline(in, note.mPassLabel) || !std::getline(in, note.mProject))
        return std::nullopt;
    Poco::UInt64 passNumber = 0;
    if (!Poco::NumberParser::tryParseUnsigned64(number, passNumber) || passNumber == 0)
        return std::nullopt;
    note.mPassNumber = static_cast<size_t>(passNumber);
    note.mNewProgram = heading == kNewProgramHeading;
    return note;
}

void ZTFrameWatchdog::Turned()
{
    sTurn.store(Now());
    const std::lock_guard<std::mutex> lock(sMutex);
    sPassNumber = 0;
    sPassStart = 0;
}

void ZTFrameWatchdog::Drawing(const std::string& path, const std::string& name, size_t passNumber,
                              const std::string& passLabel)
{
    const int64_t now = Now();
    const std::lock_guard<std::mutex> lock(sMutex);
    CopyInto(sPath, path);
    CopyInto(sName, name);
    CopyInto(sPass, passLabel);
    sPassNumber = passNumber;
    sPassStart = now;
}

void ZTFrameWatchdog::DrawingNewProgram()
{
    if (sNewProgramPath.empty())
        return;
    InFlight pass;
    {
        const std::lock_guard<std::mutex> lock(sMutex);
        pass.path = sPath.data();
        pass.pass = sPass.data();
        pass.number = sPassNumber;
    }
    std::string error;
    sNewProgramNoted = WriteNote(sNewProgramPath, kNewProgramHeading, pass, error);
    if (!sNewProgramNoted)
        v::GetLogger("zt.FrameWatchdog")
            .error(Poco::format("Cannot note the new program of pass %z in '%s': %s", pass.number,
                                v::EscapeControlChars(sNewProgramPath), error));
}

void ZTFrameWatchdog::Drawn()
{
    {
        const std::lock_guard<std::mutex> lock(sMutex);
        sPassStart = 0;
    }
    if (std::exchange(sNewProgramNoted, false)) {
        std::error_code ignored;
        std::filesystem::remove(sNewProgramPath, ignored);
    }
}

void ZTFrameWatchdog::Stop()
{
    sStopped.store(true);
}
