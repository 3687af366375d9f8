/*
 * Keeps a device identifier and a bounded queue of events that are turned into JSON text at the
 * moment they are recorded. RecordEvent goes through RenderEvent, which stamps the time, and then
 * AddEvent, which appends under the mutex. Reading with GetEvent and dropping with PopEvent are
 * separate steps, so a record stays queued between them. The queue operations call Load first, so
 * the identifier is read or made on first use, and a data path set after that has no effect. Load
 * takes the same non-recursive mutex, so callers must let it return before they lock.
 */
#include "v/net/usagestats/UsageStatsStore.h"

#include "v/core/files/v_Util.h"
#include "v/core/logging/v_Log.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/random.h>
#include <unistd.h>

namespace {

std::atomic<UsageStatsClockFunction> sClock{nullptr};

constexpr uint64_t kMaxDeviceIDFileSize = 4096;

uint64_t WallClockMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return ~uint64_t(0);
    // With tv_sec 5 and tv_nsec 250000000 this gives 5000 + 250 = 5250.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

bool RandomBytes(unsigned char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues behind those
        // already filled.
        const ssize_t got = getrandom(bytes + done, size - done, 0);
        // A signal that interrupts the call is no failure; the same request is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    if (done == size)
        return true;
    // The fallback fills the whole buffer again from its start; a short read sets the stream's
    // fail state and gives false.
    std::ifstream source("/dev/urandom", std::ios::binary);
    return static_cast<bool>(source.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size)));
}

} // namespace

uint64_t UsageStatsNowMs()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the clock in between.
    const UsageStatsClockFunction clock = sClock.load();
    return clock ? clock() : WallClockMs();
}

void SetUsageStatsClock(UsageStatsClockFunction clock)
{
    sClock.store(clock);
}

std::string UsageStatsEscapeJSON(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative, pass for control characters
    // and index outside digits; they are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                // Byte 0x1b gives 1 from the shift and 11 from the mask, so the digits 1 and b
                // follow the two zeros.
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out;
}

UsageStatsStore::UsageStatsStore() : mLogger(v::GetLogger("v.UsageStatsStore")) {}

void UsageStatsStore::SetDataPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDataPath = path;
}

std::string UsageStatsStore::GenerateDeviceID()
{
    // Two digits per byte turn 20 bytes into the 40 characters that IsDeviceID demands.
    unsigned char bytes[20];
    if (!RandomBytes(bytes, sizeof(bytes)))
        return {};
    static const char* digits = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id.push_back(digits[b >> 4]);
        id.push_back(digits[b & 15]);
    }
    return id;
}

bool UsageStatsStore::IsDeviceID(const std::string& text)
{
    if (text.size() != 40)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool UsageStatsStore::WriteDeviceID(const std::string& path, const std::string& id)
{
    // mkstemp replaces the X characters in place. The temporary file lies in the target's
    // directory, so the rename stays within one file system and swaps the file in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data()); // mode 0600
    if (fd < 0)
        return false;
    const std::string line = id + "\n";
    // A short write counts as failure. The data is flushed before the rename, so that a crash does
    // not leave the final name on a file without its content.
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
    // close comes first in the condition, so the descriptor is released even after a failed write.
    // The rename is reached only when all before it succeeded; otherwise an existing identifier
    // file stays as it was.
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool UsageStatsStore::Load()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mDeviceID.empty())
        return true;
    // No folder given: nothing is written into whatever the working directory is.
    if (mDataPath.empty()) {
        // If no random bytes were available the identifier stays empty, and the next call of Load
        // tries again.
        mDeviceID = GenerateDeviceID();
        return true;
    }
    const std::string path = mDataPath + "app.dat";
    std::string line;
    // The file holds one short line; anything else, or no regular file, is replaced by a new identifier.
    try {
        // When this throws, line is still empty, fails IsDeviceID below and so leads to a new
        // identifier.
        line = v::ReadFile(path, kMaxDeviceIDFileSize);
        // Without a newline find returns npos, and the minimum keeps the full length; a file of 40
        // digits and a newline is cut from 41 to 40.
        line.resize(std::min(line.find('\n'), line.size()));
    } catch (const Poco::Exception&) {
    }
    // The identifier goes into queries as it stands, so only its own form is taken.
    if (IsDeviceID(line)) {
        mDeviceID = line;
        return true;
    }
    mDeviceID = GenerateDeviceID();
    if (!mDeviceID.empty() && !WriteDeviceID(path, mDeviceID))
        mLogger.warning("Cannot write the device identifier file; a new one is made at the next start.");
    return true;
}

std::string UsageStatsStore::GetDeviceID()
{
    Load();
    std::lock_guard<std::mutex> lock(mMutex);
    return mDeviceID;
}

int UsageStatsStore::GetEventCount()
{
    Load();
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mEvents.size());
}

UsageStatsEvent UsageStatsStore::GetEvent(int index)
{
    Load();
    std::lock_guard<std::mutex> lock(mMutex);
    if (index < 0 || static_cast<size_t>(index) >= mEvents.size())
        return {};
    return mEvents[static_cast<size_t>(index)];
}

void UsageStatsStore::PopEvent()
{
    Load();
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mEvents.empty())
        mEvents.pop_front();
}

bool UsageStatsStore::AddEvent(const std::string& text)
{
    Load();
    std::lock_guard<std::mutex> lock(mMutex);
    // A full queue refuses the new record; the older ones keep their places.
    if (mEvents.size() >= static_cast<size_t>(kMaxQueuedEvents))
        return false;
    mEvents.push_back({mNextEventID, text});
    // Ids only tell records from the empty answer; wrapping past the largest keeps them non-negative.
    mNextEventID = mNextEventID == INT32_MAX ? 0 : mNextEventID + 1;
    return true;
}

// A null segmentation or sum leaves that member out. Rendering happens before AddEvent takes the
// mutex, so two threads may queue records slightly out of timestamp order.
std::string UsageStatsStore::RenderEvent(const std::string& key, const Segmentation* segmentation, int32_t count,
                                         const double* sum)
{
    std::ostringstream text;
    text << "{\n";
    text << "  \"timestamp\": \"" << UsageStatsNowMs() << "\",\n";
    text << "  \"key\": \"" << UsageStatsEscapeJSON(key) << "\",\n";
    // JSON allows no comma after the last member, so each line looks ahead: count gets one only if
    // sum or segmentation follows.
    text << "  \"count\": " << count << (sum || segmentation ? ",\n" : "\n");
    if (sum)
        text << "  \"sum\": \"" << *sum << (segmentation ? "\",\n" : "\"\n");
    if (segmentation) {
        text << "  \"segmentation\": {\n";
        for (auto entry = segmentation->begin(); entry != segmentation->end(); ++entry) {
            text << "    \"" << UsageStatsEscapeJSON(entry->first) << "\": \"" << UsageStatsEscapeJSON(entry->second)
                 << "\"" << (std::next(entry) != segmentation->end() ? "," : "") << "\n";
        }
        text << "  }\n";
    }
    text << "}";
    return text.str();
}

bool UsageStatsStore::RecordEvent(const std::string& key, int32_t count)
{
    return AddEvent(RenderEvent(key, nullptr, count, nullptr));
}

bool UsageStatsStore::RecordEvent(const std::string& key, int32_t count, double sum)
{
    return AddEvent(RenderEvent(key, nullptr, count, &sum));
}

bool UsageStatsStore::RecordEvent(const std::string& key, const Segmentation& segmentation, int32_t count)
{
    return AddEvent(RenderEvent(key, &segmentation, count, nullptr));
}

bool UsageStatsStore::RecordEvent(const std::string& key, const Segmentation& segmentation, int32_t count, double sum)
{
    return AddEvent(RenderEvent(key, &segmentation, count, &sum));
}
